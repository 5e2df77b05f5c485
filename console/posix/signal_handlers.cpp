// The signals' handlers and their installation (signal_handlers.h).
#include "signal_handlers.h"

#include "signals.h"
#include "terminal_settings.h"
#include "way_back.h"

#include <cerrno>
#include <unistd.h>

namespace console {
namespace {

// A continue came while the program was stopped.
volatile sig_atomic_t continued = 0;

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
void come_back(bool stop_discarded) {
    const pid_t foreground = tcgetpgrp(0);
    if (foreground == -1 || foreground == getpgrp()) enter_key_settings();
    take_the_terminal_again(stop_discarded);
}

extern "C" void on_stop(int) {
    const int saved_errno = errno;
    hand_the_terminal_back_for_stop();
    restore_settings();
    continued = 0;
    raise_with_default_action(SIGTSTP);  // stopped here until continued
    // No continue came: the kernel discarded the stop, as it does for a
    // process group that no shell of its session could continue.
    if (!continued) come_back(true);
    install(SIGTSTP, on_stop, signals.ending);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;
    continued = 1;
    come_back(false);
    errno = saved_errno;
}

bool ignored_from_start(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

}  // namespace

void install_signal_handlers() {
    sort_signals();
    sigset_t during_continue = signals.ending;
    sigaddset(&during_continue, SIGTSTP);
    for (int number = 1; number <= SIGRTMAX; ++number) {
        if (!ends_by_default(number) || sigismember(&signals.ending, number) != 1) continue;
        if (number != SIGPIPE && ignored_from_start(number)) continue;
        install(number, on_ending_signal, signals.ending_and_stopping);
    }
    if (!ignored_from_start(SIGTSTP)) install(SIGTSTP, on_stop, signals.ending);
    install(SIGCONT, on_continue, during_continue);

    sigprocmask(SIG_UNBLOCK, &signals.ending_and_stopping, nullptr);  // a blocked mask is inherited
}

}  // namespace console
