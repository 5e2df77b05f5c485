// Reading and decoding keys (input.h).
#include "input.h"

#include "caller_time.h"
#include "now_ms.h"
#include "output.h"
#include "run.h"
#include "way_back.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace console {

Input input;

namespace {

// How long an Esc, or the start of a longer key, waits for the rest of its
// sequence: a terminal sends a key's bytes in one go, a person pressing Esc
// and then '[' is far slower.
constexpr int rest_of_key_wait_ms = 50;

// How long a telnet server's start waits for the caller to name its
// terminal: a client answers within a round trip or two.
constexpr int terminal_type_wait_ms = 1000;

// How long one look of the stream reads on through telnet commands alone.
constexpr int flood_read_bound_ms = 100;

// Turns the key at the front of the input into queued codes. False when
// it is not complete yet.
bool take_key(bool more_may_follow) {
    unsigned length = 1;
    if (run.keys_from_terminal || input.keys_decoded) {
        length = decode_key(input.bytes, input.used, more_may_follow, &input.queued, input.typed_eight_bit);
        if (length == 0) return false;
    } else {
        input.queued.code[0] = input.bytes[0];
        input.queued.count = 1;
    }
    input.queued_next = 0;
    input.used -= length;
    std::memmove(input.bytes, input.bytes + length, input.used);
    return true;
}

}  // namespace

void take_keys_in_cp437() {
    for (unsigned i = 0; i < sizeof input.typed_cp437; ++i) input.typed_cp437[i] = static_cast<unsigned char>(128 + i);
    input.typed_eight_bit = input.typed_cp437;
}

bool code_queued() { return input.queued_next < input.queued.count; }

int next_code() { return input.queued.code[input.queued_next++]; }

namespace {

// A door's bytes through the telnet filter: its keys kept, a telnet
// server's answers sent at once, at a wait as in the stream. How many keys
// there are.
unsigned filter_door_input(unsigned char* bytes, unsigned size) {
    if (!run.telnet_server) return filter_telnet_input(&input.telnet, bytes, size);
    telnet_time_passes(&input.telnet, now_ms());
    unsigned char replies[telnet_replies_room];
    unsigned replies_used = 0;
    const unsigned keys = filter_telnet_input(&input.telnet, bytes, size, replies, &replies_used);
    if (replies_used > 0) {
        put_telnet_commands(replies, replies_used);
        flush_block(true);
    }
    return keys;
}

}  // namespace

bool read_input(int wait_ms) {
    // Only a bounded wait needs the clock; kbhit's look (0) runs per line.
    const long long deadline = wait_ms > 0 ? now_ms() + wait_ms : 0;
    // A look that finds only telnet's own commands reads on while more has
    // come, so that a key behind any number of them is seen at this look;
    // within a bound, for a flood that does not stop.
    const long long look_ends = wait_ms == 0 && run.door ? now_ms() + flood_read_bound_ms : 0;
    for (;;) {
        const long long left = wait_ms > 0 ? deadline - now_ms() : 0;
        const int timeout = wait_ms < 0 ? -1 : left > 0 ? static_cast<int>(left) : 0;
        // A wait wakes on a continue too, to draw the screen again.
        pollfd ready[2] = {{0, POLLIN, 0}, {shown.wake[0], POLLIN, 0}};
        const int events = ::poll(ready, wait_ms != 0 && shown.wake[0] >= 0 ? 2 : 1, timeout);
        if (events < 0 && errno == EINTR) continue;
        if (events == 0) return false;
        if (ready[0].revents == 0) {
            draw_again_after_stop();
            continue;
        }
        // Any other input is read a byte at a time: what follows our keys in
        // a file is not ours to take. A door's connection is all ours.
        const size_t room = run.keys_from_terminal || run.door ? sizeof input.bytes - input.used : 1;
        const ssize_t got = ::read(0, input.bytes + input.used, room);
        if (got > 0 && run.door) {
            const unsigned keys = filter_door_input(input.bytes + input.used, static_cast<unsigned>(got));
            input.used += keys;
            if (keys > 0) {
                note_key(now_ms());
                return true;
            }
            // No key (telnet's own commands, the rest of an Enter): the
            // wait's end still holds, however much of it keeps coming.
            if (wait_ms == 0 ? now_ms() >= look_ends : wait_ms > 0 && now_ms() >= deadline) return false;
            continue;
        }
        if (got > 0) {
            input.used += static_cast<unsigned>(got);
            note_key(now_ms());
            return true;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (wait_ms == 0) return false;
            continue;
        }
        input.ended = true;  // end of file, or the terminal is gone
        return true;
    }
}

const char* caller_terminal_type() {
    flush_block(true);  // the offer, at once
    const long long until = now_ms() + terminal_type_wait_ms;
    while (!terminal_type_settled(input.telnet) && input.used == 0 && !input.ended) {
        const long long left = until - now_ms();
        if (left <= 0) break;
        pollfd ready{0, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;  // the clock says when it is over
        const ssize_t got = ::read(0, input.bytes, sizeof input.bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            input.ended = true;
            break;
        }
        input.used = filter_door_input(input.bytes, static_cast<unsigned>(got));
        if (input.used > 0) note_key(now_ms());
    }
    return input.telnet.terminal_type_state == TelnetInput::named ? input.telnet.terminal_type : nullptr;
}

void take_waiting_key() {
    if (take_key(!input.ended)) return;
    if (read_input(rest_of_key_wait_ms)) return;
    take_key(false);
}

void look_for_key() {
    if (run.caller_timed && caller_time_up(now_ms())) input.ended = true;
    if (input.used == 0 && !input.ended) read_input(0);
    if (input.used > 0) take_key(!input.ended);
}

bool key_waiting() { return code_queued() || input.used > 0 || input.ended; }

bool ctrl_c_waiting() {
    return (run.keys_from_terminal || run.door) && input.queued_next == 0 && input.queued.count == 1 &&
           input.queued.code[0] == 3;
}

}  // namespace console
