// The signals sorted, held back and taken with their default action
// (signals.h).
#include "signals.h"

#include <unistd.h>

namespace console {

Signals signals;

bool ends_by_default(int number) {
    // All but the few that stop the program or are ignored by default (the
    // same on every POSIX system), and SIGKILL, which cannot be caught.
    // The real-time signals are among them.
    switch (number) {
    case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
        return false;
    default:
        return true;
    }
}

void sort_signals() {
    // Every signal of the system whose default ends the program; those the C
    // library keeps for itself (its threads' own) refuse to be added.
    sigemptyset(&signals.ending);
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (ends_by_default(number)) sigaddset(&signals.ending, number);
    signals.ending_and_stopping = signals.ending;
    sigaddset(&signals.ending_and_stopping, SIGTSTP);
    sigaddset(&signals.ending_and_stopping, SIGCONT);
}

void raise_with_default_action(int signal_number, bool to_process_group) {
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

void hold_ending_and_stopping() { sigprocmask(SIG_BLOCK, &signals.ending_and_stopping, nullptr); }

}  // namespace console
