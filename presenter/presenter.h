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

// The line before the first clear, and the screens in the order they are
// shown; the run names each by its place.
extern const char* const pre_prompt;
extern const Screen screens[];
extern const unsigned screen_count;

// The whole invitation, from the pre-prompt to the last clear. Each
// platform's entry point sets up its console and calls it.
void run_invitation();

// Writes every line of a screen, waits for any key, clears.
void show_screen(const Screen& screen);

// The random-number interlude between the fourth and the fifth screen.
void run_interlude();

// The number the interlude shows for one value of the generator (0..32767):
// 0..99, in 32-bit arithmetic.
constexpr int interlude_value(int draw) { return draw * 100 / 32768; }

#endif
