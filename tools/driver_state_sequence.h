// The driver's own sequences that bring a freshly started console to the
// colours of `state`: what a screen drawn on its own (a picture of it) must
// start with to look as it did after the lines before it.
#ifndef INVITE_TOOLS_DRIVER_STATE_SEQUENCE_H
#define INVITE_TOOLS_DRIVER_STATE_SEQUENCE_H

#include "../console/ansi_driver.h"

#include <cstring>

// The most bytes driver_state_sequence writes: "\033[0m\033[1m\033[3Nm".
inline constexpr unsigned driver_state_sequence_room = 16;

// Writes the sequence to out, which has room for driver_state_sequence_room
// bytes, and returns how many bytes it wrote.
inline unsigned driver_state_sequence(const console::DriverState& state, char* out) {
    char* const start = out;
    std::memcpy(out, "\033[0m", 4);
    out += 4;
    if (state.high_intensity) {
        std::memcpy(out, "\033[1m", 4);
        out += 4;
    }
    if (state.foreground != 7) {
        const char colour[] = {'\033', '[', '3', static_cast<char>('0' + state.foreground), 'm'};
        std::memcpy(out, colour, sizeof colour);
        out += sizeof colour;
    }
    return static_cast<unsigned>(out - start);
}

#endif
