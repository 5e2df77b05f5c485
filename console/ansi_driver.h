// The DOS ANSI driver on a console of today. The program's lines are CP437
// text with the escape vocabulary of the DOS ANSI driver, where "\033[1m"
// means high intensity and high intensity makes the foreground its bright
// colour. A modern terminal would draw bold instead, so the translation
// keeps the driver's colour state and sends the colours explicitly; CP437
// becomes UTF-8 (or the terminal's 8-bit set), a line feed carriage return
// plus line feed, and on a terminal without escapes a cursor forward
// becomes spaces. Shared by the terminal layers, and by consoles that are
// coloured through calls rather than escape sequences.
#ifndef INVITE_ANSI_DRIVER_H
#define INVITE_ANSI_DRIVER_H

namespace console {

struct EightBitCharset;  // terminal_charset.h

// What the driver remembers between writes: its colour, and any escape
// sequence that arrived only in part.
struct DriverState {
    bool high_intensity;
    int foreground;  // 0..7; 7 (light grey) is the default
    unsigned char partial[32];
    unsigned partial_size;
};

// What the terminal takes, set once at start; the defaults are those of a
// terminal of today.
struct TerminalCapabilities {
    const EightBitCharset* eight_bit = nullptr;  // null: UTF-8
    bool colours = true;   // false (NO_COLOR): colour sequences left out
    bool escapes = true;   // false (a dumb terminal): none at all, cursor forward as spaces
    bool adds_cr = false;  // the terminal turns a line feed into CR LF itself
    // The terminal is an ANSI.SYS itself (a PC ANSI terminal): it gets the
    // DOS bytes as they are, CP437 and the driver's own sequences.
    bool ansi_sys = false;
    // Every colour is stated on black, light grey and bright white as
    // themselves, as DOS showed them, whatever the terminal's own colours.
    bool black_background = false;
};

// The state of a freshly started console: normal intensity, default colours.
DriverState driver_start_state();

// How a driver colour shows on a console of today: high intensity on a
// colour is its bright colour, high intensity on the default colour (light
// grey) bold in the console's own default colour.
struct ShownColour {
    bool bold;    // high intensity on the default colour
    bool bright;  // high intensity on a colour
    int colour;   // 0..7, or -1: the console's default colour
};
ShownColour shown_colour(bool high_intensity, int foreground);

// The most one byte of input gives out: a cursor forward of five bytes
// ("\033[80C") is 80 spaces on a terminal without escapes, 16 a byte; any
// other byte gives less (a glyph in reverse video in an 8-bit set, 10).
inline constexpr unsigned most_translated_per_byte = 16;

// Upper bound of the translation of `size` bytes: they and an escape
// sequence held from before (at most sizeof partial bytes) go out now.
constexpr unsigned translated_room(unsigned size) {
    return (size + static_cast<unsigned>(sizeof(DriverState::partial))) * most_translated_per_byte;
}

// Upper bound of restate_colours.
inline constexpr unsigned restated_room = 16;

// The sequence that states the driver's current colour whole (starting
// from the terminal's reset), for a terminal that was reset meanwhile;
// nothing when colours are not sent. Returns the bytes written to out.
// Signal-safe.
unsigned restate_colours(const DriverState& state, const TerminalCapabilities& terminal, char* out);

// Translates bytes[0..size) for the terminal into out, which has room for
// translated_room(size) bytes, and returns the bytes written there.
unsigned translate_for_terminal(DriverState* state, const TerminalCapabilities& terminal, const char* bytes,
                                unsigned size, char* out);

// The same reading for a console driven by calls: one piece per character
// to show (CP437 as UTF-16, a line feed as carriage return and line feed),
// one per colour sequence of the driver's own (the state it leaves), one
// per cursor forward. Any other sequence is shown as its characters.
struct ConsolePiece {
    enum Kind : unsigned char { text, colour, forward };
    Kind kind;
    char16_t character;   // text
    unsigned columns;     // forward: at least 1
    bool high_intensity;  // colour
    unsigned char foreground;  // colour: 0..7
};

// Upper bound of the pieces of `size` bytes.
constexpr unsigned console_pieces_room(unsigned size) { return size * 2 + 64; }

// Reads bytes[0..size) into out, which has room for console_pieces_room(size)
// pieces, and returns the pieces written there.
unsigned interpret_for_console(DriverState* state, const char* bytes, unsigned size, ConsolePiece* out);

}  // namespace console

#endif
