// Reading a board's drop file: DOOR32.SYS and DOOR.SYS (drop_file.h).
#include "drop_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {
namespace {

// A drop file is a few hundred bytes to a few kilobytes; anything far larger is not one.
constexpr unsigned largest_file = 16384;
// The most lines either format needs.
constexpr unsigned most_lines_needed = door_sys.lines;
static_assert(door32_sys.lines <= most_lines_needed);

constexpr long not_a_number = -1;
constexpr long too_large = -2;

struct Lines {
    const char* start[most_lines_needed];
    const char* end[most_lines_needed];
    unsigned count = 0;
};

// The line's text as a whole number, spaces around it allowed, at most
// `largest`. not_a_number or too_large when it is none.
long whole_number(const Lines& lines, unsigned line, long largest) {
    const char* start = lines.start[line];
    const char* end = lines.end[line];
    while (start < end && (*start == ' ' || *start == '\t')) ++start;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (start == end) return not_a_number;
    long value = 0;
    for (const char* at = start; at < end; ++at) {
        if (*at < '0' || *at > '9') return not_a_number;
        if (value > (largest - (*at - '0')) / 10) {
            while (at < end && *at >= '0' && *at <= '9') ++at;
            return at == end ? too_large : not_a_number;
        }
        value = value * 10 + (*at - '0');
    }
    return value;
}

// The line's text as a message shows it: at most 24 characters, anything
// that is not printable ASCII as '?'.
const char* shown(const Lines& lines, unsigned line) {
    static char text[28];
    const char* start = lines.start[line];
    const char* end = lines.end[line];
    unsigned length = 0;
    for (const char* at = start; at < end && length < 24; ++at)
        text[length++] = *at >= ' ' && *at <= '~' ? *at : '?';
    if (end - start > 24) {
        text[length++] = '.';
        text[length++] = '.';
        text[length++] = '.';
    }
    text[length] = 0;
    return text;
}

// Reads the file whole into `text` (room for largest_file + 1 bytes).
// Returns its size, or -1 with `why` written.
long read_whole(const char* path, const DropFileFormat& format, char* text, char* why) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::snprintf(why, why_room, "%s: cannot read the drop file: %s", path, std::strerror(errno));
        return -1;
    }
    // Only a file: a FIFO or a device would hold the door waiting for a
    // writer that may never come, or read what is not a drop file.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        std::snprintf(why, why_room, "%s: is not a regular file (%s): a board writes %s as a file", path,
                      kind_of_file(info.st_mode), format.name);
        return -1;
    }
    unsigned size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, text + size, largest_file + 1 - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            std::snprintf(why, why_room, "%s: cannot read the drop file: %s", path, std::strerror(error));
            return -1;
        }
        if (got == 0) break;
        size += static_cast<unsigned>(got);
        if (size == largest_file + 1) break;
    }
    ::close(fd);
    if (size > largest_file) {
        std::snprintf(why, why_room, "%s: not a %s drop file: longer than %u bytes", path, format.name, largest_file);
        return -1;
    }
    return size;
}

// The first lines of text[0..size). A byte-order mark, as an editor of
// today may write first, is no part of line 1; lines end in CR LF, LF or
// CR alone.
Lines split_lines(const char* text, unsigned size) {
    Lines lines;
    const char* at = text;
    const char* const end_of_text = text + size;
    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0) at += 3;
    while (lines.count < most_lines_needed && at < end_of_text) {
        const char* end = at;
        while (end < end_of_text && *end != '\n' && *end != '\r') ++end;
        lines.start[lines.count] = at;
        lines.end[lines.count] = end;
        ++lines.count;
        at = end;
        if (at < end_of_text && *at == '\r') {
            ++at;
            if (at < end_of_text && *at == '\n') ++at;
        } else if (at < end_of_text) {
            ++at;  // LF
        }
    }
    return lines;
}

// DOOR32.SYS: the comm type, the handle, the time left.
const char* read_door32(const char* path, const Lines& lines, DropFile* drop, char* why) {
    const char* name = door32_sys.name;
    const long comm_type = whole_number(lines, 0, 9);
    const long handle = whole_number(lines, 1, INT_MAX);
    const long minutes_left = whole_number(lines, 8, 999999);
    if (comm_type < 0 || comm_type > 2) {
        std::snprintf(why, why_room, "%s: not a %s drop file: line 1, the comm type, is \"%s\", not 0, 1 or 2", path, name,
                      shown(lines, 0));
        return why;
    }
    if (handle < 0) {
        std::snprintf(why, why_room, "%s: not a %s drop file: line 2, the comm handle, is \"%s\", %s", path, name,
                      shown(lines, 1), handle == too_large ? "larger than any descriptor" : "not a number");
        return why;
    }
    if (minutes_left < 0) {
        std::snprintf(why, why_room, "%s: not a %s drop file: line 9, the time left, is \"%s\", %s", path, name,
                      shown(lines, 8), minutes_left == too_large ? "more minutes than a board gives" : "not a number of minutes");
        return why;
    }
    drop->connection = comm_type == 0 ? DropFile::local : comm_type == 1 ? DropFile::serial : DropFile::socket;
    drop->handle = static_cast<int>(handle);
    drop->minutes_left = minutes_left;
    return nullptr;
}

// DOOR.SYS: the comm port ("COM0:" is local; the colon is left out by some
// boards), the minutes left.
const char* read_door_sys(const char* path, const Lines& lines, DropFile* drop, char* why) {
    const char* name = door_sys.name;
    const char* port = lines.start[0];
    const char* port_end = lines.end[0];
    while (port_end > port && (port_end[-1] == ' ' || port_end[-1] == '\t')) --port_end;
    if (port_end > port && port_end[-1] == ':') --port_end;
    bool is_port = port_end - port >= 4 && port_end - port <= 6 && (port[0] == 'C' || port[0] == 'c') &&
                   (port[1] == 'O' || port[1] == 'o') && (port[2] == 'M' || port[2] == 'm');
    for (const char* at = port + 3; is_port && at < port_end; ++at) is_port = *at >= '0' && *at <= '9';
    if (!is_port) {
        std::snprintf(why, why_room, "%s: not a %s drop file: line 1, the comm port, is \"%s\", not COM0: (local) or another port",
                      path, name, shown(lines, 0));
        return why;
    }
    bool local = true;
    for (const char* at = port + 3; at < port_end; ++at) local = local && *at == '0';
    const long minutes_left = whole_number(lines, 18, 999999);
    if (minutes_left < 0) {
        std::snprintf(why, why_room, "%s: not a %s drop file: line 19, the minutes left, is \"%s\", %s", path, name,
                      shown(lines, 18), minutes_left == too_large ? "more minutes than a board gives" : "not a number of minutes");
        return why;
    }
    drop->connection = local ? DropFile::local : DropFile::standard_streams;
    drop->handle = -1;
    drop->minutes_left = minutes_left;
    return nullptr;
}

}  // namespace

const char* kind_of_file(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

const char* read_drop_file(const char* path, const DropFileFormat& format, DropFile* drop, char* why) {
    static char text[largest_file + 1];
    const long size = read_whole(path, format, text, why);
    if (size < 0) return why;
    const Lines lines = split_lines(text, static_cast<unsigned>(size));
    if (lines.count < format.lines) {
        std::snprintf(why, why_room, "%s: not a %s drop file: it has %u line%s, and one needs at least %u", path,
                      format.name, lines.count, lines.count == 1 ? "" : "s", format.lines);
        return why;
    }
    return &format == &door_sys ? read_door_sys(path, lines, drop, why) : read_door32(path, lines, drop, why);
}

}  // namespace console
