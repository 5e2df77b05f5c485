// The least a key-interruptible stream can do on a terminal: per line, one
// non-blocking look at the keyboard and one write of a line as long as an
// average "vau N" line. The stream benchmark holds the invitation to this.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main() {
    // A single key press must reach poll() without Enter, so the terminal
    // goes non-canonical and silent, as for any program reading keys.
    termios saved{};
    const bool terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios mode = saved;
        mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(0, TCSANOW, &mode);
    }

    // 8 bytes: "vau " and two digits for 90 of the 100 values, one for 10,
    // plus the carriage return and line feed, is 7.9 on average.
    static const char line[] = "vau 42\r\n";
    for (;;) {
        pollfd key{0, POLLIN, 0};
        if (poll(&key, 1, 0) != 0) break;
        if (write(1, line, sizeof line - 1) < 0) break;
    }

    char byte = 0;
    if (read(0, &byte, 1) < 0) byte = 0;
    if (terminal) tcsetattr(0, TCSANOW, &saved);
    return 0;
}
