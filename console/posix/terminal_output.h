// Output on its way to a terminal: one printf's bytes gathered as DOS wrote
// them, translated for the terminal in one go (a stream line arrives as
// three runs: text, digits, line feed), and held with what was translated
// before until the layer sends it: a chunk at a time in the stream.
//
// `send` is anything callable as send(): it hands bytes[0..used) on and
// sets used to 0. It is called whenever the next translation might not fit.
#ifndef INVITE_POSIX_TERMINAL_OUTPUT_H
#define INVITE_POSIX_TERMINAL_OUTPUT_H

#include "../ansi_driver.h"

namespace console {

// One printf's bytes are translated together when they fit here; a longer
// printf goes in pieces of this size.
inline constexpr unsigned gathering_size = 256;

// The most one gathering can become once translated.
inline constexpr unsigned one_gathering_translated = translated_room(gathering_size);

template <unsigned Capacity>
struct TerminalOutput {
    static_assert(Capacity >= one_gathering_translated, "room for at least one translation");
    char gathered[gathering_size];
    unsigned gathered_used = 0;
    char bytes[Capacity];
    // Written after the bytes it counts, so that a signal handler that
    // sends what is held sends only whole translations.
    volatile unsigned used = 0;
};

template <unsigned Capacity, typename Send>
void translate_gathered(TerminalOutput<Capacity>& out, DriverState* driver, const TerminalCapabilities& terminal,
                        Send send) {
    if (out.used + translated_room(out.gathered_used) > Capacity) send();
    const unsigned added =
        translate_for_terminal(driver, terminal, out.gathered, out.gathered_used, out.bytes + out.used);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);  // the bytes before the count
    out.used = out.used + added;
    out.gathered_used = 0;
}

template <unsigned Capacity, typename Send>
void gather(TerminalOutput<Capacity>& out, DriverState* driver, const TerminalCapabilities& terminal,
            const char* bytes, unsigned count, Send send) {
    for (unsigned i = 0; i < count; ++i) {
        if (out.gathered_used == gathering_size) translate_gathered(out, driver, terminal, send);
        out.gathered[out.gathered_used++] = bytes[i];
    }
}

// Bytes for the terminal itself, not DOS output (a clear, a switch of
// screens): held in order with the rest, untranslated.
template <unsigned Capacity, typename Send>
void add_untranslated(TerminalOutput<Capacity>& out, const char* bytes, unsigned count, Send send) {
    if (out.used + count > Capacity) send();
    for (unsigned i = 0; i < count; ++i) out.bytes[out.used + i] = bytes[i];
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    out.used = out.used + count;
}

}  // namespace console

#endif
