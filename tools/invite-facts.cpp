// invite-facts: the program's facts for the tools and tests that are not
// C++, taken from the presenter itself so that none of them restates one.
//
//   invite-facts screens           {"pre_prompt_lines":1,"screen_lines":[...],
//                                   "clears":8,"key_reads":9}
//   invite-facts stream SEED COUNT the first COUNT values the interlude's
//                                  stream shows with the generator seeded
//                                  with SEED, one a line
//   invite-facts interlude         {"remark_bytes":19}: what the interlude
//                                  writes when a key stops it at once
//   invite-facts driver-state      reads DOS bytes and writes the escape
//                                  sequences that bring a fresh console to
//                                  the colours the driver has after them
//
// The line counts are the sizes of the presenter's screen tables. The rest
// comes from running the presenter's own code against the console below,
// which counts what it is asked to do: the whole invitation (its main,
// compiled under another name) for the clears and key reads, the interlude
// alone, with the clock reading SEED, for the stream.
#include "../console/console.h"
#include "../console/driver_colours.h"
#include "../console/rand15.h"
#include "../presenter/presenter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

int run_invitation();  // the presenter's main

namespace {

struct Counts {
    int writes_before_first_clear = 0;
    int clears = 0;
    int key_reads = 0;
    long bytes_written = 0;  // conversions not counted
    long clock = 0;
    long keys_held_back = 0;  // key tests that find no key before one does
    std::vector<int> converted;  // every %d argument written
} counts;

}  // namespace

namespace console {

int printf(const char* format, ...) {
    if (counts.clears == 0) ++counts.writes_before_first_clear;
    counts.bytes_written += static_cast<long>(std::strlen(format));
    va_list args;
    va_start(args, format);
    for (const char* at = format; *at; ++at)
        if (at[0] == '%' && at[1] == 'd') counts.converted.push_back(va_arg(args, int));
    va_end(args);
    return static_cast<int>(std::strlen(format));
}

void clrscr() { ++counts.clears; }

int getch() {
    ++counts.key_reads;
    return 13;
}

int kbhit() {
    if (counts.keys_held_back == 0) return 1;
    --counts.keys_held_back;
    return 0;
}

long time(long* timer) {
    if (timer) *timer = counts.clock;
    return counts.clock;
}

void srand(unsigned seed) { rand15_seed(seed); }

int rand() { return rand15_next(); }

}  // namespace console

namespace {

int usage() {
    std::fputs("usage: invite-facts screens | invite-facts stream SEED COUNT | invite-facts interlude |\n"
               "       invite-facts driver-state < BYTES\n", stderr);
    return 2;
}

bool number(const char* text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return *text && *end == 0 && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "screens") == 0) {
        run_invitation();
        const std::size_t lines[] = {std::size(screen_1), std::size(screen_2), std::size(screen_3),
                                     std::size(screen_4), std::size(screen_5)};
        std::printf("{\"pre_prompt_lines\":%d,\"screen_lines\":[", counts.writes_before_first_clear);
        for (std::size_t i = 0; i < std::size(lines); ++i) std::printf("%s%zu", i ? "," : "", lines[i]);
        std::printf("],\"clears\":%d,\"key_reads\":%d}\n", counts.clears, counts.key_reads);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "driver-state") == 0) {
        console::DriverState state = console::driver_start_state();
        char bytes[512];
        std::vector<char> translated(console::translated_room(sizeof bytes));
        for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, stdin)) > 0;)
            console::translate_for_terminal(&state, bytes, static_cast<unsigned>(got), translated.data());
        char sequence[16];
        std::fwrite(sequence, 1, console::driver_state_sequence(state, sequence), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "interlude") == 0) {
        run_interlude();
        std::printf("{\"remark_bytes\":%ld}\n", counts.bytes_written);
        return 0;
    }
    long seed = 0, count = 0;
    if (argc == 4 && std::strcmp(argv[1], "stream") == 0 && number(argv[2], &seed) && number(argv[3], &count)) {
        counts.clock = seed;
        counts.keys_held_back = count;
        run_interlude();
        // The interlude converts nothing but the stream's values.
        for (const int value : counts.converted) std::printf("%d\n", value);
        return static_cast<long>(counts.converted.size()) == count ? 0 : 1;
    }
    return usage();
}
