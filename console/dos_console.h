// The DOS console the program was made for, as the layers of today show
// it: its text screen, its palette, and redirected output as the DOS runtime
// writes it. invite-facts tells the same facts to the tools that are not C++.
#ifndef INVITE_DOS_CONSOLE_H
#define INVITE_DOS_CONSOLE_H

namespace console {

// The text mode the screens are made for: 80 columns, 25 rows.
inline constexpr unsigned dos_columns = 80;
inline constexpr unsigned dos_rows = 25;

// The VGA text mode's palette, 0xRRGGBB: the eight colours in the ANSI
// order (black, red, green, yellow, blue, magenta, cyan, light grey), then
// their bright ones.
inline constexpr unsigned long vga_palette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

// Redirected output: in text mode each line feed leaves as carriage return
// plus line feed, and the bytes go out in whole blocks of the runtime's
// buffer.

// The DOS runtime's output buffer: redirected output leaves in blocks of this.
inline constexpr unsigned dos_block_size = 512;

// Hands each byte of bytes[0..count) to put, a line feed as CR, then LF.
template <class Put>
[[gnu::always_inline]] inline void dos_text_mode(const char* bytes, unsigned count, Put&& put) {
    for (const char* end = bytes + count; bytes != end; ++bytes) {
        if (*bytes == '\n') put('\r');
        put(*bytes);
    }
}

}  // namespace console

#endif
