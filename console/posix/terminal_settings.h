// The terminal's settings: the keys' raw mode, set once at start with
// TCSANOW so that keys typed ahead stay queued; the stream's mode beside it;
// and the settings as found, which every way out restores before it
// discards what was typed and not read, so that nothing meant for the
// invitation (a paste, a held key) reaches the shell.
//
// While the stream runs, the terminal's interrupt is on, as Ctrl-C, where
// the terminal is the program's controlling one: its signal reaches the
// program even while the terminal holds the output back (a paused screen, a
// stalled reader) and the program waits for room, and it goes to the whole
// foreground process group, so a script that started the program stops
// too. Quit and suspend stay off, and at every wait Ctrl-C is a key.
#ifndef INVITE_POSIX_TERMINAL_SETTINGS_H
#define INVITE_POSIX_TERMINAL_SETTINGS_H

#include <csignal>
#include <termios.h>

namespace console {

struct TerminalSettings {
    termios found;
    termios keys;
    termios stream;  // keys with the interrupt on, as Ctrl-C
    volatile sig_atomic_t in_key_settings = 0;
    volatile sig_atomic_t streaming = 0;  // between the stream's first look and the key that ends it
};

extern TerminalSettings settings;

// Takes standard input's settings and makes the keys' and the stream's
// from them. False when standard input is no terminal.
bool take_terminal_settings();

// The keys' mode, or the stream's while it runs. Signal-safe.
void enter_key_settings();

// The stream's first look for a key, and the key that ends it.
void enter_stream_settings();
void leave_stream_settings();

// The settings as found. Signal-safe.
void restore_settings();

// What was typed and not read, in the terminal and in the layer, is the
// invitation's: it goes with it. Signal-safe.
void discard_typed_input();

// A paste that is still arriving when the program ends (a terminal hands a
// long one over in pieces) is read and dropped until the input has been
// quiet for a moment, in the keys' mode, so that none of it is echoed or
// left over; within a bound, for a key held down. No wait at all when
// nothing is waiting, as at almost every end. Signal-safe.
void drain_arriving_input();

// The keys handed back at a way out: the three above, in that order.
// Signal-safe.
void give_the_keys_back();

}  // namespace console

#endif
