// Keys from a caller's connection as a door reads them: one byte a key, as
// on DOS, with what a telnet client sends besides its keys taken out. A
// telnet command (IAC and one byte), an option negotiation (IAC WILL, WONT,
// DO or DONT and the option) and a subnegotiation (IAC SB ... IAC SE) are
// never keys; IAC IAC is the key 255. Enter, which a telnet client sends as
// CR LF or CR NUL, is one key, CR. Pure, so that it can be tested alone.
#ifndef INVITE_TELNET_INPUT_H
#define INVITE_TELNET_INPUT_H

namespace console {

// Where the filter stands between reads: a command may be split anywhere.
struct TelnetInput {
    enum State : unsigned char { data, after_cr, command, option, subnegotiation, subnegotiation_command };
    State state = data;
};

// Filters bytes[0..size) in place, leaving the keys at the front, and
// returns how many there are.
unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size);

// The byte that starts a telnet command; doubled when it is data.
inline constexpr unsigned char telnet_iac = 255;

}  // namespace console

#endif
