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
inline constexpr unsigned terminfo_exit_ca_mode = 40;   // rmcup: back from the alternate screen
// The boolean capabilities asked about, by their number in the entry.
inline constexpr unsigned terminfo_back_color_erase = 28;  // bce: an erase fills in the background colour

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

// Whether the boolean capability `index` is set in the entry.
bool terminfo_flag(const TerminfoEntry& entry, unsigned index);

// The string capability `index` as the terminal is sent it, its padding
// ($<...>) left out, zero-terminated in out[0..room); false when the entry
// lacks it, it is empty, or it does not fit.
bool terminfo_sent_string(const TerminfoEntry& entry, unsigned index, char* out, unsigned room);

}  // namespace console

#endif
