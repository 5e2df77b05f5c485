// The DOOR32.SYS drop file a board writes for a door: what the door needs
// of its eleven lines. Line 1 is the comm type (0 local, 1 serial, 2
// telnet), line 2 the comm handle (for telnet, the socket descriptor the
// door inherits), line 9 the caller's time left in minutes. The caller's
// names (lines 6 and 7) and the rest are not used: the screens' text is the
// same for every caller.
#ifndef INVITE_DOOR32_FILE_H
#define INVITE_DOOR32_FILE_H

namespace console {

struct Door32 {
    enum CommType { local = 0, serial = 1, telnet = 2 };
    int comm_type;
    int handle;
    long minutes_left;
};

// Reads the drop file at `path` into *door. Returns null when it is a
// readable DOOR32.SYS, otherwise what is wrong with it, written into
// `why` (room for why_room bytes) as a line for standard error without
// the program's name and the line end.
inline constexpr unsigned why_room = 300;
const char* read_door32(const char* path, Door32* door, char* why);

}  // namespace console

#endif
