// The signals the layer sorts and takes: which end the program by default,
// how they are held back, and how one is taken with its default action.
// Their handlers are signal_handlers.h's.
//
// What a handler may call: what POSIX counts async-signal-safe, and the
// layer's functions marked "Signal-safe" where they are declared, nothing
// else (no stdio, no allocation, no locks). Such a function touches shared
// state only where a handler cannot find it half made: a volatile
// sig_atomic_t, or a count written after the bytes it counts (with a signal
// fence between), or state the program itself changes only with the ending
// signals blocked, so that no byte goes out twice.
#ifndef INVITE_POSIX_SIGNALS_H
#define INVITE_POSIX_SIGNALS_H

#include <csignal>

namespace console {

struct Signals {
    sigset_t ending;                  // every signal whose default action ends the program
    sigset_t ending_and_stopping;     // those, SIGTSTP and SIGCONT
};

extern Signals signals;

// Whether a signal's default action ends the program.
bool ends_by_default(int number);

// Sorts the system's signals into the sets above, once, before any handler.
void sort_signals();

// Takes the signal's default action now: ends or stops the program. An
// interrupt goes to the whole process group, as the terminal's own does,
// so that a script that started the program stops with it. Signal-safe.
void raise_with_default_action(int signal_number, bool to_process_group = false);

// From here on no ending signal, stop or continue comes between: one
// ending at a time, and none that could bring the keys' mode back.
// Signal-safe.
void hold_ending_and_stopping();

}  // namespace console

#endif
