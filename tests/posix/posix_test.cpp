// The real program, build/invite, in a real pseudo-terminal: the keys a
// terminal sends, the waits they satisfy, the terminal's settings after every
// way out, and what a terminal and a redirected file receive.
//
// Stages are counted by the clears the terminal receives; how many come
// after each wait's key, which waits there are and where the interlude's
// stream runs, the tests take from invite-facts, the run's shape as the
// presenter has it. The interlude's stream shows as "vau" lines.
#include "../../console/ansi_driver.h"
#include "../../console/posix/terminal_stream.h"
#include "../../console/rand15.h"
#include "../../presenter/presenter.h"
#include "../recorded_stream.h"
#include "../screen_layout.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The alternate screen the screens are shown on, on a terminal with escapes.
const std::string enter_alternate = console::enter_alternate;

// The program's words (tests/screen_layout.h): the line feeds as a terminal
// and a redirected run get them; the pre-prompt's first word, the sign in
// every set that the program has started; the pre-prompt as a screen shows
// it, and in code page 437, as a redirected run writes it.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}
const std::string pre_prompt_start = [] {
    const std::string words = screen_layout::in_utf8(screen_layout::pre_prompt);
    return words.substr(0, words.find(' '));
}();
const std::string pre_prompt_shown = screen_layout::shown(screen_layout::in_utf8(screen_layout::pre_prompt));
const std::string pre_prompt_cp437 = with_crlf(screen_layout::in_code_page_437(screen_layout::pre_prompt));
const std::string leave_alternate = console::leave_alternate;

// With output elsewhere, the keys' mode shows that the program is ready
// (a key sent earlier would be echoed).
void wait_for_key_mode(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return in_key_mode(program.settings()) || !program.running(); }));
    ASSERT_TRUE(program.running());
}

void wait_for_pre_prompt(Program& program) {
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

void press(Program& program, const Step& step) {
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

void press_all(Program& program, const std::vector<Step>& steps) {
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
std::vector<int> facts_numbers(const std::string& json, const std::string& name) {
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

const Shape& shape() {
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
std::vector<Step> steps_for(const std::vector<Press>& presses) {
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
std::vector<Step> keys_for_every_wait(const std::string& key = "x") {
    return steps_for(std::vector<Press>(static_cast<std::size_t>(shape().key_reads), {key}));
}

// A code for every wait, for typing ahead: `start`, which sends
// `start_codes` codes, then a letter a code.
std::string keys_for_every_wait_at_once(const std::string& start = "", int start_codes = 0) {
    std::string keys = start;
    for (int code = start_codes; code < shape().key_reads; ++code) keys += static_cast<char>('a' + code % 26);
    return keys;
}

// A key for each wait, as long as the program is there to take them: for
// runs that may end early.
void press_while_it_runs(Program& program) {
    const std::size_t waits = keys_for_every_wait().size();
    for (std::size_t key = 0; key < waits && program.running(); ++key) {
        const int clears = program.clears();
        program.send("x");
        program.read_until([&] { return program.clears() > clears || !program.running(); });
    }
}

// The clears of a whole run.
int clears_of_a_run() { return shape().clears; }

void expect_normal_end(Program& program) {
    const int status = program.wait_end();
    EXPECT_EQ(describe(status), "exit 0");
    EXPECT_EQ(program.clears(), clears_of_a_run());
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// ---- Keys

TEST(RealTerminal, WholeRunEveryWaitSettingsRestored) {
    Program program;
    wait_for_pre_prompt(program);
    EXPECT_TRUE(in_key_mode(program.settings())) << "the keys' mode is on while the program runs";
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
}

// A cursor, function or editing key is two codes and ends two waits, the
// one it is pressed at and the next: at the pre-prompt it skips screen 1,
// at the wait before the stream's it starts the stream, in the stream it
// also ends the remark's wait, and at the last wait its second code is left
// over. Pressed from the first wait on, the keys of each terminal in turn.
TEST(RealTerminal, CursorAndFunctionKeysCountTwice) {
    struct Flavour {
        const char* terminal;
        const char* keys[5];
    } flavours[] = {
        {"xterm", {"\033[A", "\033OP", "\033[24~", "\033[1;5C", "\033[6~"}},
        {"tmux, screen", {"\033[1~", "\033[4~", "\033[1;3B", "\033[2~", "\033[3~"}},
        {"linux console", {"\033[[A", "\033[[E", "\033[1~", "\033[G", "\033[5~"}},
        {"rxvt", {"\033[11~", "\033Oa", "\033[5^", "\033\033[A", "\033[23$"}},
        {"alt and shift-tab", {"\033x", "\033[Z", "\0331", "\033\r", "\033q"}},
    };
    for (const Flavour& flavour : flavours) {
        SCOPED_TRACE(flavour.terminal);
        Program program;
        wait_for_pre_prompt(program);
        std::vector<Press> presses;
        for (int wait = 0; wait < shape().key_reads; wait += 2)
            presses.push_back({flavour.keys[presses.size() % std::size(flavour.keys)], 2});
        press_all(program, steps_for(presses));
        if (HasFailure()) return;
        expect_normal_end(program);
    }
}

// Typed characters: ä, ö and € are one key each, so is Enter, and a lone
// Esc is one key once the rest of a sequence does not follow.
TEST(RealTerminal, TypedCharactersAreOneKeyEach) {
    Program program;
    wait_for_pre_prompt(program);
    const char* const typed[] = {"\303\244", "\342\202\254", "\303\266", "\033", "\r", "\303\244", "\303\226", "\033"};
    std::vector<Step> steps = keys_for_every_wait();
    for (std::size_t wait = 0; wait < steps.size(); ++wait) steps[wait].key = typed[wait % std::size(typed)];
    press_all(program, steps);
    expect_normal_end(program);
}

const std::string remark_on_the_terminal = screen_layout::in_utf8(screen_layout::closing_remark);

void wait_for_remark(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return program.seen().find(remark_on_the_terminal) != std::string::npos; }))
        << printable(program.seen().substr(program.seen().size() > 200 ? program.seen().size() - 200 : 0));
}

// Ctrl-C at a key read is a key like any other, and the run ends normally.
TEST(RealTerminal, CtrlCAtAKeyReadIsAKey) {
    Program program;
    wait_for_pre_prompt(program);
    std::vector<Step> steps = keys_for_every_wait("\003");
    const auto stop = steps.begin() + shape().stop_wait;
    stop->key = "x";  // the stream's stop is a key test, where Ctrl-C is break
    press_all(program, {steps.begin(), stop + 1});
    // Until the stream has seen its key, Ctrl-C is the terminal's interrupt.
    wait_for_remark(program);
    EXPECT_TRUE(in_key_mode(program.settings()));
    press_all(program, {stop + 1, steps.end()});
    expect_normal_end(program);
}

// From the start to the interlude's stream, running.
void walk_into_the_stream(Program& program) {
    wait_for_pre_prompt(program);
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(shape().stop_wait));
    press_all(program, steps);
}

// The steps up to the wait whose key starts the stream, that key left out:
// for output to a file, where no stream line shows on the terminal.
std::vector<Step> steps_to_the_stream() {
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(shape().stream_start()));
    return steps;
}

// The steps after the stream's stop, to the end of the run.
std::vector<Step> steps_after_the_stop(const std::string& key = "x") {
    std::vector<Step> steps = keys_for_every_wait(key);
    return {steps.begin() + shape().stop_wait + 1, steps.end()};
}

// Ctrl-C in the stream is break: the program ends as an interrupted one,
// the terminal as it was found. On the program's controlling terminal it
// is the terminal's interrupt; on a terminal that is not (started in a
// session without one), the stream reads it as a key and breaks itself.
TEST(RealTerminal, CtrlCInTheStreamIsBreak) {
    for (const Start::Session session : {Start::terminal_window, Start::no_terminal}) {
        SCOPED_TRACE(session == Start::terminal_window ? "the controlling terminal" : "no controlling terminal");
        Start start;
        start.session = session;
        Program program(start);
        walk_into_the_stream(program);
        EXPECT_TRUE(session == Start::terminal_window ? in_stream_mode(program.settings()) : in_key_mode(program.settings()));
        program.send("\003");
        EXPECT_EQ(describe(program.wait_end()), killed_by(SIGINT));
        EXPECT_EQ(program.clears(), shape().clears_after(shape().stream_start()));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
}

// Ctrl-C ends the stream while the terminal holds its output back (a
// paused screen, a stalled reader: here nobody reads the terminal), as the
// terminal's own interrupt; the settings are restored, and once the
// terminal takes output again it gets whole lines, then the colours' reset
// and the user's own screen.
TEST(RealTerminal, CtrlCEndsAHeldStream) {
    Program program;
    walk_into_the_stream(program);
    // Unread, the terminal fills and the program's write waits for room.
    poll(nullptr, 0, 300);
    const auto sent = Clock::now();
    program.send("\003");
    wait_until([&] { return !program.running(); }, 2);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    ASSERT_FALSE(program.running()) << "Ctrl-C did not end a stream the terminal holds";
    RecordProperty("ctrl_c_to_end_ms", static_cast<int>(took));
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGINT));
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    // What was held comes out now: whole stream lines, then the hand-back.
    const std::string handed_back = "\033[0m" + leave_alternate;
    ASSERT_TRUE(program.read_until([&] {
        program.drain();
        return program.seen().size() >= handed_back.size() &&
               program.seen().compare(program.seen().size() - handed_back.size(), handed_back.size(), handed_back) == 0;
    })) << printable(program.seen().substr(program.seen().size() - 80));
    const std::string lines = program.seen().substr(0, program.seen().size() - handed_back.size());
    EXPECT_EQ(lines.substr(lines.size() - 2), "\r\n") << printable(lines.substr(lines.size() - 40));
    const std::size_t last_line = lines.rfind("\r\n", lines.size() - 3) + 2;
    EXPECT_EQ(lines.compare(last_line, 4, "vau "), 0) << printable(lines.substr(last_line));
}

// A script that starts the program stops when Ctrl-C ends the stream, as
// after Ctrl-C in any program; it goes on after a normal end.
TEST(RealTerminal, CtrlCInTheStreamStopsTheCallingScript) {
    struct Case {
        const char* what;
        const char* stopping_key;
        const char* status;
        bool went_on;
    } cases[] = {
        {"a key stops the stream", "x", "exit 0", true},
        {"Ctrl-C in the stream", "\003", "killed by Interrupt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start start;
        start.shell_command = "bash -c '" INVITE_BINARY "; echo went on'";
        Program program(start);
        walk_into_the_stream(program);
        program.send(c.stopping_key);
        if (c.went_on) {
            wait_for_remark(program);
            press_all(program, steps_after_the_stop());
        }
        EXPECT_EQ(describe(program.wait_end()), c.status);
        EXPECT_EQ(program.seen().find("went on") != std::string::npos, c.went_on) << printable(program.seen().substr(program.seen().size() - 60));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
}

// The stream looks for a key once per chunk of output, so a key stops it
// within a chunk. The program is stopped, the key sent and everything it
// wrote read; once it goes on, at most the chunk it was in the middle of
// comes before the remark, whole lines only.
TEST(RealTerminal, AKeyStopsTheStreamWithinAChunk) {
    Program program;
    walk_into_the_stream(program);
    ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
    ASSERT_TRUE(program.wait_stopped());
    program.send("x");
    program.drain();
    const std::size_t lines_before_the_key = program.count_seen("vau ");
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    const std::string& remark = remark_on_the_terminal;
    wait_for_remark(program);
    // The shortest line is "vau 0" and its line end: 6 bytes.
    const std::size_t lines_in_a_chunk = console::largest_stream_chunk / 6 + 1;
    EXPECT_LE(program.count_seen("vau "), lines_before_the_key + lines_in_a_chunk);
    // The remark follows the last line directly, and the run goes on.
    const std::string& seen = program.seen();
    const std::size_t remark_at = seen.find(remark);
    EXPECT_EQ(seen.rfind("\r\n", remark_at), remark_at - 2) << printable(seen.substr(remark_at - 60, 120));
    press_all(program, steps_after_the_stop("\r"));
    EXPECT_EQ(describe(program.wait_end()), "exit 0");
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// Keys typed ahead stay queued and satisfy the next waits, one each.
TEST(RealTerminal, KeysTypedAheadAreKept) {
    {
        SCOPED_TRACE("three keys while screen 1 is written");
        Program program;
        wait_for_pre_prompt(program);
        std::vector<Step> steps = keys_for_every_wait();
        for (std::size_t wait = 0; wait < steps.size(); ++wait) steps[wait].key = std::string(1, static_cast<char>('a' + wait));
        program.send("a");
        ASSERT_TRUE(program.read_until([&] { return program.clears() >= steps[0].clears; }));
        program.send("bcd");
        ASSERT_TRUE(program.read_until([&] { return program.clears() >= steps[3].clears; }));
        press_all(program, {steps.begin() + 4, steps.end()});
        expect_normal_end(program);
    }
    {
        SCOPED_TRACE("a key for every wait at once, an arrow among them");
        Program program;
        wait_for_pre_prompt(program);
        program.send(keys_for_every_wait_at_once("ab\033[Acd\303\244", 7));  // the arrow counts twice
        expect_normal_end(program);
    }
    {
        SCOPED_TRACE("keys typed before the program has started");
        Program program;
        program.send(keys_for_every_wait_at_once());
        expect_normal_end(program);
    }
}


TEST(Tmux, KeysByNameCountAsOnDos) {
    TmuxPane pane;
    ASSERT_TRUE(pane.ok());
    // Each two codes, two waits: the stream's start and stop among them.
    const char* const names[] = {"Up", "F1", "F12", "C-Right", "NPage"};
    std::vector<Press> presses;
    for (int wait = 0; wait < shape().key_reads; wait += 2) presses.push_back({names[presses.size() % std::size(names)], 2});
    for (const Step& step : steps_for(presses)) pane.press(step.key, step.clears, step.stream_runs);
    ASSERT_TRUE(wait_until([&] { return !pane.file("status").empty(); }));
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_FALSE(pane.file("before").empty());
    EXPECT_EQ(pane.file("after"), pane.file("before"));
}

TEST(Tmux, TypedKeysAndBreak) {
    TmuxPane pane;
    ASSERT_TRUE(pane.ok());
    // One code each for 'ä' and Escape, two for Alt-X and Shift-Tab, up to
    // the wait that starts the stream ('ä' where one wait is left).
    std::vector<Press> presses = {{"-l 'ä'"}, {"Escape"}};
    for (int wait = 2; wait <= shape().stream_start(); wait += presses.back().codes)
        presses.push_back(wait == shape().stream_start() ? Press{"-l 'ä'"} : Press{presses.size() % 2 ? "BTab" : "M-x", 2});
    for (const Step& step : steps_for(presses)) pane.press(step.key, step.clears, step.stream_runs);
    ASSERT_TRUE(steps_for(presses).back().stream_runs);
    ASSERT_EQ(pane.send("C-c"), 0);  // break in the stream
    // The terminal's interrupt reaches the shell around the program as well,
    // as after Ctrl-C in any program: the script stops, the pane closes.
    EXPECT_TRUE(wait_until([&] { return !pane.alive(); })) << "the pane's script went on";
    EXPECT_EQ(pane.file("status"), "") << "the script went on after the program";
}

// ---- Nothing meant for the invitation reaches the shell

// 700 commands, 15 kB, as a paste: each would leave its mark if bash ran it.
std::string pasted_commands() {
    std::string text;
    char line[64];
    for (int i = 1; i <= 700; ++i) {
        std::snprintf(line, sizeof line, "echo LEAK%04d >> leaked\n", i);
        text += line;
    }
    return text;
}

// A paste, a held key, break and a signal in the middle of a paste: the
// program takes what it needs and every other byte goes with it; bash runs
// no command and its command line is empty (the next command typed is run
// as typed).
TEST(Tmux, NothingTypedForTheInvitationReachesTheShell) {
    struct Case {
        const char* what;
        bool in_the_stream;   // keys typed before: none, or up to the stream
        const char* before;   // sent first: a paste's head
        bool held_key;        // a key held down: its repeats as one burst
        int signal;           // sent while the paste waits unread
        int status;           // the launcher's $?; -1: break stops the launcher too
    } cases[] = {
        {"a paste at the pre-prompt", false, "", false, 0, 0},
        {"a key held down in the stream", true, "", true, 0, 0},
        {"break in the stream, a paste behind it", true, "\003", false, 0, -1},
        {"SIGTERM in the stream, a paste waiting", true, "", false, SIGTERM, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxShell shell;
        ASSERT_TRUE(shell.ok());
        ASSERT_EQ(shell.type("sh launch"), 0);
        ASSERT_TRUE(wait_until([&] { return shell.exists("pid") && shell.count(pre_prompt_start) >= 1; }));
        const pid_t pid = std::atoi(shell.file("pid").c_str());
        for (int key = 0; c.in_the_stream && key < shape().stop_wait; ++key) ASSERT_EQ(shell.send("x"), 0);
        if (c.in_the_stream) {
            ASSERT_TRUE(wait_until([&] { return shell.count("vau ") > 10; }));
        }
        if (c.signal) {
            // Stopped, so that the paste is all unread when the signal comes
            // (bash is not the program's parent: it sees no stop).
            kill(pid, SIGSTOP);
            const std::string small = pasted_commands().substr(0, 2000);
            ASSERT_EQ(shell.paste(small), 0);
            ASSERT_TRUE(wait_until([&] { return shell.unread() == static_cast<int>(small.size()); }))
                << shell.unread() << " bytes unread";
            kill(pid, c.signal);
            kill(pid, SIGCONT);
        } else if (c.held_key) {
            ASSERT_EQ(shell.send("-N 400 x"), 0);
        } else {
            ASSERT_EQ(shell.paste(c.before + pasted_commands()), 0);
        }
        if (c.status >= 0) {
            ASSERT_TRUE(wait_until([&] { return shell.exists("status"); })) << "the program did not end";
            EXPECT_EQ(shell.file("status"), std::to_string(c.status) + "\n");
        } else {
            ASSERT_TRUE(wait_until([&] { return kill(pid, 0) != 0; })) << "the program did not end";
            // The launcher got the interrupt with it and wrote no status.
            poll(nullptr, 0, 200);
            EXPECT_FALSE(shell.exists("status"));
        }
        ASSERT_EQ(shell.type("echo MARK > mark.new; mv mark.new mark"), 0);
        ASSERT_TRUE(wait_until([&] { return shell.exists("mark"); }));
        EXPECT_EQ(shell.file("mark"), "MARK\n") << "the command line was not empty";
        EXPECT_FALSE(shell.exists("leaked")) << "bash ran pasted commands: " << shell.file("leaked").substr(0, 60);
    }
}

// The user's screen and scrollback come back after a run: the pane holds
// what it held before (here 300 lines of earlier work), then the pre-prompt,
// and none of the stream or the screens; so after break in the stream.
TEST(Tmux, ScrollbackKept) {
    for (const bool by_break : {false, true}) {
        SCOPED_TRACE(by_break ? "break in the stream" : "a whole run");
        TmuxShell shell;
        ASSERT_TRUE(shell.ok());
        ASSERT_EQ(shell.type("seq -f \"earlier work %g\" 300"), 0);
        ASSERT_TRUE(wait_until([&] { return shell.count("earlier work 300") >= 1; }));
        ASSERT_EQ(shell.type("sh launch"), 0);
        ASSERT_TRUE(wait_until([&] { return shell.exists("pid") && shell.count(pre_prompt_start) >= 1; }));
        const pid_t pid = std::atoi(shell.file("pid").c_str());
        for (int key = 0; key < shape().stop_wait; ++key) ASSERT_EQ(shell.send("x"), 0);
        // Far more lines than the pane's history keeps (2,000).
        ASSERT_TRUE(wait_until([&] { return shell.count("vau ") > 20000; }));
        if (by_break) {
            ASSERT_EQ(shell.send("C-c"), 0);
        } else {
            ASSERT_EQ(shell.send("x"), 0);
            ASSERT_TRUE(wait_until([&] { return shell.count("taas!") >= 1; }));
            for (int key = shape().stop_wait + 1; key < shape().key_reads; ++key) ASSERT_EQ(shell.send("x"), 0);
        }
        ASSERT_TRUE(wait_until([&] { return kill(pid, 0) != 0; })) << "the program did not end";
        ASSERT_EQ(shell.type("echo after > after.new; mv after.new after"), 0);
        ASSERT_TRUE(wait_until([&] { return shell.exists("after"); }));
        const std::string history = shell.history();
        for (const char* line : {"earlier work 1\n", "earlier work 150\n", "earlier work 300\n", pre_prompt_shown.c_str()})
            EXPECT_NE(history.find(line), std::string::npos) << line << " is not in the pane:\n" << history.substr(0, 2000);
        EXPECT_EQ(history.find("vau "), std::string::npos) << "the stream is in the pane's history";
        EXPECT_EQ(history.find("invitaatio"), std::string::npos) << "a screen is in the pane's history";
    }
}

// ---- Ways out

// Every ending signal from outside: the settings come back and the program
// ends by that signal. Some arrive at a key wait, some in the middle of the
// stream, while the program writes flat out.
TEST(RealTerminal, SignalsRestoreTheSettingsAndEndTheProgram) {
    struct Case {
        int number;
        bool in_stream;
    } cases[] = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGPIPE, false},
        {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true},
        // Errors and the rest whose default is to end the program.
        {SIGABRT, false}, {SIGSEGV, false}, {SIGBUS, false}, {SIGUSR1, false}, {SIGALRM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.number)) + (c.in_stream ? " in the stream" : " at a key wait"));
        Program program;
        wait_for_pre_prompt(program);
        std::vector<Step> steps = keys_for_every_wait();
        steps.resize(c.in_stream ? static_cast<std::size_t>(shape().stop_wait) : 1);
        press_all(program, steps);
        ASSERT_TRUE(c.in_stream ? in_stream_mode(program.settings()) : in_key_mode(program.settings()));
        kill(program.pid(), c.number);
        EXPECT_EQ(describe(program.wait_end()), killed_by(c.number));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
}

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

AtTheWait at_the_wait(int number) {
    console::DriverState state = console::driver_start_state();
    AtTheWait wait;
    wait.number = number;
    int seen = 0, reads = 0;
    console::DriverState at_clear = state, again = state;
    std::string since_clear;
    const auto translate = [](console::DriverState* from, const std::string& bytes) {
        std::string translated(console::translated_room(static_cast<unsigned>(bytes.size())), '\0');
        translated.resize(console::translate_for_terminal(from, console::TerminalCapabilities{}, bytes.data(),
                                                          static_cast<unsigned>(bytes.size()), translated.data()));
        return translated;
    };
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY)) {
        if (event.kind == recorded::Event::key_read && reads++ == number) break;
        if (event.kind == recorded::Event::clear && ++seen == 1) wait.shown += enter_alternate;
        if (event.kind == recorded::Event::clear) {
            wait.shown += clear_sequence;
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
    wait.restated.assign(restated, console::restate_colours(state, console::TerminalCapabilities{}, restated));
    wait.drawn_again.assign(restated, console::restate_colours(at_clear, console::TerminalCapabilities{}, restated));
    wait.drawn_again += (seen > 0 ? clear_sequence : std::string("\r")) + since_clear;
    return wait;
}

// Stopped from outside and continued, twice (at a key wait and in the
// stream): the settings are as found while stopped, the keys' mode is back
// after, and the run goes on to its normal end.
TEST(RealTerminal, StopAndContinue) {
    Start start;
    start.session = Start::job;  // a shell's job: stopping is possible
    Program program(start);
    wait_for_pre_prompt(program);
    std::vector<Step> steps = keys_for_every_wait();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        press(program, steps[i]);
        ASSERT_FALSE(HasFailure());
        const bool into_the_stream = static_cast<int>(i) == shape().stream_start();
        if (i != 0 && !into_the_stream) continue;
        SCOPED_TRACE("stopped after key " + std::to_string(i + 1));
        kill(program.pid(), SIGTSTP);
        ASSERT_TRUE(program.wait_stopped());
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
        const std::size_t stopped = program.seen().size();
        kill(program.pid(), SIGCONT);
        // A job here has the terminal but not as its controlling one: the
        // stream reads Ctrl-C itself, in the keys' mode.
        ASSERT_TRUE(program.read_until([&] { return in_key_mode(program.settings()); }));
        // The screen drawn again, or the stream's last lines and then more.
        const AtTheWait wait = at_the_wait(static_cast<int>(i) + 1);
        const std::string& again = into_the_stream ? clear_sequence : wait.drawn_again;
        ASSERT_TRUE(program.read_until([&] { return program.seen().find(again, stopped) != std::string::npos; }))
            << "not drawn again: " << printable(program.seen().substr(stopped));
        if (!into_the_stream) {
            program.drain();
            EXPECT_EQ(printable(program.seen().substr(program.seen().size() - again.size())), printable(again));
        }
        program.drawn_again();
        if (into_the_stream) {
            const std::size_t lines = program.count_seen("vau ");
            ASSERT_TRUE(program.read_until([&] { return program.count_seen("vau ") > lines + 10; }))
                << "the stream goes on after the stop";
        }
    }
    expect_normal_end(program);
}

// A signal the program was started with ignored (as nohup does with
// SIGHUP) stays ignored.
TEST(RealTerminal, SignalIgnoredFromTheStartStaysIgnored) {
    Start start;
    start.ignored_signal = SIGHUP;
    Program program(start);
    wait_for_pre_prompt(program);
    kill(program.pid(), SIGHUP);
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
}

// A closed pipe on standard output ends the program as SIGPIPE would, even
// when SIGPIPE was ignored at the start; the clears still reach the terminal.
TEST(RealTerminal, ClosedPipeEndsTheProgram) {
    for (const int ignored : {0, SIGPIPE}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored at the start" : "SIGPIPE as usual");
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        Start start;
        start.output_fd = pipe_ends[1];
        start.ignored_signal = ignored;
        Program program(start);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        wait_for_key_mode(program);
        press_while_it_runs(program);
        EXPECT_EQ(describe(program.wait_end()), killed_by(SIGPIPE));
        EXPECT_GE(program.clears(), 1);
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
}

// The terminal window closing: the program ends by the hangup.
TEST(RealTerminal, TerminalClosingEndsTheProgram) {
    Program program;
    wait_for_pre_prompt(program);
    program.close_terminal();
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGHUP));
}

// ---- What the terminal and a file receive

// The program's output as the recording console logs it, in two parts
// around the interlude's stream.
struct ProgramBytes {
    std::string before, after;  // the writes, with clears as clear_sequence where `with_clears`
};

// On the terminal the screens are on the alternate screen, from the first
// clear to the end.
ProgramBytes program_bytes(bool for_terminal, bool with_clears) {
    const recorded::AroundTheStream parts = recorded::split_at_stream(recorded::run(RECORDED_BINARY));
    console::DriverState state = console::driver_start_state();
    bool first_clear = true;
    auto render = [&](const std::vector<recorded::Event>& events) {
        std::string out;
        for (const recorded::Event& event : events) {
            if (event.kind == recorded::Event::clear && with_clears && for_terminal && first_clear) out += enter_alternate;
            if (event.kind == recorded::Event::clear) first_clear = false;
            if (event.kind == recorded::Event::clear && with_clears) out += clear_sequence;
            if (event.kind != recorded::Event::write) continue;
            if (for_terminal) {
                std::string translated(console::translated_room(static_cast<unsigned>(event.bytes.size())), '\0');
                translated.resize(console::translate_for_terminal(&state, console::TerminalCapabilities{}, event.bytes.data(),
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
    if (for_terminal && with_clears) bytes.after += leave_alternate;
    return bytes;
}

// Checks that `got` is `expected.before`, stream lines, `expected.after`,
// and that the stream's values are the generator's for a seed the clock
// gave during the run. Returns the number of stream lines.
std::size_t expect_program_bytes(const std::string& got, const ProgramBytes& expected, time_t from, time_t to) {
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

// What the terminal receives is the program's bytes in the driver's colours,
// CP437 as UTF-8, CR LF, the clears where they fall, and nothing else.
TEST(RealTerminal, TerminalGetsTheTranslatedBytes) {
    Start start;
    start.line_feed_to_crlf = false;  // the program's own CR LF, unchanged by the terminal
    Program program(start);
    wait_for_pre_prompt(program);
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
    const std::size_t lines = expect_program_bytes(program.seen(), program_bytes(true, true), program.started(), std::time(nullptr));
    EXPECT_GT(lines, 2u);
}

// The lines a run with its output redirected from a terminal tells the
// terminal about where it is.
const std::string go_on = "; press a key to go on\r\n";
const std::string told_pre_prompt = "invite: the pre-prompt is in the output" + go_on;
std::string told_screen(int number) { return "invite: screen " + std::to_string(number) + " is in the output" + go_on; }
const std::string told_pause = "invite: a blank pause" + go_on;
const std::string told_stream = "invite: numbers stream into the output until a key is pressed\r\n";
const std::string told_stopped = "invite: the stream has stopped" + go_on;

// What the terminal gets before each key of a run whose keys are pressed
// one at a time, each once its wait has been told (the last entry: what
// comes after the last key), from the presenter's run on the recording
// console: before the first clear the pre-prompt's wait; on a page of text
// the next screen's number; on a blank page the pause; at the first key
// test the stream; after it (the key read that takes the key that stopped
// the stream waits for nothing) the stream's stop.
std::vector<std::string> told_before_each_key() {
    std::vector<std::string> told;
    std::string pending;
    int clears = 0, screens = 0;
    bool text = false, stream = false, stream_key_taken = false;
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY)) {
        switch (event.kind) {
        case recorded::Event::clear:
            if (clears > 0 && text && !stream) ++screens;
            ++clears;
            text = stream = false;
            pending += clear_sequence;
            break;
        case recorded::Event::write:
            text = true;
            break;
        case recorded::Event::key_test:
            if (stream) break;
            stream = true;
            told.push_back(pending + told_stream);
            pending.clear();
            break;
        case recorded::Event::key_read:
            if (stream && !stream_key_taken) {
                stream_key_taken = true;
                break;
            }
            pending += clears == 0 ? told_pre_prompt
                       : stream    ? told_stopped
                       : text      ? told_screen(screens + 1)
                                   : told_pause;
            told.push_back(pending);
            pending.clear();
            break;
        default:
            break;
        }
    }
    told.push_back(pending);
    return told;
}

std::string without_status_lines(std::string seen) {
    for (std::size_t at; (at = seen.find("invite: ")) != std::string::npos;) seen.erase(at, seen.find("\r\n", at) + 2 - at);
    return seen;
}

// Output to a file: the DOS bytes themselves (CP437, CR LF, the driver's
// escapes), no clear; the terminal still gets every clear and, besides the
// lines that tell where the run is, only those.
TEST(RealTerminal, RedirectedOutputHoldsTheDosBytes) {
    const OutputFile output("redirected.ans");
    const std::string& path = output.path;
    Start start;
    start.output_path = path;
    Program program(start);
    wait_for_key_mode(program);
    std::vector<Step> steps = keys_for_every_wait();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].stream_runs) {
            // The stream runs into the file, a block at a time.
            const long size = file_size(path);
            program.send("x");
            ASSERT_TRUE(program.read_until([&] { return file_size(path) > size + 4096; }));
            continue;
        }
        press(program, steps[i]);
        ASSERT_FALSE(HasFailure());
    }
    expect_normal_end(program);
    EXPECT_EQ(printable(without_status_lines(program.seen())), printable([] {
        std::string clears;
        for (int i = 0; i < clears_of_a_run(); ++i) clears += clear_sequence;
        return clears;
    }()));
    const std::string got = read_file(path);
    EXPECT_EQ(got.find("\033[2J"), std::string::npos);
    EXPECT_NE(got.find(pre_prompt_cp437), std::string::npos) << "the pre-prompt in CP437";
    EXPECT_GT(expect_program_bytes(got, program_bytes(false, false), program.started(), std::time(nullptr)), 100u);
}

// `invite > invite.ans` typed at a terminal: the terminal, and never the
// file, is told at each wait what has gone out and that a key goes on, and
// when the stream starts that it runs until a key. Each key is pressed once
// the line for its wait is there, as a user reads it. One carriage return
// a line on the wire, whether the terminal adds one to a line feed or not.
void expect_told_where_it_is(bool line_feed_to_crlf) {
    const OutputFile output("told.ans");
    Start start;
    start.output_path = output.path;
    start.line_feed_to_crlf = line_feed_to_crlf;
    Program program(start);
    std::vector<std::string> told = told_before_each_key();
    ASSERT_EQ(told.size(), keys_for_every_wait().size() + 1);
    ASSERT_EQ(told[0], told_pre_prompt);
    const std::string after_last_key = told.back();
    told.pop_back();
    std::string expected;
    for (const std::string& before_key : told) {
        expected += before_key;
        ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= expected.size() || !program.running(); }));
        ASSERT_EQ(printable(program.seen(), 2000), printable(expected, 2000));
        if (before_key == told_stream) {
            // The stream runs into the file while the line stands.
            const long size = file_size(output.path);
            ASSERT_TRUE(program.read_until([&] { return file_size(output.path) > size + 4096; }));
        }
        program.send("x");
    }
    expect_normal_end(program);
    EXPECT_EQ(printable(program.seen(), 2000), printable(expected + after_last_key, 2000));
    const std::string got = read_file(output.path);
    EXPECT_EQ(got.find("invite"), std::string::npos) << "a status line in the file";
    EXPECT_GT(expect_program_bytes(got, program_bytes(false, false), program.started(), std::time(nullptr)), 100u);
}

TEST(RealTerminal, RedirectedRunTellsTheTerminalWhereItIs) {
    for (const bool line_feed_to_crlf : {true, false}) {
        SCOPED_TRACE(line_feed_to_crlf ? "onlcr" : "-onlcr");
        expect_told_where_it_is(line_feed_to_crlf);
        if (HasFatalFailure()) return;
    }
}

// Nobody at the terminal runs it when the keys come from anything else, or
// the output goes to a device or a socket (a door's caller, a board's
// link): the terminal is told nothing then, only cleared.
TEST(RealTerminal, OnlyATerminalsUserIsTold) {
    const std::string every_clear = [] {
        std::string clears;
        for (int i = 0; i < clears_of_a_run(); ++i) clears += clear_sequence;
        return clears;
    }();
    struct Case {
        const char* shell;
        bool keys_from_file;
        bool output_to_socket;
    } cases[] = {
        {"invite < /dev/null > file", true, false},
        {"invite > socket", false, true},
        {"invite < /dev/null > socket", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        const OutputFile output("not-told.ans");
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        Start start;
        if (c.output_to_socket) start.output_fd = ends[1];
        else start.output_path = output.path;
        if (c.keys_from_file) start.input_path = "/dev/null";
        Program program(start);
        close(ends[1]);
        // The socket's reader: what it gets is not the test's to look at.
        const int reader = ends[0];
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
        auto drain_socket = [&] {
            char chunk[65536];
            while (read(reader, chunk, sizeof chunk) > 0) {
            }
        };
        if (!c.keys_from_file) {
            wait_for_key_mode(program);
            for (const Step& step : keys_for_every_wait()) {
                program.send(step.key);
                ASSERT_TRUE(program.read_until([&] {
                    drain_socket();
                    return program.clears() >= step.clears || !program.running();
                }));
            }
        }
        ASSERT_TRUE(program.read_until([&] {
            drain_socket();
            return !program.running();
        }));
        program.drain();
        close(reader);
        EXPECT_EQ(printable(program.seen()), printable(every_clear));
    }
}

// The same typed into bash in a tmux pane, the keys sent by tmux: each line
// is there before its key; the run ends with status 0 and the file holds
// none of it.
TEST(Tmux, RedirectedRunFromAShellSaysWhereItIs) {
    TmuxShell shell;
    ASSERT_TRUE(shell.ok());
    ASSERT_EQ(shell.type(INVITE_BINARY " > told.ans; echo $? > status.new; mv status.new status"), 0);
    std::vector<std::string> told = told_before_each_key();
    told.pop_back();
    for (std::string line : told) {
        for (std::size_t at; (at = line.find(clear_sequence)) != std::string::npos;) line.erase(at, clear_sequence.size());
        SCOPED_TRACE(printable(line));
        ASSERT_TRUE(wait_until([&] { return shell.count(line) == 1; })) << printable(shell.file("output"), 4000);
        ASSERT_EQ(shell.send("x"), 0);
    }
    ASSERT_TRUE(wait_until([&] { return shell.exists("status"); })) << "the program did not end";
    EXPECT_EQ(shell.file("status"), "0\n");
    const std::string got = shell.file("told.ans");
    EXPECT_EQ(got.compare(0, pre_prompt_start.size(), pre_prompt_start), 0);
    EXPECT_EQ(got.find("invite"), std::string::npos) << "a status line in the file";
}

// Break with output to a file: what is buffered is written out first.
TEST(RealTerminal, BreakWritesOutTheBufferedRest) {
    // Break, and signals that come at any moment of a printf.
    for (const int signal_number : {0, SIGTERM, SIGHUP, SIGUSR1}) {
        SCOPED_TRACE(signal_number ? strsignal(signal_number) : "break");
        const OutputFile output("break.ans");
        const std::string& path = output.path;
        Start start;
        start.output_path = path;
        Program program(start);
        wait_for_key_mode(program);
        press_all(program, steps_to_the_stream());
        const long size = file_size(path);
        program.send("x");
        ASSERT_TRUE(program.read_until([&] { return file_size(path) > size + 4096; }));
        if (signal_number) kill(program.pid(), signal_number);
        else program.send("\003");
        EXPECT_EQ(describe(program.wait_end()), killed_by(signal_number ? signal_number : SIGINT));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
        // The file ends with whole stream lines: the last block went out up
        // to its last whole line.
        const std::string got = read_file(path);
        const ProgramBytes expected = program_bytes(false, false);
        ASSERT_EQ(got.compare(0, expected.before.size(), expected.before), 0);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
        ProgramBytes stream_only = expected;
        stream_only.after.clear();
        expect_program_bytes(got, stream_only, program.started(), std::time(nullptr));
    }
}

// A signal with output to a file: the buffered pre-prompt is written out.
TEST(RealTerminal, SignalWritesOutTheBufferedRest) {
    const OutputFile output("signal.ans");
    const std::string& path = output.path;
    Start start;
    start.output_path = path;
    Program program(start);
    wait_for_key_mode(program);
    // The keys' mode comes before the pre-prompt: the program is at its
    // first wait once it sleeps.
    ASSERT_TRUE(program.read_until([&] {
        const std::string stat = read_file("/proc/" + std::to_string(program.pid()) + "/stat");
        const std::size_t state = stat.rfind(')');
        return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'S';
    }));
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGTERM));
    EXPECT_EQ(read_file(path), pre_prompt_cp437);
}

// ---- The end of input

// Input from /dev/null: every key read returns at once and the run goes
// straight through, writing all it writes, without a stream.
TEST(EndOfInput, NullInputGoesStraightThrough) {
    const OutputFile output("null.ans");
    const std::string& path = output.path;
    Start start;
    start.session = Start::no_terminal;
    start.input_path = "/dev/null";
    start.output_path = path;
    Program program(start);
    EXPECT_EQ(describe(program.wait_end()), "exit 0");
    const ProgramBytes expected = program_bytes(false, false);
    EXPECT_EQ(printable(read_file(path), 100000), printable(expected.before + expected.after, 100000));
}

// The same with the terminal for output: the clears arrive, the settings
// were never touched.
TEST(EndOfInput, NullInputOnATerminal) {
    Start start;
    start.input_path = "/dev/null";
    Program program(start);
    expect_normal_end(program);
}

// Input from a terminal whose other side closes: the reads end, and the
// run goes through to its end.
TEST(EndOfInput, TerminalInputThatEnds) {
    const OutputFile output("hangup.ans");
    const std::string& path = output.path;
    Start start;
    start.session = Start::no_terminal;  // no hangup signal: just the end of input
    start.output_path = path;
    Program program(start);
    wait_for_key_mode(program);
    program.close_terminal();
    EXPECT_EQ(describe(program.wait_end()), "exit 0");
    const ProgramBytes expected = program_bytes(false, false);
    EXPECT_EQ(printable(read_file(path), 100000), printable(expected.before + expected.after, 100000));
}

// Input from a pipe: each byte one code, undecoded (an arrow's three bytes
// are three keys); an empty pipe is no key waiting, so the stream runs; the
// pipe closing is the end of input. The terminal's settings are not touched.
TEST(EndOfInput, PipedInputIsOneCodePerByte) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    Start start;
    start.input_fd = pipe_ends[0];
    Program program(start);
    close(pipe_ends[0]);
    wait_for_pre_prompt(program);
    EXPECT_FALSE(in_key_mode(program.settings()));
    auto feed = [&](const char* bytes, int clears, bool stream_runs = false) {
        SCOPED_TRACE(printable(bytes));
        const std::size_t lines = program.count_seen("vau ");
        ASSERT_EQ(write(pipe_ends[1], bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
        ASSERT_TRUE(program.read_until([&] {
            return (program.clears() >= clears && (!stream_runs || program.count_seen("vau ") > lines + 2)) ||
                   !program.running();
        }));
        if (!program.running()) program.drain();
        EXPECT_EQ(program.clears(), clears);
    };
    // An arrow's three bytes, a byte a wait up to the stream's start, then
    // two bytes: the stream's stop and the wait after it.
    std::vector<Press> presses = {{"\033[A", 3}};
    for (int wait = 3; wait <= shape().stream_start(); ++wait) presses.push_back({std::string(1, static_cast<char>('a' + wait - 3))});
    presses.push_back({"de", 2});
    ASSERT_GT(shape().stream_start(), 2);
    for (const Step& step : steps_for(presses)) feed(step.key.c_str(), step.clears, step.stream_runs);
    close(pipe_ends[1]);
    expect_normal_end(program);
}

// ---- Every ending signal of the system

// Whether a signal's default action ends a process, as this system has it:
// a plain program (sleep) is sent the signal. An ignored signal is dropped
// when it is sent, so the process sleeps on with nothing pending; a stop
// stops it; any other ends it. The C library's own signals (its threads')
// are left out: no program can catch them.
std::vector<int> signals_that_end_a_process() {
    std::vector<int> ending;
    for (int number = 1; number <= SIGRTMAX; ++number) {
        struct sigaction current {};
        if (number == SIGKILL || number == SIGSTOP || sigaction(number, nullptr, &current) != 0) continue;
        const pid_t probe = fork();
        if (probe == 0) {
            for (int n = 1; n < NSIG; ++n) signal(n, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Asleep first, so that the signal finds it in its sleep.
        auto state = [&] {
            const std::string stat = read_file("/proc/" + std::to_string(probe) + "/stat");
            const std::size_t at = stat.rfind(')');
            return at == std::string::npos || at + 2 >= stat.size() ? '?' : stat[at + 2];
        };
        auto pending = [&] {
            const std::string status = read_file("/proc/" + std::to_string(probe) + "/status");
            bool any = false;
            for (const char* field : {"SigPnd:", "ShdPnd:"}) {
                const std::size_t at = status.find(field);
                if (at == std::string::npos) continue;
                const unsigned long long mask = std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
                any = any || (mask >> (number - 1)) & 1;
            }
            return any;
        };
        const auto deadline = Clock::now() + patience;
        while (!(read_file("/proc/" + std::to_string(probe) + "/cmdline").rfind("sleep", 0) == 0 && state() == 'S') &&
               Clock::now() < deadline)
            poll(nullptr, 0, 1);
        kill(probe, number);
        int status = 0;
        bool ends = false;
        for (;;) {
            const pid_t got = waitpid(probe, &status, WNOHANG | WUNTRACED);
            if (got == probe) {
                ends = WIFSIGNALED(status) && WTERMSIG(status) == number;
                break;
            }
            if (state() == 'S' && !pending()) break;  // dropped: ignored by default
            if (Clock::now() > deadline) break;
            poll(nullptr, 0, 1);
        }
        kill(probe, SIGKILL);
        waitpid(probe, nullptr, 0);
        if (ends) ending.push_back(number);
    }
    return ending;
}

// Every signal whose default ends a process (the real-time ones among
// them): the program restores the terminal, resets the colours and ends by
// that same signal.
TEST(RealTerminal, EverySignalThatEndsAProcessRestoresTheTerminal) {
    const std::vector<int> ending = signals_that_end_a_process();
    EXPECT_GE(ending.size(), 19u + static_cast<unsigned>(SIGRTMAX - SIGRTMIN + 1)) << "too few signals found";
    std::printf("%zu signals end a process here, %d of them real-time\n", ending.size(), SIGRTMAX - SIGRTMIN + 1);
    for (const int number : ending) {
        const std::string name = number >= SIGRTMIN ? "SIGRTMIN+" + std::to_string(number - SIGRTMIN)
                                                    : std::string(sigabbrev_np(number));
        SCOPED_TRACE(name);
        Program program;
        wait_for_pre_prompt(program);
        press(program, keys_for_every_wait().front());
        ASSERT_TRUE(in_key_mode(program.settings()));
        kill(program.pid(), number);
        EXPECT_EQ(describe(program.wait_end()), killed_by(number));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
        if (HasFailure()) return;
    }
}

// The first screen that leaves a colour of its own set at its wait.
AtTheWait at_a_screen_that_leaves_a_colour() {
    for (const int screen_wait : shape().screen_waits) {
        if (screen_wait > shape().stream_start()) break;
        AtTheWait wait = at_the_wait(screen_wait);
        if (wait.restated != "\033[0m") return wait;
    }
    ADD_FAILURE() << "no screen before the interlude leaves a colour of its own";
    return at_the_wait(shape().screen_waits.front());
}

// Presses the keys up to that wait and reads until its screen is whole.
void walk_to_the_wait(Program& program, const AtTheWait& wait) {
    std::vector<Step> steps = keys_for_every_wait();
    steps.resize(static_cast<std::size_t>(wait.number));
    press_all(program, steps);
    ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= wait.shown.size(); }));
    ASSERT_EQ(printable(program.seen(), 100000), printable(wait.shown, 100000));
}

// ---- A stop the kernel discards

// A program that is the leader of its session (as tmux, screen and setsid
// start it) has no shell to continue it, so the kernel discards its stop:
// Ctrl-Z from outside must leave it running in the keys' mode, not cooked.
TEST(RealTerminal, StopThatNeverComesKeepsTheKeysMode) {
    Program program;  // a session of its own: an orphaned process group
    wait_for_pre_prompt(program);
    const AtTheWait wait = at_a_screen_that_leaves_a_colour();
    walk_to_the_wait(program, wait);
    const std::size_t before = program.seen().size();
    kill(program.pid(), SIGTSTP);
    // The colours are reset and the user's screen shown for the stop, and
    // the screens' and colours are back when it does not come (the screen
    // leaves a colour of its own on), the screen drawn again.
    const std::string reset_and_back = "\033[0m" + leave_alternate + enter_alternate + wait.restated + wait.drawn_again;
    ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= before + reset_and_back.size(); }));
    EXPECT_EQ(printable(program.seen().substr(before)), printable(reset_and_back));
    program.drawn_again();
    EXPECT_TRUE(in_key_mode(program.settings()));
    // A key is one key, not echoed, no Enter needed.
    const std::size_t after_stop = program.seen().size();
    std::vector<Step> steps = keys_for_every_wait();
    steps[static_cast<std::size_t>(wait.number)].key = "q";
    press(program, steps[static_cast<std::size_t>(wait.number)]);
    EXPECT_EQ(program.seen().find('q', after_stop), std::string::npos) << "the key was echoed";
    press_all(program, {steps.begin() + wait.number + 1, steps.end()});
    expect_normal_end(program);
}

// The same at the pre-prompt, on the user's own screen: nothing was
// switched and nobody wrote meanwhile, so the pre-prompt is not drawn
// again under itself; only the colours are reset and stated again.
TEST(RealTerminal, StopThatNeverComesAtThePrePrompt) {
    Program program;  // a session of its own: an orphaned process group
    wait_for_pre_prompt(program);
    program.drain();
    const std::size_t before = program.seen().size();
    kill(program.pid(), SIGTSTP);
    const std::string reset_and_back = "\033[0m" + at_the_wait(0).restated;
    ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= before + reset_and_back.size(); }));
    program.drain();
    EXPECT_EQ(printable(program.seen().substr(before)), printable(reset_and_back));
    EXPECT_TRUE(in_key_mode(program.settings()));
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
}

// ---- What reaches the terminal besides the screens

// One carriage return per line: the terminal's own ONLCR adds it, so the
// program sends the line feed alone.
TEST(RealTerminal, OneCarriageReturnPerLine) {
    Program program;  // ONLCR on, as every terminal has it
    wait_for_pre_prompt(program);
    press_all(program, keys_for_every_wait());
    expect_normal_end(program);
    EXPECT_EQ(program.count_seen("\r\r"), 0u) << printable(program.seen().substr(0, 200));
    EXPECT_EQ(program.count_seen("\r\n"), program.count_seen("\n"));
    EXPECT_GT(program.count_seen("\r\n"), 100u);
}

// Handed back other than at the normal end, the terminal's colours are
// reset first, so that the shell's prompt is not in the program's colour;
// while stopped too, and on continue they are stated again. The normal end
// is as it was: the last clear is the last thing sent.
TEST(RealTerminal, ColoursResetWhenTheTerminalIsHandedBack) {
    struct Case {
        const char* what;
        int keys;       // keys pressed before
        int signal;     // 0: break, Ctrl-C in the stream
    } cases[] = {
        {"SIGINT at screen 3", shape().screen_waits[2], SIGINT},
        {"SIGTERM at screen 2", shape().screen_waits[1], SIGTERM},
        {"SIGHUP in the stream", shape().stop_wait, SIGHUP},
        {"break in the stream", shape().stop_wait, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        wait_for_pre_prompt(program);
        std::vector<Step> steps = keys_for_every_wait();
        steps.resize(static_cast<std::size_t>(c.keys));
        press_all(program, steps);
        if (c.signal) kill(program.pid(), c.signal);
        else program.send("\003");
        EXPECT_EQ(describe(program.wait_end()), killed_by(c.signal ? c.signal : SIGINT));
        const std::string& seen = program.seen();
        const std::string handed_back = "\033[0m" + leave_alternate;
        ASSERT_GE(seen.size(), handed_back.size());
        EXPECT_EQ(printable(seen.substr(seen.size() - handed_back.size())), printable(handed_back));
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
    {
        SCOPED_TRACE("stopped at a screen that leaves a colour and continued");
        Start start;
        start.session = Start::job;
        Program program(start);
        wait_for_pre_prompt(program);
        const AtTheWait wait = at_a_screen_that_leaves_a_colour();
        walk_to_the_wait(program, wait);
        kill(program.pid(), SIGTSTP);
        ASSERT_TRUE(program.wait_stopped());
        program.drain();
        const std::string stopped = program.seen();
        const std::string handed_back = "\033[0m" + leave_alternate;
        EXPECT_EQ(printable(stopped.substr(stopped.size() - handed_back.size())), printable(handed_back));
        kill(program.pid(), SIGCONT);
        ASSERT_TRUE(program.read_until([&] { return program.seen().size() > stopped.size(); }));
        // The screens' screen, the colour that screen left stated again
        // from a reset, and the screen drawn again.
        const std::string restated = enter_alternate + wait.restated + wait.drawn_again;
        ASSERT_TRUE(program.read_until([&] { return program.seen().size() >= stopped.size() + restated.size(); }));
        EXPECT_EQ(printable(program.seen().substr(stopped.size())), printable(restated));
        program.drawn_again();
        EXPECT_NE(wait.restated, "\033[0m") << "the screen leaves a colour of its own";
        const std::vector<Step> steps = keys_for_every_wait();
        press_all(program, {steps.begin() + wait.number, steps.end()});
        expect_normal_end(program);
    }
    {
        SCOPED_TRACE("the normal end");
        Program program;
        wait_for_pre_prompt(program);
        press_all(program, keys_for_every_wait());
        expect_normal_end(program);
        const std::string& seen = program.seen();
        const std::string cleared_and_back = clear_sequence + leave_alternate;
        EXPECT_EQ(printable(seen.substr(seen.size() - cleared_and_back.size())), printable(cleared_and_back));
    }
}

// ---- Closed standard descriptors

// A standard descriptor the program starts without is taken to be
// /dev/null, so nothing it opens later (the terminal, for the clears) gets
// what was meant for it: with output closed the terminal gets the clears
// and nothing else, with input closed the run goes straight through.
TEST(RealTerminal, ClosedStandardDescriptors) {
    const std::string run_of_clears = [] {
        std::string clears;
        for (int i = 0; i < clears_of_a_run(); ++i) clears += clear_sequence;
        return clears;
    }();
    struct Case {
        const char* shell;
        std::vector<int> closed;
        bool keys;           // the keys come from the terminal
        bool only_clears;    // the terminal gets the clears alone
    } cases[] = {
        {"invite <&-", {0}, false, false},
        {"invite >&-", {1}, true, true},
        {"invite 2>&-", {2}, true, false},
        {"invite <&- >&- 2>&-", {0, 1, 2}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        Start start;
        start.closed = c.closed;
        Program program(start);
        if (c.keys) {
            wait_for_key_mode(program);
            for (const Step& step : keys_for_every_wait()) {
                if (!c.only_clears) {
                    press(program, step);
                    continue;
                }
                // Nothing but clears to go by; a key sent early is kept.
                program.send(step.key);
                ASSERT_TRUE(program.read_until([&] { return program.clears() >= step.clears || !program.running(); }));
            }
        }
        EXPECT_EQ(describe(program.wait_end()), "exit 0");
        EXPECT_EQ(program.clears(), clears_of_a_run());
        if (c.only_clears) EXPECT_EQ(printable(program.seen()), printable(run_of_clears));
        else EXPECT_NE(program.seen().find(pre_prompt_start), std::string::npos);
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    }
}

// ---- Output that cannot be written

std::string expected_write_error(int error) { return std::string("invite: cannot write the output: ") + strerror(error) + "\n"; }

// Output to /dev/full: the first block cannot be written, and the program
// says so on standard error and ends with status 1 at once, the terminal
// as it was found.
TEST(RealTerminal, OutputToAFullDeviceFails) {
    const OutputFile errors("dev-full.errors");
    Start start;
    start.output_path = "/dev/full";
    start.error_path = errors.path;
    Program program(start);
    wait_for_key_mode(program);
    press_while_it_runs(program);
    EXPECT_EQ(describe(program.wait_end()), "exit 1");
    EXPECT_LT(program.clears(), clears_of_a_run()) << "it went on after the failed write";
    EXPECT_EQ(read_file(errors.path), expected_write_error(ENOSPC));
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// A file system that fills up while the interlude's stream runs: the file
// holds what fitted, the program says why and ends with status 1. Needs a
// small file system of its own: a tmpfs, which only root may mount.
TEST(RealTerminal, FileSystemFillingMidStreamFails) {
    const std::string mount_point = temp_path("small-fs");
    mkdir(mount_point.c_str(), 0700);
    const std::string mount = "mount -t tmpfs -o size=64k invite-test '" + mount_point + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        rmdir(mount_point.c_str());
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << mount_point;
    }
    struct Unmount {
        std::string at;
        ~Unmount() {
            std::system(("umount '" + at + "'").c_str());
            rmdir(at.c_str());
        }
    } unmount{mount_point};
    const std::string path = mount_point + "/invite.ans";
    write_file(path, "");
    const OutputFile errors("fs-full.errors");
    Start start;
    start.output_path = path;
    start.error_path = errors.path;
    Program program(start);
    wait_for_key_mode(program);
    press_all(program, steps_to_the_stream());
    program.send("x");  // the stream runs until the file system is full
    EXPECT_EQ(describe(program.wait_end()), "exit 1");
    EXPECT_EQ(program.clears(), shape().clears_after(shape().stream_start()));
    EXPECT_EQ(read_file(errors.path), expected_write_error(ENOSPC));
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    const std::string got = read_file(path);
    const ProgramBytes expected = program_bytes(false, false);
    EXPECT_GT(got.size(), expected.before.size());
    EXPECT_EQ(got.compare(0, expected.before.size(), expected.before), 0) << "the file begins with the screens";
}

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
    ASSERT_NE(usual.find("\033[22;91m"), std::string::npos) << "colours sent when NO_COLOR is empty";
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
        EXPECT_NE(got.find(with_crlf(screen_layout::in_utf8(screen_layout::pre_prompt))), std::string::npos);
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
    EXPECT_NE(seen.find(with_crlf(screen_layout::in_latin1(screen_layout::pre_prompt))), std::string::npos);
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
    EXPECT_EQ(shown.substr(0, shown.find('\n')), screen_layout::shown(screen_layout::in_latin1(screen_layout::pre_prompt)));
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
    ASSERT_NE(latin1.find(with_crlf(screen_layout::in_latin1(screen_layout::pre_prompt))), std::string::npos)
        << printable(latin1);
    ASSERT_NE(utf8.find(with_crlf(screen_layout::in_utf8(screen_layout::pre_prompt))), std::string::npos)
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

// GNU screen as the terminal, attached to a terminal (ours) that stops
// reading: once its display's output is held, screen stops reading its
// window, and the program's write there waits, as with a paused screen.
// Ctrl-C typed into screen reaches the program as its terminal's interrupt:
// the program ends while the output is still held, and the script that
// started it stops with it.

TEST(GnuScreen, CtrlCEndsAStreamTheDisplayHolds) {
    const ScreenSession session("held", "startup_message off\n");
    const std::string& dir = session.folder();
    write_file(dir + "run", "echo $$ > shell.new; mv shell.new shell\n"
                            "sh -c 'echo $$ > pid.new; mv pid.new pid; exec " INVITE_BINARY "'\n"
                            "echo went on > went\n");
    Start start;
    start.environment = {"TERM=xterm", "STY=", "LC_ALL=C.UTF-8"};
    start.shell_command = "cd '" + dir + "' && exec screen -c screenrc -S " + session.name() + " bash run";
    Program program(start);
    wait_for_pre_prompt(program);
    ASSERT_TRUE(program.read_until([&] { return !session.file("pid").empty() && !session.file("shell").empty(); }));
    const pid_t pid = std::atoi(session.file("pid").c_str());
    const pid_t shell = std::atoi(session.file("shell").c_str());
    program.send(std::string(static_cast<std::size_t>(shape().stop_wait), 'x'));
    ASSERT_TRUE(program.read_until([&] { return program.count_seen("vau ") > 200; })) << printable(program.seen().substr(0, 300));
    // Unread, the display holds screen's output and screen the stream:
    // the program writes nothing more.
    long long before = written_so_far(pid), after = -1;
    for (int tries = 0; tries < 50 && before != after; ++tries) {
        poll(nullptr, 0, 200);
        before = after;
        after = written_so_far(pid);
    }
    ASSERT_EQ(before, after) << "the stream is not held";
    program.send("\003");
    wait_until([&] { return gone(pid) && gone(shell); }, 5);
    EXPECT_TRUE(gone(pid)) << "Ctrl-C did not end a held stream";
    EXPECT_TRUE(gone(shell)) << "the script around the program went on";
    EXPECT_EQ(session.file("went"), "") << "the script went on after the program";
    EXPECT_EQ(written_so_far(pid) == -1 || written_so_far(pid) == after, true) << "the program wrote on after Ctrl-C";
    // With its only window gone, screen ends once it can write again.
    EXPECT_NE(program.wait_end(), -1) << "screen did not end";
}

}  // namespace
