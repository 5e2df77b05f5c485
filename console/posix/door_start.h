// Whether this run is a door, and on which connection. A board starts a
// door with the caller's connection as standard input and output (a socket
// or a pipe: a "stdio" door), and may name a drop file on the command line
// (drop_file.h): a DOOR32.SYS, whose comm handle is the caller's socket,
// inherited, or a DOOR.SYS, whose caller is on standard input and output.
// Either gives the caller's time left. Any other argument is ignored.
// A door talks to the caller in DOS bytes on that connection and keeps to
// the caller's time (caller_time.h).
//
// On a TCP connection of its own (socket activation, socat, inetd) the
// program is the caller's telnet server and negotiates (telnet_input.h);
// for a drop file's caller, on a Unix socket or pipes a board stands between
// and has negotiated already, so the door sends no telnet command.
// INVITE_TELNET=server or =board says which, where the guess is wrong.
//
// A remote SSH session (SSH_CONNECTION set) is no door, but its caller is
// timed as a door's is: the idle limit holds at every wait. A local
// terminal waits as long as its user likes.
#ifndef INVITE_DOOR_START_H
#define INVITE_DOOR_START_H

namespace console {

struct DoorStart {
    bool door;          // a caller on a connection, now standard input and output
    bool caller_timed;  // the caller's time counts (a door, a drop file's local caller, SSH)
    bool telnet_server; // a door that negotiates telnet with its caller
    long minutes_left;  // from the drop file; -1: none given
    int idle_seconds;
};

// Decides it at start from main's arguments, before anything else is
// touched. A drop file that is missing or malformed, a comm handle that is
// no caller's connection, or an idle limit that is no number of seconds is said on
// standard error and ends the program with status 2, as does an
// INVITE_TELNET that is neither "server" nor "board".
DoorStart start_door(int argument_count, char** arguments);

}  // namespace console

#endif
