// MS-DOS services (interrupt 21h) for 16-bit real-mode code built with
// g++ -m16. Pointers are offsets in the one segment a .COM program has, so a
// pointer's low 16 bits are its DOS address. Only the write's error code is
// returned: the other results the invitation never examines.
#ifndef INVITE_DOS_INT21_H
#define INVITE_DOS_INT21_H

namespace dos {

using u8 = unsigned char;
using u16 = unsigned short;

inline constexpr u16 stdin_handle = 0;
inline constexpr u16 stdout_handle = 1;
inline constexpr u16 stderr_handle = 2;

struct Written {
    u16 count;  // the bytes written: fewer than asked on a full disk
    u16 error;  // DOS's error code when it refused the write, else 0
};

// Function 40h: writes `count` bytes to `handle`.
inline Written write(u16 handle, const char* bytes, u16 count) {
    u16 ax = 0x4000;
    bool refused;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(refused)
                 : "b"(handle), "c"(count), "d"(bytes)
                 : "memory", "cc");
    return refused ? Written{0, ax} : Written{ax, 0};
}

// Function 4400h: the device information word of `handle`.
inline u16 device_information(u16 handle) {
    u16 ax = 0x4400, information;
    asm volatile("int $0x21" : "+a"(ax), "=d"(information) : "b"(handle) : "cc");
    return information;
}

// Bit 7 of the device information: a character device, not a file; bit 0
// of a character device: the console's input.
inline constexpr u16 is_character_device = 0x80;
inline constexpr u16 is_console_input = 0x01;

// Function 4406h: nonzero when `handle` has input ready, as its device
// driver tells (for the console: a key waiting, or the rest of one).
inline u8 input_ready(u16 handle) {
    u16 ax = 0x4406;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
    return static_cast<u8>(ax);
}

// Function 3Fh: reads up to `count` bytes from `handle`; returns the count
// read, 0 at the end of a file or on an error.
inline u16 read(u16 handle, char* bytes, u16 count) {
    u16 ax = 0x3F00;
    bool error;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(error)
                 : "b"(handle), "c"(count), "d"(bytes)
                 : "memory", "cc");
    return error ? 0 : ax;
}

// Function 07h: one byte from standard input, no echo, no break check.
inline u8 read_key() {
    u16 ax = 0x0700;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<u8>(ax);
}

// Function 0Ch with no function to follow: empties the keyboard's
// type-ahead buffer.
inline void flush_keyboard() {
    u16 ax = 0x0C00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

struct Date {
    u16 year;  // 1980..2107
    u8 month;  // 1..12
    u8 day;    // 1..31
};

// Function 2Ah: the system date.
inline Date date() {
    u16 ax = 0x2A00, year, month_day;  // AL gets the day of the week
    asm volatile("int $0x21" : "+a"(ax), "=c"(year), "=d"(month_day) : : "cc");
    return {year, static_cast<u8>(month_day >> 8), static_cast<u8>(month_day)};
}

struct Clock {
    u8 hour, minute, second;
};

// Function 2Ch: the system time of day.
inline Clock time_of_day() {
    u16 ax = 0x2C00, hour_minute, second_hundredth;
    asm volatile("int $0x21" : "+a"(ax), "=c"(hour_minute), "=d"(second_hundredth) : : "cc");
    return {static_cast<u8>(hour_minute >> 8), static_cast<u8>(hour_minute),
            static_cast<u8>(second_hundredth >> 8)};
}

// Function 25h: points interrupt `number` at `handler` in this segment.
inline void set_vector(u8 number, void (*handler)()) {
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<u16>(0x2500 | number)), "d"(handler)
                 : "cc");
}

// Function 4Ch: ends the program with `status` as its exit code.
[[noreturn]] inline void exit(u8 status) {
    asm volatile("int $0x21" : : "a"(static_cast<u16>(0x4C00 | status)));
    __builtin_unreachable();
}

}  // namespace dos

#endif
