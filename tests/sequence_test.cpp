// The stage sequence and the interlude, read from the log of the recording
// console: what is written, cleared and read, in order.
#include "program_words.h"
#include "recorded_stream.h"
#include "screen_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> run_recorded(const std::string& script) {
    int status = -1;
    std::vector<std::string> log = recorded::log_of_run(RECORDED_BINARY, script, &status);
    EXPECT_EQ(status, 0);
    return log;
}

// The log in short: W<n> for n writes in a row, K a key read, C a clear,
// H a key-pending test that found a key, T the clock, S the seeding, and
// each stream line (a draw and its write) as one V.
std::string shape(const std::vector<std::string>& log) {
    std::string out;
    int writes = 0;
    auto flush = [&] {
        if (writes) out += "W" + std::to_string(writes) + " ";
        writes = 0;
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& entry = log[i];
        if (entry.rfind("rand ", 0) == 0 && i + 1 < log.size() && log[i + 1].rfind("write vau ", 0) == 0) {
            flush();
            out += "V ";
            ++i;
            continue;
        }
        if (entry.rfind("write", 0) == 0) {
            ++writes;
            continue;
        }
        flush();
        if (entry.rfind("getch", 0) == 0) out += "K ";
        else if (entry == "clear") out += "C ";
        else if (entry == "kbhit 1") out += "H ";
        else if (entry == "kbhit 0") out += "h ";
        else if (entry.rfind("time", 0) == 0) out += "T ";
        else if (entry.rfind("srand", 0) == 0) out += "S ";
        else out += "? ";
    }
    flush();
    if (!out.empty()) out.pop_back();
    return out;
}

std::vector<int> key_codes(const std::vector<std::string>& log) {
    std::vector<int> codes;
    for (const std::string& entry : log)
        if (entry.rfind("getch ", 0) == 0) codes.push_back(std::atoi(entry.c_str() + 6));
    return codes;
}

int count(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const std::string& entry : log) n += entry.rfind(prefix, 0) == 0;
    return n;
}

std::string repeat(const std::string& token, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += token + " ";
    return out;
}

// The run as the layout has it: the pre-prompt, the screens, and the
// interlude after the first interlude_after_screens of them.
constexpr std::size_t screen_count = std::size(screen_layout::layouts);
constexpr std::size_t before_interlude = screen_layout::interlude_after_screens;
// A key read for the pre-prompt and each screen, three in the interlude
// (the pause, the key that stopped the stream, the remark).
constexpr int key_reads = static_cast<int>(1 + screen_count + 3);
// A clear after the pre-prompt and each screen, two in the interlude.
constexpr int clears = static_cast<int>(1 + screen_count + 2);
// The read that takes the key the stream stopped at: after the pre-prompt's,
// the screens' before the interlude and the pause's.
constexpr int stop_read = static_cast<int>(1 + before_interlude + 1);

// A screen: a write a row of its layout, its key, its clear.
std::string screen_shape(std::size_t screen) {
    return "W" + std::to_string(screen_layout::layouts[screen]->size()) + " K C ";
}

// The whole run for a stream of `lines` lines.
std::string run_shape(int lines) {
    std::string out = "W1 K C ";
    for (std::size_t s = 0; s < before_interlude; ++s) out += screen_shape(s);
    out += "C T S K " + repeat("h V", lines) + "H W1 K K C ";
    for (std::size_t s = before_interlude; s < screen_count; ++s) out += screen_shape(s);
    out.pop_back();
    return out;
}

// `count` keys of code 13, one a wait, each with a space after it.
std::string enters(int count) { return repeat("13", count); }

// A run whose stream stops at `stopping` (a key of the script's), every
// other wait given 13.
std::string stopped_by(const std::string& stopping, long clock = 1000) {
    return "t=" + std::to_string(clock) + " " + enters(stop_read) + stopping + " " +
           enters(key_reads - stop_read - 1);
}

TEST(Sequence, OneRunInOrder) {
    const auto log = run_recorded(enters(key_reads));
    EXPECT_EQ(shape(log), run_shape(0));
    EXPECT_EQ(count(log, "getch"), key_reads);
    EXPECT_EQ(count(log, "clear"), clears);
    // The pre-prompt comes first, onto the screen as it was, bell and all.
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.front().rfind("write ", 0), 0u) << log.front();
    EXPECT_EQ(recorded::unescape(log.front().substr(6)), program_words::in_code_page_437(reinterpret_cast<const char*>(screen_layout::pre_prompt)))
        << "not the pre-prompt of tests/screen_layout.h";
}

// No key value is examined: Esc, Ctrl-C, Enter and the codes of a function
// key all advance the same way, and a two-code key satisfies two waits.
TEST(Sequence, AnyKeyAdvancesOneWaitPerCode) {
    const int codes[] = {27, 3, 13, 97, 32, 132};
    std::string mixed;
    for (int i = 0; i < key_reads; ++i) mixed += std::to_string(codes[i % std::size(codes)]) + " ";
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"escape, ctrl-c, enter and letters", mixed},
        {"F1 at the pre-prompt skips screen 1", "0 59 " + enters(key_reads - 2)},
        {"an arrow at screen 3 skips screen 4", "13 13 13 0 72 " + enters(key_reads - 5)},
        {"an arrow at the last screen before the interlude skips the blank pause",
         enters(static_cast<int>(before_interlude)) + "0 80 " + enters(key_reads - static_cast<int>(before_interlude) - 2)},
        {"an arrow at the last screen leaves its second code unread", enters(key_reads - 1) + "0 77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto log = run_recorded(c.script);
        EXPECT_EQ(shape(log), run_shape(0));
        std::vector<int> expected;
        std::istringstream in(c.script);
        for (int code; in >> code && static_cast<int>(expected.size()) < key_reads;) expected.push_back(code);
        EXPECT_EQ(key_codes(log), expected);
    }
}

// The i-th key read of a run follows the i-th stage's writes: the screen
// after a two-code key is written and then cleared by its second code.
TEST(Sequence, SecondCodeOfATwoCodeKeyEndsTheNextScreen) {
    const auto log = run_recorded("0 59 " + enters(key_reads - 2));
    std::vector<std::string> around;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("getch", 0) == 0) around.push_back(log[i - 1].substr(0, 5) + "|" + log[i]);
    ASSERT_GE(around.size(), 2u);
    EXPECT_EQ(around[0], "write|getch 0");   // pre-prompt, F1's first code
    EXPECT_EQ(around[1], "write|getch 59");  // screen 1 written, then at once its wait
}

TEST(Interlude, StreamRunsUntilAKeyIsWaiting) {
    for (const int lines : {0, 1, 2, 17, 300}) {
        SCOPED_TRACE(lines);
        const std::string stopping = "97@" + std::to_string(lines);
        const auto log = run_recorded(stopped_by(stopping));
        EXPECT_EQ(shape(log), run_shape(lines));
        // The key that stopped the stream is the one the next read returns.
        const auto codes = key_codes(log);
        ASSERT_EQ(codes.size(), static_cast<std::size_t>(key_reads));
        EXPECT_EQ(codes[stop_read], 97);
    }
}

using recorded::unescape;

TEST(Interlude, RemarkIsOneLineOfNineteenCharactersWithoutLineFeed) {
    const auto log = run_recorded(stopped_by("13@3"));
    std::string remark;
    for (std::size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i] == "kbhit 1") remark = log[i + 1];
    ASSERT_EQ(remark.rfind("write ", 0), 0u);
    const std::string bytes = unescape(remark.substr(6));
    EXPECT_EQ(bytes.size(), 19u);
    EXPECT_EQ(bytes.find_first_of("\n\033\a"), std::string::npos);
}

// Each stream value is the draw scaled into 0..99; over enough draws every
// draw value turns up, so the whole mapping is checked on the real program.
TEST(Interlude, ValuesAreTheDrawScaledToAHundred) {
    const auto log = run_recorded(stopped_by("1@600000", 4242));
    std::map<int, int> value_of_draw;
    int lines = 0;
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        if (log[i].rfind("rand ", 0) != 0) continue;
        const int draw = std::atoi(log[i].c_str() + 5);
        ASSERT_EQ(log[i + 1].rfind("write vau ", 0), 0u);
        const std::string text = log[i + 1].substr(10);
        ASSERT_GE(text.size(), 3u);
        ASSERT_EQ(text.substr(text.size() - 2), "\\n");
        const std::string digits = text.substr(0, text.size() - 2);
        ASSERT_TRUE(digits == "0" || (digits.size() <= 2 && digits[0] != '0')) << digits;
        const int value = std::atoi(digits.c_str());
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 32767);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 99);
        const auto [it, fresh] = value_of_draw.emplace(draw, value);
        ASSERT_EQ(it->second, value) << "draw " << draw << " gave two values";
        ++lines;
    }
    EXPECT_EQ(lines, 600000);
    ASSERT_EQ(value_of_draw.size(), 32768u) << "some draw values never turned up";
    std::map<int, int> draws_per_value;
    for (const auto& [draw, value] : value_of_draw) ++draws_per_value[value];
    int with_328 = 0, with_327 = 0;
    for (const auto& [value, draws] : draws_per_value) {
        with_328 += draws == 328;
        with_327 += draws == 327;
    }
    EXPECT_EQ(draws_per_value.size(), 100u);
    EXPECT_EQ(with_328, 68);
    EXPECT_EQ(with_327, 32);
    // The formula itself, at its edges.
    EXPECT_EQ(value_of_draw[0], 0);
    EXPECT_EQ(value_of_draw[327], 0);
    EXPECT_EQ(value_of_draw[328], 1);
    EXPECT_EQ(value_of_draw[32767], 99);
}

std::vector<std::string> stream_values(long seconds) {
    const auto log = run_recorded(stopped_by("1@50", seconds));
    std::vector<std::string> values;
    for (const std::string& entry : log) {
        if (entry.rfind("srand ", 0) == 0) values.push_back(entry);
        if (entry.rfind("write vau ", 0) == 0) values.push_back(entry.substr(10));
    }
    return values;
}

TEST(Interlude, SeededOnceFromTheLowSixteenBitsOfTheClock) {
    const auto base = stream_values(836000000);
    ASSERT_EQ(base.size(), 51u);
    EXPECT_EQ(base.front(), "srand " + std::to_string(836000000 % 65536));
    EXPECT_EQ(stream_values(836000000), base);
    EXPECT_EQ(stream_values(836000000 + 65536), base);
    EXPECT_EQ(stream_values(836000000 - 3 * 65536), base);
    EXPECT_NE(stream_values(836000001), base);
    EXPECT_NE(stream_values(835999999), base);
}

}  // namespace
