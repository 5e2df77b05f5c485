#include "door32_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {
namespace {

// A DOOR32.SYS is a few hundred bytes; anything far larger is not one.
constexpr unsigned largest_file = 16384;
constexpr unsigned lines_needed = 11;

// The line's text, its CR (DOS line ends) dropped, as a whole number of at
// most six digits with spaces around it allowed. -1 when it is none.
long whole_number(const char* start, const char* end) {
    while (start < end && (*start == ' ' || *start == '\t')) ++start;
    while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    if (start == end || end - start > 6) return -1;
    long value = 0;
    for (const char* at = start; at < end; ++at) {
        if (*at < '0' || *at > '9') return -1;
        value = value * 10 + (*at - '0');
    }
    return value;
}

// The line's text as a message shows it: at most 24 characters, anything
// that is not printable ASCII as '?'.
const char* shown(const char* start, const char* end) {
    static char text[28];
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

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

}  // namespace

const char* read_door32(const char* path, Door32* door, char* why) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::snprintf(why, why_room, "%s: cannot read the drop file: %s", path, std::strerror(errno));
        return why;
    }
    // Only a file: a FIFO or a device would hold the door waiting for a
    // writer that may never come, or read what is not a drop file.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        std::snprintf(why, why_room, "%s: is not a regular file (%s): a board writes DOOR32.SYS as a file", path,
                      kind_of(info.st_mode));
        return why;
    }
    static char text[largest_file + 1];
    unsigned size = 0;
    bool too_large = false;
    for (;;) {
        const ssize_t got = ::read(fd, text + size, sizeof text - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            std::snprintf(why, why_room, "%s: cannot read the drop file: %s", path, std::strerror(error));
            return why;
        }
        if (got == 0) break;
        size += static_cast<unsigned>(got);
        if (size == sizeof text) {
            too_large = true;
            break;
        }
    }
    ::close(fd);
    if (too_large) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: longer than %u bytes", path, largest_file);
        return why;
    }

    // A byte-order mark, as an editor of today may write first, is no part
    // of line 1; lines end in CR LF, LF or CR alone.
    const char* at = text;
    if (size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0) at += 3;
    const char* line_start[lines_needed];
    const char* line_end[lines_needed];
    unsigned lines = 0;
    while (lines < lines_needed && at < text + size) {
        const char* end = at;
        while (end < text + size && *end != '\n' && *end != '\r') ++end;
        line_start[lines] = at;
        line_end[lines] = end;
        ++lines;
        at = end;
        if (at < text + size && *at == '\r') {
            ++at;
            if (at < text + size && *at == '\n') ++at;
        } else if (at < text + size) {
            ++at;  // LF
        }
    }
    if (lines < lines_needed) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: it has %u line%s, and one needs at least %u", path,
                      lines, lines == 1 ? "" : "s", lines_needed);
        return why;
    }

    const long comm_type = whole_number(line_start[0], line_end[0]);
    const long handle = whole_number(line_start[1], line_end[1]);
    const long minutes_left = whole_number(line_start[8], line_end[8]);
    if (comm_type < 0 || comm_type > 2) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 1, the comm type, is \"%s\", not 0, 1 or 2", path,
                      shown(line_start[0], line_end[0]));
        return why;
    }
    if (handle < 0) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 2, the comm handle, is \"%s\", not a number", path,
                      shown(line_start[1], line_end[1]));
        return why;
    }
    if (minutes_left < 0) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 9, the time left, is \"%s\", not a number of minutes",
                      path, shown(line_start[8], line_end[8]));
        return why;
    }
    door->comm_type = static_cast<int>(comm_type);
    door->handle = static_cast<int>(handle);
    door->minutes_left = minutes_left;
    return nullptr;
}

}  // namespace console
