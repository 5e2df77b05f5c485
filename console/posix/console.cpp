// The console on a POSIX terminal.
//
// Start: any of descriptors 0, 1 and 2 found closed is opened on /dev/null
// first, so that nothing opened later (/dev/tty for the clears) takes its
// place and gets what was meant for it.
//
// Output: to a terminal in the DOS ANSI driver's colours (driver_colours.h),
// CP437 as UTF-8, or in the locale's 8-bit set when that is what the
// terminal speaks (ISO 8859-1 and its kin; terminal_charset.h), one CR per
// line on the wire. NO_COLOR leaves the colours out; TERM=dumb every escape
// sequence, a clear being a form feed there. A PC ANSI terminal
// (pc_ansi_terminal.h) is an ANSI.SYS and gets the DOS bytes untranslated,
// on the screen it has. What is written to a terminal
// is held and sent in chunks: before every key wait, when a chunk is full,
// before each of the stream's looks for a key, and at every way out, so
// every line is on the screen before the next wait while the stream costs a
// system call per chunk, not per line. The screens are shown on the
// terminal's alternate screen, from the first clear on, and the user's own
// screen and scrollback come back at every way out and while stopped. To a
// file or pipe the bytes go out as DOS wrote them (CP437, CR LF, the
// driver's escapes), in 512-byte blocks, flushed at every way out; a write
// there that fails ends the program with status 1 and a line on standard
// error (a truncated file is no success), a closed pipe by SIGPIPE. Run so
// from a terminal, the terminal is told at each wait where the run is.
//
// Keys: from standard input. A terminal is put into a raw mode once, at
// start, with TCSANOW so that keys typed ahead stay queued; its bytes are
// decoded into DOS key codes (terminal_keys.h). Any other input gives one
// code per byte. When input ends, getch returns 0 at once and kbhit reports
// a key, so a run with its input used up goes through to its end.
//
// The stream (kbhit between lines) looks for a key once per chunk of
// output. While it runs, the terminal's interrupt is on, as Ctrl-C, where
// the terminal is the program's controlling one: its signal reaches the
// program even while the terminal holds the output back (a paused screen,
// a stalled reader) and the program waits for room, and it goes to the
// whole foreground process group, so a script that started the program
// stops too. Quit and suspend stay off, and at every wait Ctrl-C is a key.
//
// A door (door_start.h: a caller's socket or pipe as standard input and
// output, or DOOR32.SYS's socket put there) writes the DOS bytes with the
// clears in them, flushed at every wait, and reads keys a byte each through
// the telnet filter (telnet_input.h), within the caller's time
// (caller_time.h); a TCP connection's unsent queue is kept small
// (socket_pacing.h). No terminal is set up or cleared then, and
// Ctrl-C in the stream ends the door alone, not its board.
//
// Every way out restores the terminal's settings as they were found and
// then discards what was typed and not read, so that nothing meant for the
// invitation (a paste, a held key) reaches the shell: the normal end, break
// (Ctrl-C in the stream), a failed write, and every signal whose default action
// ends the program, which is then raised again with that default action so
// that the parent sees the program end by it. What reaches the terminal or
// a file then ends on a whole printf: a chunk cut off by the signal is
// finished to its line's end. Except at the normal end the
// terminal's colours are reset first, so that the shell's prompt does not
// come back in the program's colour. A stop (SIGTSTP) restores the settings
// and resets the colours while stopped; the raw mode and the colours come
// back on continue, or at once when the kernel discards the stop (a process
// group with no shell to continue it: a session leader, as tmux, screen and
// setsid start a program).
#include "../console.h"
#include "../dos_console.h"
#include "../driver_colours.h"
#include "../format.h"
#include "../rand15.h"
#include "../terminal_charset.h"
#include "../terminal_keys.h"
#include "caller_time.h"
#include "door_start.h"
#include "pc_ansi_terminal.h"
#include "socket_pacing.h"
#include "telnet_input.h"
#include "terminal_output.h"
#include "terminal_stream.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// How long an Esc, or the start of a longer key, waits for the rest of its
// sequence: a terminal sends a key's bytes in one go, a person pressing Esc
// and then '[' is far slower.
constexpr int rest_of_key_wait_ms = 50;

// ---- The terminal's settings

bool keys_from_terminal = false;  // standard input is a terminal we set up
termios found_settings;
termios key_settings;
termios stream_settings;  // key_settings with the interrupt on, as Ctrl-C
volatile sig_atomic_t in_key_settings = 0;
volatile sig_atomic_t streaming = 0;  // between the stream's first look and the key that ends it

void set_settings(const termios& settings) {
    while (tcsetattr(0, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

// Async-signal-safe, as everything the signal handlers call.
void restore_settings() {
    if (!in_key_settings) return;
    set_settings(found_settings);
    in_key_settings = 0;
}

// The terminal's interrupt reaches the program only when the terminal is
// its controlling terminal and the program in its foreground; otherwise it
// would swallow Ctrl-C, and the stream reads it as a key, as at a wait.
bool terminal_interrupts_us() {
    const pid_t foreground = tcgetpgrp(0);
    return foreground != -1 && foreground == getpgrp();
}

void enter_key_settings() {
    if (!keys_from_terminal) return;
    in_key_settings = 1;  // first, so that a signal arriving meanwhile restores
    set_settings(streaming && terminal_interrupts_us() ? stream_settings : key_settings);
}

// What was typed and not read, in the terminal and in the layer, is the
// invitation's: it goes with it. Async-signal-safe.
void discard_typed_input() {
    if (keys_from_terminal) tcflush(0, TCIFLUSH);
}

// A paste that is still arriving when the program ends (a terminal hands a
// long one over in pieces) is read and dropped until the input has been
// quiet for a moment, in the keys' mode, so that none of it is echoed or
// left over; within a bound, for a key held down. No wait at all when
// nothing is waiting, as at almost every end.
constexpr int paste_quiet_ms = 100;
constexpr int paste_drain_bound_ms = 2000;

long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void drain_arriving_input() {
    if (!keys_from_terminal || !in_key_settings) return;
    char discarded[4096];
    const long long give_up = now_ms() + paste_drain_bound_ms;
    for (int wait = 0; now_ms() < give_up; wait = paste_quiet_ms) {
        pollfd ready{0, POLLIN, 0};
        if (::poll(&ready, 1, wait) <= 0 || ::read(0, discarded, sizeof discarded) <= 0) return;
    }
}

// ---- Output

bool output_to_terminal = false;

// The terminal is written through a descriptor of its own that does not
// block, so that the program always knows how much of a chunk went out
// (a signal may come while the terminal holds the rest back) and waits for
// room in poll, where every signal reaches it. Standard output itself, when
// the terminal cannot be opened again; its mode is shared with the shell
// and stays as it is.
int terminal_out = 1;
bool terminal_out_own = false;

// A door (door_start.h): the caller's connection is standard input and
// output; it gets the DOS bytes, its clears in the stream, any 0xFF doubled
// as telnet wants it, and keys one byte each with telnet's commands taken
// out. On a TCP connection the unsent queue is kept small.
bool door = false;
bool paced_socket = false;
bool caller_timed = false;  // a door's, or a drop file's local caller's

// What is written to a file or pipe waits here until a block is full. The
// signal handlers write out what is in it up to the end of the last whole
// printf; the program's own flushes keep the signals blocked, so that no
// byte goes out twice.
char block[console::dos_block_size];
volatile sig_atomic_t block_used = 0;
volatile sig_atomic_t block_whole = 0;  // block[0..block_whole) are whole printfs
sigset_t ending_signals;
sigset_t ending_and_stopping;  // the ending signals, SIGTSTP and SIGCONT

// Writes everything, waiting for room. Returns 0, or the errno of the
// write that failed.
int write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

// The driver's colours as last sent to the terminal, for a signal handler
// to reset and state again: bit 3 high intensity, bits 0-2 the foreground.
DriverState driver = driver_start_state();
volatile sig_atomic_t colour_sent = 7;
volatile sig_atomic_t colours_reset = 0;

// The alternate screen (terminal_stream.h): the user's screen and
// scrollback stay as they were while the invitation is shown, and come back
// whenever the terminal is handed back. A continue starts on a blank one.
bool alternate_wanted = false;  // a terminal with escapes
volatile sig_atomic_t screens_begun = 0;  // the first clear has been sent
volatile sig_atomic_t alternate_shown = 0;
const char colour_reset[] = "\033[0m";

// What is on its way to the terminal, and how far its sending has come.
// A full chunk and the largest translation of one more printf's piece fit.
TerminalOutput<stream_chunk + one_gathering_translated> to_terminal;
volatile unsigned sent_of_held = 0;

// What is held but not yet sent belongs to no screen any more once the
// program ends by a signal, and is dropped, as a terminal drops its queue at
// an interrupt. What a signal cut off in the middle is finished to the end
// of its line (or of what is held), so that the terminal gets whole lines.
// Async-signal-safe.
unsigned rest_of_cut_line(const char** rest) {
    const unsigned used = to_terminal.used;
    const unsigned sent = sent_of_held;
    if (sent == 0 || sent >= used) return 0;
    unsigned end = sent;
    while (end < used && to_terminal.bytes[end - 1] != '\n') ++end;
    *rest = to_terminal.bytes + sent;
    return end - sent;
}

// Bytes for a terminal that is being handed back: within a short time, so
// that a terminal holding its output back does not hold the program's end;
// whatever is left then is written by a child of ours that waits for the
// terminal, so that it comes before anything the shell writes next.
// Async-signal-safe.
constexpr int handing_back_wait_ms = 40;

void write_while_handing_back(const char* bytes, size_t count, bool ending) {
    if (count == 0) return;
    if (!terminal_out_own) {
        write_all(1, bytes, count);
        return;
    }
    const long long give_up = now_ms() + handing_back_wait_ms;
    while (count > 0) {
        const ssize_t written = ::write(terminal_out, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) return;  // a terminal that has gone
        const long long left = give_up - now_ms();
        pollfd room{terminal_out, POLLOUT, 0};
        if (left > 0 && ::poll(&room, 1, static_cast<int>(left)) >= 0) continue;
        if (ending && fork() == 0) {
            // Every signal stays blocked, as in the parent now: this child
            // only waits for the terminal and ends.
            write_all(1, bytes, count);
            _exit(0);
        }
        return;
    }
}

// What hands the terminal back after the screens: at an end, the rest of a
// cut line; the colours reset (except at the normal end, where the last
// screen reset them) and the user's own screen. A stop leaves the cut line
// for the continue. Async-signal-safe.
void hand_the_terminal_back(bool reset_colours, bool ending) {
    if (!output_to_terminal) return;
    char trailer[sizeof colour_reset + sizeof leave_alternate];
    size_t trailer_used = 0;
    const bool reset = reset_colours && driver.colours && driver.escapes;
    if (reset) {
        std::memcpy(trailer, colour_reset, sizeof colour_reset - 1);
        trailer_used += sizeof colour_reset - 1;
        colours_reset = 1;
    }
    if (alternate_shown) {
        std::memcpy(trailer + trailer_used, leave_alternate, sizeof leave_alternate - 1);
        trailer_used += sizeof leave_alternate - 1;
        alternate_shown = 0;
    }
    const char* rest = nullptr;
    const unsigned rest_size = ending ? rest_of_cut_line(&rest) : 0;
    char together[256 + sizeof trailer];
    if (rest_size <= 256) {
        // In one write, so that no other output can come between them.
        if (rest_size > 0) std::memcpy(together, rest, rest_size);
        std::memcpy(together + rest_size, trailer, trailer_used);
        write_while_handing_back(together, rest_size + trailer_used, ending);
    } else {
        write_while_handing_back(rest, rest_size, ending);
        write_while_handing_back(trailer, trailer_used, ending);
    }
    if (ending) sent_of_held = to_terminal.used;  // nothing is cut any more
}

// States the colours last sent again and shows the alternate screen again,
// after a stop. Async-signal-safe.
void take_the_terminal_again() {
    if (!output_to_terminal) return;
    if (alternate_wanted && screens_begun && !alternate_shown) {
        alternate_shown = 1;
        write_all(terminal_out, enter_alternate, sizeof enter_alternate - 1);
    }
    if (!colours_reset) return;
    colours_reset = 0;
    DriverState shown = driver;
    shown.high_intensity = (colour_sent & 8) != 0;
    shown.foreground = colour_sent & 7;
    char sequence[restated_room];
    write_all(terminal_out, sequence, restate_colours(shown, sequence));
}

// What a file or pipe gets at a signal: the whole printfs in the block.
void write_block_out() {
    write_all(1, block, static_cast<size_t>(block_whole));
    block_used = 0;
    block_whole = 0;
}

// Takes the signal's default action now: ends or stops the program. An
// interrupt goes to the whole process group, as the terminal's own does,
// so that a script that started the program stops with it.
// Async-signal-safe.
void raise_with_default_action(int signal_number, bool to_process_group = false) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    if (to_process_group) ::kill(0, signal_number);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
}

// Restores the terminal, writes out what is buffered and ends the program
// by `signal_number` with its default action. Async-signal-safe.
[[noreturn]] void end_by_signal(int signal_number, bool to_process_group = false) {
    // One ending at a time, and no stop and continue in between that could
    // bring the keys' mode back.
    sigprocmask(SIG_BLOCK, &ending_and_stopping, nullptr);
    hand_the_terminal_back(true, true);
    drain_arriving_input();  // a paste behind the terminal's interrupt
    restore_settings();
    discard_typed_input();
    write_block_out();
    raise_with_default_action(signal_number, to_process_group);
    _exit(128 + signal_number);  // not reached: the default action ends us
}

// The redirected output could not be written (a full disk, /dev/full, an
// I/O error): said once, and the end, with the terminal handed back.
[[noreturn]] void end_by_write_error(int error) {
    sigprocmask(SIG_BLOCK, &ending_and_stopping, nullptr);
    drain_arriving_input();
    restore_settings();
    discard_typed_input();
    static const char what[] = "invite: cannot write the output: ";
    const char* reason = std::strerror(error);
    char line[200];
    size_t length = sizeof what - 1;
    std::memcpy(line, what, length);
    for (; *reason && length < sizeof line - 1; ++reason) line[length++] = *reason;
    line[length++] = '\n';
    write_all(2, line, length);
    _exit(1);
}

// Writes the block out. A full block goes up to its last whole printf and
// keeps the rest, so that a file always ends on one (a printf longer than
// the block goes as it comes).
void flush_block(bool whole_block) {
    // Waiting for room happens with the signals open: a slow caller may
    // keep it waiting long. One who takes nothing for the idle limit is gone.
    // (Not the time left: what is written when it runs out still goes out.)
    if (paced_socket && block_used > 0 && !wait_for_room(1, idle_limit_ms())) end_by_signal(SIGHUP);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending_signals, &before);
    const int up_to = whole_block || block_whole == 0 ? block_used : block_whole;
    const int error = write_all(1, block, static_cast<size_t>(up_to));
    const int kept = block_used - up_to;
    std::memmove(block, block + up_to, static_cast<size_t>(kept));
    block_used = kept;
    block_whole = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // A closed pipe, or a caller who hung up: as the SIGPIPE would have.
    if (error == EPIPE || (door && error == ECONNRESET)) end_by_signal(SIGPIPE);
    if (error) end_by_write_error(error);
}

void put_in_block(char byte) {
    if (block_used == static_cast<sig_atomic_t>(sizeof block)) flush_block(false);
    block[block_used] = byte;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the byte before the count
    block_used = block_used + 1;
}

// To a door's caller telnet's own byte, 255, is doubled when it is data.
void put_for_caller(char byte) {
    if (static_cast<unsigned char>(byte) == telnet_iac) put_in_block(byte);
    put_in_block(byte);
}

void emit_to_file(const char* bytes, unsigned count) {
    if (door) console::dos_text_mode(bytes, count, put_for_caller);
    else console::dos_text_mode(bytes, count, put_in_block);
}

// Sends what is held to the terminal, waiting for room as long as it takes:
// the one place where output goes to the terminal, a chunk at a time in the
// stream.
// Only a closed pipe ends the program here (the reader of `invite | less`
// gone); a terminal's own errors are those of a terminal that is going,
// whose hangup ends the program.
void send_to_terminal() {
    const unsigned used = to_terminal.used;
    if (used == 0) return;
    // Recorded before the write: a signal delivered as the write returns
    // must find the colours the terminal now shows, not those of the line
    // before. One that comes before the bytes are out states the line's
    // colours a moment early, which its own colour sequences then set right.
    colour_sent = (driver.high_intensity ? 8 : 0) | driver.foreground;
    int error = 0;
    while (sent_of_held < used) {
        // The count of what went out is kept with the signals held back, so
        // that a handler finishes the line from where the terminal is; the
        // write does not block, so the signals wait no longer than it takes.
        sigset_t before;
        if (terminal_out_own) sigprocmask(SIG_BLOCK, &ending_and_stopping, &before);
        const ssize_t written = ::write(terminal_out, to_terminal.bytes + sent_of_held, used - sent_of_held);
        error = written < 0 ? errno : 0;
        if (written > 0) sent_of_held = sent_of_held + static_cast<unsigned>(written);
        if (terminal_out_own) sigprocmask(SIG_SETMASK, &before, nullptr);
        if (written > 0 || error == EINTR) continue;
        if (error == EAGAIN) {
            pollfd room{terminal_out, POLLOUT, 0};
            ::poll(&room, 1, -1);  // a signal ends the program from here
            continue;
        }
        break;  // a terminal that has gone: what is held goes with it
    }
    to_terminal.used = 0;
    sent_of_held = 0;
    if (error == EPIPE) end_by_signal(SIGPIPE);
}

void emit_to_terminal(const char* bytes, unsigned count) { gather(to_terminal, &driver, bytes, count, send_to_terminal); }

// The bytes of every printf so far, and where the stream last looked for a key.
unsigned long long emitted = 0;
unsigned long long emitted_at_look = 0;
unsigned long long emitted_at_kbhit = 0;

// ---- Signals

extern "C" void on_ending_signal(int signal_number) { end_by_signal(signal_number); }

void install(int signal_number, void (*handler)(int), const sigset_t& blocked_meanwhile) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = blocked_meanwhile;
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

sigset_t blocked_while_stopping;
volatile sig_atomic_t continued = 0;

// Back in the foreground (or on a terminal that is not ours to ask): the
// keys' mode, the alternate screen and the colours again. In the background
// it waits for the next continue.
void come_back() {
    const pid_t foreground = tcgetpgrp(0);
    if (foreground == -1 || foreground == getpgrp()) enter_key_settings();
    take_the_terminal_again();
}

extern "C" void on_stop(int) {
    const int saved_errno = errno;
    hand_the_terminal_back(true, false);
    restore_settings();
    continued = 0;
    raise_with_default_action(SIGTSTP);  // stopped here until continued
    // No continue came: the kernel discarded the stop, as it does for a
    // process group that no shell of its session could continue.
    if (!continued) come_back();
    install(SIGTSTP, on_stop, blocked_while_stopping);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;
    continued = 1;
    come_back();
    errno = saved_errno;
}
// Whether a signal's default action ends the program: all but the few that
// stop it or are ignored by default (the same on every POSIX system), and
// SIGKILL, which cannot be caught. The real-time signals are among them.
bool ends_by_default(int number) {
    switch (number) {
    case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
        return false;
    default:
        return true;
    }
}

bool ignored_from_start(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

void install_signal_handlers() {
    // Every signal of the system whose default ends the program; those the C
    // library keeps for itself (its threads' own) refuse to be added.
    sigemptyset(&ending_signals);
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (ends_by_default(number)) sigaddset(&ending_signals, number);

    ending_and_stopping = ending_signals;
    sigaddset(&ending_and_stopping, SIGTSTP);
    sigaddset(&ending_and_stopping, SIGCONT);
    blocked_while_stopping = ending_signals;
    sigset_t during_continue = ending_signals;
    sigaddset(&during_continue, SIGTSTP);

    for (int number = 1; number <= SIGRTMAX; ++number) {
        if (!ends_by_default(number) || sigismember(&ending_signals, number) != 1) continue;
        // A signal ignored by whoever started us stays ignored (nohup, a
        // background job), except a closed pipe, which always ends the run.
        if (number != SIGPIPE && ignored_from_start(number)) continue;
        install(number, on_ending_signal, ending_and_stopping);
    }
    if (!ignored_from_start(SIGTSTP)) install(SIGTSTP, on_stop, blocked_while_stopping);
    install(SIGCONT, on_continue, during_continue);

    sigprocmask(SIG_UNBLOCK, &ending_and_stopping, nullptr);  // a blocked mask is inherited
}

// ---- Input

bool input_ended = false;
TelnetInput telnet_keys;
unsigned char input[256];
unsigned input_used = 0;
KeyCodes queued{};
unsigned queued_next = 0;

bool code_queued() { return queued_next < queued.count; }

// Waits up to `wait_ms` (-1: as long as it takes) for input and reads what
// there is. True when bytes came or input ended.
bool read_input(int wait_ms) {
    // Only a bounded wait needs the clock; kbhit's look (0) runs per line.
    const long long deadline = wait_ms > 0 ? now_ms() + wait_ms : 0;
    for (;;) {
        const long long left = wait_ms > 0 ? deadline - now_ms() : 0;
        const int timeout = wait_ms < 0 ? -1 : left > 0 ? static_cast<int>(left) : 0;
        pollfd ready{0, POLLIN, 0};
        const int events = ::poll(&ready, 1, timeout);
        if (events < 0 && errno == EINTR) continue;
        if (events == 0) return false;
        // Any other input is read a byte at a time: what follows our keys in
        // a file is not ours to take. A door's connection is all ours.
        const size_t room = keys_from_terminal || door ? sizeof input - input_used : 1;
        const ssize_t got = ::read(0, input + input_used, room);
        if (got > 0 && door) {
            const unsigned keys = filter_telnet_input(&telnet_keys, input + input_used, static_cast<unsigned>(got));
            input_used += keys;
            if (keys > 0) return true;
            if (wait_ms == 0) return false;
            continue;  // only telnet's own commands: no key yet
        }
        if (got > 0) {
            input_used += static_cast<unsigned>(got);
            return true;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (wait_ms == 0) return false;
            continue;
        }
        input_ended = true;  // end of file, or the terminal is gone
        return true;
    }
}

EightBitCharset eight_bit;  // when the terminal speaks an 8-bit set
bool eight_bit_terminal = false;
const unsigned char* typed_eight_bit = nullptr;  // what its bytes 128-255 give; null: UTF-8
unsigned char typed_cp437[128];                  // on a PC ANSI terminal: themselves

// Turns the key at the front of the input into queued codes. False when
// it is not complete yet.
bool take_key(bool more_may_follow) {
    unsigned length = 1;
    if (keys_from_terminal) {
        length = decode_key(input, input_used, more_may_follow, &queued, typed_eight_bit);
        if (length == 0) return false;
    } else {
        queued.code[0] = input[0];
        queued.count = 1;
    }
    queued_next = 0;
    input_used -= length;
    std::memmove(input, input + length, input_used);
    return true;
}

bool ctrl_c_waiting() {
    return (keys_from_terminal || door) && queued_next == 0 && queued.count == 1 && queued.code[0] == 3;
}

// ---- Start and normal end

int clear_fd = -1;
bool clear_fd_known = false;

// The terminal the user sees when the output is redirected: /dev/tty (-1
// when there is none). Opened at its first use.
int screen_fd() {
    if (!clear_fd_known) {
        clear_fd_known = true;
        clear_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    return clear_fd;
}

// ---- Where a redirected run is
//
// With the output going to a file or a pipe and the keys coming from the
// terminal (`invite > invite.ans`), the terminal would show blank screens
// only. It is told instead, a line at a time and never in the output: at
// each wait what has gone out and that a key goes on, and when the stream
// starts that it runs until a key (it fills a disk fast). The next clear
// wipes the line. Not when the keys come from anything but a terminal (a
// script, a pipe, a remote caller), nor when the output is a device or a
// socket: then nobody at this terminal runs the program.
bool tell_the_terminal = false;
int clears_done = 0;
int screens_out = 0;          // pages of text before this one, the pre-prompt not counted
bool text_on_page = false;    // written since the last clear
bool stream_on_page = false;  // a key test has found no key since the last clear

// One line: "invite: ", `what` (with one number for a %d), and one carriage
// return on the wire.
void tell(const char* what, int number = 0) {
    const int fd = screen_fd();
    if (fd < 0) return;
    termios settings{};
    const bool terminal_adds_cr =
        tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR);
    char line[120] = "invite: ";
    size_t length = std::strlen(line);
    length += static_cast<size_t>(std::snprintf(line + length, sizeof line - length - 2, what, number));
    if (!terminal_adds_cr) line[length++] = '\r';
    line[length++] = '\n';
    if (write_all(fd, line, length) == EPIPE) end_by_signal(SIGPIPE);
}

void tell_at_wait() {
    if (clears_done == 0) tell("the pre-prompt is in the output; press a key to go on");
    else if (stream_on_page) tell("the stream has stopped; press a key to go on");
    else if (text_on_page) tell("screen %d is in the output; press a key to go on", screens_out + 1);
    else tell("a blank pause; press a key to go on");
}

void tell_at_stream() {
    if (stream_on_page) return;
    stream_on_page = true;
    tell("numbers stream into the output until a key is pressed");
}

void note_clear() {
    if (clears_done > 0 && text_on_page && !stream_on_page) ++screens_out;
    ++clears_done;
    text_on_page = stream_on_page = false;
}

void at_normal_end() {
    send_to_terminal();  // the last clear, as long as the terminal takes
    sigprocmask(SIG_BLOCK, &ending_and_stopping, nullptr);  // as in end_by_signal
    hand_the_terminal_back(false, true);
    drain_arriving_input();
    restore_settings();
    discard_typed_input();
    flush_block(true);
    if (paced_socket) finish_sending(1);
}

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", O_RDWR) != fd) _exit(1);
    }
}

// The terminal of standard output opened again, for a description of our
// own that does not block (standard output's is the shell's as well).
void open_terminal_out() {
    const char* name = ttyname(1);
    if (!name) return;
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat ours {}, theirs {};
    if (fstat(fd, &ours) == 0 && fstat(1, &theirs) == 0 && ours.st_rdev == theirs.st_rdev) {
        terminal_out = fd;
        terminal_out_own = true;
    } else {
        ::close(fd);
    }
}
// The locale's character set, as a C library of this system gives it.
int byte_in_locale(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(character), &state);
    return length == 1 ? static_cast<unsigned char>(bytes[0]) : -1;
}

char32_t character_in_locale(unsigned char byte) {
    const char bytes[1] = {static_cast<char>(byte)};
    wchar_t character = 0;
    std::mbstate_t state{};
    return std::mbrtowc(&character, bytes, 1, &state) == 1 ? static_cast<char32_t>(character) : 0;
}

// A locale that is named but not installed (usual over ssh: the client
// sends its LANG, the server lacks it) still names its set after the dot,
// "fi_FI.ISO-8859-1@euro" as the C library reads it; iconv knows the set
// without the locale. The name is that of LC_ALL, else LC_CTYPE, else LANG,
// the first one set and not empty.
iconv_t to_named_set = reinterpret_cast<iconv_t>(-1);
iconv_t from_named_set = reinterpret_cast<iconv_t>(-1);

// One UTF-32 (little-endian) character through `conversion`, or one byte.
size_t convert(iconv_t conversion, const char* in, size_t in_size, char* out, size_t out_size) {
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in);
    char* to = out;
    size_t to_left = out_size;
    if (iconv(conversion, &from, &in_size, &to, &to_left) == static_cast<size_t>(-1) || in_size != 0) return 0;
    return out_size - to_left;
}

int byte_in_named_set(char32_t character) {
    const char in[4] = {static_cast<char>(character), static_cast<char>(character >> 8),
                        static_cast<char>(character >> 16), static_cast<char>(character >> 24)};
    char out[8];
    return convert(to_named_set, in, 4, out, sizeof out) == 1 ? static_cast<unsigned char>(out[0]) : -1;
}

char32_t character_in_named_set(unsigned char byte) {
    const char in[1] = {static_cast<char>(byte)};
    unsigned char out[8];
    if (convert(from_named_set, in, 1, reinterpret_cast<char*>(out), sizeof out) != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

// Whether the set named is one byte a character with more than ASCII: every
// byte is a character or none, never the start of a longer one.
bool named_set_is_eight_bit() {
    int beyond_ascii = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char in[1] = {static_cast<char>(byte)};
        char* from = const_cast<char*>(in);
        size_t from_left = 1;
        char out[8];
        char* to = out;
        size_t to_left = sizeof out;
        iconv(from_named_set, nullptr, nullptr, nullptr, nullptr);
        if (iconv(from_named_set, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1)) {
            if (errno == EINVAL) return false;  // the start of a multibyte character
            continue;                           // no character
        }
        if (byte >= 128 && to_left != sizeof out) ++beyond_ascii;
    }
    return beyond_ascii > 0;
}

bool take_the_named_set() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name) break;
    }
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (!dot) return false;
    char set[64];
    size_t length = 0;
    for (const char* at = dot + 1; *at && *at != '@' && length < sizeof set - 1; ++at) set[length++] = *at;
    set[length] = 0;
    to_named_set = iconv_open(set, "UTF-32LE");
    from_named_set = iconv_open("UTF-32LE", set);
    if (to_named_set == reinterpret_cast<iconv_t>(-1) || from_named_set == reinterpret_cast<iconv_t>(-1) ||
        !named_set_is_eight_bit())
        return false;
    build_eight_bit_charset(byte_in_named_set, character_in_named_set, &eight_bit);
    return true;
}

// A terminal speaks its locale's set. An 8-bit set other than ASCII gets
// its own bytes; UTF-8, and the C or POSIX locale (no locale set at all,
// as in containers and minimal sessions, where terminals speak UTF-8
// anyway), get UTF-8. Multibyte sets other than UTF-8 get UTF-8 as well.
// A locale that cannot be loaded gets the set its name gives, if any.
void take_the_locales_set() {
    if (!std::setlocale(LC_CTYPE, "")) {
        eight_bit_terminal = take_the_named_set();
        return;
    }
    const char* codeset = nl_langinfo(CODESET);
    const bool ascii = std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
    if (MB_CUR_MAX != 1 || ascii) return;
    build_eight_bit_charset(byte_in_locale, character_in_locale, &eight_bit);
    eight_bit_terminal = true;
}

bool no_escapes() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

// A terminal, one that has hung up included (it answers EIO): its write
// errors are a hangup's, not a file's.
bool is_terminal(int fd) { return isatty(fd) == 1 || errno == EIO; }

void start_console() {
    open_closed_standard_descriptors();
    const DoorStart door_start = start_door();  // may end the program, having touched nothing
    door = door_start.door;
    caller_timed = door_start.caller_timed;
    if (caller_timed) start_caller_time(now_ms(), door_start.idle_seconds, door_start.minutes_left);
    if (door) paced_socket = pace_socket(1);
    output_to_terminal = !door && is_terminal(1);
    take_the_locales_set();
    // A PC ANSI terminal is an ANSI.SYS: the DOS bytes as they are, and its
    // keys in code page 437, unless the locale names the set it speaks.
    driver.ansi_sys = output_to_terminal && is_pc_ansi_terminal(std::getenv("TERM")) && !locale_names_charset();
    if (driver.ansi_sys) {
        for (unsigned i = 0; i < sizeof typed_cp437; ++i) typed_cp437[i] = static_cast<unsigned char>(128 + i);
        typed_eight_bit = typed_cp437;
    } else if (eight_bit_terminal) {
        driver.eight_bit = &eight_bit;
        typed_eight_bit = eight_bit.typed;
    }
    const char* no_color = std::getenv("NO_COLOR");
    driver.colours = !(no_color && *no_color);
    driver.escapes = !no_escapes();
    struct stat output_kind {};
    const bool output_is_file_or_pipe =
        fstat(1, &output_kind) == 0 && (S_ISREG(output_kind.st_mode) || S_ISFIFO(output_kind.st_mode));
    termios output_settings{};
    if (output_to_terminal && tcgetattr(1, &output_settings) == 0)
        driver.terminal_adds_cr = (output_settings.c_oflag & OPOST) && (output_settings.c_oflag & ONLCR);
    if (output_to_terminal) open_terminal_out();
    // An ANSI.SYS has no alternate screen.
    alternate_wanted = output_to_terminal && driver.escapes && !driver.ansi_sys;
    if (!door && isatty(0) == 1 && tcgetattr(0, &found_settings) == 0) {
        key_settings = found_settings;
        // No echo, no line editing, no signal keys (Ctrl-C is a key), no
        // flow control, Enter as CR, every byte as it comes.
        key_settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        key_settings.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        key_settings.c_cc[VMIN] = 1;
        key_settings.c_cc[VTIME] = 0;
        // In the stream, the terminal's interrupt as Ctrl-C, nothing else.
        // It does not drop what the terminal holds: the terminal would cut
        // a line where it happens to be, where the layer finishes the line
        // it cut itself, and the interrupt ends the program at once anyway.
        stream_settings = key_settings;
        stream_settings.c_lflag |= ISIG | NOFLSH;
        const cc_t disabled = static_cast<cc_t>(fpathconf(0, _PC_VDISABLE));
        stream_settings.c_cc[VINTR] = 3;
        stream_settings.c_cc[VQUIT] = disabled;
        stream_settings.c_cc[VSUSP] = disabled;
#ifdef VDSUSP
        stream_settings.c_cc[VDSUSP] = disabled;
#endif
        keys_from_terminal = true;
    }
    // Never in a door: its keys are the caller's, and so is its screen.
    tell_the_terminal = !door && keys_from_terminal && !output_to_terminal && output_is_file_or_pipe;
    install_signal_handlers();
    std::atexit(at_normal_end);
    enter_key_settings();
}

// Before main, so that no key typed during the first screen is echoed.
const struct Starter {
    Starter() { start_console(); }
} starter;

}  // namespace


int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = format_decimal_only(format, args, output_to_terminal ? emit_to_terminal : emit_to_file);
    va_end(args);
    if (output_to_terminal) translate_gathered(to_terminal, &driver, send_to_terminal);
    else block_whole = block_used;
    emitted += static_cast<unsigned>(written);
    text_on_page = true;
    return written;
}

void clrscr() {
    // Cursor to the top-left corner (CSI H), then erase the whole display
    // (CSI 2 J); no colour is set, so the escape colour state is untouched.
    // A terminal without escapes starts a new page.
    static const char clear[] = "\033[H\033[2J";
    static const char form_feed[] = "\f";
    if (door) {
        // In the caller's stream: the door's screen is the caller's.
        emit_to_file(clear, sizeof clear - 1);
        block_whole = block_used;
        return;
    }
    const bool plain = !driver.escapes;
    if (output_to_terminal) {
        // The first clear: the pre-prompt stays on the user's screen, the
        // screens go on the alternate one.
        if (alternate_wanted && !screens_begun) {
            alternate_shown = 1;
            add_untranslated(to_terminal, enter_alternate, sizeof enter_alternate - 1, send_to_terminal);
        }
        screens_begun = 1;
        add_untranslated(to_terminal, plain ? form_feed : clear, plain ? 1 : sizeof clear - 1, send_to_terminal);
        return;
    }
    const int fd = screen_fd();
    if (fd >= 0 && write_all(fd, plain ? form_feed : clear, plain ? 1 : sizeof clear - 1) == EPIPE)
        end_by_signal(SIGPIPE);
    note_clear();
}

int getch() {
    send_to_terminal();  // everything is on the screen before the wait
    bool told = !tell_the_terminal;
    for (;;) {
        if (code_queued()) return queued.code[queued_next++];
        if (input_used > 0) {
            if (take_key(!input_ended)) continue;
            // The start of a longer key: the rest comes at once or not at all.
            if (read_input(rest_of_key_wait_ms)) continue;
            take_key(false);
            continue;
        }
        if (input_ended) return 0;
        if (!told) tell_at_wait();
        told = true;
        if (door && block_used > 0) flush_block(true);  // the caller sees what it waits at
        // A caller's wait ends with the idle limit or the time left.
        if (!read_input(key_wait_limit_ms(now_ms()))) input_ended = true;
    }
}

// The stream calls this between lines; the one place where the stream
// looks for a key (read_input(0)). It looks at the input at its first
// call, once a chunk of output has been written since its last look, and
// whenever nothing has been written since the call before; otherwise it
// answers from what it already has, without a system call.
int kbhit() {
    // A door looks once a block: its caller's link is slow where it matters.
    const unsigned between_looks = door ? console::dos_block_size : stream_chunk;
    const bool look = !streaming || emitted - emitted_at_look >= between_looks || emitted == emitted_at_kbhit;
    emitted_at_kbhit = emitted;
    if (!streaming) {
        streaming = 1;
        if (in_key_settings && terminal_interrupts_us()) set_settings(stream_settings);
    }
    if (!code_queued() && look) {
        emitted_at_look = emitted;
        send_to_terminal();  // the chunk first: a key that came meanwhile is then seen
        if (caller_timed && caller_time_up(now_ms())) input_ended = true;
        if (input_used == 0 && !input_ended) read_input(0);
        if (input_used > 0) take_key(!input_ended);
    }
    if (ctrl_c_waiting()) {
        // Break, as DOS gives it, and as the terminal's own interrupt: for
        // the whole process group; a door's group is its board's, which
        // goes on serving.
        sigprocmask(SIG_BLOCK, &ending_and_stopping, nullptr);
        drain_arriving_input();
        end_by_signal(SIGINT, !door);
    }
    const bool key = code_queued() || input_used > 0 || input_ended;
    if (!key && tell_the_terminal) tell_at_stream();
    if (key) {
        streaming = 0;
        if (in_key_settings) set_settings(key_settings);
    }
    return key;
}

long time(long* timer) {
    const long now = static_cast<long>(::time(nullptr));
    if (timer) *timer = now;
    return now;
}

void srand(unsigned seed) { rand15_seed(seed); }

int rand() { return rand15_next(); }

}  // namespace console
