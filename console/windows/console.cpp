// The console layer for the Windows console: the DOS program's console,
// keyboard and clock on cmd, PowerShell and Windows Terminal; the
// operations of console.h, and the start. Its parts, each with its state
// in one struct:
//
//   output.h          the console's text, the block of a file or a pipe, the clear
//   input.h           console key events, or a file's or a pipe's bytes
//   redirected_run.h  the lines that tell the console where a redirected run is
//   way_back.h        every way out: the console handed back
//   keys.h            a console key event turned into DOS key codes
//   escape_check.h    whether the console interprets escape sequences
#include "../console.h"
#include "../rand15.h"
#include "input.h"
#include "output.h"
#include "redirected_run.h"
#include "start.h"
#include "way_back.h"

void windows_console_start() {
    console::output_start();
    console::input_start();
    console::redirected_start(console::output_to_file_or_pipe() && console::has_screen() &&
                              console::input_from_console());
    console::way_back_start();
}

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = print(format, args);
    va_end(args);
    if (const DWORD error = output_error()) end_by_write_error(error);
    note_text();
    return written;
}

void clrscr() {
    clear_screen();
    note_clear();
}

int getch() {
    // What was written goes out before the wait, so that a line told at it
    // is true and a full disk is found here, not one or two waits later.
    if (const DWORD error = flush_at_wait()) end_by_write_error(error);
    // Told only when the wait is one: not for a key typed ahead.
    if (!code_waiting()) tell_at_wait();
    return read_code();
}

int kbhit() {
    const KeyTest found = test_for_key();
    if (found == KeyTest::ctrl_c) end_as_interrupted();
    if (found == KeyTest::none) tell_at_stream();
    return found == KeyTest::key;
}

long time(long* timer) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr unsigned long long ticks_1601_to_1970 = 116444736000000000ull;
    const long seconds = static_cast<long>((ticks - ticks_1601_to_1970) / 10000000ull);
    if (timer) *timer = seconds;
    return seconds;
}

void srand(unsigned seed) { rand15_seed(seed); }
int rand() { return rand15_next(); }

}  // namespace console
