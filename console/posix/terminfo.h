// Terminals as their terminfo entries describe them, read directly from the
// compiled entries where ncurses looks for them ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo), in
// the legacy format and in the one with 32-bit numbers. No curses: only
// whether a string capability is there, and its bytes.
#ifndef INVITE_POSIX_TERMINFO_H
#define INVITE_POSIX_TERMINFO_H

namespace console {

// The string capabilities asked about, by their number in the entry.
inline constexpr unsigned terminfo_enter_ca_mode = 28;  // smcup: the alternate screen
inline constexpr unsigned terminfo_acs_chars = 146;     // acsc: the line-drawing map

inline constexpr unsigned terminfo_entry_room = 32768;

struct TerminfoEntry {
    unsigned char bytes[terminfo_entry_room];
    unsigned size = 0;
};

// Reads the entry of `term` (TERM's value; null when unset) into *entry.
// False when there is none, or `term` is no plain name.
bool read_terminfo_entry(const char* term, TerminfoEntry* entry);

// The string capability `index` of the entry, zero-terminated within it;
// null when the entry lacks it or cancels it.
const unsigned char* terminfo_string(const TerminfoEntry& entry, unsigned index);

// Whether the alternate screen is the terminal's: its entry has smcup, or
// there is no entry to ask (then the terminal is taken to have one, as
// terminals of today do).
bool has_alternate_screen(const char* term);

}  // namespace console

#endif
