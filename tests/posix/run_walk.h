// The run walked in a real terminal, for the POSIX tests: the run's shape
// from invite-facts (the waits, numbered from 0 in the order of the run, the
// clears before each, where the interlude's stream runs), the program's
// words from the screen layout, and keys pressed at the waits with what
// each must lead to. The interlude's stream shows as "vau" lines.
#pragma once

#include "../../console/posix/terminal_stream.h"
#include "../program_words.h"
#include "terminals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


// The program's terminal is a pseudo-terminal of ours, told it is an xterm
// whatever terminal the tests run in (tmux's and GNU screen's entries have
// no bce, and the program paints their clears), so that what it is sent is
// the same wherever the tests run.
inline const bool told_xterm = setenv("TERM", "xterm", 1) == 0;

// The alternate screen the screens are shown on, on a terminal with escapes:
// by the strings of the terminfo entry of the TERM the program gets from
// us, as ncurses' tput reads them, or the usual ones where there is none.
inline std::string terminal_string(const char* capability, const char* usual) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return usual;
    FILE* tput = popen(("tput " + std::string(capability) + " 2>/dev/null").c_str(), "r");
    if (!tput) return usual;
    std::string got;
    char piece[256];
    for (std::size_t read; (read = std::fread(piece, 1, sizeof piece, tput)) > 0;) got.append(piece, read);
    const int status = pclose(tput);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !got.empty() ? got : usual;
}
inline const std::string enter_alternate = terminal_string("smcup", console::enter_alternate);
inline const std::string leave_alternate = terminal_string("rmcup", console::leave_alternate);

// The program's words, from invite-facts: the line feeds as a terminal and
// a redirected run get them; the pre-prompt's first word, the sign in every
// set that the program has started; the pre-prompt as a screen shows it,
// and in code page 437, as a redirected run writes it.
inline const program_words::Words& words() {
    static const program_words::Words told = [] {
        program_words::Words said = program_words::words_of(FACTS_BINARY);
        EXPECT_FALSE(said.pre_prompt.empty() || said.remark.empty()) << FACTS_BINARY " words";
        return said;
    }();
    return told;
}
inline std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}
inline const std::string pre_prompt_start = [] {
    return words().pre_prompt.substr(0, words().pre_prompt.find(' '));
}();
inline const std::string pre_prompt_shown = program_words::shown(words().pre_prompt);
inline const std::string pre_prompt_cp437 = with_crlf(program_words::in_code_page_437(words().pre_prompt));

// With output elsewhere, the keys' mode shows that the program is ready
// (a key sent earlier would be echoed).
inline void wait_for_key_mode(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return in_key_mode(program.settings()) || !program.running(); }));
    ASSERT_TRUE(program.running());
}

inline void wait_for_pre_prompt(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return program.seen().find(pre_prompt_start) != std::string::npos || !program.running(); }))
        << "no pre-prompt: " << printable(program.seen());
    ASSERT_TRUE(program.running());
}

// One key press and what it must lead to: the clears the terminal has seen
// by then, and whether the interlude's stream must be running.
struct Step {
    std::string key;
    int clears;
    bool stream_runs = false;
};

inline void press(Program& program, const Step& step) {
    SCOPED_TRACE("key " + printable(step.key) + ", expecting " + std::to_string(step.clears) + " clears");
    const std::size_t lines_before = program.count_seen("vau ");
    program.send(step.key);
    ASSERT_TRUE(program.read_until([&] {
        const bool stream_ok = !step.stream_runs || program.count_seen("vau ") > lines_before + 2;
        return (program.clears() >= step.clears && stream_ok) || !program.running();
    })) << "the terminal got " << program.clears() << " clears";
    if (!program.running()) program.drain();
    EXPECT_EQ(program.clears(), step.clears);
}

inline void press_all(Program& program, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        press(program, step);
        if (testing::Test::HasFatalFailure() || testing::Test::HasFailure()) return;
    }
}

// The run's shape, from invite-facts: the waits (key reads, numbered from
// 0 in the order of the run), the clears made before each, the clears of a
// whole run, the screens' waits and the wait that takes the key the
// interlude's stream stopped at.
struct Shape {
    int key_reads = 0, clears = 0, stop_wait = -1;
    std::vector<int> clears_before_waits, screen_waits;
    // The wait whose key starts the stream: the one before the stop wait.
    int stream_start() const { return stop_wait - 1; }
    // The clears the terminal has seen once the key of `wait` is taken: up
    // to the next wait, or the whole run's after the last.
    int clears_after(int wait) const { return wait + 1 < key_reads ? clears_before_waits[static_cast<std::size_t>(wait + 1)] : clears; }
};

// A number or a list of numbers in invite-facts' JSON, by name.
inline std::vector<int> facts_numbers(const std::string& json, const std::string& name) {
    std::vector<int> numbers;
    const std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) {
        ADD_FAILURE() << "invite-facts tells no " << name << ": " << json;
        return numbers;
    }
    const char* from = json.c_str() + at + name.size() + 3;
    const bool list = *from == '[';
    for (char* end = nullptr; *from && *from != ']'; from = end) {
        if (*from == '[' || *from == ',') ++from;
        numbers.push_back(static_cast<int>(std::strtol(from, &end, 10)));
        if (end == from || !list) break;
    }
    return numbers;
}

inline const Shape& shape() {
    static const Shape told = [] {
        std::string json;
        if (FILE* facts = popen(FACTS_BINARY " screens", "r")) {
            char chunk[4096];
            for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, facts)) > 0;) json.append(chunk, got);
            EXPECT_EQ(pclose(facts), 0) << FACTS_BINARY " screens";
        }
        auto number = [&](const char* name) {
            const std::vector<int> numbers = facts_numbers(json, name);
            return numbers.empty() ? -1 : numbers[0];
        };
        Shape shape;
        shape.key_reads = number("key_reads");
        shape.clears = number("clears");
        shape.stop_wait = number("interlude_stop_wait");
        shape.clears_before_waits = facts_numbers(json, "clears_before_waits");
        shape.screen_waits = facts_numbers(json, "screen_waits");
        EXPECT_EQ(static_cast<int>(shape.clears_before_waits.size()), shape.key_reads) << json;
        EXPECT_GT(shape.stop_wait, 0) << json;
        return shape;
    }();
    return told;
}

// A key to press and how many codes it sends: a cursor or function key two.
struct Press {
    std::string key;
    int codes = 1;
};

// The steps of pressing these keys from the first wait on: each ends as
// many waits as it sends codes, and the clears and the stream after it
// are the shape's after the last wait it ends. A key that ends the wait
// before the stream and the stop wait both stops the stream at once.
inline std::vector<Step> steps_for(const std::vector<Press>& presses) {
    const Shape& run = shape();
    std::vector<Step> steps;
    int wait = 0;
    for (const Press& press : presses) {
        const int last = wait + press.codes - 1;
        steps.push_back({press.key, run.clears_after(std::min(last, run.key_reads - 1)), last == run.stream_start()});
        wait += press.codes;
    }
    return steps;
}

// One one-code key for each wait of a run.
inline std::vector<Step> keys_for_every_wait(const std::string& key = "x") {
    return steps_for(std::vector<Press>(static_cast<std::size_t>(shape().key_reads), {key}));
}

// A code for every wait, for typing ahead: `start`, which sends
// `start_codes` codes, then a letter a code.
inline std::string keys_for_every_wait_at_once(const std::string& start = "", int start_codes = 0) {
    std::string keys = start;
    for (int code = start_codes; code < shape().key_reads; ++code) keys += static_cast<char>('a' + code % 26);
    return keys;
}

// A key for each wait, as long as the program is there to take them: for
// runs that may end early.
inline void press_while_it_runs(Program& program) {
    const std::size_t waits = keys_for_every_wait().size();
    for (std::size_t key = 0; key < waits && program.running(); ++key) {
        const int clears = program.clears();
        program.send("x");
        program.read_until([&] { return program.clears() > clears || !program.running(); });
    }
}

// The clears of a whole run.
inline int clears_of_a_run() { return shape().clears; }

inline void expect_normal_end(Program& program) {
    const int status = program.wait_end();
    EXPECT_EQ(describe(status), "exit 0");
    EXPECT_EQ(program.clears(), clears_of_a_run());
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}


inline const std::string remark_on_the_terminal = words().remark;

inline void wait_for_remark(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return program.seen().find(remark_on_the_terminal) != std::string::npos; }))
        << printable(program.seen().substr(program.seen().size() > 200 ? program.seen().size() - 200 : 0));
}

// From the start to the interlude's stream, running.
inline void walk_into_the_stream(Program& program) {
    wait_for_pre_prompt(program);
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(shape().stop_wait));
    press_all(program, steps);
}

// The steps up to the wait whose key starts the stream, that key left out:
// for output to a file, where no stream line shows on the terminal.
inline std::vector<Step> steps_to_the_stream() {
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(shape().stream_start()));
    return steps;
}

// The steps after the stream's stop, to the end of the run.
inline std::vector<Step> steps_after_the_stop(const std::string& key = "x") {
    std::vector<Step> steps = keys_for_every_wait(key);
    return {steps.begin() + shape().stop_wait + 1, steps.end()};
}
