// The text screen, as the VGA adapter held it: 80 x 25 cells of a CP437
// character and an attribute, and the cursor. The page reads it straight
// from the module's memory and draws it with the VGA font into a canvas.
// Text is shown as the BIOS's teletype output shows it: the bell,
// backspace, line feed and carriage return act, every other code is a
// glyph, the cursor wraps past the last column and a line feed at the
// bottom row scrolls.
#ifndef INVITE_WEB_SCREEN_H
#define INVITE_WEB_SCREEN_H

#include "../ansi_driver.h"

namespace console {

// Where the page reads the screen: three words (a count of the writes and
// clears, which the page draws when it moves; the cursor's column; its
// row), then the cells row by row, two bytes each.
const void* screen_memory();

// The driver's reading of one write, shown.
void show_pieces(const ConsolePiece* pieces, unsigned count);

// The whole screen blank, the cursor home.
void blank_screen();

}  // namespace console

#endif
