// The way back. Every way out (the normal end, break: Ctrl-C in the stream,
// a failed write, and every signal whose default action ends the program)
// restores the terminal's settings as they were found and then discards
// what was typed and not read. What reaches the terminal or a file then
// ends on a whole printf: a chunk cut off by a signal is finished to its
// line's end. The terminal's colours are reset first, so that the shell's
// prompt does not come back in the program's colour: at the normal end
// only where the screens were on black, as the last screen reset the rest.
// The screens are shown on the terminal's alternate screen, from the first
// clear on (terminal_stream.h), and the user's own screen and scrollback
// come back at every way out and while stopped. After a stop, back in the
// foreground, the screen is drawn again as it was: what was written since
// the last clear (output.h), with its colours, after a clear of its own;
// before the first clear the pre-prompt, on its own line below what the
// shell wrote (not when the kernel discarded the stop: then nobody wrote).
// In the stream that is its last lines, and it goes on.
#ifndef INVITE_POSIX_WAY_BACK_H
#define INVITE_POSIX_WAY_BACK_H

#include "terminfo.h"

#include <csignal>

namespace console {

// The most a terminal's strings for its alternate screen may be.
inline constexpr unsigned alternate_string_room = 64;

// What the terminal shows that the way back hands back and takes again.
struct TerminalShown {
    bool alternate_wanted = false;  // a terminal with escapes, and no ANSI.SYS, that has one
    // The terminal's strings to its alternate screen and back, as its
    // terminfo entry gives them (smcup, rmcup), or terminal_stream.h's.
    char enter_alternate[alternate_string_room] = {};
    char leave_alternate[alternate_string_room] = {};
    unsigned enter_size = 0;
    unsigned leave_size = 0;
    volatile sig_atomic_t screens_begun = 0;  // the first clear has been sent
    volatile sig_atomic_t alternate_shown = 0;
    volatile sig_atomic_t colours_reset = 0;
    // A stop handed the screen back. The program draws it again itself, at
    // the stream's next look for a key, or at once in a wait, which a byte
    // in this pipe wakes: drawing is no work for a handler.
    volatile sig_atomic_t draw_again = 0;
    int wake[2] = {-1, -1};
};

extern TerminalShown shown;

// At the start, for a terminal: whether the screens go on its alternate
// screen (`usable`: it has escapes and is no ANSI.SYS), by the strings of
// its terminfo entry (null where none was found); and the pipe that wakes a
// key wait on a continue. An entry without both strings (a vt100, the Linux
// console) has no alternate screen; a terminal without an entry is taken
// to have one, as terminals of today do, by the usual strings.
void take_the_screens(bool usable, const TerminfoEntry* entry);

// The first clear (and every one after): the pre-prompt stays on the
// user's screen, the screens go on the alternate one.
void begin_screens();

// Hands the terminal back after the screens: at an end (`ending`), the rest
// of a cut line; the colours reset (`reset_colours`: all but the normal end,
// where the last screen reset them, unless to black) and the user's own
// screen. A stop
// leaves the cut line for the continue. Signal-safe.
void hand_the_terminal_back(bool reset_colours, bool ending);

// A stop: the terminal handed back, and the screen to be drawn again after.
// Signal-safe.
void hand_the_terminal_back_for_stop();

// States the colours last sent again and shows the alternate screen again,
// after a stop; `stop_discarded`: the kernel discarded it, and before the
// first clear nothing was switched and nobody wrote meanwhile, so the
// pre-prompt is on the screen as it was. Signal-safe.
void take_the_terminal_again(bool stop_discarded);

// Draws the screen again when a stop handed it back and the program is in
// the terminal's foreground once more (in the background it waits for the
// next continue). What is held and not yet sent is dropped: it is in what
// is drawn. Between printfs only, never in a handler.
void draw_again_after_stop();

// Hands everything back, writes out what is buffered and ends the program
// by `signal_number` with its default action (to the whole process group
// when asked). Signal-safe.
[[noreturn]] void end_by_signal(int signal_number, bool to_process_group = false);

// The normal end, through atexit.
void at_normal_end();

}  // namespace console

#endif
