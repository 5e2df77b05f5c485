// The invitation's stages and the screens they show.
#ifndef INVITE_PRESENTER_H
#define INVITE_PRESENTER_H

#include "../console/console.h"

// A screen: its lines, each CP437 text with ANSI escapes written as one
// formatted write, and how many there are, taken from the table itself.
struct Screen {
    const char* const* lines;
    unsigned count;
};

// The screens, in the order they are shown.
extern const char* const pre_prompt;
extern const Screen screen_1;
extern const Screen screen_2;
extern const Screen screen_3;
extern const Screen screen_4;
extern const Screen screen_5;

// Writes every line of a screen, waits for any key, clears.
void show_screen(const Screen& screen);

// The random-number interlude between the fourth and the fifth screen.
void run_interlude();

// The number the interlude shows for one value of the generator (0..32767):
// 0..99, in 32-bit arithmetic.
constexpr int interlude_value(int draw) { return draw * 100 / 32768; }

#endif
