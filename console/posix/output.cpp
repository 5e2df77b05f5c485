// Output to the terminal in chunks, to a file, pipe or caller in blocks
// (output.h).
#include "output.h"

#include "run.h"
#include "signals.h"
#include "socket_pacing.h"
#include "caller_time.h"
#include "now_ms.h"
#include "telnet_input.h"
#include "way_back.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {

Output output;

void open_terminal_out() {
    const char* name = ttyname(1);
    if (!name) return;
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat ours {}, theirs {};
    if (fstat(fd, &ours) == 0 && fstat(1, &theirs) == 0 && ours.st_rdev == theirs.st_rdev) {
        output.terminal_fd = fd;
        output.terminal_fd_own = true;
    } else {
        ::close(fd);
    }
}

int write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

unsigned rest_of_cut_line(const char** rest) {
    const unsigned used = output.held.used;
    const unsigned sent = output.sent_of_held;
    if (sent == 0 || sent >= used) return 0;
    unsigned end = sent;
    while (end < used && output.held.bytes[end - 1] != '\n') ++end;
    *rest = output.held.bytes + sent;
    return end - sent;
}

void write_block_out() {
    // To a caller, within its time: a caller who takes nothing does not
    // hold the end either.
    if (run.door && !output.caller_gone)
        write_to_caller(1, output.block, static_cast<unsigned long>(output.block_whole), output_wait_limit_ms(now_ms()));
    else if (!run.door)
        write_all(1, output.block, static_cast<size_t>(output.block_whole));
    output.block_used = 0;
    output.block_whole = 0;
}

namespace {

[[noreturn]] void end_as_caller_gone() {
    output.caller_gone = 1;
    end_by_signal(SIGHUP);
}

// The first `count` bytes of the block are out.
void drop_from_block(int count) {
    const int kept = output.block_used - count;
    std::memmove(output.block, output.block + count, static_cast<size_t>(kept));
    output.block_used = kept;
    output.block_whole = output.block_whole > count ? output.block_whole - count : 0;
}

// To a door's caller, a piece at a time as there is room, waiting for room
// with the signals open (a slow caller may keep it waiting long), and each
// piece written without blocking with them held back. A caller who takes
// nothing for as long as caller_time.h allows is gone, on any kind of
// connection. On a paced TCP connection room means the unsent queue is
// under its mark.
int write_block_to_caller(int up_to) {
    while (up_to > 0) {
        if (!wait_for_room(1, output_wait_limit_ms(now_ms()))) end_as_caller_gone();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &signals.ending, &before);
        const long written = write_some_to_caller(1, output.block, static_cast<unsigned long>(up_to));
        if (written > 0) drop_from_block(static_cast<int>(written));
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (written < 0) return static_cast<int>(-written);
        up_to -= static_cast<int>(written);
    }
    return 0;
}

}  // namespace

void flush_block(bool whole_block) {
    const int up_to = whole_block || output.block_whole == 0 ? output.block_used : output.block_whole;
    int error = 0;
    if (run.door) {
        error = write_block_to_caller(up_to);
        output.block_whole = 0;
    } else {
        sigset_t before;
        sigprocmask(SIG_BLOCK, &signals.ending, &before);
        error = write_all(1, output.block, static_cast<size_t>(up_to));
        drop_from_block(up_to);
        output.block_whole = 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    // A closed pipe, or a caller who hung up: as the SIGPIPE would have.
    if (error == EPIPE || (run.door && error == ECONNRESET)) end_by_signal(SIGPIPE);
    if (error) end_by_write_error(error);
}

void put_telnet_commands(const unsigned char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (output.block_used == static_cast<sig_atomic_t>(sizeof output.block)) flush_block(false);
        output.block[output.block_used] = static_cast<char>(bytes[i]);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the byte before the count
        output.block_used = output.block_used + 1;
    }
    output.block_whole = output.block_used;
}

namespace {

void put_in_block(char byte) {
    if (output.block_used == static_cast<sig_atomic_t>(sizeof output.block)) flush_block(false);
    output.block[output.block_used] = byte;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the byte before the count
    output.block_used = output.block_used + 1;
}

// To a door's caller telnet's own byte, 255, is doubled when it is data.
void put_for_caller(char byte) {
    if (static_cast<unsigned char>(byte) == telnet_iac) put_in_block(byte);
    put_in_block(byte);
}

// A door's caller on a terminal of today: translated as for that terminal.
void emit_translated_to_caller(const char* bytes, unsigned count) {
    char translated[one_gathering_translated];
    for (unsigned at = 0; at < count; at += gathering_size) {
        const unsigned piece = count - at < gathering_size ? count - at : gathering_size;
        const unsigned size = translate_for_terminal(&output.driver, output.terminal, bytes + at, piece, translated);
        for (unsigned i = 0; i < size; ++i) put_for_caller(translated[i]);
    }
}

// A file's or a pipe's bytes, a line's run at a time into the block.
void emit_runs_to_block(const char* bytes, unsigned count) {
    while (count > 0) {
        if (*bytes == '\n') {
            put_in_block('\r');
            put_in_block('\n');
            ++bytes;
            --count;
            continue;
        }
        if (output.block_used == static_cast<sig_atomic_t>(sizeof output.block)) flush_block(false);
        const unsigned room = static_cast<unsigned>(sizeof output.block) - static_cast<unsigned>(output.block_used);
        unsigned run_length = 0;
        while (run_length < count && run_length < room && bytes[run_length] != '\n') ++run_length;
        std::memcpy(output.block + output.block_used, bytes, run_length);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the bytes before the count
        output.block_used = output.block_used + static_cast<sig_atomic_t>(run_length);
        bytes += run_length;
        count -= run_length;
    }
}

}  // namespace

void emit_to_file(const char* bytes, unsigned count) {
    if (run.door && !output.terminal.ansi_sys) emit_translated_to_caller(bytes, count);
    else if (run.door) dos_text_mode(bytes, count, put_for_caller);
    else emit_runs_to_block(bytes, count);
}

// Only a closed pipe ends the program here (the reader of `invite | less`
// gone); a terminal's own errors are those of a terminal that is going,
// whose hangup ends the program.
void send_to_terminal() {
    const unsigned used = output.held.used;
    if (used == 0) return;
    // Recorded before the write: a signal delivered as the write returns
    // must find the colours the terminal now shows, not those of the line
    // before. One that comes before the bytes are out states the line's
    // colours a moment early, which its own colour sequences then set right.
    shown.colour_sent = (output.driver.high_intensity ? 8 : 0) | output.driver.foreground;
    int error = 0;
    while (output.sent_of_held < used) {
        // The count of what went out is kept with the signals held back, so
        // that a handler finishes the line from where the terminal is; the
        // write does not block, so the signals wait no longer than it takes.
        sigset_t before;
        if (output.terminal_fd_own) sigprocmask(SIG_BLOCK, &signals.ending_and_stopping, &before);
        const ssize_t written =
            ::write(output.terminal_fd, output.held.bytes + output.sent_of_held, used - output.sent_of_held);
        error = written < 0 ? errno : 0;
        if (written > 0) output.sent_of_held = output.sent_of_held + static_cast<unsigned>(written);
        if (output.terminal_fd_own) sigprocmask(SIG_SETMASK, &before, nullptr);
        if (written > 0 || error == EINTR) continue;
        if (error == EAGAIN) {
            // A signal ends the program from here; and a remote caller's
            // time, which a local terminal's user does not have.
            pollfd room{output.terminal_fd, POLLOUT, 0};
            if (::poll(&room, 1, run.caller_timed ? output_wait_limit_ms(now_ms()) : -1) == 0) end_as_caller_gone();
            continue;
        }
        break;  // a terminal that has gone: what is held goes with it
    }
    output.held.used = 0;
    output.sent_of_held = 0;
    if (error == EPIPE) end_by_signal(SIGPIPE);
}

void keep_from_clear() {
    ScreenKept& kept = output.kept;
    kept.halves[0].used = 0;
    kept.halves[1].used = 0;
    kept.halves[kept.filling].start = output.driver;
}

namespace {

void keep_written(const char* bytes, unsigned count) {
    ScreenKept& kept = output.kept;
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == '\a') continue;
        ScreenKept::Half* half = &kept.halves[kept.filling];
        if (half->used == screen_kept_size) {
            // A printf longer than the room its start left (none of the
            // program's is): the state its next byte meets is worked out.
            kept.filling ^= 1u;
            ScreenKept::Half& next = kept.halves[kept.filling];
            next.start = half->start;
            char scratch[translated_room(gathering_size)];
            for (unsigned at = 0; at < half->used; at += gathering_size) {
                const unsigned piece = half->used - at < gathering_size ? half->used - at : gathering_size;
                translate_for_terminal(&next.start, output.terminal, half->bytes + at, piece, scratch);
            }
            next.used = 0;
            half = &next;
        }
        half->bytes[half->used++] = bytes[i];
    }
}

}  // namespace

void keep_from_printf() {
    ScreenKept& kept = output.kept;
    if (kept.halves[kept.filling].used <= screen_kept_size - printf_room) return;
    // Every printf before is translated: the driver's state is where this one starts.
    kept.filling ^= 1u;
    kept.halves[kept.filling].start = output.driver;
    kept.halves[kept.filling].used = 0;
}

namespace {

// A chunk sent within this grows the next; one that took longer than
// chunk_slow_us shrinks it.
constexpr long long chunk_quick_us = 3000;
constexpr long long chunk_slow_us = 6000;

long long now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

void send_stream_chunk() {
    const unsigned size = output.held.used;
    if (size == 0) return;
    const long long start = now_us();
    send_to_terminal();
    const long long took = now_us() - start;
    if (took <= chunk_quick_us && size >= output.chunk && output.chunk < largest_stream_chunk) output.chunk *= 2;
    else if (took > chunk_slow_us && output.chunk > stream_chunk) output.chunk /= 2;
}

void emit_to_terminal(const char* bytes, unsigned count) {
    keep_written(bytes, count);
    gather(output.held, &output.driver, output.terminal, bytes, count, send_to_terminal);
}

}  // namespace console
