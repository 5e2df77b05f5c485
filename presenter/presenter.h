// The invitation's stages and the screens they show.
#ifndef INVITE_PRESENTER_H
#define INVITE_PRESENTER_H

#include "../console/console.h"

// The screens, in the order they are shown. Each is a table of screen lines:
// CP437 text with ANSI escapes, each written as one formatted write. The
// sizes are part of the design; the compiler holds the tables to them.
extern const char* const pre_prompt;
extern const char* const screen_1[20];
extern const char* const screen_2[23];
extern const char* const screen_3[23];
extern const char* const screen_4[22];
extern const char* const screen_5[22];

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
