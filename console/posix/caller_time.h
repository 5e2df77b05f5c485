// A caller's time in a door, or over SSH: a node is never held forever.
// The time left that the board gives ends the run; so does the idle
// limit (INVITE_IDLE_SECONDS, 300 unless set) passing with no key from
// the caller, counted from the last key at every stage, the stream
// included. Either ends it as the end of input does: every wait left passes
// at once. A local terminal waits as long as its user likes: there none of
// this is started.
#ifndef INVITE_CALLER_TIME_H
#define INVITE_CALLER_TIME_H

namespace console {

inline constexpr int default_idle_seconds = 300;
inline constexpr int longest_idle_seconds = 86400;

// INVITE_IDLE_SECONDS's value: a whole number of seconds from 1 to a day.
// False when it is none.
bool read_idle_seconds(const char* text, int* seconds);

// From now (`now_ms` on the monotonic clock): the idle limit, and the time
// left in minutes (-1: the board gave none). Now counts as the last key.
void start_caller_time(long long now_ms, int idle_seconds, long minutes_left);

// A key from the caller at `now_ms`.
void note_key(long long now_ms);

// How long a wait for a key that begins at `now_ms` may last, in ms;
// -1 without limit (no caller's time started).
int key_wait_limit_ms(long long now_ms);

// The idle limit in ms, for a caller who takes no more output either;
// -1 without limit.
int idle_limit_ms();

// Whether the caller's time is over: the time left has run out, or no key
// has come for the idle limit.
bool caller_time_up(long long now_ms);

}  // namespace console

#endif
