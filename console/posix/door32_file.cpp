#include "door32_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

}  // namespace

const char* read_door32(const char* path, Door32* door, char* why) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::snprintf(why, why_room, "%s: cannot read the drop file: %s", path, std::strerror(errno));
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

    const char* line_start[lines_needed];
    const char* line_end[lines_needed];
    unsigned lines = 0;
    for (const char* at = text; lines < lines_needed && at < text + size;) {
        const char* end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(text + size - at)));
        if (!end) end = text + size;
        line_start[lines] = at;
        line_end[lines] = end;
        ++lines;
        at = end + 1;
    }
    if (lines < lines_needed) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: %u lines, not %u", path, lines, lines_needed);
        return why;
    }

    const long comm_type = whole_number(line_start[0], line_end[0]);
    const long handle = whole_number(line_start[1], line_end[1]);
    const long minutes_left = whole_number(line_start[8], line_end[8]);
    if (comm_type < 0 || comm_type > 2) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 1, the comm type, is not 0, 1 or 2", path);
        return why;
    }
    if (handle < 0) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 2, the comm handle, is not a number", path);
        return why;
    }
    if (minutes_left < 0) {
        std::snprintf(why, why_room, "%s: not a DOOR32.SYS drop file: line 9, the time left, is not a number of minutes", path);
        return why;
    }
    door->comm_type = static_cast<int>(comm_type);
    door->handle = static_cast<int>(handle);
    door->minutes_left = minutes_left;
    return nullptr;
}

}  // namespace console
