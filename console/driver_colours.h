// Showing the DOS console's output on a terminal of today. The program's
// lines are CP437 text with the escape vocabulary of the DOS ANSI driver,
// where "\033[1m" means high intensity and high intensity makes the
// foreground its bright colour. A modern terminal would draw bold instead,
// so the translation keeps the driver's colour state and sends the colours
// explicitly; CP437 becomes UTF-8 and a line feed carriage return plus line
// feed. Shared by the terminal layers.
#ifndef INVITE_DRIVER_COLOURS_H
#define INVITE_DRIVER_COLOURS_H

namespace console {

// What the driver remembers between writes, and any escape sequence that
// arrived only in part.
struct DriverState {
    bool high_intensity;
    int foreground;  // 0..7; 7 (light grey) is the default
    unsigned char partial[32];
    unsigned partial_size;
};

// The state of a freshly started console: normal intensity, default colours.
DriverState driver_start_state();

// The driver's own sequences that bring a freshly started console to the
// colours of `state`: what a screen drawn on its own must start with to look
// as it did after the lines before it. Writes at most 16 bytes to out and
// returns how many.
unsigned driver_state_sequence(const DriverState& state, char* out);

// Upper bound of the translation of `size` bytes.
constexpr unsigned translated_room(unsigned size) { return size * 3 + 64; }

// Translates bytes[0..size) for a UTF-8 terminal into out, which has room
// for translated_room(size) bytes, and returns the bytes written there.
unsigned translate_for_terminal(DriverState* state, const char* bytes, unsigned size, char* out);

}  // namespace console

#endif
