// The way back: every way out, and a stop's hand-back (way_back.h).
#include "way_back.h"

#include "now_ms.h"
#include "output.h"
#include "run.h"
#include "signals.h"
#include "socket_pacing.h"
#include "terminal_settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace console {

TerminalShown shown;

namespace {

const char colour_reset[] = "\033[0m";

// Bytes for a terminal that is being handed back: within a short time, so
// that a terminal holding its output back does not hold the program's end;
// whatever is left then is written by a child of ours that waits for the
// terminal, so that it comes before anything the shell writes next.
constexpr int handing_back_wait_ms = 40;

void write_while_handing_back(const char* bytes, size_t count, bool ending) {
    if (count == 0 || output.caller_gone) return;
    if (!output.terminal_fd_own) {
        write_all(1, bytes, count);
        return;
    }
    const long long give_up = now_ms() + handing_back_wait_ms;
    while (count > 0) {
        const ssize_t written = ::write(output.terminal_fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) return;  // a terminal that has gone
        const long long left = give_up - now_ms();
        pollfd room{output.terminal_fd, POLLOUT, 0};
        if (left > 0 && ::poll(&room, 1, static_cast<int>(left)) >= 0) continue;
        if (ending && fork() == 0) {
            // Every signal stays blocked, as in the parent now: this child
            // only waits for the terminal and ends.
            write_all(1, bytes, count);
            _exit(0);
        }
        return;
    }
}

}  // namespace

void hand_the_terminal_back(bool reset_colours, bool ending) {
    if (!run.output_to_terminal) return;
    char trailer[sizeof colour_reset + sizeof leave_alternate];
    size_t trailer_used = 0;
    const bool reset = reset_colours && output.terminal.colours && output.terminal.escapes;
    if (reset) {
        std::memcpy(trailer, colour_reset, sizeof colour_reset - 1);
        trailer_used += sizeof colour_reset - 1;
        shown.colours_reset = 1;
    }
    if (shown.alternate_shown) {
        std::memcpy(trailer + trailer_used, leave_alternate, sizeof leave_alternate - 1);
        trailer_used += sizeof leave_alternate - 1;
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
    if (ending) output.sent_of_held = output.held.used;  // nothing is cut any more
}

void take_the_terminal_again() {
    if (!run.output_to_terminal) return;
    if (shown.alternate_wanted && shown.screens_begun && !shown.alternate_shown) {
        shown.alternate_shown = 1;
        write_all(output.terminal_fd, enter_alternate, sizeof enter_alternate - 1);
    }
    if (shown.draw_again && shown.wake[1] >= 0) {
        const ssize_t written = ::write(shown.wake[1], "c", 1);  // a full pipe has a byte in it already
        (void)written;
    }
    if (!shown.colours_reset) return;
    shown.colours_reset = 0;
    DriverState last_sent = output.driver;
    last_sent.high_intensity = (shown.colour_sent & 8) != 0;
    last_sent.foreground = shown.colour_sent & 7;
    char sequence[restated_room];
    write_all(output.terminal_fd, sequence, restate_colours(last_sent, output.terminal, sequence));
}

void open_wake_pipe() {
    if (pipe2(shown.wake, O_CLOEXEC | O_NONBLOCK) != 0) shown.wake[0] = shown.wake[1] = -1;
}

void draw_again_after_stop() {
    if (!shown.draw_again || !run.output_to_terminal) return;
    const pid_t foreground = tcgetpgrp(output.terminal_fd);
    if (foreground != -1 && foreground != getpgrp()) return;
    shown.draw_again = 0;
    char drained[16];
    while (shown.wake[0] >= 0 && ::read(shown.wake[0], drained, sizeof drained) > 0) {
    }
    output.held.used = 0;
    output.sent_of_held = 0;
    const ScreenKept& kept = output.kept;
    const ScreenKept::Half* halves[] = {&kept.halves[kept.filling ^ 1u], &kept.halves[kept.filling]};
    const ScreenKept::Half& first = halves[0]->used > 0 ? *halves[0] : *halves[1];
    // The colours the first byte met, then a clear in them, as the program's
    // own clear had them; or, at the pre-prompt, the start of its line.
    char opening[restated_room + sizeof clear_screen];
    unsigned used = restate_colours(first.start, output.terminal, opening);
    const bool plain = !output.terminal.escapes;
    if (!shown.screens_begun) opening[used++] = '\r';
    else if (plain) opening[used++] = form_feed[0];
    else for (const char* at = clear_screen; *at; ++at) opening[used++] = *at;
    add_untranslated(output.held, opening, used, send_to_terminal);
    for (const ScreenKept::Half* half : halves) {
        DriverState state = half->start;
        for (unsigned at = 0; at < half->used; at += gathering_size) {
            const unsigned piece = half->used - at < gathering_size ? half->used - at : gathering_size;
            std::memcpy(output.held.gathered, half->bytes + at, piece);
            output.held.gathered_used = piece;
            translate_gathered(output.held, &state, output.terminal, send_to_terminal);
        }
    }
    send_to_terminal();
}

void end_by_signal(int signal_number, bool to_process_group) {
    hold_ending_and_stopping();
    hand_the_terminal_back(true, true);
    drain_arriving_input();  // a paste behind the terminal's interrupt
    restore_settings();
    discard_typed_input();
    write_block_out();
    raise_with_default_action(signal_number, to_process_group);
    _exit(128 + signal_number);  // not reached: the default action ends us
}

void end_by_write_error(int error) {
    hold_ending_and_stopping();
    drain_arriving_input();
    restore_settings();
    discard_typed_input();
    static const char what[] = "invite: cannot write the output: ";
    const char* reason = std::strerror(error);
    char line[200];
    size_t length = sizeof what - 1;
    std::memcpy(line, what, length);
    for (; *reason && length < sizeof line - 1; ++reason) line[length++] = *reason;
    line[length++] = '\n';
    write_all(2, line, length);
    _exit(1);
}

void at_normal_end() {
    send_to_terminal();  // the last clear, as long as the terminal takes
    hold_ending_and_stopping();
    hand_the_terminal_back(false, true);
    drain_arriving_input();
    restore_settings();
    discard_typed_input();
    flush_block(true);
    if (run.paced_socket) finish_sending(1);
}

}  // namespace console
