// What the start-up code (start.S) and the DOS console layer (console.cpp)
// call in each other. The C++ side is built with -mregparm=3, so an int
// argument travels in EAX.
#ifndef INVITE_DOS_START_H
#define INVITE_DOS_START_H

extern "C" {

// Reads what the console needs from DOS and the BIOS (the kind of device
// behind standard output and behind standard input, the screen's size and
// the attribute under the cursor) and takes over the break interrupt.
// Called once before main.
void dos_console_start();

// Writes what is still buffered, leaves no key typed for the program to
// the shell, and ends the program with `status`.
[[noreturn]] void dos_exit(int status);

// The break (interrupt 23h) handler: ends the program as dos_exit(0) does.
void dos_break_entry();
}

#endif
