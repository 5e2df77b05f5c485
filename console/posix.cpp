// Provisional terminal layer: enough to walk the stages. To be replaced by
// the full layer (driver colours, key decoding, signal-safe restore).
#include "console.h"
#include "format.h"
#include "rand15.h"

#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Console calls made straight on descriptors 0 and 1, with no output buffer. The first getch or
// kbhit puts a terminal into raw mode, and an exit handler puts the saved settings back. A read
// that yields no byte sets ended for good: from then on kbhit reports a key and getch returns 0,
// so a loop waiting for a key gets out.
termios saved;
bool raw = false;
bool ended = false;

// saved holds real settings only once raw is set.
void restore() { if (raw) tcsetattr(0, TCSANOW, &saved); }

void write_all(int fd, const char* bytes, unsigned count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        // write may take fewer bytes than asked; the loop goes on after those n.
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<unsigned>(n);
    }
}

void emit(const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == '\n') write_all(1, "\r", 1);
        write_all(1, bytes + i, 1);
    }
}

void enter_raw() {
    static bool done = false;
    if (done) return;
    done = true;
    if (isatty(0) && tcgetattr(0, &saved) == 0) {
        termios mode = saved;
        // Without ISIG, Ctrl-C arrives as byte 3; without ICRNL, Enter arrives as 13.
        mode.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
        mode.c_iflag &= ~(IXON | ICRNL);
        tcsetattr(0, TCSANOW, &mode);
        raw = true;
        std::atexit(restore);
    }
}
}  // namespace

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_decimal_only(format, args, emit);
    va_end(args);
    return n;
}

// A redirected stream gets nothing from a clear.
void clrscr() { if (isatty(1)) write_all(1, "\033[H\033[2J", 7); }

int getch() {
    enter_raw();
    unsigned char byte = 0;
    if (ended || ::read(0, &byte, 1) != 1) { ended = true; return 0; }
    return byte;
}

int kbhit() {
    enter_raw();
    pollfd p{0, POLLIN, 0};
    return ended || ::poll(&p, 1, 0) > 0;
}

long time(long* timer) {
    const long now = static_cast<long>(std::time(nullptr));
    if (timer) *timer = now;
    return now;
}

void srand(unsigned seed) { rand15_seed(seed); }
int rand() { return rand15_next(); }

}  // namespace console
