#include "pc_ansi_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace console {
namespace {

// The names under which callers' terminals announce PC ANSI.
constexpr const char* pc_ansi_names[] = {"ansi", "ansi-bbs", "pcansi", "syncterm"};

// The compiled terminfo entry of `term`, looked up where ncurses looks,
// into buffer; its size, 0 when there is none.
constexpr unsigned entry_room = 32768;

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
        for (ssize_t got; size < entry_room && (got = ::read(fd, buffer + size, entry_room - size)) > 0;)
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

// Whether the entry's line-drawing map (acsc, string 146) sends bytes of
// 128 and above: code page 437's box and block glyphs.
bool draws_lines_in_cp437(const unsigned char* entry, unsigned size) {
    constexpr unsigned acsc = 146;
    if (size < 12) return false;
    const unsigned magic = little_endian_16(entry);
    const unsigned number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (!number_size) return false;
    const unsigned names = little_endian_16(entry + 2), booleans = little_endian_16(entry + 4);
    const unsigned numbers = little_endian_16(entry + 6), strings = little_endian_16(entry + 8);
    const unsigned table_size = little_endian_16(entry + 10);
    if (strings <= acsc) return false;
    unsigned at = 12 + names + booleans;
    at += at & 1;  // the numbers start on an even byte
    at += numbers * number_size;
    const unsigned table = at + strings * 2;
    if (table > size) return false;
    const unsigned offset = little_endian_16(entry + at + acsc * 2);
    if (offset >= 0xFFFE || offset >= table_size) return false;  // absent or cancelled
    for (unsigned k = table + offset; k < size && k < table + table_size && entry[k]; ++k)
        if (entry[k] >= 0x80) return true;
    return false;
}

const char* first_set(const char* const* names) {
    for (; *names; ++names) {
        const char* value = std::getenv(*names);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

bool is_pc_ansi_terminal(const char* term) {
    if (!term || !*term || std::strlen(term) > 128 || std::strchr(term, '/') || term[0] == '.') return false;
    for (const char* name : pc_ansi_names)
        if (std::strcmp(term, name) == 0) return true;
    static unsigned char entry[entry_room];
    const unsigned size = find_entry(term, entry);
    return size > 0 && draws_lines_in_cp437(entry, size);
}

bool locale_names_charset() {
    static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG", nullptr};
    const char* name = first_set(variables);
    if (!name) return false;
    const char* dot = std::strchr(name, '.');
    return dot && dot[1] && dot[1] != '@';
}

}  // namespace console
