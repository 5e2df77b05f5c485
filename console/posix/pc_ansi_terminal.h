// Terminals made for bulletin boards (SyncTERM, NetRunner, the ANSI.SYS
// emulations of terminal programs) speak PC ANSI: code page 437 and the
// DOS driver's escape sequences, as the DOS console did. They are told by
// TERM: the names boards' callers use, and any terminal whose terminfo
// entry draws its line graphics with code page 437's bytes.
#ifndef INVITE_PC_ANSI_TERMINAL_H
#define INVITE_PC_ANSI_TERMINAL_H

namespace console {

// Whether the terminal named `term` (TERM's value; null when unset) is a
// PC ANSI one.
bool is_pc_ansi_terminal(const char* term);

// Whether the locale (LC_ALL, else LC_CTYPE, else LANG, as the C library
// takes them) names its character set, as in fi_FI.ISO-8859-1 or
// C.UTF-8: then the terminal speaks that set, whatever TERM says.
bool locale_names_charset();

}  // namespace console

#endif
