#include "telnet_input.h"

namespace console {
namespace {

constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;
constexpr unsigned char nul = 0;
constexpr unsigned char se = 240;  // end of a subnegotiation
constexpr unsigned char sb = 250;  // start of a subnegotiation
constexpr unsigned char will = 251, dont = 254;  // WILL, WONT, DO, DONT: one option byte follows

}  // namespace

unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size) {
    unsigned keys = 0;
    TelnetInput::State state = filter->state;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        switch (state) {
        case TelnetInput::after_cr:
            state = TelnetInput::data;
            if (byte == lf || byte == nul) break;  // the rest of Enter
            [[fallthrough]];
        case TelnetInput::data:
            if (byte == telnet_iac) {
                state = TelnetInput::command;
            } else {
                bytes[keys++] = byte;
                if (byte == cr) state = TelnetInput::after_cr;
            }
            break;
        case TelnetInput::command:
            if (byte == telnet_iac) {
                bytes[keys++] = byte;
                state = TelnetInput::data;
            } else if (byte == sb) {
                state = TelnetInput::subnegotiation;
            } else if (byte >= will && byte <= dont) {
                state = TelnetInput::option;
            } else {
                state = TelnetInput::data;  // a command of its own: NOP, GA, AYT, BRK, ...
            }
            break;
        case TelnetInput::option:
            state = TelnetInput::data;
            break;
        case TelnetInput::subnegotiation:
            if (byte == telnet_iac) state = TelnetInput::subnegotiation_command;
            break;
        case TelnetInput::subnegotiation_command:
            state = byte == se ? TelnetInput::data : TelnetInput::subnegotiation;
            break;
        }
    }
    filter->state = state;
    return keys;
}

}  // namespace console
