// The check that the console really interprets escape sequences, in a file
// of its own so that the test build that runs the escape path on wine's
// console (which keeps escapes as characters) can leave it out.
#include "escape_check.h"

// Whether the console interprets escape sequences with virtual-terminal
// processing on. Some consoles accept the mode and still show the escapes
// as characters, so a reset is written to a scratch screen buffer, never
// shown, and the cursor tells: it moves only if the escape took cells.
bool console_interprets_escapes() {
    HANDLE scratch = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (scratch == INVALID_HANDLE_VALUE) return false;
    bool interprets = false;
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    DWORD written = 0;
    if (GetConsoleMode(scratch, &mode) &&
        SetConsoleMode(scratch, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        GetConsoleScreenBufferInfo(scratch, &before) && WriteConsoleW(scratch, L"\033[0m", 4, &written, nullptr) &&
        GetConsoleScreenBufferInfo(scratch, &after))
        interprets = after.dwCursorPosition.X == before.dwCursorPosition.X &&
                     after.dwCursorPosition.Y == before.dwCursorPosition.Y;
    CloseHandle(scratch);
    return interprets;
}
