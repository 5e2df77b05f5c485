// What the real program writes: the translated bytes a terminal receives,
// the DOS bytes of a redirected run and the lines it tells the terminal
// about where it is, the rest written out on break and signals, one
// carriage return a line, the colours reset when the terminal is handed back.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "../recorded_stream.h"
#include "expected_bytes.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- What the terminal and a file receive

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
        EXPECT_NE(wait.restated, start_colours) << "the screen leaves a colour of its own";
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
        const std::string cleared_and_back = clear_sequence + "\033[0m" + leave_alternate;
        EXPECT_EQ(printable(seen.substr(seen.size() - cleared_and_back.size())), printable(cleared_and_back));
    }
}

}  // namespace
