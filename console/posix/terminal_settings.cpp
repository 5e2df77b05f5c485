// The terminal's settings for keys and for the stream, and their restoring
// (terminal_settings.h).
#include "terminal_settings.h"

#include "now_ms.h"
#include "run.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace console {

TerminalSettings settings;

namespace {

constexpr int paste_quiet_ms = 100;
constexpr int paste_drain_bound_ms = 2000;

void set_settings(const termios& wanted) {
    while (tcsetattr(0, TCSANOW, &wanted) != 0 && errno == EINTR) {
    }
}

// The terminal's interrupt reaches the program only when the terminal is
// its controlling terminal and the program in its foreground; otherwise it
// would swallow Ctrl-C, and the stream reads it as a key, as at a wait.
bool terminal_interrupts_us() {
    const pid_t foreground = tcgetpgrp(0);
    return foreground != -1 && foreground == getpgrp();
}

}  // namespace

bool take_terminal_settings() {
    if (isatty(0) != 1 || tcgetattr(0, &settings.found) != 0) return false;
    settings.keys = settings.found;
    // No echo, no line editing, no signal keys (Ctrl-C is a key), no
    // flow control, Enter as CR, every byte as it comes.
    settings.keys.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    settings.keys.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    settings.keys.c_cc[VMIN] = 1;
    settings.keys.c_cc[VTIME] = 0;
    // In the stream, the terminal's interrupt as Ctrl-C, nothing else.
    // It does not drop what the terminal holds: the terminal would cut
    // a line where it happens to be, where the layer finishes the line
    // it cut itself, and the interrupt ends the program at once anyway.
    settings.stream = settings.keys;
    settings.stream.c_lflag |= ISIG | NOFLSH;
    const cc_t disabled = static_cast<cc_t>(fpathconf(0, _PC_VDISABLE));
    settings.stream.c_cc[VINTR] = 3;
    settings.stream.c_cc[VQUIT] = disabled;
    settings.stream.c_cc[VSUSP] = disabled;
#ifdef VDSUSP
    settings.stream.c_cc[VDSUSP] = disabled;
#endif
    return true;
}

void enter_key_settings() {
    if (!run.keys_from_terminal) return;
    settings.in_key_settings = 1;  // first, so that a signal arriving meanwhile restores
    set_settings(settings.streaming && terminal_interrupts_us() ? settings.stream : settings.keys);
}

void enter_stream_settings() {
    settings.streaming = 1;
    if (settings.in_key_settings && terminal_interrupts_us()) set_settings(settings.stream);
}

void leave_stream_settings() {
    settings.streaming = 0;
    if (settings.in_key_settings) set_settings(settings.keys);
}

void restore_settings() {
    if (!settings.in_key_settings) return;
    set_settings(settings.found);
    settings.in_key_settings = 0;
}

void discard_typed_input() {
    if (run.keys_from_terminal) tcflush(0, TCIFLUSH);
}

void drain_arriving_input() {
    if (!run.keys_from_terminal || !settings.in_key_settings) return;
    char discarded[4096];
    const long long give_up = now_ms() + paste_drain_bound_ms;
    for (int wait = 0; now_ms() < give_up; wait = paste_quiet_ms) {
        pollfd ready{0, POLLIN, 0};
        if (::poll(&ready, 1, wait) <= 0 || ::read(0, discarded, sizeof discarded) <= 0) return;
    }
}

void give_the_keys_back() {
    drain_arriving_input();
    restore_settings();
    discard_typed_input();
}

}  // namespace console
