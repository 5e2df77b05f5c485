// Keys, from standard input. From the console they are its input events,
// translated to the codes DOS gives (keys.h), with the console's modes set
// for the run: no echo, no line editing, Ctrl-C as a key. From a file or a
// pipe each byte is one code. When input ends, a key read gives 0 at once
// and a key test finds a key, so a run with its input used up goes through
// to its end.
#ifndef INVITE_WINDOWS_INPUT_H
#define INVITE_WINDOWS_INPUT_H

namespace console {

// Finds what standard input is and, for a console, sets its mode for the
// run. Once, at the start.
void input_start();

bool input_from_console();

// Whether a code is there to read without waiting: from the console, one
// typed ahead; from a file or a pipe, always (its next byte, or its end).
bool code_waiting();

// The next code, waiting for it as long as it takes.
int read_code();

// The stream's key test.
enum class KeyTest { none, key, ctrl_c };
KeyTest test_for_key();

// A Ctrl-C that the console turned into an event, put back into the
// console's input as the key press it was: a key read takes it as code 3,
// and the stream's key test as a typed one. Whether it went back. Called on
// the console's handler thread.
bool put_ctrl_c_back();

// Drops the keys typed and not read, so that they do not reach cmd, and
// gives the console back its input mode.
void hand_the_input_back();

}  // namespace console

#endif
