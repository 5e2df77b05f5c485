// The DOS ANSI driver on a console of today: its reading of the program's
// bytes, for a terminal, or for a console driven by calls.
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
//
// High intensity on the default colour is sent as bold rather than as
// bright white (97): the default colour is the terminal's own, dark on a
// light background, where bright white would vanish; most terminals draw
// bold in the bright colour or a heavier face, which reads as DOS did. On a
// black background (TerminalCapabilities) every sequence states black
// behind (40), and light grey (37) and bright white (97) are colours like
// the others, as on DOS, whatever the terminal's own background.
//
// Without colours (NO_COLOR) the colour sequences are left out and
// everything else stays; on a terminal without escapes (TERM=dumb) no
// sequence goes out at all, and a cursor forward becomes that many spaces.
//
// A PC ANSI terminal is an ANSI.SYS: it gets the bytes as they came, only
// the line feed made what the terminal needs.
//
// A console that takes colours and cursor moves only as calls gets the same
// reading as pieces instead: text, the colour state after each colour
// sequence, and cursor-forward counts.
#include "ansi_driver.h"

#include "cp437.h"
#include "terminal_charset.h"
#include "text_mode.h"

namespace console {
namespace {

constexpr unsigned char esc = 27;

char* put(char* out, const char* text) {
    while (*text) *out++ = *text++;
    return out;
}

char* put_colour(char* out, const DriverState& state, bool reset, bool black_background) {
    const ShownColour shown = black_background ? ShownColour{false, state.high_intensity, state.foreground}
                                               : shown_colour(state.high_intensity, state.foreground);
    // The intensity part: bold, or normal weight, which a reset gives by itself.
    if (reset) out = put(out, shown.bold ? "\033[0;1" : "\033[0");
    else out = put(out, shown.bold ? "\033[1" : "\033[22");
    // The colour part: the terminal's default, which a reset gives by
    // itself, or the colour, bright for high intensity.
    if (shown.colour < 0) {
        if (!reset) out = put(out, ";39");
    } else {
        *out++ = ';';
        *out++ = shown.bright ? '9' : '3';
        *out++ = static_cast<char>('0' + shown.colour);
    }
    if (black_background) out = put(out, ";40");
    return put(out, "m");
}

// The decimal number of size bytes of digits, no larger than 1000 (more
// than any count the driver takes); false if a byte is not a digit.
bool decimal(const unsigned char* digits, unsigned size, unsigned* value) {
    *value = 0;
    for (unsigned k = 0; k < size; ++k) {
        if (digits[k] < '0' || digits[k] > '9') return false;
        if (*value < 1000) *value = *value * 10 + (digits[k] - '0');
    }
    return true;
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
        const unsigned from = at;
        while (at < size && params[at] != ';') ++at;
        unsigned value = 0;
        if (!decimal(params + from, at - from, &value)) {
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
char* text_byte(const TerminalCapabilities& terminal, unsigned char byte, char* out) {
    if (byte == '\n') return put(out, terminal.adds_cr ? "\n" : "\r\n");
    if (byte < 0x80 || terminal.ansi_sys) {
        *out++ = static_cast<char>(byte);
        return out;
    }
    const EightBitCharset* set = terminal.eight_bit;
    if (!set) return cp437::append_utf8(out, cp437::to_unicode(byte));
    const unsigned i = byte - 0x80u;
    if (!terminal.escapes) {
        *out++ = static_cast<char>(set->without_escapes[i]);
        return out;
    }
    if (set->reverse[i]) out = put(out, "\033[7m");
    *out++ = static_cast<char>(set->shown[i]);
    if (set->reverse[i]) out = put(out, "\033[27m");
    return out;
}

// A complete sequence other than a colour one, on a terminal without
// escapes: a cursor forward as the spaces it skips, no further than a DOS
// screen is wide; anything else nothing.
char* without_escapes(const unsigned char* held, unsigned size, unsigned char final, char* out) {
    unsigned columns = 0;
    if (final != 'C' || !decimal(held + 2, size - 2, &columns)) return out;
    if (columns == 0) columns = 1;
    if (columns > dos_columns) columns = dos_columns;
    for (unsigned k = 0; k < columns; ++k) *out++ = ' ';
    return out;
}

// The driver's reading of the bytes, shared by both kinds of console. The
// sink is told each text byte, each colour sequence made of the driver's
// own parameters (with the state it leaves), and every other sequence as
// it came, its final byte last. Inlined into each use, so that the
// terminal's translation, which the interlude's stream runs through, pays
// no call per byte.
template <class Sink>
[[gnu::always_inline]] inline void interpret(DriverState* state, const char* bytes, unsigned size, Sink& sink) {
    for (unsigned i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        unsigned& held = state->partial_size;
        if (held == 0) {
            if (byte == esc) state->partial[held++] = byte;
            else sink.text(byte);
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
                sink.colour(*state, reset, state->partial, held, byte);
            } else {
                sink.sequence(state->partial, held, byte);
            }
            held = 0;
            continue;
        }
        // Not part of a sequence (or one too long to be the driver's): what
        // was held goes out as it came, and the byte is text again.
        sink.unfinished(state->partial, held);
        held = 0;
        if (byte == esc) state->partial[held++] = byte;
        else sink.text(byte);
    }
}

struct TerminalSink {
    const TerminalCapabilities* terminal;
    char* out;
    void text(unsigned char byte) { out = text_byte(*terminal, byte, out); }
    void colour(const DriverState& now, bool reset, const unsigned char* held, unsigned size, unsigned char final) {
        if (!terminal->colours || !terminal->escapes) return;
        if (!terminal->ansi_sys) {
            out = put_colour(out, now, reset, terminal->black_background);
            return;
        }
        out = put_unchanged(out, held, size);
        *out++ = static_cast<char>(final);
    }
    void sequence(const unsigned char* held, unsigned size, unsigned char final) {
        if (final == 'm' && (!terminal->colours || !terminal->escapes)) return;  // left out
        if (!terminal->escapes) {
            out = without_escapes(held, size, final, out);
            return;
        }
        out = put_unchanged(out, held, size);
        *out++ = static_cast<char>(final);
    }
    void unfinished(const unsigned char* held, unsigned size) {
        if (terminal->escapes) out = put_unchanged(out, held, size);
    }
};

struct ConsoleSink {
    ConsolePiece* out;
    void text(unsigned char byte) {
        if (byte == '\n') *out++ = {ConsolePiece::text, u'\r', 0, false, 0};
        *out++ = {ConsolePiece::text, static_cast<char16_t>(cp437::to_unicode(byte)), 0, false, 0};
    }
    void colour(const DriverState& state, bool, const unsigned char*, unsigned, unsigned char) {
        *out++ = {ConsolePiece::colour, 0, 0, state.high_intensity, static_cast<unsigned char>(state.foreground)};
    }
    // Cursor forward is the one other sequence the driver acts on; anything
    // else is shown as a console without a driver shows it.
    void sequence(const unsigned char* held, unsigned size, unsigned char final) {
        unsigned count = 0;
        if (final == 'C' && decimal(held + 2, size - 2, &count)) {
            *out++ = {ConsolePiece::forward, 0, count > 0 ? count : 1, false, 0};
            return;
        }
        unfinished(held, size);
        text(final);
    }
    void unfinished(const unsigned char* held, unsigned size) {
        for (unsigned k = 0; k < size; ++k) text(held[k]);
    }
};

}  // namespace

ShownColour shown_colour(bool high_intensity, int foreground) {
    const bool terminal_default = foreground == 7;
    return {high_intensity && terminal_default, high_intensity && !terminal_default,
            terminal_default ? -1 : foreground};
}

DriverState driver_start_state() {
    DriverState state{};
    state.high_intensity = false;
    state.foreground = 7;
    state.partial_size = 0;
    return state;
}

unsigned restate_colours(const DriverState& state, const TerminalCapabilities& terminal, char* out) {
    if (!terminal.colours || !terminal.escapes) return 0;
    if (!terminal.ansi_sys) return static_cast<unsigned>(put_colour(out, state, true, terminal.black_background) - out);
    // An ANSI.SYS gets the driver's own parameters: reset, intensity, colour.
    char* const start = out;
    out = put(out, state.high_intensity ? "\033[0;1" : "\033[0");
    if (state.foreground != 7) {
        out = put(out, ";3");
        *out++ = static_cast<char>('0' + state.foreground);
    }
    out = put(out, "m");
    return static_cast<unsigned>(out - start);
}

unsigned translate_for_terminal(DriverState* state, const TerminalCapabilities& terminal, const char* bytes,
                                unsigned size, char* out) {
    TerminalSink sink{&terminal, out};
    interpret(state, bytes, size, sink);
    return static_cast<unsigned>(sink.out - out);
}

unsigned interpret_for_console(DriverState* state, const char* bytes, unsigned size, ConsolePiece* out) {
    ConsoleSink sink{out};
    interpret(state, bytes, size, sink);
    return static_cast<unsigned>(sink.out - out);
}

}  // namespace console
