// Keys: the page sends the byte sequences a terminal sends for a key, one
// key press at a time; they are decoded into DOS key codes as on a POSIX
// terminal (terminal_keys.h). The key test of the stream lets the browser
// run whenever the page asks, and Ctrl-C there is break, as DOS gives it:
// what was written stays.
#ifndef INVITE_WEB_INPUT_H
#define INVITE_WEB_INPUT_H

namespace console {

// The next code, waiting for a key press as long as it takes.
int read_code();

// The stream's key test: whether a code waits. Ends the run at Ctrl-C.
bool test_for_key();

// The program runs the stream and a key press waits in the page.
bool key_stops_stream();

// The word the page keeps up to date with the key presses waiting there,
// so that the stream's look for a key is a read of memory, not a call out.
volatile unsigned* presses_word();

// The key reads the program has made this run: the page tells by it which
// stage of the run a wait belongs to, a key that gives two codes counting
// twice, as it does for the program.
unsigned key_reads();

}  // namespace console

#endif
