// The real program's ways out in a real pseudo-terminal: signals, a stop
// and a continue, a closed pipe, a terminal that closes, every signal that
// ends a process, a stop the kernel discards; the terminal's settings after
// each as they were found.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "expected_bytes.h"
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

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
// when SIGPIPE was ignored at the start: at the first wait, where what was
// written goes out, before any clear.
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
        press_while_it_runs(program);
        EXPECT_EQ(describe(program.wait_end()), killed_by(SIGPIPE));
        EXPECT_EQ(program.clears(), 0);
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

}  // namespace
