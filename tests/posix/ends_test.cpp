// The real program at the ends of its input and output: null and ended
// input, piped input, closed standard descriptors, output to a full device
// or a file system that fills mid-stream.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "expected_bytes.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

}  // namespace
