// The least a key-interruptible stream can do on a terminal: per line, one
// non-blocking look at the keyboard and one write of a line as long as an
// average "vau N" line, started by a key as the interlude's stream is. The
// stream benchmark holds the invitation to this.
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

    // As the interlude: a clear, a key, then the stream. The key matters to
    // the measure: once a terminal has delivered input, every poll of it
    // costs the kernel more (it waits out the input buffer's work), so a
    // baseline that never read a key would be unfairly quick.
    static const char clear[] = "\033[H\033[2J";
    char byte = 0;
    if (write(1, clear, sizeof clear - 1) < 0 || read(0, &byte, 1) != 1) return 1;

    // 8 bytes: "vau " and two digits for 90 of the 100 values, one for 10,
    // plus the carriage return and line feed, is 7.9 on average.
    static const char line[] = "vau 42\r\n";
    for (;;) {
        pollfd key{0, POLLIN, 0};
        if (poll(&key, 1, 0) != 0) break;
        if (write(1, line, sizeof line - 1) < 0) break;
    }

    if (read(0, &byte, 1) < 0) byte = 0;
    if (terminal) tcsetattr(0, TCSANOW, &saved);
    return 0;
}
