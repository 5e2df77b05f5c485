// The way back. Every way out (normal end, break, Ctrl-Break, closing the
// console, logoff, shutdown, a crash, a failed write) writes out what is
// buffered, drops the keys typed and not read, so that they do not reach
// cmd, and gives the console back its modes and colours, once, whichever
// comes first. The code pages are never changed.
//
// Ctrl-C at a wait is a key, however the console delivers it: as a key
// event, or as a Ctrl-C event where the console processes it itself (wine
// on a terminal, whose interrupt character becomes the event). Only in the
// stream does it break.
#ifndef INVITE_WINDOWS_WAY_BACK_H
#define INVITE_WINDOWS_WAY_BACK_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace console {

// Sets up every way out: the console's events, a crash, the normal end.
// Once, at the start, after output and input.
void way_back_start();

// Break: the end, as a program ended by Ctrl-C or Ctrl-Break ends.
[[noreturn]] void end_as_interrupted();

// The redirected output could not be written: a truncated file is no
// success. Said on standard error, and the end with exit code 1.
[[noreturn]] void end_by_write_error(DWORD error);

}  // namespace console

#endif
