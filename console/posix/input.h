// Keys, from standard input. A terminal's bytes are decoded into DOS key
// codes (terminal_keys.h), in its 8-bit set when it speaks one; a door's
// come a byte each through the telnet filter (telnet_input.h), within the
// caller's time (caller_time.h), and decoded as a terminal's when the
// caller named a terminal of today; any other input gives one code per byte.
// When input ends, getch returns 0 at once and kbhit reports a key, so a
// run with its input used up goes through to its end.
#ifndef INVITE_POSIX_INPUT_H
#define INVITE_POSIX_INPUT_H

#include "../terminal_keys.h"
#include "telnet_input.h"

namespace console {

struct Input {
    bool ended = false;
    TelnetInput telnet;
    unsigned char bytes[256];  // read and not yet taken as a key
    unsigned used = 0;
    KeyCodes queued{};  // the codes of the key taken last
    unsigned queued_next = 0;
    const unsigned char* typed_eight_bit = nullptr;  // what a terminal's bytes 128-255 give; null: UTF-8
    unsigned char typed_cp437[128];                  // on a PC ANSI terminal: themselves
    bool keys_decoded = false;  // a door's caller whose terminal is no PC ANSI one: its keys as a terminal's
};

extern Input input;

// Keys typed in code page 437, as on a PC ANSI terminal.
void take_keys_in_cp437();

bool code_queued();
int next_code();

// Waits up to `wait_ms` (-1: as long as it takes) for input and reads what
// there is. True when bytes came or input ended.
bool read_input(int wait_ms);

// A telnet server's start: sends the opening offer and waits a moment for
// the caller to name its terminal; the name (lower case), or null when the
// caller gave none in time, refused, or pressed a key first (kept for the
// first wait).
const char* caller_terminal_type();

// The key at the front of the input into queued codes; the start of a
// longer key waits for its rest, which comes at once or not at all.
void take_waiting_key();

// The stream's look: the caller's time, then what has come, without waiting.
void look_for_key();

// A code is queued, or bytes wait, or input has ended.
bool key_waiting();

// The key just taken is Ctrl-C, from a terminal or a caller: break.
bool ctrl_c_waiting();

}  // namespace console

#endif
