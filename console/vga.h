// How the VGA adapter draws the DOS console's text mode (its size stands in
// text_mode.h), for a console that draws it itself or shows its colours:
// the palette, the cell of 9 x 16 pixels, the cursor's two scanlines, and
// the attributes, a character's colours as the adapter's memory holds them.
#ifndef INVITE_VGA_H
#define INVITE_VGA_H

#include "text_mode.h"

namespace console::vga {

// The text mode's palette, 0xRRGGBB: the eight colours in the ANSI order
// (black, red, green, yellow, blue, magenta, cyan, light grey), then their
// bright ones.
inline constexpr unsigned long palette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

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
    return palette[(number & 8) | colour_of_ansi[number & 7]];
}

// White on black: the attribute of a cleared screen.
inline constexpr unsigned char plain_attribute = 0x07;

}  // namespace console::vga

#endif
