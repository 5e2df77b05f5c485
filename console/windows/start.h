// What invite.exe's entry point calls before the run.
#ifndef INVITE_WINDOWS_START_H
#define INVITE_WINDOWS_START_H

// Takes the console over for the run: finds what standard output and input
// are, switches the console's modes for the run, and sets up every way out
// (normal end, break, closing the console, a crash) to give them back.
// Called once, before any console operation.
void windows_console_start();

#endif
