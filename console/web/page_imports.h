// What the page's script gives the program: the keys, the bell, the clock,
// the modem line's pace, and the three waits. The program is a WebAssembly module
// without a C library; everything it needs from outside comes through here.
//
// The three waits (invite_wait_key, invite_yield, invite_wait_line) return to the browser while
// they wait: the module is rewritten by Binaryen's Asyncify pass, which
// unwinds the program's stack to the page and winds it back when the wait
// is over, so the program reads as if it simply blocked.
#ifndef INVITE_WEB_PAGE_IMPORTS_H
#define INVITE_WEB_PAGE_IMPORTS_H

#define INVITE_PAGE_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))

extern "C" {

// Rings the PC speaker's bell once.
INVITE_PAGE_IMPORT(invite_bell) void invite_bell();

// Copies up to `room` bytes of what the page sent (as a terminal sends it)
// for the oldest key press still waiting; returns how many (0: none waiting). Bytes of one key
// press are never mixed with the next one's in one call.
INVITE_PAGE_IMPORT(invite_read) unsigned invite_read(unsigned char* into, unsigned room);

// Bytes of the key press last read that did not fit.
INVITE_PAGE_IMPORT(invite_read_rest) unsigned invite_read_rest();

// Waits until a key press is there to read. Hands the browser control.
INVITE_PAGE_IMPORT(invite_wait_key) void invite_wait_key();

// Nonzero when the program should let the browser run: its share of the
// current frame is used up.
INVITE_PAGE_IMPORT(invite_due) int invite_due();

// Lets the browser paint and deliver keys (and, while the page is hidden,
// waits until it is shown again). Hands the browser control.
INVITE_PAGE_IMPORT(invite_yield) void invite_yield();

// The program has begun to look for keys without waiting for one: the
// stream runs.
INVITE_PAGE_IMPORT(invite_stream_starts) void invite_stream_starts();

// At a modem's speed: how much the line can carry now, a byte a unit, and
// that `units` of it were sent.
INVITE_PAGE_IMPORT(invite_line_room) unsigned invite_line_room();
INVITE_PAGE_IMPORT(invite_line_sent) void invite_line_sent(unsigned units);

// Waits until the line has room again, a key is pressed or the speed
// changes. Hands the browser control.
INVITE_PAGE_IMPORT(invite_wait_line) void invite_wait_line();

// Ends the run by break: does not return.
[[noreturn]] INVITE_PAGE_IMPORT(invite_break) void invite_break();

// Seconds since 1970-01-01 from the browser's clock.
INVITE_PAGE_IMPORT(invite_time) double invite_time();
}

#endif
