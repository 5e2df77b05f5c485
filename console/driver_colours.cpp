// The DOS ANSI driver's colours on a terminal of today.
//
// The driver knows intensity and a foreground colour; the program's lines set
// them with "\033[...m" and rely on them carrying over. A colour sequence
// made only of the driver's parameters (0 reset, 1 high intensity, 30-37
// foreground; an empty field counts as 0) is replaced by one that states the
// whole resulting colour, so that the terminal shows what the driver showed
// whatever it was showing before:
//   coloured foreground, high intensity  -> normal weight, bright colour (90-97)
//   light grey (the default), high       -> bold in the default colour
//   any foreground, normal intensity     -> normal weight, 30-36, or 39 for grey
// A sequence that resets keeps its 0 in front, so that the terminal drops
// anything else too, as the driver's reset does. Every other escape sequence,
// cursor forward included, passes as it came.
#include "driver_colours.h"

#include "cp437.h"

namespace console {
namespace {

constexpr unsigned char esc = 27;

char* put(char* out, const char* text) {
    while (*text) *out++ = *text++;
    return out;
}

char* put_colour(char* out, const DriverState& state, bool reset) {
    const bool grey = state.foreground == 7;
    out = put(out, reset ? "\033[0" : "\033[");
    if (reset) {
        if (state.high_intensity && grey) out = put(out, ";1");
        if (!grey) out = put(out, ";");
    } else {
        out = put(out, state.high_intensity && grey ? "1;" : "22;");
    }
    if (grey) {
        if (!reset) out = put(out, "39");
    } else {
        *out++ = state.high_intensity ? '9' : '3';
        *out++ = static_cast<char>('0' + state.foreground);
    }
    return put(out, "m");
}

char* put_unchanged(char* out, const unsigned char* bytes, unsigned size) {
    for (unsigned i = 0; i < size; ++i) *out++ = static_cast<char>(bytes[i]);
    return out;
}

// The parameters of a colour sequence, applied to the state. Reports
// whether they are all the driver's own; *reset whether one of them resets.
bool apply_colour(DriverState* state, const unsigned char* params, unsigned size, bool* reset) {
    bool only_driver_parameters = true;
    *reset = false;
    unsigned at = 0;
    for (;;) {
        unsigned value = 0;
        bool digits_only = true;
        for (; at < size && params[at] != ';'; ++at) {
            if (params[at] < '0' || params[at] > '9') digits_only = false;
            else if (value < 1000) value = value * 10 + (params[at] - '0');
        }
        if (!digits_only) {
            only_driver_parameters = false;
        } else if (value == 0) {
            *reset = true;
            state->high_intensity = false;
            state->foreground = 7;
        } else if (value == 1) {
            state->high_intensity = true;
        } else if (value >= 30 && value <= 37) {
            state->foreground = static_cast<int>(value - 30);
        } else {
            only_driver_parameters = false;
        }
        if (at == size) return only_driver_parameters;
        ++at;  // past the ';'
    }
}

// One byte outside an escape sequence.
char* text_byte(unsigned char byte, char* out) {
    if (byte == '\n') return put(out, "\r\n");
    if (byte < 0x80) {
        *out++ = static_cast<char>(byte);
        return out;
    }
    return cp437::append_utf8(out, cp437::to_unicode(byte));
}

}  // namespace

DriverState driver_start_state() {
    DriverState state{};
    state.high_intensity = false;
    state.foreground = 7;
    state.partial_size = 0;
    return state;
}

unsigned driver_state_sequence(const DriverState& state, char* out) {
    char* const start = out;
    out = put(out, "\033[0m");
    if (state.high_intensity) out = put(out, "\033[1m");
    if (state.foreground != 7) {
        out = put(out, "\033[3");
        *out++ = static_cast<char>('0' + state.foreground);
        out = put(out, "m");
    }
    return static_cast<unsigned>(out - start);
}

unsigned translate_for_terminal(DriverState* state, const char* bytes, unsigned size, char* out) {
    char* const start = out;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        unsigned& held = state->partial_size;
        if (held == 0) {
            if (byte == esc) state->partial[held++] = byte;
            else out = text_byte(byte, out);
            continue;
        }
        // Inside an escape sequence: Esc, '[', parameter and intermediate
        // bytes, then one final byte.
        const bool introducer = held == 1 && byte == '[';
        const bool inner = held >= 2 && byte >= 0x20 && byte <= 0x3F;
        const bool final = held >= 2 && byte >= 0x40 && byte <= 0x7E;
        if ((introducer || inner) && held < sizeof state->partial) {
            state->partial[held++] = byte;
            continue;
        }
        if (final) {
            bool plain_parameters = true;
            for (unsigned k = 2; k < held; ++k) plain_parameters = plain_parameters && state->partial[k] >= 0x30;
            bool reset = false;
            if (byte == 'm' && plain_parameters && apply_colour(state, state->partial + 2, held - 2, &reset)) {
                out = put_colour(out, *state, reset);
            } else {
                out = put_unchanged(out, state->partial, held);
                *out++ = static_cast<char>(byte);
            }
            held = 0;
            continue;
        }
        // Not part of a sequence (or one too long to be the driver's): what
        // was held goes out as it came, and the byte is text again.
        out = put_unchanged(out, state->partial, held);
        held = 0;
        if (byte == esc) state->partial[held++] = byte;
        else out = text_byte(byte, out);
    }
    return static_cast<unsigned>(out - start);
}

}  // namespace console
