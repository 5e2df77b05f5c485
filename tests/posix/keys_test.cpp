// The real program, build/invite, in a real pseudo-terminal and in tmux and
// GNU screen: the keys a terminal sends and the waits they satisfy, Ctrl-C
// as a key and as break, a key that stops the stream, keys typed ahead.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "../../console/ansi_driver.h"
#include "../../console/posix/terminal_stream.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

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
