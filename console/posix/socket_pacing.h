// A caller on a slow link must see a key stop the stream at once, not after
// everything the system would buffer on the way has drained. On a TCP
// connection the kernel is asked to report room for more only while fewer
// than a few kilobytes are still unsent (TCP_NOTSENT_LOWAT), and every
// block waits for that: what is queued and not yet sent stays that small.
//
// On every kind of connection (TCP, a Unix socket, a pipe) a write to the
// caller waits for room only so long: a caller who takes nothing for the
// idle limit is gone, as at a hang-up.
#ifndef INVITE_SOCKET_PACING_H
#define INVITE_SOCKET_PACING_H

namespace console {

// The most unsent bytes a paced connection keeps queued before a block.
inline constexpr int unsent_mark = 4096;

// Paces `fd` when it is a TCP socket; tells whether it does.
bool pace_socket(int fd);

// Waits until a paced socket has room under the mark, at most `limit_ms`
// (-1: as long as it takes). False when the caller took nothing for that
// long; true also when the connection has failed, which the write then
// reports.
bool wait_for_room(int fd, int limit_ms);

// Writes what there is room for of bytes[0..count) to the caller's
// connection `fd` without blocking: a socket without waiting, anything
// else (a pipe) at most PIPE_BUF bytes, and only once poll has found room
// for them. Returns how many went (0: no room now), or -errno of a write
// that failed. Signal-safe.
long write_some_to_caller(int fd, const char* bytes, unsigned long count);

// Writes all of bytes[0..count) to the caller, waiting for room at most
// `limit_ms` at a time (-1: as long as it takes). Returns 0, the errno of
// a write that failed, or ETIMEDOUT when the caller took nothing for that
// long. Signal-safe.
int write_to_caller(int fd, const char* bytes, unsigned long count, int limit_ms);

// At the end: the rest is sent and the connection closed in order, after
// the keys the caller still sends have been read, so that unread keys do
// not make the system reset the connection and drop what the caller has
// not received yet: until the caller has all of it and has sent nothing
// for a moment, or closed, within a second.
void finish_sending(int fd);

}  // namespace console

#endif
