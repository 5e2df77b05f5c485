// The drop files a board writes for a door, and the options that name them
// on the command line: what the door needs of each. DOOR32.SYS (eleven
// lines): line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the
// comm handle (for telnet, the socket descriptor the door inherits), line 9
// the caller's time left in minutes. DOOR.SYS (31 lines, or the 52 of the
// newer form): line 1 the comm port (COM0: local, any other the caller, on
// standard input and output), line 19 the caller's minutes left. The
// caller's names and the rest are not used: the screens' text is the same
// for every caller.
#ifndef INVITE_DROP_FILE_H
#define INVITE_DROP_FILE_H

#include <sys/types.h>

namespace console {

struct DropFileFormat {
    const char* option;  // on the command line, before the file's path
    const char* name;    // as boards name the file
    unsigned lines;      // the fewest a board writes
};

inline constexpr DropFileFormat door32_sys{"--door32", "DOOR32.SYS", 11};
inline constexpr DropFileFormat door_sys{"--doorsys", "DOOR.SYS", 31};
inline constexpr const DropFileFormat* drop_file_formats[] = {&door32_sys, &door_sys};

struct DropFile {
    enum Connection { local, serial, socket, standard_streams };
    Connection connection;
    int handle;  // for a socket
    long minutes_left;
};

// Reads the drop file of `format` at `path` into *drop. Returns null when
// it is a readable one, otherwise what is wrong with it, written into `why`
// (room for why_room bytes) as a line for standard error without the
// program's name and the line end.
inline constexpr unsigned why_room = 300;
const char* read_drop_file(const char* path, const DropFileFormat& format, DropFile* drop, char* why);

// What a file of this mode is, in words: "a FIFO", "a socket", ...
const char* kind_of_file(mode_t mode);

}  // namespace console

#endif
