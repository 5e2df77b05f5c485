// The console in a web page: the program, compiled to WebAssembly without a
// C library, keeps the 80 x 25 text screen itself, as the VGA adapter held
// it, and the page draws those cells with the VGA font into a canvas. The
// operations of console.h, and what the page calls. Its parts, each with
// its state in one struct:
//
//   screen.h        the cells and the cursor, which the page reads
//   output.h        the program's writes read as the ANSI driver read them, at the line's pace
//   input.h         key presses from the page, decoded into DOS key codes
//   page_imports.h  what the page's script gives the program
#include "../console.h"
#include "../../presenter/presenter.h"
#include "../rand15.h"
#include "input.h"
#include "output.h"
#include "page_imports.h"
#include "screen.h"

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = print(format, args);
    va_end(args);
    return written;
}

void clrscr() { blank_screen(); }

int getch() { return read_code(); }

int kbhit() { return test_for_key(); }

long time(long* timer) {
    const long now = static_cast<long>(static_cast<long long>(invite_time()));
    if (timer) *timer = now;
    return now;
}

void srand(unsigned seed) { rand15_seed(seed); }

int rand() { return rand15_next(); }

}  // namespace console

// ---- What the page calls

namespace {
// Where Asyncify keeps the program's stack while a wait hands the browser
// control: two words (where the saved data ends now, where the room ends),
// then the room.
alignas(16) unsigned char unwind_area[8192];
}  // namespace

// One run of the invitation, from the pre-prompt to the last clear.
extern "C" __attribute__((export_name("invite_run"))) void invite_run() { run_invitation(); }

extern "C" __attribute__((export_name("invite_screen"))) const void* invite_screen() {
    return console::screen_memory();
}

extern "C" __attribute__((export_name("invite_presses"))) volatile unsigned* invite_presses() {
    return console::presses_word();
}

extern "C" __attribute__((export_name("invite_paced"))) volatile unsigned* invite_paced() {
    return console::paced_word();
}

extern "C" __attribute__((export_name("invite_key_reads"))) unsigned invite_key_reads() {
    return console::key_reads();
}

extern "C" __attribute__((export_name("invite_unwind_area"))) unsigned char* invite_unwind_area() {
    return unwind_area;
}

extern "C" __attribute__((export_name("invite_unwind_area_size"))) unsigned invite_unwind_area_size() {
    return sizeof unwind_area;
}
