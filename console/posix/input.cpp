// Reading and decoding keys (input.h).
#include "input.h"

#include "caller_time.h"
#include "now_ms.h"
#include "run.h"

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

// Turns the key at the front of the input into queued codes. False when
// it is not complete yet.
bool take_key(bool more_may_follow) {
    unsigned length = 1;
    if (run.keys_from_terminal) {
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

bool read_input(int wait_ms) {
    // Only a bounded wait needs the clock; kbhit's look (0) runs per line.
    const long long deadline = wait_ms > 0 ? now_ms() + wait_ms : 0;
    for (;;) {
        const long long left = wait_ms > 0 ? deadline - now_ms() : 0;
        const int timeout = wait_ms < 0 ? -1 : left > 0 ? static_cast<int>(left) : 0;
        pollfd ready{0, POLLIN, 0};
        const int events = ::poll(&ready, 1, timeout);
        if (events < 0 && errno == EINTR) continue;
        if (events == 0) return false;
        // Any other input is read a byte at a time: what follows our keys in
        // a file is not ours to take. A door's connection is all ours.
        const size_t room = run.keys_from_terminal || run.door ? sizeof input.bytes - input.used : 1;
        const ssize_t got = ::read(0, input.bytes + input.used, room);
        if (got > 0 && run.door) {
            const unsigned keys = filter_telnet_input(&input.telnet, input.bytes + input.used, static_cast<unsigned>(got));
            input.used += keys;
            if (keys > 0) return true;
            if (wait_ms == 0) return false;
            continue;  // only telnet's own commands: no key yet
        }
        if (got > 0) {
            input.used += static_cast<unsigned>(got);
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
