// PC ANSI terminals, by name and by terminfo (pc_ansi_terminal.h).
#include "pc_ansi_terminal.h"

#include "terminfo.h"

#include <cstdlib>
#include <cstring>

namespace console {
namespace {

// The names under which callers' terminals announce PC ANSI.
constexpr const char* pc_ansi_names[] = {"ansi", "ansi-bbs", "pcansi", "syncterm"};

// Whether the entry's line-drawing map sends bytes of 128 and above: code
// page 437's box and block glyphs.
bool draws_lines_in_cp437(const TerminfoEntry& entry) {
    const unsigned char* map = terminfo_string(entry, terminfo_acs_chars);
    for (; map && *map; ++map)
        if (*map >= 0x80) return true;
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
    if (!term) return false;
    for (const char* name : pc_ansi_names)
        if (std::strcmp(term, name) == 0) return true;
    constinit static TerminfoEntry entry{};  // no guard: the C library alone
    return read_terminfo_entry(term, &entry) && draws_lines_in_cp437(entry);
}

bool locale_names_charset() {
    static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG", nullptr};
    const char* name = first_set(variables);
    if (!name) return false;
    const char* dot = std::strchr(name, '.');
    return dot && dot[1] && dot[1] != '@';
}

}  // namespace console
