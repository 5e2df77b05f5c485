// The key table again, inside a Windows program: each row as a real
// KEY_EVENT_RECORD through the same conversion the console layer uses.
// Prints each mismatch and ends with the count of them.
#include <cstdio>

#include "../../console/windows/key_record.h"
#include "key_table.h"

int main() {
    unsigned failures = 0, checked = 0;
    for (const key_table::Row& row : key_table::rows) {
        KEY_EVENT_RECORD record{};
        record.bKeyDown = row.key_down ? TRUE : FALSE;
        record.wRepeatCount = 1;
        record.wVirtualKeyCode = static_cast<WORD>(row.virtual_key);
        record.wVirtualScanCode = static_cast<WORD>(row.scan_code);
        record.uChar.UnicodeChar = static_cast<WCHAR>(row.character);
        record.dwControlKeyState = row.control_state;
        const console::KeyCodes key = console::translate_windows_key(console::key_event_of(record));
        ++checked;
        bool same = key.count == row.count;
        for (unsigned i = 0; same && i < key.count; ++i) same = key.code[i] == row.code[i];
        if (!same) {
            ++failures;
            std::printf("%s: got %u codes (%u %u), want %u (%u %u)\n", row.name, key.count, key.code[0], key.code[1],
                        row.count, row.code[0], row.code[1]);
        }
    }
    std::printf("%u passed, %u failed\n", checked - failures, failures);
    return failures == 0 ? 0 : 1;
}
