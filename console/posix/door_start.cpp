// Deciding at the start whether this run is a door, from the command line,
// the drop file and what standard input and output are (door_start.h).
#include "door_start.h"

#include "caller_time.h"
#include "drop_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {
namespace {

[[noreturn]] void refuse(const char* why) {
    char line[why_room + 16];
    const int length = std::snprintf(line, sizeof line, "invite: %s\n", why);
    if (length > 0) {
        const ssize_t written = ::write(2, line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
        static_cast<void>(written);
    }
    _exit(2);
}

bool is_stream_socket(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// What keeps the drop file's comm handle from being a caller's connection,
// in words; null when it is one.
const char* not_a_connection(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return "is not open in this program";
    if (!S_ISSOCK(info.st_mode)) {
        static char why[64];
        std::snprintf(why, sizeof why, "is not a socket but %s", kind_of_file(info.st_mode));
        return why;
    }
    if (!is_stream_socket(fd)) return "is a socket of datagrams, not a caller's connection";
    int listening = 0;
    socklen_t length = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
        return "is a listening socket, not a caller's connection";
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
        return "is a socket connected to no one";
    return nullptr;
}

bool is_tcp_socket(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return is_stream_socket(fd) && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           (address.ss_family == AF_INET || address.ss_family == AF_INET6);
}

bool is_connection(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && (S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode));
}

// The drop file named on the command line, and its format; null when none is.
const char* drop_file_path(int argument_count, char** arguments, const DropFileFormat** format) {
    for (int i = 1; i < argument_count && arguments; ++i) {
        for (const DropFileFormat* named : drop_file_formats) {
            if (std::strcmp(arguments[i], named->option) != 0) continue;
            if (i + 1 >= argument_count || !arguments[i + 1][0]) {
                char why[why_room];
                std::snprintf(why, sizeof why, "%s needs the path of a %s drop file", named->option, named->name);
                refuse(why);
            }
            *format = named;
            return arguments[i + 1];
        }
    }
    return nullptr;
}

// The caller's socket as standard input and output, the inherited
// descriptor closed: from here on the door reads and writes 0 and 1.
void take_connection(int handle) {
    for (int fd = 0; fd <= 1; ++fd) {
        if (fd == handle) continue;
        while (dup2(handle, fd) < 0 && errno == EINTR) {
        }
    }
    if (handle > 2) ::close(handle);
}

// Read only where waits are timed (a door, an SSH caller); empty is as not
// set, as with the locale's variables.
void read_idle_limit(DoorStart* start) {
    const char* idle = std::getenv("INVITE_IDLE_SECONDS");
    if (idle && *idle && !read_idle_seconds(idle, &start->idle_seconds)) {
        char why[why_room];
        std::snprintf(why, sizeof why, "INVITE_IDLE_SECONDS must be a whole number of seconds from 1 to %d, not \"%.40s\"",
                      longest_idle_seconds, idle);
        refuse(why);
    }
}

// Whether the door negotiates telnet: as the sysop says, else on a TCP
// connection of its own. Empty is as not set.
bool negotiates(bool own_tcp_connection) {
    const char* setting = std::getenv("INVITE_TELNET");
    if (!setting || !*setting) return own_tcp_connection;
    if (std::strcmp(setting, "server") == 0) return true;
    if (std::strcmp(setting, "board") == 0) return false;
    char why[why_room];
    std::snprintf(why, sizeof why, "INVITE_TELNET must be \"server\" (the program negotiates telnet with the caller) "
                  "or \"board\" (a board has), not \"%.40s\"", setting);
    refuse(why);
}

bool remote_ssh_session() {
    const char* connection = std::getenv("SSH_CONNECTION");
    return connection && *connection;
}

}  // namespace

DoorStart start_door(int argument_count, char** arguments) {
    DoorStart start{false, false, false, -1, default_idle_seconds};
    const DropFileFormat* format = nullptr;
    const char* path = drop_file_path(argument_count, arguments, &format);
    DropFile drop{};
    char why[why_room];
    if (path && read_drop_file(path, *format, &drop, why)) refuse(why);
    // A DOOR.SYS caller is on standard input and output, as is a stdio door's.
    const bool on_standard_streams = !path || drop.connection == DropFile::standard_streams;
    const bool stdio_door = on_standard_streams && is_connection(0) && is_connection(1);
    if (!path && !stdio_door) {
        if (remote_ssh_session()) {
            read_idle_limit(&start);
            start.caller_timed = true;
        }
        return start;
    }

    read_idle_limit(&start);
    start.caller_timed = true;
    if (path) start.minutes_left = drop.minutes_left;
    if (stdio_door) {
        // Behind a board that wrote a drop file, the board has negotiated.
        start.door = true;
        start.telnet_server = negotiates(!path && is_tcp_socket(0) && is_tcp_socket(1));
        return start;
    }
    if (drop.connection == DropFile::serial) {
        std::snprintf(why, sizeof why, "%s: comm type 1 (serial) is not served here: only 0 (local) and 2 (telnet)", path);
        refuse(why);
    }
    if (drop.connection == DropFile::socket) {
        if (const char* wrong = not_a_connection(drop.handle)) {
            std::snprintf(why, sizeof why, "%s: comm handle %d %s", path, drop.handle, wrong);
            refuse(why);
        }
        take_connection(drop.handle);
        start.door = true;
        start.telnet_server = negotiates(false);
    }
    return start;  // local, or a DOOR.SYS caller on a terminal: timed there
}

}  // namespace console
