// Output, and the console the user sees. To a console it goes through the
// same ANSI driver translation as on a terminal (high intensity shown as
// the bright colour), with the console's virtual-terminal processing
// switched on for the run, and is written as UTF-16 so that the CP437
// glyphs show whatever code page the console has. A console that does not
// interpret escape sequences (the legacy console, Windows before 10, wine)
// gets the same driver reading through calls instead: colours as text
// attributes, cursor forward as a cursor move. To a file or pipe it is the
// DOS bytes, CP437 with CRLF, in 512-byte blocks, written when a block is
// full and at every wait; a closed standard output is the null device. A
// write there that fails is kept, nothing more is written, and the caller
// ends the run with it.
//
// The console the user sees is standard output when that is a console,
// otherwise the process's own console, if it has one: the clear blanks it
// and a redirected run's lines are told on it. Every write holds the output
// lock, which the way back takes to write the rest and hand the console
// back from another thread.
#ifndef INVITE_WINDOWS_OUTPUT_H
#define INVITE_WINDOWS_OUTPUT_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdarg>

namespace console {

// Finds what standard output is and, for a console, switches its modes for
// the run; finds the console the user sees. Once, at the start.
void output_start();

bool output_to_console();
// Standard output is a file or a pipe: somebody at a console may follow the run.
bool output_to_file_or_pipe();
bool has_screen();

// One printf, from the format. Returns the characters formatted.
int print(const char* format, va_list args);

// Blanks the console the user sees in its colours found at the start, the
// cursor home.
void clear_screen();

// Writes a line on the console the user sees, never in the output.
void write_on_screen(const char* line, DWORD length);

// A file or pipe: writes what is in the block. Returns 0, or the error of
// a write that failed, then or before.
DWORD flush_at_wait();

// The first write to a file or pipe that failed, 0 if none has.
DWORD output_error();

// Writes the rest out and gives the console back its modes and colours.
// Takes the output lock for good, waiting a little for a write in
// progress, so that nothing is written after it. Returns the error of a
// failed write, if one failed.
DWORD hand_the_output_back();

}  // namespace console

#endif
