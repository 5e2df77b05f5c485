// The invitation's stages and the screens they show.
#ifndef INVITE_PRESENTER_H
#define INVITE_PRESENTER_H

#include "../console/console.h"

// The screens, in the order they are shown. Each is a table of screen lines:
// CP437 text with ANSI escapes, each written as one formatted write. The
// sizes are part of the design and are written only here; the compiler holds
// the tables to them (a line too many does not compile, a line too few fails
// the check in screens.cpp).
extern const char* const pre_prompt;
extern const char* const screen_1[20];
extern const char* const screen_2[23];
extern const char* const screen_3[23];
extern const char* const screen_4[22];
extern const char* const screen_5[22];

// Whether every line of a table is there: each entry a line, which is never
// empty (it ends in its line feed). A table given fewer lines than its size
// ends in null entries, and reading one stops the compile; the entries are
// read rather than compared with null, as a build that keeps null checks
// (UBSan's) cannot compare an address with null at compile time.
template <unsigned N>
consteval bool every_line_written(const char* const (&lines)[N]) {
    for (const char* line : lines)
        if (line[0] == 0) return false;
    return true;
}

// Writes every line of a screen, waits for any key, clears.
template <unsigned N>
void show_screen(const char* const (&lines)[N]) {
    for (unsigned i = 0; i < N; ++i) console::printf(lines[i]);
    console::getch();
    console::clrscr();
}

// The random-number interlude between the fourth and the fifth screen.
void run_interlude();

// The number the interlude shows for one value of the generator (0..32767):
// 0..99, in 32-bit arithmetic.
constexpr int interlude_value(int draw) { return draw * 100 / 32768; }

#endif
