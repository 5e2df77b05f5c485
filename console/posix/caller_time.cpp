// The caller's time: the idle limit from the last key, and the time left.
#include "caller_time.h"

namespace console {
namespace {

struct CallerTime {
    bool started = false;
    int idle_ms = 0;
    long long last_key_ms = 0;
    long long ends_at_ms = 0;  // 0: no time left given
};

CallerTime caller;

}  // namespace

bool read_idle_seconds(const char* text, int* seconds) {
    if (!text || !*text) return false;
    long value = 0;
    for (const char* at = text; *at; ++at) {
        if (*at < '0' || *at > '9' || value > longest_idle_seconds) return false;
        value = value * 10 + (*at - '0');
    }
    if (value < 1 || value > longest_idle_seconds) return false;
    *seconds = static_cast<int>(value);
    return true;
}

void start_caller_time(long long now_ms, int idle_seconds, long minutes_left) {
    caller.started = true;
    caller.idle_ms = idle_seconds * 1000;
    caller.last_key_ms = now_ms;
    caller.ends_at_ms = minutes_left < 0 ? 0 : now_ms + static_cast<long long>(minutes_left) * 60000;
}

void note_key(long long now_ms) { caller.last_key_ms = now_ms; }

int key_wait_limit_ms(long long now_ms) {
    if (!caller.started) return -1;
    long long left = caller.last_key_ms + caller.idle_ms - now_ms;
    if (caller.ends_at_ms != 0 && caller.ends_at_ms - now_ms < left) left = caller.ends_at_ms - now_ms;
    return left <= 0 ? 0 : static_cast<int>(left);
}

int output_wait_limit_ms(long long now_ms) {
    if (!caller.started) return -1;
    const long long until_up = key_wait_limit_ms(now_ms) + static_cast<long long>(output_moment_ms);
    return until_up < caller.idle_ms ? static_cast<int>(until_up) : caller.idle_ms;
}

bool caller_time_up(long long now_ms) { return caller.started && key_wait_limit_ms(now_ms) == 0; }

}  // namespace console
