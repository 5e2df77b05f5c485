#include "socket_pacing.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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
