// Key presses from the page, decoded into DOS key codes (input.h).
#include "input.h"

#include "../terminal_keys.h"
#include "page_imports.h"

namespace console {
namespace {

struct Input {
    unsigned char bytes[key_sequence_max * 8];  // sent by the page and not yet taken as a key
    unsigned used = 0;
    KeyCodes queued{};  // the codes of the key taken last
    unsigned queued_next = 0;
    unsigned key_reads = 0;
    // Kept by the page, also before the module's constructors run: no
    // initializer here, which would clear it then (static storage starts
    // at zero).
    volatile unsigned presses_in_page;
    // Whether the program has looked for a key since it last read one: then
    // it runs the stream, which a key stops at once, whatever the line's speed.
    bool streaming = false;
    unsigned lines_since_pace_check = 0;
};

Input input;

// The stream asks the page whether to pause every few lines: a line takes
// a fraction of a microsecond, a frame lasts thousands of them.
constexpr unsigned lines_between_pace_checks = 256;

bool code_queued() { return input.queued_next < input.queued.count; }

// Takes the next key press from the page when nothing of the last is left.
void fetch_input() {
    if (input.used == 0 && input.presses_in_page != 0) input.used = invite_read(input.bytes, sizeof input.bytes);
}

// Turns the key at the front of the input into queued codes. A key press
// arrives whole; only one cut by the room here has more to come.
void take_key() {
    for (;;) {
        const bool more_may_follow = invite_read_rest() != 0;
        const unsigned length = decode_key(input.bytes, input.used, more_may_follow, &input.queued);
        if (length != 0) {
            input.queued_next = 0;
            input.used -= length;
            for (unsigned i = 0; i < input.used; ++i) input.bytes[i] = input.bytes[i + length];
            return;
        }
        input.used += invite_read(input.bytes + input.used, sizeof input.bytes - input.used);
    }
}

bool ctrl_c_waiting() { return input.queued_next == 0 && input.queued.count == 1 && input.queued.code[0] == 3; }

}  // namespace

int read_code() {
    input.streaming = false;
    for (;;) {
        if (code_queued()) {
            ++input.key_reads;
            return input.queued.code[input.queued_next++];
        }
        fetch_input();
        if (input.used > 0) {
            take_key();
            continue;
        }
        invite_wait_key();
    }
}

bool test_for_key() {
    if (!input.streaming) {
        input.streaming = true;
        invite_stream_starts();
    }
    if (++input.lines_since_pace_check == lines_between_pace_checks) {
        input.lines_since_pace_check = 0;
        if (invite_due()) invite_yield();
    }
    if (!code_queued()) {
        fetch_input();
        if (input.used > 0) take_key();
    }
    if (ctrl_c_waiting()) invite_break();
    return code_queued();
}

bool key_stops_stream() { return input.streaming && input.presses_in_page != 0; }

volatile unsigned* presses_word() { return &input.presses_in_page; }

unsigned key_reads() { return input.key_reads; }

}  // namespace console
