// The way back. Every way out (the normal end, break: Ctrl-C in the stream,
// a failed write, and every signal whose default action ends the program)
// restores the terminal's settings as they were found and then discards
// what was typed and not read. What reaches the terminal or a file then
// ends on a whole printf: a chunk cut off by a signal is finished to its
// line's end. Except at the normal end the terminal's colours are reset
// first, so that the shell's prompt does not come back in the program's
// colour. The screens are shown on the terminal's alternate screen, from
// the first clear on (terminal_stream.h), and the user's own screen and
// scrollback come back at every way out and while stopped; a continue
// starts on a blank one, in the colours last sent.
#ifndef INVITE_POSIX_WAY_BACK_H
#define INVITE_POSIX_WAY_BACK_H

#include <csignal>

namespace console {

// What the terminal shows that the way back hands back and takes again.
struct TerminalShown {
    bool alternate_wanted = false;            // a terminal with escapes, and no ANSI.SYS
    volatile sig_atomic_t screens_begun = 0;  // the first clear has been sent
    volatile sig_atomic_t alternate_shown = 0;
    // The driver's colours as last sent to the terminal, for a handler to
    // reset and state again: bit 3 high intensity, bits 0-2 the foreground.
    volatile sig_atomic_t colour_sent = 7;
    volatile sig_atomic_t colours_reset = 0;
};

extern TerminalShown shown;

// Hands the terminal back after the screens: at an end (`ending`), the rest
// of a cut line; the colours reset (`reset_colours`: all but the normal end,
// where the last screen reset them) and the user's own screen. A stop
// leaves the cut line for the continue. Signal-safe.
void hand_the_terminal_back(bool reset_colours, bool ending);

// States the colours last sent again and shows the alternate screen again,
// after a stop. Signal-safe.
void take_the_terminal_again();

// Hands everything back, writes out what is buffered and ends the program
// by `signal_number` with its default action (to the whole process group
// when asked). Signal-safe.
[[noreturn]] void end_by_signal(int signal_number, bool to_process_group = false);

// The redirected output could not be written (a full disk, /dev/full, an
// I/O error): said once, and the end, with the terminal handed back.
[[noreturn]] void end_by_write_error(int error);

// The normal end, through atexit.
void at_normal_end();

}  // namespace console

#endif
