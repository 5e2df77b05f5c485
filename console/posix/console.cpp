// The console on a POSIX terminal: the operations of console.h, and the
// start. The terminal layer's parts, each with its state in one struct:
//
//   run.h                what the start found this run to be
//   output.h             the terminal's chunks, the block of a file, a pipe or a door
//   input.h              reading keys and decoding them; the telnet filter's call
//   terminal_settings.h  the keys' and the stream's modes, and their restoring
//   way_back.h           every way out, and a stop: the terminal handed back
//   signals.h            the handlers, and what a handler may call
//   redirected_run.h     the lines that tell the terminal where a redirected run is
//   locale_charset.h     the character set of the terminal's locale
//   terminfo.h           the terminal's terminfo entry: its alternate screen, PC ANSI
//   door_start.h         the command line and the caller's connection
//
// The stream (kbhit between lines) looks for a key once per chunk of output
// (once per block in a door), and Ctrl-C there is break: it ends the
// program, and its process group, as DOS ends a program at break; a door's
// group is its board's, which goes on serving.
#include "../console.h"
#include "../format.h"
#include "../rand15.h"
#include "caller_time.h"
#include "door_start.h"
#include "input.h"
#include "locale_charset.h"
#include "now_ms.h"
#include "output.h"
#include "pc_ansi_terminal.h"
#include "redirected_run.h"
#include "run.h"
#include "signals.h"
#include "socket_pacing.h"
#include "start.h"
#include "terminal_settings.h"
#include "terminfo.h"
#include "way_back.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {

Run run;

namespace {

// The bytes of every printf so far, and where the stream last looked for a key.
struct StreamLooks {
    unsigned long long emitted = 0;
    unsigned long long emitted_at_look = 0;
    unsigned long long emitted_at_kbhit = 0;
};

StreamLooks looks;

// Any of descriptors 0, 1 and 2 found closed is opened on /dev/null first,
// so that nothing opened later (/dev/tty for the clears) takes its place
// and gets what was meant for it.
void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one.
        if (::open("/dev/null", O_RDWR) != fd) _exit(1);
    }
}

bool no_escapes() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

// A terminal, one that has hung up included (it answers EIO): its write
// errors are a hangup's, not a file's.
bool is_terminal(int fd) { return isatty(fd) == 1 || errno == EIO; }

}  // namespace

void start_console(int argc, char** argv) {
    open_closed_standard_descriptors();
    const DoorStart door_start = start_door(argc, argv);  // may end the program, having touched nothing
    run.door = door_start.door;
    run.telnet_server = door_start.telnet_server;
    run.caller_timed = door_start.caller_timed;
    if (run.caller_timed) start_caller_time(now_ms(), door_start.idle_seconds, door_start.minutes_left);
    if (run.door) run.paced_socket = pace_socket(1);
    run.output_to_terminal = !run.door && is_terminal(1);
    const bool eight_bit_terminal = take_the_locales_set(&output.eight_bit);
    // A PC ANSI terminal is an ANSI.SYS: the DOS bytes as they are, and its
    // keys in code page 437, unless the locale names the set it speaks.
    TerminalCapabilities& terminal = output.terminal;
    terminal.ansi_sys =
        run.door || (run.output_to_terminal && is_pc_ansi_terminal(std::getenv("TERM")) && !locale_names_charset());
    if (terminal.ansi_sys) {
        take_keys_in_cp437();
    } else if (eight_bit_terminal) {
        terminal.eight_bit = &output.eight_bit;
        input.typed_eight_bit = output.eight_bit.typed;
    }
    const char* no_color = std::getenv("NO_COLOR");
    terminal.colours = !(no_color && *no_color);
    terminal.escapes = !no_escapes();
    struct stat output_kind {};
    const bool output_is_file_or_pipe =
        fstat(1, &output_kind) == 0 && (S_ISREG(output_kind.st_mode) || S_ISFIFO(output_kind.st_mode));
    termios output_settings{};
    if (run.output_to_terminal && tcgetattr(1, &output_settings) == 0)
        terminal.adds_cr = (output_settings.c_oflag & OPOST) && (output_settings.c_oflag & ONLCR);
    if (run.output_to_terminal) {
        open_terminal_out();
        open_wake_pipe();
    }
    // An ANSI.SYS has no alternate screen, nor has a terminal whose terminfo
    // entry gives none (a vt100, the Linux console).
    shown.alternate_wanted =
        run.output_to_terminal && terminal.escapes && !terminal.ansi_sys && has_alternate_screen(std::getenv("TERM"));
    run.keys_from_terminal = !run.door && take_terminal_settings();
    redirected.tell = !run.door && run.keys_from_terminal && !run.output_to_terminal && output_is_file_or_pipe;
    install_signal_handlers();
    std::atexit(at_normal_end);
    enter_key_settings();
    if (run.telnet_server) {
        // Character at a time, offered before the first byte of the run.
        unsigned char offer[telnet_offer_size];
        telnet_offer(&input.telnet, offer);
        put_telnet_commands(offer, sizeof offer);
        // A caller whose terminal is no PC ANSI one gets what the terminal
        // build gives that terminal: UTF-8, colours as today's, keys decoded.
        const char* caller_terminal = caller_terminal_type();
        if (caller_terminal && !is_pc_ansi_terminal(caller_terminal)) {
            terminal.ansi_sys = false;
            input.keys_decoded = true;
            input.typed_eight_bit = nullptr;  // its keys in UTF-8
        }
    }
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (run.output_to_terminal) keep_from_printf();
    const int written = format_decimal_only(format, args, run.output_to_terminal ? emit_to_terminal : emit_to_file);
    va_end(args);
    if (run.output_to_terminal) translate_gathered(output.held, &output.driver, output.terminal, send_to_terminal);
    else output.block_whole = output.block_used;
    looks.emitted += static_cast<unsigned>(written);
    note_text();
    return written;
}

void clrscr() {
    if (run.door) {
        // In the caller's stream: the door's screen is the caller's.
        emit_to_file(clear_screen, sizeof clear_screen - 1);
        output.block_whole = output.block_used;
        return;
    }
    const bool plain = !output.terminal.escapes;
    if (run.output_to_terminal) {
        // The first clear: the pre-prompt stays on the user's screen, the
        // screens go on the alternate one.
        if (shown.alternate_wanted && !shown.screens_begun) {
            shown.alternate_shown = 1;
            add_untranslated(output.held, enter_alternate, sizeof enter_alternate - 1, send_to_terminal);
        }
        shown.screens_begun = 1;
        keep_from_clear();
        add_untranslated(output.held, plain ? form_feed : clear_screen, plain ? 1 : sizeof clear_screen - 1, send_to_terminal);
        return;
    }
    const int fd = screen_fd();
    if (fd >= 0 && write_all(fd, plain ? form_feed : clear_screen, plain ? 1 : sizeof clear_screen - 1) == EPIPE)
        end_by_signal(SIGPIPE);
    note_clear();
}

int getch() {
    send_to_terminal();  // everything is on the screen before the wait
    bool told = !redirected.tell;
    for (;;) {
        if (code_queued()) return next_code();
        if (input.used > 0) {
            take_waiting_key();
            continue;
        }
        if (input.ended) return 0;
        if (!told) tell_at_wait();
        told = true;
        if (run.door && output.block_used > 0) flush_block(true);  // the caller sees what it waits at
        // A caller's wait ends with the idle limit or the time left.
        if (!read_input(key_wait_limit_ms(now_ms()))) input.ended = true;
    }
}

// The stream calls this between lines; the one place where the stream
// looks for a key. It looks at the input at its first call, once a chunk of
// output has been written since its last look, and whenever nothing has
// been written since the call before; otherwise it answers from what it
// already has, without a system call.
int kbhit() {
    if (shown.draw_again) draw_again_after_stop();
    // A door looks once a block: its caller's link is slow where it matters.
    const unsigned between_looks = run.door ? dos_block_size : output.chunk;
    const bool look = !settings.streaming || looks.emitted - looks.emitted_at_look >= between_looks ||
                      looks.emitted == looks.emitted_at_kbhit;
    looks.emitted_at_kbhit = looks.emitted;
    if (!settings.streaming) enter_stream_settings();
    if (!code_queued() && look) {
        looks.emitted_at_look = looks.emitted;
        send_stream_chunk();  // the chunk first: a key that came meanwhile is then seen
        look_for_key();
    }
    if (ctrl_c_waiting()) {
        // Break, as DOS gives it, and as the terminal's own interrupt: for
        // the whole process group; a door's group is its board's, which
        // goes on serving.
        hold_ending_and_stopping();
        drain_arriving_input();
        end_by_signal(SIGINT, !run.door);
    }
    const bool key = key_waiting();
    if (!key && redirected.tell) tell_at_stream();
    if (key) leave_stream_settings();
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
