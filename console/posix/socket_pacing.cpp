// Output to a caller's connection: the unsent queue kept small on TCP, and
// no write that waits without a bound.
#include "socket_pacing.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (;;) {
        pollfd room{fd, POLLOUT, 0};
        const int events = ::poll(&room, 1, limit_ms);
        if (events < 0 && errno == EINTR) continue;
        return events != 0;
    }
}

int write_to_caller(int fd, const char* bytes, unsigned long count, int limit_ms) {
    struct stat info {};
    const bool socket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
    while (count > 0) {
        if (!wait_for_room(fd, limit_ms)) return ETIMEDOUT;
        const unsigned long piece = socket || count <= PIPE_BUF ? count : PIPE_BUF;
        const ssize_t written = socket ? ::send(fd, bytes, piece, MSG_DONTWAIT) : ::write(fd, bytes, piece);
        if (written > 0) {
            bytes += written;
            count -= static_cast<unsigned long>(written);
        } else if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

void finish_sending(int fd) {
    if (shutdown(fd, SHUT_WR) != 0) return;
    char discarded[512];
    for (int round = 0; round < 10; ++round) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        if (::read(fd, discarded, sizeof discarded) <= 0) return;  // the caller closed too
    }
}

}  // namespace console
