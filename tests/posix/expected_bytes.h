// What the real program must have written, for the POSIX tests: the
// recording console's run through the ANSI driver, at a wait (with what a
// continue after a stop draws again) and for a whole run around the
// interlude's stream, whose values are checked against the generator.
#pragma once

#include "../../console/ansi_driver.h"
#include "../../console/rand15.h"
#include "../../presenter/presenter.h"
#include "../recorded_stream.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// A wait (numbered as invite-facts numbers them, before the interlude):
// what the terminal has been sent by then, and what states again the
// colours the program has set by then. From the recording console's writes
// up to there, through the driver's translation.
struct AtTheWait {
    int number = -1;
    std::string shown, restated;
    // What a continue after a stop draws again: the colours at the last
    // clear, a clear, and the screen's bytes since, no bells.
    std::string drawn_again;
};

// The driver's colours stated whole on a terminal with colours; those of a
// console just started; a clear there, in black, after the colours stated.
inline std::string colours_stated(const console::DriverState& state) {
    char restated[console::restated_room];
    return std::string(restated, console::restate_colours(state, console::colour_terminal, restated));
}
inline const std::string start_colours = colours_stated(console::driver_start_state());
inline std::string clear_in(const console::DriverState& state) { return colours_stated(state) + clear_sequence; }

inline AtTheWait at_the_wait(int number) {
    console::DriverState state = console::driver_start_state();
    AtTheWait wait;
    wait.number = number;
    int seen = 0, reads = 0;
    console::DriverState at_clear = state, again = state;
    std::string since_clear;
    const auto translate = [](console::DriverState* from, const std::string& bytes) {
        std::string translated(console::translated_room(static_cast<unsigned>(bytes.size())), '\0');
        translated.resize(console::translate_for_terminal(from, console::colour_terminal, bytes.data(),
                                                          static_cast<unsigned>(bytes.size()), translated.data()));
        return translated;
    };
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY)) {
        if (event.kind == recorded::Event::key_read && reads++ == number) break;
        if (event.kind == recorded::Event::clear && ++seen == 1) wait.shown += enter_alternate;
        if (event.kind == recorded::Event::clear) {
            wait.shown += clear_in(state);
            at_clear = again = state;
            since_clear.clear();
        }
        if (event.kind != recorded::Event::write) continue;
        wait.shown += translate(&state, event.bytes);
        std::string no_bells = event.bytes;
        no_bells.erase(std::remove(no_bells.begin(), no_bells.end(), '\a'), no_bells.end());
        since_clear += translate(&again, no_bells);
    }
    char restated[console::restated_room];
    wait.restated.assign(restated, console::restate_colours(state, console::colour_terminal, restated));
    // The pre-prompt is drawn again in the user's own colours.
    const console::TerminalCapabilities drawn_on = seen > 0 ? console::colour_terminal : console::TerminalCapabilities{};
    wait.drawn_again.assign(restated, console::restate_colours(at_clear, drawn_on, restated));
    wait.drawn_again += (seen > 0 ? clear_sequence : std::string("\r")) + since_clear;
    return wait;
}


// The program's output as the recording console logs it, in two parts
// around the interlude's stream.
struct ProgramBytes {
    std::string before, after;  // the writes, with clears as clear_sequence where `with_clears`
};

// On the terminal the screens are on the alternate screen, from the first
// clear to the end.
inline ProgramBytes program_bytes(bool for_terminal, bool with_clears) {
    const recorded::AroundTheStream parts = recorded::split_at_stream(recorded::run(RECORDED_BINARY));
    console::DriverState state = console::driver_start_state();
    bool first_clear = true;
    auto render = [&](const std::vector<recorded::Event>& events) {
        std::string out;
        for (const recorded::Event& event : events) {
            if (event.kind == recorded::Event::clear && with_clears && for_terminal && first_clear) out += enter_alternate;
            if (event.kind == recorded::Event::clear) first_clear = false;
            if (event.kind == recorded::Event::clear && with_clears) out += for_terminal ? clear_in(state) : clear_sequence;
            if (event.kind != recorded::Event::write) continue;
            if (for_terminal) {
                std::string translated(console::translated_room(static_cast<unsigned>(event.bytes.size())), '\0');
                translated.resize(console::translate_for_terminal(&state, console::colour_terminal, event.bytes.data(),
                                                                  static_cast<unsigned>(event.bytes.size()), translated.data()));
                out += translated;
            } else {
                for (const char c : event.bytes) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
        }
        return out;
    };
    ProgramBytes bytes;
    bytes.before = render(parts.before);
    bytes.after = render(parts.after);
    if (for_terminal && with_clears) bytes.after += "\033[0m" + leave_alternate;
    return bytes;
}

// Checks that `got` is `expected.before`, stream lines, `expected.after`,
// and that the stream's values are the generator's for a seed the clock
// gave during the run. Returns the number of stream lines.
inline std::size_t expect_program_bytes(const std::string& got, const ProgramBytes& expected, time_t from, time_t to) {
    std::size_t diverges = 0;
    while (diverges < got.size() && diverges < expected.before.size() && got[diverges] == expected.before[diverges]) ++diverges;
    EXPECT_EQ(diverges, expected.before.size())
        << "differs at byte " << diverges << ": " << printable(got.substr(diverges, 80)) << " instead of "
        << printable(expected.before.substr(diverges, 80));
    EXPECT_GE(got.size(), expected.before.size() + expected.after.size());
    if (testing::Test::HasFailure()) return 0;
    EXPECT_EQ(printable(got.substr(got.size() - expected.after.size()), 100000), printable(expected.after, 100000));

    std::vector<int> values;
    const std::string stream = got.substr(expected.before.size(), got.size() - expected.before.size() - expected.after.size());
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t end = stream.find("\r\n", at);
        if (end == std::string::npos || stream.compare(at, 4, "vau ") != 0) {
            ADD_FAILURE() << "not a stream line: " << printable(stream.substr(at, 40));
            return 0;
        }
        const std::string digits = stream.substr(at + 4, end - at - 4);
        EXPECT_TRUE(!digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos) << digits;
        values.push_back(std::atoi(digits.c_str()));
        at = end + 2;
    }
    bool drawn = false;
    for (time_t t = from - 1; t <= to + 1 && !drawn; ++t) {
        console::rand15_seed(static_cast<unsigned>(t & 0xFFFF));
        drawn = true;
        for (const int value : values) drawn = drawn && value == interlude_value(console::rand15_next());
    }
    EXPECT_TRUE(drawn) << values.size() << " stream values not drawn from the clock's seed";
    return values.size();
}

// The first screen that leaves a colour of its own set at its wait.
inline AtTheWait at_a_screen_that_leaves_a_colour() {
    for (const int screen_wait : shape().screen_waits) {
        if (screen_wait > shape().stream_start()) break;
        AtTheWait wait = at_the_wait(screen_wait);
        if (wait.restated != start_colours) return wait;
    }
    ADD_FAILURE() << "no screen before the interlude leaves a colour of its own";
    return at_the_wait(shape().screen_waits.front());
}

// Presses the keys up to that wait and reads until its screen is whole.
inline void walk_to_the_wait(Program& program, const AtTheWait& wait) {
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(wait.number));
    press_all(program, steps);
    ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= wait.shown.size(); }));
    ASSERT_EQ(printable(program.seen(), 100000), printable(wait.shown, 100000));
}
