// The real program started from an interactive bash in tmux: nothing typed
// or pasted for the invitation reaches the shell after it, and the shell's
// scrollback is kept.
//
// Stages are counted by the clears the terminal receives; the run's shape,
// the waits and the keys at them, come from run_walk.h.
#include "run_walk.h"
#include "terminals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>

namespace {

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

}  // namespace
