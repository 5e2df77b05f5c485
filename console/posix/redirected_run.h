// Where a redirected run is. With the output going to a file or a pipe and
// the keys coming from the terminal (`invite > invite.ans`), the terminal
// would show blank screens only. It is told instead, a line at a time and
// never in the output: at each wait what has gone out and that a key goes
// on, and when the stream starts that it runs until a key (it fills a disk
// fast). The next clear wipes the line. Not when the keys come from
// anything but a terminal (a script, a pipe, a remote caller), nor when the
// output is a device or a socket: then nobody at this terminal runs the
// program. Never in a door: its keys are the caller's, and so is its screen.
#ifndef INVITE_POSIX_REDIRECTED_RUN_H
#define INVITE_POSIX_REDIRECTED_RUN_H

#include "../run_place.h"

namespace console {

struct RedirectedRun {
    bool tell = false;  // the terminal is told, as above
    RunPlace place{};
    int screen = -1;              // the terminal the user sees, once opened
    bool screen_opened = false;
};

extern RedirectedRun redirected;

// At the start: the terminal is told, as above.
void tell_the_terminal();

// The terminal the user sees when the output is redirected: /dev/tty (-1
// when there is none). Opened at its first use.
int screen_fd();

void note_text();
void note_clear();

// The lines: at a wait, and at the stream's start.
void tell_at_wait();
void tell_at_stream();

}  // namespace console

#endif
