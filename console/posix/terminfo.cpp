// Reading compiled terminfo entries (terminfo.h).
#include "terminfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace console {
namespace {

unsigned read_entry(const char* directory, const char* term, unsigned char* buffer) {
    if (!directory || !*directory) return 0;
    char path[1024];
    // Debian's layout (a/ansi) and the one by hexadecimal code (61/ansi).
    for (int form = 0; form < 2; ++form) {
        const int length = form == 0 ? std::snprintf(path, sizeof path, "%s/%c/%s", directory, term[0], term)
                                     : std::snprintf(path, sizeof path, "%s/%02x/%s", directory,
                                                     static_cast<unsigned char>(term[0]), term);
        if (length < 0 || static_cast<unsigned>(length) >= sizeof path) continue;
        const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        unsigned size = 0;
        for (ssize_t got; size < terminfo_entry_room &&
                          (got = ::read(fd, buffer + size, terminfo_entry_room - size)) > 0;)
            size += static_cast<unsigned>(got);
        ::close(fd);
        if (size > 0) return size;
    }
    return 0;
}

unsigned find_entry(const char* term, unsigned char* buffer) {
    unsigned size = read_entry(std::getenv("TERMINFO"), term, buffer);
    if (size) return size;
    if (const char* home = std::getenv("HOME")) {
        char directory[512];
        if (static_cast<unsigned>(std::snprintf(directory, sizeof directory, "%s/.terminfo", home)) < sizeof directory &&
            (size = read_entry(directory, term, buffer)))
            return size;
    }
    if (const char* list = std::getenv("TERMINFO_DIRS")) {
        char directory[512];
        for (const char* at = list; *at;) {
            const char* end = std::strchr(at, ':');
            const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
            if (length < sizeof directory) {
                std::memcpy(directory, at, length);
                directory[length] = 0;
                if ((size = read_entry(directory, term, buffer))) return size;
            }
            if (!end) break;
            at = end + 1;
        }
    }
    static const char* const system_directories[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    for (const char* directory : system_directories)
        if ((size = read_entry(directory, term, buffer))) return size;
    return 0;
}

unsigned little_endian_16(const unsigned char* at) { return at[0] | (at[1] << 8u); }

}  // namespace

bool read_terminfo_entry(const char* term, TerminfoEntry* entry) {
    entry->size = 0;
    if (!term || !*term || std::strlen(term) > 128 || std::strchr(term, '/') || term[0] == '.') return false;
    entry->size = find_entry(term, entry->bytes);
    return entry->size > 0;
}

const unsigned char* terminfo_string(const TerminfoEntry& entry, unsigned index) {
    const unsigned char* const bytes = entry.bytes;
    const unsigned size = entry.size;
    if (size < 12) return nullptr;
    const unsigned magic = little_endian_16(bytes);
    const unsigned number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (!number_size) return nullptr;
    const unsigned names = little_endian_16(bytes + 2), booleans = little_endian_16(bytes + 4);
    const unsigned numbers = little_endian_16(bytes + 6), strings = little_endian_16(bytes + 8);
    const unsigned table_size = little_endian_16(bytes + 10);
    if (strings <= index) return nullptr;
    unsigned at = 12 + names + booleans;
    at += at & 1;  // the numbers start on an even byte
    at += numbers * number_size;
    const unsigned table = at + strings * 2;
    if (table > size) return nullptr;
    const unsigned offset = little_endian_16(bytes + at + index * 2);
    if (offset >= 0xFFFE || offset >= table_size) return nullptr;  // absent or cancelled
    // Zero-terminated within the table and the entry, or not taken.
    for (unsigned k = table + offset; k < size && k < table + table_size; ++k)
        if (bytes[k] == 0) return bytes + table + offset;
    return nullptr;
}

bool has_alternate_screen(const char* term) {
    constinit static TerminfoEntry entry{};  // no guard: the C library alone
    if (!read_terminfo_entry(term, &entry)) return true;
    const unsigned char* smcup = terminfo_string(entry, terminfo_enter_ca_mode);
    return smcup && *smcup;
}

}  // namespace console
