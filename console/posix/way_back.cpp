// The way back: every way out, and a stop's hand-back (way_back.h).
#include "way_back.h"

#include "output.h"
#include "run.h"
#include "signals.h"
#include "socket_pacing.h"
#include "terminal_settings.h"
#include "terminal_stream.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace console {

TerminalShown shown;

namespace {

const char colour_reset[] = "\033[0m";

}  // namespace

void take_the_screens(bool usable, const TerminfoEntry* entry) {
    if (pipe2(shown.wake, O_CLOEXEC | O_NONBLOCK) != 0) shown.wake[0] = shown.wake[1] = -1;
    if (!usable) return;
    if (entry) {
        shown.alternate_wanted =
            terminfo_sent_string(*entry, terminfo_enter_ca_mode, shown.enter_alternate, alternate_string_room) &&
            terminfo_sent_string(*entry, terminfo_exit_ca_mode, shown.leave_alternate, alternate_string_room);
    } else {
        static_assert(sizeof enter_alternate <= alternate_string_room && sizeof leave_alternate <= alternate_string_room);
        std::memcpy(shown.enter_alternate, enter_alternate, sizeof enter_alternate);
        std::memcpy(shown.leave_alternate, leave_alternate, sizeof leave_alternate);
        shown.alternate_wanted = true;
    }
    if (!shown.alternate_wanted) return;
    shown.enter_size = static_cast<unsigned>(std::strlen(shown.enter_alternate));
    shown.leave_size = static_cast<unsigned>(std::strlen(shown.leave_alternate));
}

void begin_screens() {
    if (shown.alternate_wanted && !shown.screens_begun) {
        shown.alternate_shown = 1;
        add_for_terminal(shown.enter_alternate, shown.enter_size);
    }
    shown.screens_begun = 1;
}

void hand_the_terminal_back(bool reset_colours, bool ending) {
    if (!run.output_to_terminal) return;
    char trailer[sizeof colour_reset + alternate_string_room];
    unsigned trailer_used = 0;
    const bool reset = reset_colours && output.terminal.colours && output.terminal.escapes;
    if (reset) {
        std::memcpy(trailer, colour_reset, sizeof colour_reset - 1);
        trailer_used += sizeof colour_reset - 1;
        shown.colours_reset = 1;
    }
    if (shown.alternate_shown) {
        std::memcpy(trailer + trailer_used, shown.leave_alternate, shown.leave_size);
        trailer_used += shown.leave_size;
        shown.alternate_shown = 0;
    }
    const char* rest = nullptr;
    const unsigned rest_size = ending ? rest_of_cut_line(&rest) : 0;
    char together[256 + sizeof trailer];
    if (rest_size <= 256) {
        // In one write, so that no other output can come between them.
        if (rest_size > 0) std::memcpy(together, rest, rest_size);
        std::memcpy(together + rest_size, trailer, trailer_used);
        write_while_handing_back(together, rest_size + trailer_used, ending);
    } else {
        write_while_handing_back(rest, rest_size, ending);
        write_while_handing_back(trailer, trailer_used, ending);
    }
}

void hand_the_terminal_back_for_stop() {
    hand_the_terminal_back(true, false);
    if (run.output_to_terminal) shown.draw_again = 1;
}

void take_the_terminal_again(bool stop_discarded) {
    if (!run.output_to_terminal) return;
    if (stop_discarded && !shown.screens_begun) shown.draw_again = 0;
    if (shown.alternate_wanted && shown.screens_begun && !shown.alternate_shown) {
        shown.alternate_shown = 1;
        write_to_terminal_now(shown.enter_alternate, shown.enter_size);
    }
    if (shown.draw_again && shown.wake[1] >= 0) {
        const ssize_t written = ::write(shown.wake[1], "c", 1);  // a full pipe has a byte in it already
        (void)written;
    }
    if (!shown.colours_reset) return;
    shown.colours_reset = 0;
    restate_sent_colours();
}

void draw_again_after_stop() {
    if (!shown.draw_again || !run.output_to_terminal) return;
    const pid_t foreground = tcgetpgrp(output.terminal_fd);
    if (foreground != -1 && foreground != getpgrp()) return;
    shown.draw_again = 0;
    char drained[16];
    while (shown.wake[0] >= 0 && ::read(shown.wake[0], drained, sizeof drained) > 0) {
    }
    draw_kept_screen(shown.screens_begun);
}

void end_by_signal(int signal_number, bool to_process_group) {
    hold_ending_and_stopping();
    hand_the_terminal_back(true, true);
    give_the_keys_back();  // a paste behind the terminal's interrupt drained first
    write_block_out();
    raise_with_default_action(signal_number, to_process_group);
    _exit(128 + signal_number);  // not reached: the default action ends us
}

void at_normal_end() {
    send_to_terminal();  // the last clear, as long as the terminal takes
    hold_ending_and_stopping();
    hand_the_terminal_back(output.terminal.black_background, true);
    give_the_keys_back();
    flush_block(true);
    if (run.paced_socket) finish_sending(1);
}

}  // namespace console
