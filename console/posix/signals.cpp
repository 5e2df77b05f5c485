// The signals' handlers and their installation (signals.h).
#include "signals.h"

#include "terminal_settings.h"
#include "way_back.h"

#include <cerrno>
#include <unistd.h>

namespace console {

Signals signals;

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

namespace {

extern "C" void on_ending_signal(int signal_number) { end_by_signal(signal_number); }

void install(int signal_number, void (*handler)(int), const sigset_t& blocked_meanwhile) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = blocked_meanwhile;
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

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
    signals.continued = 0;
    raise_with_default_action(SIGTSTP);  // stopped here until continued
    // No continue came: the kernel discarded the stop, as it does for a
    // process group that no shell of its session could continue.
    if (!signals.continued) come_back();
    install(SIGTSTP, on_stop, signals.blocked_while_stopping);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;
    signals.continued = 1;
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

}  // namespace

void install_signal_handlers() {
    // Every signal of the system whose default ends the program; those the C
    // library keeps for itself (its threads' own) refuse to be added.
    sigemptyset(&signals.ending);
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (ends_by_default(number)) sigaddset(&signals.ending, number);

    signals.ending_and_stopping = signals.ending;
    sigaddset(&signals.ending_and_stopping, SIGTSTP);
    sigaddset(&signals.ending_and_stopping, SIGCONT);
    signals.blocked_while_stopping = signals.ending;
    sigset_t during_continue = signals.ending;
    sigaddset(&during_continue, SIGTSTP);

    for (int number = 1; number <= SIGRTMAX; ++number) {
        if (!ends_by_default(number) || sigismember(&signals.ending, number) != 1) continue;
        if (number != SIGPIPE && ignored_from_start(number)) continue;
        install(number, on_ending_signal, signals.ending_and_stopping);
    }
    if (!ignored_from_start(SIGTSTP)) install(SIGTSTP, on_stop, signals.blocked_while_stopping);
    install(SIGCONT, on_continue, during_continue);

    sigprocmask(SIG_UNBLOCK, &signals.ending_and_stopping, nullptr);  // a blocked mask is inherited
}

}  // namespace console
