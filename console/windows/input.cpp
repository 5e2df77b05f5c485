// Keys from the console's input events, a file or a pipe (input.h).
#include "input.h"

#include "key_record.h"

namespace console {
namespace {

constexpr DWORD raw_input_off =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

// A code read from the console and not yet taken by a key read. One that
// began as a Ctrl-C key press is marked, for the break at the key test.
struct PendingCode {
    unsigned char code;
    bool ctrl_c;
};

struct Input {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool from_console = false;
    DWORD saved_mode = 0;
    bool mode_changed = false;
    bool ended = false;
    PendingCode pending[64];
    unsigned pending_first = 0;
    unsigned pending_count = 0;
};

Input input;

constexpr unsigned pending_room = sizeof input.pending / sizeof input.pending[0];

void push_code(unsigned char code, bool ctrl_c) {
    input.pending[(input.pending_first + input.pending_count) % pending_room] = {code, ctrl_c};
    ++input.pending_count;
}

PendingCode pop_code() {
    const PendingCode code = input.pending[input.pending_first];
    input.pending_first = (input.pending_first + 1) % pending_room;
    --input.pending_count;
    return code;
}

// Takes console input events until one is a key press and queues its
// codes. Without `wait`, stops when no event is waiting. Returns whether
// codes were queued.
bool read_console_key(bool wait) {
    while (!input.ended) {
        DWORD waiting = 0;
        if (!wait && (!GetNumberOfConsoleInputEvents(input.handle, &waiting) || waiting == 0)) return false;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input.handle, &record, 1, &got)) {
            input.ended = true;  // the console is gone
            return false;
        }
        if (got == 0 || record.EventType != KEY_EVENT) continue;  // mouse, focus, menu, resize
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const KeyCodes codes = translate_windows_key(key_event_of(key));
        if (codes.count == 0) continue;
        // A held key repeats; each repeat is a key press, as many as fit.
        const unsigned room = pending_room - input.pending_count;
        unsigned presses = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
        if (presses * codes.count > room) presses = room / codes.count;
        const bool ctrl_c = codes.count == 1 && codes.code[0] == 3;
        for (unsigned press = 0; press < presses; ++press)
            for (unsigned i = 0; i < codes.count; ++i) push_code(codes.code[i], ctrl_c && i == 0);
        if (input.pending_count > 0) return true;
    }
    return false;
}

}  // namespace

void input_start() {
    input.handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input.handle != INVALID_HANDLE_VALUE && input.handle != nullptr && GetConsoleMode(input.handle, &mode)) {
        input.from_console = true;
        input.saved_mode = mode;
        // Keys without echo, line editing or Ctrl-C processing, as key
        // events; set once, and never in a way that drops typed-ahead keys.
        input.mode_changed = SetConsoleMode(input.handle, mode & ~raw_input_off) != 0;
    }
}

bool input_from_console() { return input.from_console; }

bool code_waiting() { return !input.from_console || input.pending_count > 0 || read_console_key(false); }

int read_code() {
    if (input.from_console) {
        if (input.pending_count == 0) read_console_key(true);
        return input.pending_count > 0 ? pop_code().code : 0;
    }
    if (input.ended) return 0;
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(input.handle, &byte, 1, &got, nullptr) || got != 1) {
        input.ended = true;
        return 0;
    }
    return byte;
}

KeyTest test_for_key() {
    if (input.from_console) {
        if (input.pending_count == 0) read_console_key(false);
        if (input.pending_count > 0 && input.pending[input.pending_first].ctrl_c) return KeyTest::ctrl_c;
        return input.pending_count > 0 || input.ended ? KeyTest::key : KeyTest::none;
    }
    if (input.ended) return KeyTest::key;
    if (GetFileType(input.handle) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        // A pipe whose writer has gone has reached its end, which counts as
        // a key. A pipe that cannot be looked into (wine's) counts as always
        // holding one: the stream then waits at the next key read.
        if (!PeekNamedPipe(input.handle, nullptr, 0, nullptr, &available, nullptr)) return KeyTest::key;
        return available > 0 ? KeyTest::key : KeyTest::none;
    }
    return KeyTest::key;  // a file: its next byte, or its end, is there at once
}

bool put_ctrl_c_back() {
    if (!input.from_console || input.ended) return false;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = 'C';
    key.wVirtualScanCode = 0x2E;
    key.uChar.UnicodeChar = 3;
    key.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    return WriteConsoleInputW(input.handle, &record, 1, &written) && written == 1;
}

void hand_the_input_back() {
    if (input.from_console) FlushConsoleInputBuffer(input.handle);
    if (input.mode_changed) SetConsoleMode(input.handle, input.saved_mode);
}

}  // namespace console
