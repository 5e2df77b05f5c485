// Keys from a caller's connection as a door reads them: one byte a key, as
// on DOS, with what a telnet client sends besides its keys taken out. A
// telnet command (IAC and one byte), an option negotiation (IAC WILL, WONT,
// DO or DONT and the option) and a subnegotiation (IAC SB ... IAC SE) are
// never keys; IAC IAC is the key 255; Interrupt Process and Break (IAC IP,
// IAC BRK) are Ctrl-C, the key 3. Enter, which a telnet client sends as
// CR LF or CR NUL, is one key, CR.
//
// Where the program is the telnet server itself, it also answers: it offers
// to echo and to suppress go-ahead (character at a time), agrees to those
// two again if asked, takes the client's own go-ahead suppression, refuses
// every other option, and answers a request for a timing mark, by RFC
// 1143's rules, so that no answer ever asks for another. Pure, so that it
// can be tested alone.
#ifndef INVITE_TELNET_INPUT_H
#define INVITE_TELNET_INPUT_H

namespace console {

// Where the filter stands between reads: a command may be split anywhere;
// and, for the server, where our two options stand.
struct TelnetInput {
    enum State : unsigned char { data, after_cr, command, will_option, wont_option, do_option, dont_option,
                                 subnegotiation, subnegotiation_command };
    // Ours, by RFC 1143: never wanted off, so no "want no" states.
    enum Option : unsigned char { no, yes, want_yes };
    State state = data;
    Option echo = no;
    Option suppress_go_ahead = no;
    Option their_suppress_go_ahead = no;  // the client's: never asked for, so no or yes
};

// The most bytes of answers one call can give for `size` bytes read: each
// answer (three bytes) ends a command of at least three bytes, two of which
// may have come in the read before.
constexpr unsigned telnet_replies_room(unsigned size) { return size + 2; }

// Filters bytes[0..size) in place, leaving the keys at the front, and
// returns how many there are. With `replies` (room for
// telnet_replies_room(size) bytes) the answers to send are written there and
// their count to *replies_used; without, none are made, as behind a board
// that has negotiated with the caller itself.
unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size,
                             unsigned char* replies = nullptr, unsigned* replies_used = nullptr);

// The server's opening offer, WILL ECHO and WILL SUPPRESS-GO-AHEAD, written
// to `offer` (room for telnet_offer_size bytes).
inline constexpr unsigned telnet_offer_size = 6;
void telnet_offer(TelnetInput* filter, unsigned char* offer);

// The byte that starts a telnet command; doubled when it is data.
inline constexpr unsigned char telnet_iac = 255;

}  // namespace console

#endif
