// The telnet filter of a door's input, and the answers of a telnet server.
#include "telnet_input.h"

namespace console {
namespace {

constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;
constexpr unsigned char nul = 0;
constexpr unsigned char ctrl_c = 3;
constexpr unsigned char se = 240;  // end of a subnegotiation
constexpr unsigned char brk = 243;  // break
constexpr unsigned char ip = 244;   // interrupt process
constexpr unsigned char sb = 250;  // start of a subnegotiation
constexpr unsigned char will = 251, wont = 252, do_ = 253, dont = 254;

constexpr unsigned char option_echo = 1;
constexpr unsigned char option_suppress_go_ahead = 3;
constexpr unsigned char option_timing_mark = 6;

struct Replies {
    unsigned char* bytes;
    unsigned* used;
    void send(unsigned char verb, unsigned char option) {
        if (!bytes) return;
        bytes[(*used)++] = telnet_iac;
        bytes[(*used)++] = verb;
        bytes[(*used)++] = option;
    }
};

TelnetInput::Option* our_option(TelnetInput* filter, unsigned char option) {
    if (option == option_echo) return &filter->echo;
    if (option == option_suppress_go_ahead) return &filter->suppress_go_ahead;
    return nullptr;
}

// The caller asks us to do an option (DO) or not (DONT).
void asked_to(TelnetInput* filter, bool do_it, unsigned char option, Replies* replies) {
    if (option == option_timing_mark) {
        // A mark in the stream, answered where it stands in the input
        // (RFC 860); it never turns on.
        if (do_it) replies->send(will, option);
        return;
    }
    TelnetInput::Option* ours = our_option(filter, option);
    if (!ours) {
        if (do_it) replies->send(wont, option);  // refused; a DONT needs no answer
        return;
    }
    if (do_it) {
        if (*ours == TelnetInput::no) replies->send(will, option);
        *ours = TelnetInput::yes;  // an answer to our offer is not answered
    } else {
        if (*ours == TelnetInput::yes) replies->send(wont, option);
        *ours = TelnetInput::no;
    }
}

// The caller offers an option of its own (WILL) or withdraws it (WONT).
// Its go-ahead suppression is welcome; any other offer is refused, and its
// withdrawal, from a state that is off already, needs no answer.
void offered(TelnetInput* filter, bool will_do, unsigned char option, Replies* replies) {
    if (option == option_suppress_go_ahead) {
        const TelnetInput::Option now = will_do ? TelnetInput::yes : TelnetInput::no;
        if (filter->their_suppress_go_ahead != now) replies->send(will_do ? do_ : dont, option);
        filter->their_suppress_go_ahead = now;
        return;
    }
    if (will_do) replies->send(dont, option);
}

}  // namespace

void telnet_offer(TelnetInput* filter, unsigned char* offer) {
    unsigned used = 0;
    Replies replies{offer, &used};
    replies.send(will, option_echo);
    replies.send(will, option_suppress_go_ahead);
    filter->echo = TelnetInput::want_yes;
    filter->suppress_go_ahead = TelnetInput::want_yes;
}

unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size, unsigned char* reply_bytes,
                             unsigned* replies_used) {
    unsigned keys = 0;
    if (replies_used) *replies_used = 0;
    Replies replies{replies_used ? reply_bytes : nullptr, replies_used};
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
            state = TelnetInput::data;
            if (byte == telnet_iac) {
                bytes[keys++] = byte;
            } else if (byte == ip || byte == brk) {
                bytes[keys++] = ctrl_c;  // the keys' place is never ahead of the input's
            } else if (byte == sb) {
                state = TelnetInput::subnegotiation;
            } else if (byte == will) {
                state = TelnetInput::will_option;
            } else if (byte == wont) {
                state = TelnetInput::wont_option;
            } else if (byte == do_) {
                state = TelnetInput::do_option;
            } else if (byte == dont) {
                state = TelnetInput::dont_option;
            }
            // Any other is a command of its own: NOP, GA, AYT, AO, ...
            break;
        case TelnetInput::will_option:
        case TelnetInput::wont_option:
            offered(filter, state == TelnetInput::will_option, byte, &replies);
            state = TelnetInput::data;
            break;
        case TelnetInput::do_option:
        case TelnetInput::dont_option:
            asked_to(filter, state == TelnetInput::do_option, byte, &replies);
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
