// The redirected run's lines on the user's terminal (redirected_run.h).
#include "redirected_run.h"

#include "output.h"
#include "way_back.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace console {

RedirectedRun redirected;

int screen_fd() {
    if (!redirected.screen_opened) {
        redirected.screen_opened = true;
        redirected.screen = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    return redirected.screen;
}

namespace {

// One line: "invite: ", `what` (with one number for a %d), and one carriage
// return on the wire.
void tell(const char* what, int number = 0) {
    const int fd = screen_fd();
    if (fd < 0) return;
    termios current{};
    const bool terminal_adds_cr =
        tcgetattr(fd, &current) == 0 && (current.c_oflag & OPOST) && (current.c_oflag & ONLCR);
    char line[120] = "invite: ";
    size_t length = std::strlen(line);
    length += static_cast<size_t>(std::snprintf(line + length, sizeof line - length - 2, what, number));
    if (!terminal_adds_cr) line[length++] = '\r';
    line[length++] = '\n';
    if (write_all(fd, line, length) == EPIPE) end_by_signal(SIGPIPE);
}

}  // namespace

void note_text() { redirected.text_on_page = true; }

void note_clear() {
    if (redirected.clears_done > 0 && redirected.text_on_page && !redirected.stream_on_page) ++redirected.screens_out;
    ++redirected.clears_done;
    redirected.text_on_page = redirected.stream_on_page = false;
}

void tell_at_wait() {
    if (redirected.clears_done == 0) tell("the pre-prompt is in the output; press a key to go on");
    else if (redirected.stream_on_page) tell("the stream has stopped; press a key to go on");
    else if (redirected.text_on_page) tell("screen %d is in the output; press a key to go on", redirected.screens_out + 1);
    else tell("a blank pause; press a key to go on");
}

void tell_at_stream() {
    if (redirected.stream_on_page) return;
    redirected.stream_on_page = true;
    tell("numbers stream into the output until a key is pressed");
}

}  // namespace console
