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

// Function 08h: the attribute of the character under the cursor on `page`.
inline u8 attribute_at_cursor(u8 page) {
    u16 ax = 0x0800;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : "b"(static_cast<u16>(page << 8)) : "cc");
    return static_cast<u8>(ax >> 8);
}

// Function 12h, BL=10h: an EGA or later answers; older adapters leave BL.
inline bool ega_or_later() {
    u16 ax = 0x1200, bx = 0x0010, cx;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax), "+b"(bx), "=c"(cx) : : "cc");
    return (bx & 0xFF) != 0x10;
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

// Function 0Eh: writes `character` at the cursor of `page` and moves the
// cursor on, as a teletype does (carriage return and line feed move it,
// the screen scrolls at its foot), in the attribute already in the cell.
inline void teletype(u8 page, char character) {
    u16 ax = static_cast<u16>(0x0E00 | static_cast<u8>(character));
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : "b"(static_cast<u16>(page << 8)) : "cc");
}

// The byte at 0040:0084 of the BIOS data area: text rows minus one, kept by
// EGA and later BIOSes in every text mode.
inline u8 rows_minus_one() {
    u8 value;
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; movb %%fs:0x84, %0; popw %%fs"
                 : "=q"(value));
    return value;
}

}  // namespace bios

#endif
