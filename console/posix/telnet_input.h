// Keys from a caller's connection as a door reads them: one byte a key, as
// on DOS, with what a telnet client sends besides its keys taken out. A
// telnet command (IAC and one byte), an option negotiation (IAC WILL, WONT,
// DO or DONT and the option) and a subnegotiation (IAC SB ... IAC SE) are
// never keys; IAC IAC is the key 255; Interrupt Process and Break (IAC IP,
// IAC BRK) are Ctrl-C, the key 3. Enter, which a telnet client sends as
// CR LF or CR NUL, is one key, CR.
//
// Where the program is the telnet server itself, it also answers, each
// option by RFC 1143's Q method, so that no answer is ever answered again:
// it offers to echo and to suppress go-ahead (character at a time) and asks
// for the client's terminal type (RFC 1091), takes the client's go-ahead
// suppression, and refuses every other option; an option the client turns
// off is agreed to again a few times, then refused. A request for a timing mark
// (RFC 860) is answered once, and again only after the client has sent
// something besides negotiation (a key, an interrupt), so that a client
// that answers our answer gets no other. Are You There gets a short line.
// What any client can make it send is bounded: a few hundred bytes a
// second, and nothing once the client stops asking. Pure, so that it can
// be tested alone.
#ifndef INVITE_TELNET_INPUT_H
#define INVITE_TELNET_INPUT_H

namespace console {

// The answers' bound: at most this many bytes at once, and this many more
// each second after.
inline constexpr unsigned telnet_reply_burst = 512;
inline constexpr unsigned telnet_reply_bytes_a_second = 256;

// The longest terminal type kept (RFC 1091 allows 40 characters).
inline constexpr unsigned terminal_type_room = 41;

// Where the filter stands between reads: a command may be split anywhere;
// and, for the server, where each option it keeps stands.
struct TelnetInput {
    enum State : unsigned char { data, after_cr, command, will_option, wont_option, do_option, dont_option,
                                 subnegotiation, subnegotiation_command };
    // An option's side, by the Q method. The server never asks for an
    // option to go off and asks for one change at a time, so it needs
    // neither "want no" nor the queue.
    enum Option : unsigned char { no, yes, want_yes };
    // One side of an option the server keeps, and how often the client has
    // turned it on again: a client that answers every answer would
    // otherwise turn it off and on for ever.
    struct Side {
        Option state = no;
        unsigned char turned_on = 0;
    };
    // The client's terminal type: asked for at the start, then named (or
    // refused) once.
    enum TerminalType : unsigned char { not_asked, asked, send_sent, named, refused };
    State state = data;
    Side echo;               // ours
    Side suppress_go_ahead;  // ours
    Side their_suppress_go_ahead;
    Side their_terminal_type;
    // Ours, answered anew only once the client has sent anything besides
    // negotiation since the last answer.
    Option timing_mark = no;
    bool timing_mark_due = true;
    TerminalType terminal_type_state = not_asked;
    char terminal_type[terminal_type_room] = {};  // lower case, zero-terminated, once named
    // The subnegotiation being read: what of it is kept (its option first).
    unsigned char subnegotiated[2 + terminal_type_room] = {};
    unsigned subnegotiated_used = 0;
    // What may still be answered now, in bytes, and when it was counted.
    unsigned reply_budget = telnet_reply_burst;
    long long budget_counted_ms = 0;
};

// The most bytes of answers one call can give, whatever it reads.
inline constexpr unsigned telnet_replies_room = telnet_reply_burst;

// The answers' bound grows with the time since it was last counted.
void telnet_time_passes(TelnetInput* filter, long long now_ms);

// Filters bytes[0..size) in place, leaving the keys at the front, and
// returns how many there are. With `replies` (room for telnet_replies_room
// bytes) the answers to send are written there and their count to
// *replies_used; without, none are made, as behind a board that has
// negotiated with the caller itself.
unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size,
                             unsigned char* replies = nullptr, unsigned* replies_used = nullptr);

// The server's opening, WILL ECHO, WILL SUPPRESS-GO-AHEAD and DO
// TERMINAL-TYPE, written to `offer` (room for telnet_offer_size bytes).
inline constexpr unsigned telnet_offer_size = 9;
void telnet_offer(TelnetInput* filter, unsigned char* offer);

// Whether the client has named its terminal or refused to; once it has not
// been asked, there is nothing to wait for either.
bool terminal_type_settled(const TelnetInput& filter);

// The byte that starts a telnet command; doubled when it is data.
inline constexpr unsigned char telnet_iac = 255;

}  // namespace console

#endif
