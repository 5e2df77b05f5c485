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

void tell_the_terminal() { redirected.tell = true; }

int screen_fd() {
    if (!redirected.screen_opened) {
        redirected.screen_opened = true;
        redirected.screen = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    return redirected.screen;
}

namespace {

// One line: "invite: ", `subject`, the screen's number unless 0, `rest`,
// and one carriage return on the wire.
void tell(const char* subject, unsigned screen, const char* rest) {
    const int fd = screen_fd();
    if (fd < 0) return;
    termios current{};
    const bool terminal_adds_cr =
        tcgetattr(fd, &current) == 0 && (current.c_oflag & OPOST) && (current.c_oflag & ONLCR);
    char line[120];
    int length = screen ? std::snprintf(line, sizeof line - 2, "%s%s%u%s", place_told_by, subject, screen, rest)
                        : std::snprintf(line, sizeof line - 2, "%s%s%s", place_told_by, subject, rest);
    if (length < 0) return;
    if (length > static_cast<int>(sizeof line) - 3) length = static_cast<int>(sizeof line) - 3;
    size_t used = static_cast<size_t>(length);
    if (!terminal_adds_cr) line[used++] = '\r';
    line[used++] = '\n';
    if (write_all(fd, line, used) == EPIPE) end_by_signal(SIGPIPE);
}

}  // namespace

void note_text() { redirected.place.text_on_page = true; }

void note_clear() { place_after_clear(&redirected.place); }

void tell_at_wait() { tell_wait_words(redirected.place, tell); }

void tell_at_stream() {
    if (redirected.place.stream_on_page) return;
    redirected.place.stream_on_page = true;
    tell(stream_starts_words, 0, "");
}

}  // namespace console
