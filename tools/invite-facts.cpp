// invite-facts: the program's facts for the tools and tests that are not
// C++, taken from the presenter itself so that none of them restates one.
//
//   invite-facts screens           the run's shape: {"pre_prompt_lines":1,
//                                  "screen_lines":[...],"clears":8,"key_reads":9,
//                                  "screen_waits":[...],"interlude_waits":[...],
//                                  "interlude_stop_wait":6,
//                                  "interlude_after_screens":4,
//                                  "clears_before_waits":[...]}: the waits
//                                  (key reads) numbered from 0 in the order
//                                  of the run, the stop wait the one that
//                                  takes the key the stream stopped at, and
//                                  for each wait the clears made before it;
//                                  and "table_lines":[...], the lines of
//                                  each screen in the presenter's table,
//                                  which the run must show, each once, in
//                                  order
//   invite-facts stream SEED COUNT the first COUNT values the interlude's
//                                  stream shows with the generator seeded
//                                  with SEED, one a line
//   invite-facts interlude         {"remark_bytes":19}: what the interlude
//                                  writes when a key stops it at once
//   invite-facts words             {"pre_prompt":"...","remark":"..."}: the
//                                  line before the first clear and the
//                                  interlude's remark, as the program's text
//                                  (code page 437 read back as Unicode, the
//                                  bell and line feed as JSON escapes)
//   invite-facts console           the DOS console the screens are made for:
//                                  {"columns":80,"rows":25,"palette":["#000000",...]}
//   invite-facts driver-state      reads DOS bytes and writes the escape
//                                  sequences that bring a fresh console to
//                                  the colours the driver has after them
//
// Everything comes from running the presenter's own code against the console
// below, which counts what it is asked to do: the whole invitation (its main,
// compiled under another name) for the stages, their lines, clears and key
// reads, the interlude alone, with the clock reading SEED, for the stream.
// A stage is what the run does between two clears: the first one is the
// pre-prompt, the one that tests for a key is the interlude, every other one
// a screen.
#include "../console/ansi_driver.h"
#include "../console/console.h"
#include "../console/cp437.h"
#include "../console/rand15.h"
#include "../console/text_mode.h"
#include "../console/vga.h"
#include "../presenter/presenter.h"
#include "driver_state_sequence.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// run_invitation comes from presenter.h.

namespace {

struct Stage {
    bool interlude = false;
    int writes = 0;
    std::vector<int> waits;  // the run's key reads, numbered from 0
};

struct Counts {
    std::vector<Stage> stages;
    bool stage_open = false;  // false from a clear to the next thing done
    bool key_seen_waiting = false;  // a key test found a key that no read has taken yet
    int stop_wait = -1;             // the read that takes the key the stream stopped at
    int writes_before_first_clear = 0;
    int clears = 0;
    int key_reads = 0;
    std::vector<int> clears_before_waits;
    long bytes_written = 0;  // conversions not counted
    std::string written;     // the formats written, as they stand
    long clock = 0;
    long keys_held_back = 0;  // key tests that find no key before one does
    std::vector<int> converted;  // every %d argument written
} counts;

Stage& stage() {
    if (!counts.stage_open) counts.stages.emplace_back();
    counts.stage_open = true;
    return counts.stages.back();
}

}  // namespace

namespace console {

int printf(const char* format, ...) {
    if (counts.clears == 0) ++counts.writes_before_first_clear;
    ++stage().writes;
    counts.bytes_written += static_cast<long>(std::strlen(format));
    counts.written += format;
    va_list args;
    va_start(args, format);
    for (const char* at = format; *at; ++at)
        if (at[0] == '%' && at[1] == 'd') counts.converted.push_back(va_arg(args, int));
    va_end(args);
    return static_cast<int>(std::strlen(format));
}

void clrscr() {
    ++counts.clears;
    counts.stage_open = false;
}

int getch() {
    stage().waits.push_back(counts.key_reads);
    counts.clears_before_waits.push_back(counts.clears);
    if (counts.key_seen_waiting) counts.stop_wait = counts.key_reads;
    counts.key_seen_waiting = false;
    ++counts.key_reads;
    return 13;
}

int kbhit() {
    stage().interlude = true;
    if (counts.keys_held_back == 0) {
        counts.key_seen_waiting = true;
        return 1;
    }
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
               "       invite-facts words | invite-facts console |\n"
               "       invite-facts driver-state < BYTES\n", stderr);
    return 2;
}

bool number(const char* text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return *text && *end == 0 && *value >= 0;
}

// CP437 text as a JSON string: each byte as the character it draws, the
// control characters below 32 as themselves (escaped).
void print_text(const std::string& bytes) {
    std::string out = "\"";
    for (const char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += byte;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            char utf8[4];
            out.append(utf8, cp437::append_utf8(utf8, cp437::to_unicode(c)));
        }
    }
    std::fputs((out + "\"").c_str(), stdout);
}

void print_list(const std::vector<int>& values) {
    std::printf("[");
    for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%d", i ? "," : "", values[i]);
    std::printf("]");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "screens") == 0) {
        run_invitation();
        std::vector<int> screen_lines, screen_waits, interlude_waits;
        int interlude_after_screens = -1;
        for (std::size_t i = 0; i < counts.stages.size(); ++i) {
            const Stage& stage = counts.stages[i];
            if (i == 0 && counts.writes_before_first_clear > 0) continue;  // the pre-prompt
            if (stage.interlude) {
                interlude_after_screens = static_cast<int>(screen_lines.size());
                interlude_waits = stage.waits;
            } else {
                screen_lines.push_back(stage.writes);
                screen_waits.insert(screen_waits.end(), stage.waits.begin(), stage.waits.end());
            }
        }
        std::printf("{\"pre_prompt_lines\":%d,\"screen_lines\":", counts.writes_before_first_clear);
        print_list(screen_lines);
        std::printf(",\"clears\":%d,\"key_reads\":%d,\"screen_waits\":", counts.clears, counts.key_reads);
        print_list(screen_waits);
        std::printf(",\"interlude_waits\":");
        print_list(interlude_waits);
        std::printf(",\"interlude_stop_wait\":%d,\"interlude_after_screens\":%d,\"clears_before_waits\":", counts.stop_wait,
                    interlude_after_screens);
        print_list(counts.clears_before_waits);
        std::vector<int> table_lines;
        for (unsigned i = 0; i < screen_count; ++i) table_lines.push_back(static_cast<int>(screens[i].count));
        std::printf(",\"table_lines\":");
        print_list(table_lines);
        std::printf("}\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "driver-state") == 0) {
        console::DriverState state = console::driver_start_state();
        char bytes[512];
        std::vector<char> translated(console::translated_room(sizeof bytes));
        for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, stdin)) > 0;)
            console::translate_for_terminal(&state, console::TerminalCapabilities{}, bytes, static_cast<unsigned>(got),
                                            translated.data());
        char sequence[driver_state_sequence_room];
        std::fwrite(sequence, 1, driver_state_sequence(state, sequence), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "console") == 0) {
        std::printf("{\"columns\":%u,\"rows\":%u,\"palette\":[", console::dos_columns, console::dos_rows);
        for (std::size_t i = 0; i < std::size(console::vga::palette); ++i)
            std::printf("%s\"#%06lx\"", i ? "," : "", console::vga::palette[i]);
        std::printf("]}\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "words") == 0) {
        // A key at once: the interlude writes its remark and nothing else.
        run_interlude();
        std::printf("{\"pre_prompt\":");
        print_text(pre_prompt);
        std::printf(",\"remark\":");
        print_text(counts.written);
        std::printf("}\n");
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
