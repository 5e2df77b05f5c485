// What the real program writes for the terminal it has: NO_COLOR and
// TERM=dumb, a Latin-1 terminal by its locale, in GNU screen, and a locale
// named but not installed.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "expected_bytes.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

// ---- What the terminal takes: NO_COLOR and TERM=dumb

// The bytes a terminal gets for a whole run with the given environment.
std::string whole_run_on_a_terminal(const std::vector<std::string>& environment, const std::string& clear = clear_sequence) {
    Start start;
    start.environment = environment;
    start.clear = clear;
    start.line_feed_to_crlf = false;
    Program program(start);
    wait_for_pre_prompt(program);
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
    return program.seen();
}

// NO_COLOR (set and not empty): no colour sequence, everything else kept
// (cursor forward, glyphs, bells, clears). TERM=dumb: no escape sequence at
// all, the indents as spaces, each clear a form feed. A redirected file is
// the DOS bytes in both cases.
TEST(RealTerminal, NoColorAndDumbTerminal) {
    const std::string usual = whole_run_on_a_terminal({"NO_COLOR=", "TERM=xterm"});
    ASSERT_NE(usual.find("\033[22;91;40m"), std::string::npos) << "colours sent when NO_COLOR is empty";
    const auto count = count_of;
    {
        SCOPED_TRACE("NO_COLOR=1");
        const std::string got = whole_run_on_a_terminal({"NO_COLOR=1", "TERM=xterm"});
        for (std::size_t at = 0; (at = got.find('\033', at)) != std::string::npos; ++at) {
            const std::size_t end = got.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", at + 2);
            ASSERT_NE(end, std::string::npos);
            EXPECT_NE(got[end], 'm') << "a colour sequence: " << printable(got.substr(at, end - at + 1));
        }
        EXPECT_EQ(count(got, clear_sequence), static_cast<std::size_t>(clears_of_a_run()));
        EXPECT_EQ(count(got, "\033[05C"), count(usual, "\033[05C"));
        EXPECT_EQ(count(got, "\a"), count(usual, "\a"));
        EXPECT_EQ(count(got, "\xe2\x96\x88"), count(usual, "\xe2\x96\x88")) << "the full blocks";
        EXPECT_GT(count(got, "vau "), 2u);
        EXPECT_NE(got.find(with_crlf(words().pre_prompt)), std::string::npos);
    }
    {
        SCOPED_TRACE("TERM=dumb");
        const std::string got = whole_run_on_a_terminal({"TERM=dumb", "NO_COLOR="}, "\f");
        EXPECT_EQ(got.find('\033'), std::string::npos) << printable(got.substr(got.find('\033') - 20, 60));
        EXPECT_EQ(count(got, "\f"), static_cast<std::size_t>(clears_of_a_run()));
        EXPECT_EQ(count(got, "\a"), count(usual, "\a"));
        EXPECT_EQ(count(got, "\xe2\x96\x88"), count(usual, "\xe2\x96\x88"));
        // Screen 1's first line: five columns in, three lower half blocks.
        EXPECT_NE(got.find("\f     \xe2\x96\x84\xe2\x96\x84\xe2\x96\x84     \xe2\x96\x84\r\n"), std::string::npos)
            << printable(got.substr(got.find('\f'), 80));
    }
    {
        SCOPED_TRACE("redirected, NO_COLOR=1 TERM=dumb");
        const OutputFile output("dumb.ans");
        Start start;
        start.output_path = output.path;
        start.environment = {"NO_COLOR=1", "TERM=dumb"};
        start.clear = "\f";
        Program program(start);
        wait_for_key_mode(program);
        for (const Step& step : keys_for_every_wait()) {
            if (step.stream_runs) {
                const long size = file_size(output.path);
                program.send(step.key);
                ASSERT_TRUE(program.read_until([&] { return file_size(output.path) > size + 1024; }));
                continue;
            }
            press(program, step);
        }
        expect_normal_end(program);
        EXPECT_EQ(count(program.seen(), "\f"), static_cast<std::size_t>(clears_of_a_run())) << "the dumb terminal's clears";
        EXPECT_GT(expect_program_bytes(read_file(output.path), program_bytes(false, false), program.started(),
                                       std::time(nullptr)),
                  2u);
    }
}

// ---- A terminal in Latin-1

// The Finnish locale in ISO 8859-1, compiled into a folder of the test's
// own (LOCPATH), so that the system needs no change. Empty on failure.
void remove_latin1_locale() { std::system(("rm -rf '" + temp_path("locales") + "'").c_str()); }

std::string latin1_locale_path() {
    static const std::string path = [] {
        const std::string dir = temp_path("locales");
        std::atexit(remove_latin1_locale);
        const std::string command = "mkdir -p '" + dir + "' && localedef -i fi_FI -f ISO-8859-1 '" + dir +
                                    "/fi_FI.ISO-8859-1' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? dir : std::string();
    }();
    return path;
}

// The bytes: the letters as Latin-1, the art's glyphs as their stand-ins,
// the full block a space in reverse video, no UTF-8 at all.
TEST(Latin1Terminal, TheTerminalGetsLatin1) {
    const std::string locales = latin1_locale_path();
    ASSERT_FALSE(locales.empty()) << "localedef could not make fi_FI.ISO-8859-1";
    Start start;
    start.environment = {"LOCPATH=" + locales, "LANG=fi_FI.ISO-8859-1", "LC_ALL=", "LC_CTYPE="};
    Program program(start);
    wait_for_pre_prompt(program);
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
    const std::string& seen = program.seen();
    EXPECT_NE(seen.find(with_crlf(program_words::in_latin1(words().pre_prompt))), std::string::npos);
    EXPECT_NE(seen.find("\033[7m \033[27m"), std::string::npos) << "the full block";
    EXPECT_EQ(seen.find("\xc3"), std::string::npos) << "UTF-8 letters";
    EXPECT_EQ(seen.find("\xe2"), std::string::npos) << "UTF-8 glyphs";
}

// GNU screen with its window in ISO 8859-1, the program in the Finnish
// Latin-1 locale: what the window shows (its hardcopy, in the window's
// set) has the letters as they are and the art in stand-ins, and a Latin-1
// character typed is one key each (two bytes, two keys).

TEST(Latin1Terminal, GnuScreenInLatin1) {
    const std::string locales = latin1_locale_path();
    ASSERT_FALSE(locales.empty()) << "localedef could not make fi_FI.ISO-8859-1";
    ScreenWindow window(locales);
    ASSERT_TRUE(window.ok());
    std::string shown;
    ASSERT_TRUE(wait_until([&] { return (shown = window.shown()).find(pre_prompt_start) != std::string::npos; }))
        << "no pre-prompt: " << printable(shown);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), program_words::shown(program_words::in_latin1(words().pre_prompt)));
    ASSERT_EQ(window.type("x"), 0);
    // Screen 1: the art's half blocks as _ and the macron, no '?', and no
    // byte that would be half of a UTF-8 character.
    EXPECT_TRUE(wait_until([&] {
        shown = window.shown();
        return shown.find(pre_prompt_start) == std::string::npos && shown.find('_') != std::string::npos &&
               shown.find('\xaf') != std::string::npos;
    })) << printable(shown);
    EXPECT_EQ(shown.find('?'), std::string::npos) << printable(shown);
    for (const char lead : {'\xc2', '\xc3', '\xe2'}) EXPECT_EQ(shown.find(lead), std::string::npos) << printable(shown);
    // Two Latin-1 characters are two keys: with the one before and the
    // rest, a key for every wait.
    ASSERT_EQ(window.type("\xe4\xa4"), 0);
    ASSERT_EQ(window.type(std::string(static_cast<std::size_t>(shape().key_reads - 3), 'x')), 0);
    EXPECT_TRUE(wait_until([&] { return !window.file("status").empty(); })) << "the run did not end: "
                                                                                 << printable(window.shown());
    EXPECT_EQ(window.file("status"), "0\n");
}

// A whole run with input at its end (no stream, so the same bytes every
// time) on a terminal, in the given environment: what the terminal got.
std::string run_through(const std::vector<std::string>& environment) {
    Start start;
    start.input_path = "/dev/null";
    start.environment = environment;
    Program program(start);
    EXPECT_EQ(describe(program.wait_end()), "exit 0");
    return program.seen();
}

// A locale named but not installed, as over ssh when the server lacks the
// client's LANG: the set comes from the name, after the dot, as the C
// library would have read it; a name without a set, or with a multibyte one,
// gives UTF-8. The names are of a language and land no package has a locale
// for (zz_ZZ), and LOCPATH points nowhere, so none can load whatever
// locales this machine has compiled.
TEST(Latin1Terminal, LocaleNamedButNotInstalled) {
    const std::string locales = latin1_locale_path();
    ASSERT_FALSE(locales.empty()) << "localedef could not make fi_FI.ISO-8859-1";
    const std::string nowhere = "LOCPATH=" + temp_path("no-locales");
    const std::string latin1 = run_through({"LOCPATH=" + locales, "LANG=fi_FI.ISO-8859-1", "LC_ALL=", "LC_CTYPE="});
    const std::string utf8 = run_through({"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="});
    ASSERT_NE(latin1.find(with_crlf(program_words::in_latin1(words().pre_prompt))), std::string::npos)
        << printable(latin1);
    ASSERT_NE(utf8.find(with_crlf(words().pre_prompt)), std::string::npos)
        << printable(utf8);
    ASSERT_EQ(std::setlocale(LC_CTYPE, "zz_ZZ.ISO-8859-1"), nullptr) << "a zz_ZZ locale is installed here";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool in_latin1;
    } cases[] = {
        {"", "", "zz_ZZ.ISO-8859-1", true},
        {"", "", "zz_ZZ.iso88591@euro", true},
        {"", "zz_ZZ.ISO-8859-1", "zz_ZZ.UTF-8", true},
        {"zz_ZZ.ISO-8859-1", "zz_ZZ.UTF-8", "zz_ZZ.UTF-8", true},
        {"", "", "zz_ZZ.UTF-8", false},
        {"", "", "zz_ZZ", false},
        {"", "", "zz_ZZ.EUC-JP", false},
        {"", "", "zz_ZZ.NO-SUCH-SET", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + c.lc_all + " LC_CTYPE=" + c.lc_ctype + " LANG=" + c.lang);
        const std::string got = run_through({nowhere, std::string("LC_ALL=") + c.lc_all,
                                             std::string("LC_CTYPE=") + c.lc_ctype, std::string("LANG=") + c.lang});
        EXPECT_TRUE(got == (c.in_latin1 ? latin1 : utf8)) << "not the bytes of the " << (c.in_latin1 ? "Latin-1" : "UTF-8")
                                                           << " run: " << printable(got);
    }
}

}  // namespace
