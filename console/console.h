// The console services the invitation is written against: the handful of
// DOS runtime calls a 1996 Turbo C program took for granted. The presenter
// includes this header and nothing else, so the same presenter sources build
// for a POSIX terminal, for MS-DOS, for the Windows console and against the
// recording fake used by the tests. Each platform supplies one implementation.
//
// The names are the runtime's own; they live in a namespace of their own so
// that they never collide with the C library's printf, time, rand and friends.
#ifndef INVITE_CONSOLE_H
#define INVITE_CONSOLE_H

namespace console {

// The console's character set: code page 437. Bytes 0 to 127 are ASCII;
// byte 128 + i draws the Unicode character cp437_high[i]. The presenter
// encodes its UTF-8 source text with this table at compile time, and the
// platforms that draw Unicode decode with it.
inline constexpr char16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Writes `format` to standard output. Only "%d" is converted (one int
// argument per "%d"); any other '%' is written as it stands. Screen lines
// are CP437 text with ANSI escape sequences; every line feed leaves as
// carriage return plus line feed. When standard output is the console the
// bytes have reached it before the call returns; otherwise they are buffered
// in 512-byte blocks and flushed on every way out, break included.
// Returns the number of bytes of the format and conversions written.
int printf(const char* format, ...);

// Blanks the screen the user sees and homes the cursor. Writes no colour
// sequence: the escape colour state carries on unchanged. When standard
// output is not the console the redirected stream gets nothing; the console
// itself is still cleared.
void clrscr();

// Blocks until a key is available and returns one code, without echo. A
// function or cursor key gives 0 on one call and its PC scan code on the
// next; Ctrl-C gives 3. When input has ended it returns 0 at once.
int getch();

// Nonzero while a code is waiting (the second code of a two-code key
// included); never blocks and never consumes. A Ctrl-C waiting here ends
// the program through break handling. When input has ended it reports a key.
int kbhit();

// Seconds since 1970-01-01 from the system clock; stored in *timer as well
// when timer is not null.
long time(long* timer);

// Seeds the generator; the same seed gives the same sequence of rand().
void srand(unsigned seed);

// The next value of the generator, 0 to 32767.
int rand();

}  // namespace console

#endif
