// The page's screen at its own limit, for bench/web_stream_rate.py: a
// program that writes the stream's "vau N" lines, made beforehand from the
// same generator, in large writes to the same console layer, looking for
// a key once a write, until a key. What it reaches is what the screen and
// the page's pacing take, without the program's work per line. A write is
// 32 lines, at most 224 bytes: one piece of the console's gathering (256
// bytes), so that the screen's count of writes counts 32 lines each. It is
// the run the page's entry calls, in place of the invitation's.
#include "../console/console.h"
#include "../presenter/presenter.h"

namespace {
constexpr unsigned lines_per_write = 32;
constexpr unsigned writes = 128;
char lines[writes][lines_per_write * 8 + 1];

char* put_line(char* out, int value) {
    for (const char* text = "vau "; *text; ++text) *out++ = *text;
    if (value >= 10) *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    *out++ = '\n';
    return out;
}
}  // namespace

// The page runs this in the invitation's place.
void run_invitation() {
    console::srand(1);
    for (auto& write : lines) {
        char* out = write;
        for (unsigned i = 0; i < lines_per_write; ++i) out = put_line(out, interlude_value(console::rand()));
        *out = '\0';
    }
    for (unsigned next = 0;; next = (next + 1) % writes) {
        console::printf(lines[next]);
        if (console::kbhit()) break;
    }
    console::getch();
}
