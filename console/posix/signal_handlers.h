// The signals' handlers. Every signal whose default action ends the program
// ends it through the way back (way_back.h), and is then raised again with
// that default action, so that the parent sees the program end by it. A
// stop (SIGTSTP) hands the terminal back while stopped; the keys' mode and
// the colours come back on continue, or at once when the kernel discards
// the stop (a process group with no shell to continue it: a session
// leader, as tmux, screen and setsid start a program). What a handler may
// call is signals.h's rule.
#ifndef INVITE_POSIX_SIGNAL_HANDLERS_H
#define INVITE_POSIX_SIGNAL_HANDLERS_H

namespace console {

// Installs the handlers, leaving ignored what whoever started us ignores
// (nohup, a background job), except a closed pipe, which always ends the run.
void install_signal_handlers();

}  // namespace console

#endif
