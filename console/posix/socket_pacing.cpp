// Output to a caller's connection: the unsent queue kept small on TCP, and
// no write that waits without a bound.
#include "socket_pacing.h"

#include "now_ms.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace console {

bool pace_socket(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
    int type = 0;
    socklen_t type_length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0 || type != SOCK_STREAM) return false;
    const int mark = unsent_mark;
    return setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &mark, sizeof mark) == 0;
}

bool wait_for_room(int fd, int limit_ms) {
    // A signal does not start the wait again: its end is where it was.
    const long long ends = limit_ms < 0 ? 0 : now_ms() + limit_ms;
    for (int left = limit_ms;;) {
        pollfd room{fd, POLLOUT, 0};
        const int events = ::poll(&room, 1, left);
        if (events >= 0 || errno != EINTR) return events != 0;
        if (limit_ms >= 0) left = ends > now_ms() ? static_cast<int>(ends - now_ms()) : 0;
    }
}

long write_some_to_caller(int fd, const char* bytes, unsigned long count) {
    struct stat info {};
    const bool socket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
    for (;;) {
        ssize_t written = 0;
        if (socket) {
            written = ::send(fd, bytes, count, MSG_DONTWAIT);
        } else {
            pollfd room{fd, POLLOUT, 0};
            const int events = ::poll(&room, 1, 0);
            if (events == 0) return 0;
            if (events < 0 && errno == EINTR) continue;
            written = ::write(fd, bytes, count <= PIPE_BUF ? count : PIPE_BUF);
        }
        if (written >= 0) return written;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return -errno;
    }
}

int write_to_caller(int fd, const char* bytes, unsigned long count, int limit_ms) {
    while (count > 0) {
        const long written = write_some_to_caller(fd, bytes, count);
        if (written < 0) return static_cast<int>(-written);
        if (written == 0 && !wait_for_room(fd, limit_ms)) return ETIMEDOUT;
        bytes += written;
        count -= static_cast<unsigned long>(written);
    }
    return 0;
}

void finish_sending(int fd) {
    if (shutdown(fd, SHUT_WR) != 0) return;
    char discarded[512];
    constexpr int quiet_rounds = 2;  // of 50 ms: the caller has sent nothing for that long
    int quiet = 0;
    for (int round = 0; round < 20; ++round) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            if (::read(fd, discarded, sizeof discarded) <= 0) return;  // the caller closed too
            quiet = 0;
            continue;
        }
        int unacknowledged = 0;  // where the system cannot tell, taken as none
#ifdef __linux__
        if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
#endif
        if (unacknowledged == 0 && ++quiet >= quiet_rounds) return;
    }
}

}  // namespace console
