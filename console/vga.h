// How the VGA adapter draws the DOS console's text mode (its size and
// palette stand in dos_console.h), for a console that draws it itself: the
// cell of 9 x 16 pixels, the cursor's two scanlines, and the attributes, a
// character's colours as the adapter's memory holds them.
#ifndef INVITE_VGA_H
#define INVITE_VGA_H

#include "dos_console.h"

namespace console::vga {

inline constexpr unsigned cell_width = 9;
inline constexpr unsigned cell_height = 16;

// The cursor of the colour text modes: scanlines 13 and 14 of the cell,
// in the foreground colour of the cell under it.
inline constexpr unsigned cursor_first_scanline = 13;
inline constexpr unsigned cursor_last_scanline = 14;

// An attribute's colour number (bits blue, green, red, then intensity) for
// an ANSI colour number (red, green, yellow, blue, ...) and back: the map
// swaps red with blue and yellow with cyan, so it is its own inverse.
inline constexpr unsigned char colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The palette's colour (0xRRGGBB) of attribute colour number 0..15.
constexpr unsigned long attribute_colour(unsigned number) {
    return vga_palette[(number & 8) | colour_of_ansi[number & 7]];
}

// White on black: the attribute of a cleared screen.
inline constexpr unsigned char plain_attribute = 0x07;

}  // namespace console::vga

#endif
