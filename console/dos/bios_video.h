// PC BIOS video services (interrupt 10h) and the BIOS video data, for 16-bit
// real-mode code built with g++ -m16. Some BIOSes lose BP in the scroll
// service, so every call keeps it.
#ifndef INVITE_BIOS_VIDEO_H
#define INVITE_BIOS_VIDEO_H

namespace bios {

using u8 = unsigned char;
using u16 = unsigned short;

struct VideoMode {
    u8 mode;     // bit 7 (the "keep memory" flag) cleared
    u8 columns;
    u8 page;     // the active display page
};

// Function 0Fh: the current video mode.
inline VideoMode video_mode() {
    u16 ax = 0x0F00, bx;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax), "=b"(bx) : : "cc");
    return {static_cast<u8>(ax & 0x7F), static_cast<u8>(ax >> 8), static_cast<u8>(bx >> 8)};
}

// Function 00h: sets a video mode (and clears the screen).
inline void set_video_mode(u8 mode) {
    u16 ax = mode;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : : "memory", "cc");
}

// Function 08h: the attribute of the character under the cursor on `page`.
inline u8 attribute_at_cursor(u8 page) {
    u16 ax = 0x0800;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : "b"(static_cast<u16>(page << 8)) : "cc");
    return static_cast<u8>(ax >> 8);
}

// Function 09h: writes `count` copies of `character` in `attribute` from the
// cursor on; the cursor stays.
inline void write_at_cursor(u8 page, u8 character, u8 attribute, u16 count) {
    u16 ax = static_cast<u16>(0x0900 | character);
    asm volatile("push %%bp; int $0x10; pop %%bp"
                 : "+a"(ax)
                 : "b"(static_cast<u16>(page << 8 | attribute)), "c"(count)
                 : "memory", "cc");
}

// Function 12h, BL=10h: an EGA or later answers; older adapters leave BL.
inline bool ega_or_later() {
    u16 ax = 0x1200, bx = 0x0010, cx;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax), "+b"(bx), "=c"(cx) : : "cc");
    return (bx & 0xFF) != 0x10;
}

// Function 1112h: the 8x8 font, which gives 43 rows on an EGA, 50 on a VGA.
inline void load_8x8_font() {
    u16 ax = 0x1112;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : "b"(u16{0}) : "memory", "cc");
}

// Function 06h, AL=0: blanks the window from (0,0) to (rows-1, columns-1)
// with spaces in `attribute`.
inline void blank_window(u8 attribute, u8 rows, u8 columns) {
    u16 ax = 0x0600;
    asm volatile("push %%bp; int $0x10; pop %%bp"
                 : "+a"(ax)
                 : "b"(static_cast<u16>(attribute << 8)), "c"(u16{0}),
                   "d"(static_cast<u16>((rows - 1) << 8 | (columns - 1)))
                 : "memory", "cc");
}

// Function 02h: puts the cursor of `page` at (row, column).
inline void set_cursor(u8 page, u8 row, u8 column) {
    u16 ax = 0x0200;
    asm volatile("push %%bp; int $0x10; pop %%bp"
                 : "+a"(ax)
                 : "b"(static_cast<u16>(page << 8)), "d"(static_cast<u16>(row << 8 | column))
                 : "cc");
}

struct Cursor {
    u8 row, column;
};

// Function 03h: where the cursor of `page` is.
inline Cursor cursor(u8 page) {
    u16 ax = 0x0300, cx, dx;
    asm volatile("push %%bp; int $0x10; pop %%bp"
                 : "+a"(ax), "=c"(cx), "=d"(dx)
                 : "b"(static_cast<u16>(page << 8))
                 : "cc");
    return {static_cast<u8>(dx >> 8), static_cast<u8>(dx)};
}

// The byte at 0040:0084 of the BIOS data area: text rows minus one, kept by
// EGA and later BIOSes.
inline u8 rows_minus_one() {
    u8 value;
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; movb %%fs:0x84, %0; popw %%fs"
                 : "=q"(value));
    return value;
}

}  // namespace bios

#endif
