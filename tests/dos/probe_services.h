// The BIOS and DOS services PROBE.COM (and BENCH.COM) need besides those of
// the console layer: setting up a screen, reading it back, files, the date,
// the interrupt vectors and the command line. For g++ -m16, like console/dos/bios_video.h and
// console/dos/int21.h, whose types and conventions they share.
#ifndef INVITE_DOS_PROBE_SERVICES_H
#define INVITE_DOS_PROBE_SERVICES_H

#include "../../console/dos/bios_video.h"
#include "../../console/dos/int21.h"

namespace bios {

// Function 00h: sets a video mode (and clears the screen).
inline void set_video_mode(u8 mode) {
    u16 ax = mode;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : : "memory", "cc");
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

// Function 1112h: the 8x8 font, which gives 43 rows on an EGA, 50 on a VGA.
inline void load_8x8_font() {
    u16 ax = 0x1112;
    asm volatile("push %%bp; int $0x10; pop %%bp" : "+a"(ax) : "b"(u16{0}) : "memory", "cc");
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

}  // namespace bios

namespace dos {

// Function 0Bh: nonzero when standard input has a byte waiting.
inline u8 key_waiting() {
    u16 ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<u8>(ax);
}

// Function 2Bh: sets the system date.
inline void set_date(const Date& date) {
    u16 ax = 0x2B00;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "c"(date.year), "d"(static_cast<u16>(date.month << 8 | date.day))
                 : "cc");
}

// Function 3Ch: creates (or truncates) the file `name`; returns its handle.
inline u16 create(const char* name) {
    u16 handle;
    asm volatile("int $0x21"
                 : "=a"(handle)
                 : "a"(u16{0x3C00}), "c"(u16{0}), "d"(name)
                 : "memory", "cc");
    return handle;
}

// Function 3Eh: closes `handle`.
inline void close(u16 handle) {
    u16 ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

// Function 35h: the far address interrupt `number` points at.
inline unsigned long vector(u8 number) {
    u16 segment, offset;
    asm volatile("pushw %%es; int $0x21; movw %%es, %0; popw %%es"
                 : "=d"(segment), "=b"(offset)
                 : "a"(static_cast<u16>(0x3500 | number))
                 : "cc");
    return static_cast<unsigned long>(segment) << 16 | offset;
}

// Function 25h with a far address: points interrupt `number` at it.
inline void set_far_vector(u8 number, unsigned long address) {
    asm volatile("pushw %%ds; movw %[segment], %%ds; int $0x21; popw %%ds"
                 :
                 : "a"(static_cast<u16>(0x2500 | number)), "d"(static_cast<u16>(address)),
                   [segment] "b"(static_cast<u16>(address >> 16))
                 : "cc");
}

// Function 40h from another segment: writes `count` bytes at
// `segment`:`offset` to `handle`.
inline void write_far(u16 handle, u16 segment, u16 offset, u16 count) {
    u16 ax = 0x4000;
    asm volatile("pushw %%ds; movw %[segment], %%ds; int $0x21; popw %%ds"
                 : "+a"(ax)
                 : "b"(handle), "c"(count), "d"(offset), [segment] "r"(segment)
                 : "memory", "cc");
}

// Function 4Ah: makes the block at `segment` `paragraphs` long.
inline void resize_block(u16 segment, u16 paragraphs) {
    u16 ax = 0x4A00;
    asm volatile("pushw %%es; movw %[segment], %%es; int $0x21; popw %%es"
                 : "+a"(ax), "+b"(paragraphs)
                 : [segment] "r"(segment)
                 : "memory", "cc");
}

// Function 48h: a block of `paragraphs`; returns its segment, 0 when DOS
// has no block that large. *largest gets the largest DOS has then.
inline u16 allocate(u16 paragraphs, u16* largest) {
    u16 ax = 0x4800;
    bool refused;
    asm volatile("int $0x21" : "+a"(ax), "+b"(paragraphs), "=@ccc"(refused) : : "memory", "cc");
    *largest = paragraphs;
    return refused ? 0 : ax;
}

// Function 49h: frees the block at `segment`.
inline void free_block(u16 segment) {
    u16 ax = 0x4900;
    asm volatile("pushw %%es; movw %[segment], %%es; int $0x21; popw %%es"
                 : "+a"(ax)
                 : [segment] "r"(segment)
                 : "memory", "cc");
}

// Function 31h: ends the program and keeps its first `paragraphs` (and the
// blocks it allocated) in memory.
[[noreturn]] inline void keep_resident(u16 paragraphs) {
    asm volatile("int $0x21" : : "a"(u16{0x3100}), "d"(paragraphs));
    __builtin_unreachable();
}

// The command line DOS keeps at offset 80h of the program's segment (a
// length byte, then the text), read one number or letter at a time.
struct CommandLine {
    const char* at;
    const char* end;

    static CommandLine of_program() {
        const char* tail;
        asm("" : "=r"(tail) : "0"(0x80));  // an address the compiler must not judge
        return {tail + 1, tail + 1 + static_cast<u8>(tail[0])};
    }

    void skip_spaces() {
        while (at < end && *at == ' ') ++at;
    }

    int next_number() {
        skip_spaces();
        int value = 0;
        while (at < end && *at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
        return value;
    }

    char next_letter() {
        skip_spaces();
        return at < end ? *at++ : '\0';
    }
};

}  // namespace dos

#endif
