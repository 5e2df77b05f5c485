// The VGA colour text mode the program was written for, as far as a console
// that draws it itself must know it: 80 x 25 cells of 9 x 16 pixels (a
// 720 x 400 picture), sixteen colours, and the cursor's two scanlines.
#ifndef INVITE_VGA_H
#define INVITE_VGA_H

namespace console::vga {

inline constexpr unsigned columns = 80;
inline constexpr unsigned rows = 25;
inline constexpr unsigned cell_width = 9;
inline constexpr unsigned cell_height = 16;

// The cursor of the colour text modes: scanlines 13 and 14 of the cell,
// in the foreground colour of the cell under it.
inline constexpr unsigned cursor_first_scanline = 13;
inline constexpr unsigned cursor_last_scanline = 14;

// The sixteen colours as 0xRRGGBB, by attribute number: the low three bits
// blue, green and red, the fourth intensity. Colour 6 is brown, not the
// dark yellow its bits would give.
inline constexpr unsigned long palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// An ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) as an attribute's colour number.
inline constexpr unsigned char colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// White on black: the attribute of a cleared screen.
inline constexpr unsigned char plain_attribute = 0x07;

}  // namespace console::vga

#endif
