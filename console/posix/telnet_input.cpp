// The telnet filter of a door's input, and the answers of a telnet server.
#include "telnet_input.h"

namespace console {
namespace {

constexpr unsigned char cr = 13;
constexpr unsigned char lf = 10;
constexpr unsigned char nul = 0;
constexpr unsigned char ctrl_c = 3;
constexpr unsigned char se = 240;   // end of a subnegotiation
constexpr unsigned char brk = 243;  // break
constexpr unsigned char ip = 244;   // interrupt process
constexpr unsigned char ayt = 246;  // are you there
constexpr unsigned char sb = 250;   // start of a subnegotiation
constexpr unsigned char will = 251, wont = 252, do_ = 253, dont = 254;

constexpr unsigned char option_echo = 1;
constexpr unsigned char option_suppress_go_ahead = 3;
constexpr unsigned char option_timing_mark = 6;
constexpr unsigned char option_terminal_type = 24;
constexpr unsigned char terminal_type_is = 0, terminal_type_send = 1;

// How often the client may turn an option of ours, or its own, on again.
constexpr unsigned char times_turned_on_again = 3;

// What Are You There is answered with: a line of its own, plain ASCII.
constexpr char here_line[] = "\r\n[Yes]\r\n";

struct Replies {
    TelnetInput* filter;
    unsigned char* bytes;
    unsigned* used;
    // Sends bytes[0..count) whole, or not at all once the bound is spent.
    void send_bytes(const unsigned char* what, unsigned count) {
        if (!bytes || filter->reply_budget < count) return;
        filter->reply_budget -= count;
        for (unsigned i = 0; i < count; ++i) bytes[(*used)++] = what[i];
    }
    void send(unsigned char verb, unsigned char option) {
        const unsigned char negotiation[] = {telnet_iac, verb, option};
        send_bytes(negotiation, sizeof negotiation);
    }
};

TelnetInput::Side* our_option(TelnetInput* filter, unsigned char option) {
    if (option == option_echo) return &filter->echo;
    if (option == option_suppress_go_ahead) return &filter->suppress_go_ahead;
    return nullptr;
}

TelnetInput::Side* their_option(TelnetInput* filter, unsigned char option) {
    if (option == option_suppress_go_ahead) return &filter->their_suppress_go_ahead;
    if (option == option_terminal_type) return &filter->their_terminal_type;
    return nullptr;
}

// A request to turn a side on (DO for ours, WILL for theirs) or off, with
// `agree` and `refuse` the verbs that answer it. True when it turned on.
bool requested(TelnetInput::Side* side, bool on, unsigned char agree, unsigned char refuse, unsigned char option,
               Replies* replies) {
    if (!on) {
        if (side->state == TelnetInput::yes) replies->send(refuse, option);
        side->state = TelnetInput::no;  // from want_yes too: refused, and that needs no answer
        return false;
    }
    if (side->state == TelnetInput::want_yes) {
        side->state = TelnetInput::yes;  // an answer to our own request is not answered
        return true;
    }
    if (side->state == TelnetInput::yes) return false;
    if (side->turned_on == times_turned_on_again) {
        replies->send(refuse, option);
        return false;
    }
    ++side->turned_on;
    side->state = TelnetInput::yes;
    replies->send(agree, option);
    return true;
}

// The caller asks us to do an option (DO) or not (DONT). Every option we
// refuse stays off, where a DONT needs no answer.
void asked_to(TelnetInput* filter, bool do_it, unsigned char option, Replies* replies) {
    if (option == option_timing_mark) {
        // Answered where it stands in the input; a mark already answered
        // is not answered again before something else has come.
        if (do_it && filter->timing_mark == TelnetInput::no) {
            replies->send(filter->timing_mark_due ? will : wont, option);
            if (filter->timing_mark_due) filter->timing_mark = TelnetInput::yes;
            filter->timing_mark_due = false;
        } else if (!do_it && filter->timing_mark == TelnetInput::yes) {
            replies->send(wont, option);
            filter->timing_mark = TelnetInput::no;
        }
        return;
    }
    TelnetInput::Side* ours = our_option(filter, option);
    if (ours) requested(ours, do_it, will, wont, option, replies);
    else if (do_it) replies->send(wont, option);
}

// The caller offers an option of its own (WILL) or withdraws it (WONT).
void offered(TelnetInput* filter, bool will_do, unsigned char option, Replies* replies) {
    TelnetInput::Side* theirs = their_option(filter, option);
    if (!theirs) {
        if (will_do) replies->send(dont, option);
        return;
    }
    const bool turned_on = requested(theirs, will_do, do_, dont, option, replies);
    if (option != option_terminal_type) return;
    // The name is asked for once, when the client first agrees to give it.
    if (turned_on && filter->terminal_type_state == TelnetInput::asked) {
        const unsigned char send_it[] = {telnet_iac, sb, option_terminal_type, terminal_type_send, telnet_iac, se};
        replies->send_bytes(send_it, sizeof send_it);
        filter->terminal_type_state = TelnetInput::send_sent;
    } else if (!will_do && (filter->terminal_type_state == TelnetInput::asked ||
                            filter->terminal_type_state == TelnetInput::send_sent)) {
        filter->terminal_type_state = TelnetInput::refused;
    }
}

// A whole subnegotiation has come: the terminal's name, if it is the answer
// we wait for. Kept in lower case (names are told in any case), anything
// but printable ASCII as '?'.
void subnegotiation_ends(TelnetInput* filter) {
    const unsigned char* kept = filter->subnegotiated;
    const unsigned used = filter->subnegotiated_used;
    filter->subnegotiated_used = 0;
    if (used < 2 || kept[0] != option_terminal_type || kept[1] != terminal_type_is ||
        filter->terminal_type_state != TelnetInput::send_sent)
        return;
    unsigned length = 0;
    for (unsigned i = 2; i < used && length < terminal_type_room - 1; ++i) {
        const unsigned char c = kept[i];
        filter->terminal_type[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                          : c > ' ' && c <= '~' ? static_cast<char>(c)
                                                                : '?';
    }
    filter->terminal_type[length] = 0;
    filter->terminal_type_state = length > 0 ? TelnetInput::named : TelnetInput::refused;
}

void keep_subnegotiated(TelnetInput* filter, unsigned char byte) {
    if (filter->subnegotiated_used < sizeof filter->subnegotiated)
        filter->subnegotiated[filter->subnegotiated_used++] = byte;
}

}  // namespace

void telnet_time_passes(TelnetInput* filter, long long now_ms) {
    const long long since = now_ms - filter->budget_counted_ms;
    if (since <= 0) return;
    const long long grown = filter->reply_budget + since * telnet_reply_bytes_a_second / 1000;
    // Only whole bytes are counted: the rest of the time still counts next time.
    if (grown == filter->reply_budget) return;
    filter->reply_budget = grown > telnet_reply_burst ? telnet_reply_burst : static_cast<unsigned>(grown);
    filter->budget_counted_ms = now_ms;
}

void telnet_offer(TelnetInput* filter, unsigned char* offer) {
    const unsigned char opening[telnet_offer_size] = {telnet_iac, will, option_echo,
                                                      telnet_iac, will, option_suppress_go_ahead,
                                                      telnet_iac, do_,  option_terminal_type};
    for (unsigned i = 0; i < telnet_offer_size; ++i) offer[i] = opening[i];
    filter->echo.state = TelnetInput::want_yes;
    filter->suppress_go_ahead.state = TelnetInput::want_yes;
    filter->their_terminal_type.state = TelnetInput::want_yes;
    filter->terminal_type_state = TelnetInput::asked;
}

bool terminal_type_settled(const TelnetInput& filter) {
    return filter.terminal_type_state != TelnetInput::asked && filter.terminal_type_state != TelnetInput::send_sent;
}

unsigned filter_telnet_input(TelnetInput* filter, unsigned char* bytes, unsigned size, unsigned char* reply_bytes,
                             unsigned* replies_used) {
    unsigned keys = 0;
    if (replies_used) *replies_used = 0;
    Replies replies{filter, replies_used ? reply_bytes : nullptr, replies_used};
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
                filter->timing_mark = TelnetInput::no;
                filter->timing_mark_due = true;
                if (byte == cr) state = TelnetInput::after_cr;
            }
            break;
        case TelnetInput::command:
            state = TelnetInput::data;
            if (byte == sb) {
                state = TelnetInput::subnegotiation;
                filter->subnegotiated_used = 0;
                break;
            }
            if (byte >= will) {
                state = byte == will   ? TelnetInput::will_option
                        : byte == wont ? TelnetInput::wont_option
                        : byte == do_  ? TelnetInput::do_option
                        : byte == dont ? TelnetInput::dont_option
                                       : TelnetInput::data;
                if (state != TelnetInput::data) break;
            }
            // A key or a command of its own (NOP, GA, AYT, AO, ...): no
            // negotiation, so the next timing mark is answered again.
            filter->timing_mark = TelnetInput::no;
            filter->timing_mark_due = true;
            if (byte == telnet_iac) {
                bytes[keys++] = byte;
            } else if (byte == ip || byte == brk) {
                bytes[keys++] = ctrl_c;  // the keys' place is never ahead of the input's
            } else if (byte == ayt) {
                replies.send_bytes(reinterpret_cast<const unsigned char*>(here_line), sizeof here_line - 1);
            }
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
            else keep_subnegotiated(filter, byte);
            break;
        case TelnetInput::subnegotiation_command:
            if (byte == se) {
                state = TelnetInput::data;
                subnegotiation_ends(filter);
            } else {
                state = TelnetInput::subnegotiation;
                if (byte == telnet_iac) keep_subnegotiated(filter, byte);
            }
            break;
        }
    }
    filter->state = state;
    return keys;
}

}  // namespace console
