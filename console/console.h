// The console services the invitation is written against: the handful of
// calls a 1996 program took for granted from the DOS C runtime of the time.
// The presenter includes this header and nothing else, so the same presenter
// sources build for a POSIX terminal, for MS-DOS, for the Windows console and
// against the recording fake used by the tests. Each platform supplies one
// implementation.
//
// The names are the runtime's own; they live in a namespace of their own so
// that they never collide with the C library's printf, time, rand and friends.
#ifndef INVITE_CONSOLE_H
#define INVITE_CONSOLE_H

namespace console {

// The console's character set is code page 437 (cp437.h): screen lines are
// its bytes, and the platforms that draw Unicode convert with its table.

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

// Seeds the generator. Only the low 16 bits of the seed count: seeds that
// agree in them give the same sequence of rand(), on every platform.
void srand(unsigned seed);

// The next value of the generator, 0 to 32767.
int rand();

}  // namespace console

#endif
