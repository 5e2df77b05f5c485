// The monotonic clock in milliseconds, that every wait of the terminal layer
// is measured by. Signal-safe.
#ifndef INVITE_POSIX_NOW_MS_H
#define INVITE_POSIX_NOW_MS_H

#include <ctime>

namespace console {

inline long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace console

#endif
