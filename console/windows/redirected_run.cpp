// The lines that tell the console where a redirected run is (redirected_run.h).
#include "redirected_run.h"

#include "../run_place.h"
#include "output.h"

namespace console {
namespace {

struct RedirectedRun {
    bool tell = false;
    RunPlace place{};
};

RedirectedRun redirected;

// One line on the console: "invite: ", the words, a line end.
void tell(const char* subject, unsigned screen, const char* rest) {
    char line[120];
    unsigned length = 0;
    const char* const pieces[] = {place_told_by, subject};
    for (const char* piece : pieces)
        while (*piece && length < sizeof line - 8) line[length++] = *piece++;
    if (screen > 0) {
        char digits[10];
        unsigned count = 0;
        for (; screen > 0; screen /= 10) digits[count++] = static_cast<char>('0' + screen % 10);
        while (count > 0 && length < sizeof line - 8) line[length++] = digits[--count];
    }
    while (*rest && length < sizeof line - 3) line[length++] = *rest++;
    line[length++] = '\r';
    line[length++] = '\n';
    write_on_screen(line, length);
}

}  // namespace

void redirected_start(bool tell) { redirected.tell = tell; }

void note_text() { redirected.place.text_on_page = true; }

void note_clear() { place_after_clear(&redirected.place); }

void tell_at_wait() {
    if (redirected.tell) tell_wait_words(redirected.place, tell);
}

void tell_at_stream() {
    if (!redirected.tell || redirected.place.stream_on_page) return;
    redirected.place.stream_on_page = true;
    tell(stream_starts_words, 0, "");
}

}  // namespace console
