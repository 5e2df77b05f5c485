// Turning what a terminal sends for a key press into the codes a DOS key
// read gives: an ordinary key one code, a function, cursor or editing key 0
// and then its PC scan code. Shared by the terminal layers; pure, so that it
// can be tested and fuzzed on its own.
#ifndef INVITE_TERMINAL_KEYS_H
#define INVITE_TERMINAL_KEYS_H

namespace console {

// The codes one key press gives: one or two.
struct KeyCodes {
    unsigned char code[2];
    unsigned count;
};

// The longest byte sequence taken as one key; anything longer is cut there,
// so a reader needs no more room than this for an unfinished key.
inline constexpr unsigned key_sequence_max = 32;

// Decodes the key at the start of bytes[0..size), size >= 1. Returns the
// number of bytes that key spans (at least 1, at most key_sequence_max) and
// sets *key. Returns 0, leaving *key alone, only when more_may_follow is
// true and the bytes are an unfinished start of a longer key (an Esc that
// may begin a sequence, part of a UTF-8 character): the reader then waits a
// moment for more and asks again, with more_may_follow false once nothing
// came. The same bytes decode the same however they were split in arriving.
//
// Terminal input is taken as UTF-8. A character is one code: its CP437
// byte, or '?' when code page 437 has no such character; bytes that are not
// UTF-8 give '?' as well. An escape sequence that is no known key, or one
// broken off, is one key giving 27. A lone Esc gives 27, Esc and a key with
// an Alt scan code gives 0 and that code (Alt+X: 0, 45). NUL (Ctrl-@) gives
// 0 and 3 and DEL (the Backspace key) 8, as on a PC.
unsigned decode_key(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key);

// The same for a terminal whose characters are one byte each in an 8-bit
// set: byte 128 + i is one key giving eight_bit_typed[i] (the typed table
// of terminal_charset.h); null means UTF-8, as above.
unsigned decode_key(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key,
                    const unsigned char* eight_bit_typed);

}  // namespace console

#endif
