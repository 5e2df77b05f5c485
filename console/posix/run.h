// What the start found this run to be. Set once, before the first byte is
// written or read, and only read after, by every part of the terminal layer.
#ifndef INVITE_POSIX_RUN_H
#define INVITE_POSIX_RUN_H

namespace console {

struct Run {
    // A door (door_start.h): a caller's connection is standard input and
    // output. It gets the DOS bytes with the clears in them and any 0xFF
    // doubled, as telnet wants it; its keys come through the telnet filter.
    bool door = false;
    bool telnet_server = false;       // the door negotiates telnet with its caller (telnet_input.h)
    bool caller_timed = false;        // a door's, a drop file's local caller's, an SSH caller's (caller_time.h)
    bool paced_socket = false;        // the door's TCP connection keeps its unsent queue small
    bool output_to_terminal = false;  // standard output is a terminal
    bool keys_from_terminal = false;  // standard input is a terminal, set up for keys
};

extern Run run;

}  // namespace console

#endif
