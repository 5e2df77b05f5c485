// Output. To a terminal in the DOS ANSI driver's colours (ansi_driver.h),
// CP437 as UTF-8, or in the locale's 8-bit set when that is what the
// terminal speaks (locale_charset.h), one CR per line on the wire. NO_COLOR
// leaves the colours out; TERM=dumb every escape sequence, a clear being a
// form feed there. A PC ANSI terminal (pc_ansi_terminal.h) is an ANSI.SYS
// and gets the DOS bytes untranslated, on the screen it has. What is
// written to a terminal is held and sent in chunks: before every key wait,
// when a chunk is full, before each of the stream's looks for a key, and at
// every way out, so every line is on the screen before the next wait while
// the stream costs a system call per chunk, not per line.
//
// What was written to the terminal since the last clear is kept, so that
// the screen can be drawn again after a stop (way_back.h).
//
// To a file or pipe, and to a door's caller, the bytes go out as DOS wrote
// them (CP437, CR LF, the driver's escapes; to a telnet caller who named a
// terminal of today, translated as for that terminal) in 512-byte blocks, flushed at
// every way out and, in a door, at every wait; no write to a caller waits
// for room longer than the idle limit (socket_pacing.h). A write there that fails
// ends the program with status 1 and a line on standard error (a truncated
// file is no success), a closed pipe or a caller who hung up as SIGPIPE.
#ifndef INVITE_POSIX_OUTPUT_H
#define INVITE_POSIX_OUTPUT_H

#include "../ansi_driver.h"
#include "../terminal_charset.h"
#include "../text_mode.h"
#include "terminal_output.h"
#include "terminal_stream.h"

#include <csignal>
#include <cstddef>

namespace console {

// The DOS bytes written since the last clear, bells left out (drawing a
// screen again rings nothing), and the driver's state where they start. In
// two halves: when the one filling is full it becomes the earlier one, so
// that at least the last screen_kept_size bytes are always there (more than
// a screen holds, and than a terminal window shows of the stream) for the
// cost of a copy per printf.
inline constexpr unsigned screen_kept_size = 8192;
// A half goes on to the other at a printf's start when less than this is left.
inline constexpr unsigned printf_room = 1024;

struct ScreenKept {
    struct Half {
        DriverState start = driver_start_state();
        char bytes[screen_kept_size];
        unsigned used = 0;
    };
    Half halves[2];
    unsigned filling = 0;  // the other half is the earlier one
};

struct Output {
    // The terminal is written through a descriptor of its own that does not
    // block, so that the program always knows how much of a chunk went out
    // (a signal may come while the terminal holds the rest back) and waits
    // for room in poll, where every signal reaches it. Standard output
    // itself, when the terminal cannot be opened again; its mode is shared
    // with the shell and stays as it is.
    int terminal_fd = 1;
    bool terminal_fd_own = false;

    DriverState driver = driver_start_state();
    TerminalCapabilities terminal;
    EightBitCharset eight_bit{};  // the terminal's set, when it speaks an 8-bit one

    // What is on its way to the terminal, and how far its sending has come.
    // A full chunk and the largest translation of one more printf's piece fit.
    TerminalOutput<largest_stream_chunk + one_gathering_translated> held;
    volatile unsigned sent_of_held = 0;
    unsigned chunk = stream_chunk;  // the stream's, as the terminal keeps up

    ScreenKept kept;  // on a terminal

    // What is written to a file, a pipe or a caller waits here until a block
    // is full. A handler writes out what is in it up to the end of the last
    // whole printf; the program's own flushes keep the signals blocked.
    char block[dos_block_size];
    volatile sig_atomic_t block_used = 0;
    volatile sig_atomic_t block_whole = 0;  // block[0..block_whole) are whole printfs

    // A timed caller (a door's, an SSH caller's) took no output for as long
    // as its time allows (caller_time.h): it is gone, and nothing more is
    // written to it, on the way out either.
    volatile sig_atomic_t caller_gone = 0;
};

extern Output output;

// The terminal of standard output opened again, for a description of our
// own that does not block (standard output's is the shell's as well).
void open_terminal_out();

// Writes everything, waiting for room. Returns 0, or the errno of the
// write that failed. Signal-safe.
int write_all(int fd, const char* bytes, size_t count);

// One printf's bytes, on their way to the terminal or into the block.
void emit_to_terminal(const char* bytes, unsigned count);
void emit_to_file(const char* bytes, unsigned count);

// A clear: what is kept starts again, from the driver's state now.
void keep_from_clear();

// Before each printf to the terminal.
void keep_from_printf();

// Sends what is held to the terminal, waiting for room as long as it takes
// (for a timed caller, as long as its time allows, then gone as at a
// hang-up): the one place where output goes to the terminal.
void send_to_terminal();

// The stream's chunk to the terminal: send_to_terminal, timed. A chunk the
// terminal took at once makes the next one twice as large (up to the
// largest), one that kept the program waiting halves it, so that a key
// waits for a chunk a few milliseconds long whatever the terminal's pace.
void send_stream_chunk();

// Writes the block out. A full block goes up to its last whole printf and
// keeps the rest, so that a file always ends on one (a printf longer than
// the block goes as it comes); whole_block writes all of it.
void flush_block(bool whole_block);

// Telnet commands for a door's caller, between two printfs, as they are
// (never doubled); they go out with the block.
void put_telnet_commands(const unsigned char* bytes, unsigned count);

// What a file or pipe gets at a signal: the whole printfs in the block.
// Signal-safe.
void write_block_out();

// What is held but not yet sent belongs to no screen any more once the
// program ends by a signal, and is dropped, as a terminal drops its queue at
// an interrupt. What a signal cut off in the middle is finished to the end
// of its line (or of what is held), so that the terminal gets whole lines:
// *rest is set to it and its size returned. Signal-safe.
unsigned rest_of_cut_line(const char** rest);

}  // namespace console

#endif
