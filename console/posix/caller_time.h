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

// How long a write to the caller that begins at `now_ms` may wait for room,
// in ms; -1 without limit. A caller who takes nothing for that long is gone.
// It is the idle limit, shortened to the caller's time and a moment more:
// a caller who neither presses a key nor takes output is gone within the
// idle limit and that moment, however long its link kept taking a trickle
// after it stopped reading; once the time is up the rest still goes to a
// caller who takes it, a moment at most between one piece and the next.
int output_wait_limit_ms(long long now_ms);
inline constexpr int output_moment_ms = 500;

// Whether the caller's time is over: the time left has run out, or no key
// has come for the idle limit.
bool caller_time_up(long long now_ms);

}  // namespace console

#endif
