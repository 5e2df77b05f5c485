// Whether this run is a door, and on which connection. A board starts a
// door in one of two ways: with the caller's connection as standard input
// and output (a socket or a pipe: a "stdio" door), or with a DOOR32.SYS
// drop file named on the command line, `invite --door32 PATH`, whose comm
// handle is the caller's socket, inherited. Any other argument is ignored.
// A door talks to the caller in DOS bytes on that connection and keeps to
// the caller's time (caller_time.h).
#ifndef INVITE_DOOR_START_H
#define INVITE_DOOR_START_H

namespace console {

struct DoorStart {
    bool door;          // a caller on a connection, now standard input and output
    bool caller_timed;  // the caller's time counts (a door, or a drop file's local caller)
    long minutes_left;  // from the drop file; -1: none given
    int idle_seconds;
};

// Decides it at start from main's arguments, before anything else is
// touched. A drop file that is missing or malformed, a comm handle that is
// no open socket, or an idle limit that is no number of seconds is said on
// standard error and ends the program with status 2.
DoorStart start_door(int argument_count, char** arguments);

}  // namespace console

#endif
