// The real program, build/invite, in a real pseudo-terminal: the keys a
// terminal sends, the waits they satisfy, the terminal's settings after every
// way out, and what a terminal and a redirected file receive.
//
// Stages are counted by the clears the terminal receives: 1 to 4 after the
// pre-prompt's and screens 1 to 3's keys, 6 after screen 4's (the interlude
// clears once more), 7 after the interlude's last key, 8 at the end. The
// interlude's stream shows as "vau" lines.
#include "../../console/driver_colours.h"
#include "../../console/rand15.h"
#include "../../presenter/presenter.h"
#include "../recorded_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A generous bound for anything to happen: the machine may be busy.
constexpr std::chrono::seconds patience(20);

const std::string clear_sequence = "\033[H\033[2J";

std::string printable(const std::string& bytes, std::size_t limit = 400) {
    std::string out;
    char hex[8];
    for (const unsigned char c : bytes.substr(0, limit)) {
        if (c == 27) out += "\\e";
        else if (c >= 32 && c < 127) out += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

std::string read_file(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return out;
}

// A file of this test run's own: runs of other checkouts may share /tmp.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + "invite-" + std::to_string(getpid()) + "-" + name;
}

// A file for the program's output, removed afterwards. The test closes
// its descriptor once the program has it.
struct OutputFile {
    explicit OutputFile(const std::string& name)
        : path(temp_path(name)), fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~OutputFile() { unlink(path.c_str()); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const std::string path;
    const int fd;
};

long file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

bool in_key_mode(const termios& t) {
    return !(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_iflag & (IXON | ICRNL));
}

// The differences between two sets of terminal settings, empty when none.
std::string settings_difference(const termios& a, const termios& b) {
    std::string out;
    char line[96];
    auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
        if (x == y) return;
        std::snprintf(line, sizeof line, "%s %#x != %#x; ", name, x, y);
        out += line;
    };
    flag("iflag", a.c_iflag, b.c_iflag);
    flag("oflag", a.c_oflag, b.c_oflag);
    flag("cflag", a.c_cflag, b.c_cflag);
    flag("lflag", a.c_lflag, b.c_lflag);
    for (unsigned i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] == b.c_cc[i]) continue;
        std::snprintf(line, sizeof line, "cc[%u] %u != %u; ", i, a.c_cc[i], b.c_cc[i]);
        out += line;
    }
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) out += "speed; ";
    return out;
}

// How the program is started.
struct Start {
    enum Session {
        terminal_window,  // a session of its own, the terminal its controlling terminal
        job,              // a process group of its own in our session, as a shell's job
        no_terminal,      // a session of its own without a controlling terminal
    } session = terminal_window;
    std::string input_path;   // empty: input_fd
    int input_fd = -1;        // -1: the terminal
    int output_fd = -1;       // -1: the terminal
    bool line_feed_to_crlf = true;  // the terminal's own ONLCR
    int ignored_signal = 0;         // a signal the program inherits as ignored (nohup)
};

// The program on a pseudo-terminal of 80 x 25 whose settings are a little
// out of the ordinary, so that a restore to some default would show.
class Program {
public:
    explicit Program(const Start& start = Start()) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        termios settings{};
        tcgetattr(slave_, &settings);
        settings.c_iflag |= IXANY | IUTF8;
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        settings.c_cc[VERASE] = 8;
        settings.c_cc[VKILL] = 21;
        if (!start.line_feed_to_crlf) settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        tcsetattr(slave_, TCSANOW, &settings);
        tcgetattr(slave_, &found_);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        started_ = std::time(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            // The program starts as from a shell: default signal actions,
            // nothing blocked, no core files.
            for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
            if (start.ignored_signal) signal(start.ignored_signal, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (start.session == Start::terminal_window) {
                setsid();
                ioctl(slave_, TIOCSCTTY, 0);
            } else if (start.session == Start::job) {
                setpgid(0, 0);
            } else {
                setsid();
            }
            const int input = !start.input_path.empty() ? open(start.input_path.c_str(), O_RDONLY)
                              : start.input_fd >= 0 ? start.input_fd : slave_;
            dup2(input, 0);
            dup2(start.output_fd >= 0 ? start.output_fd : slave_, 1);
            dup2(slave_, 2);
            close_range(3, ~0u, 0);
            execl(INVITE_BINARY, "invite", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (start.session == Start::job) setpgid(pid_, pid_);
    }

    ~Program() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    time_t started() const { return started_; }
    const termios& found_settings() const { return found_; }

    termios settings() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }

    void send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The terminal window closes.
    void close_terminal() {
        close(master_);
        master_ = -1;
    }

    // Reads what the terminal got for up to `wait_ms`.
    void pump(int wait_ms) {
        if (master_ < 0) {
            poll(nullptr, 0, wait_ms);
            return;
        }
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, wait_ms) <= 0) return;
        char chunk[65536];
        for (ssize_t got; (got = read(master_, chunk, sizeof chunk)) > 0;) {
            seen_.append(chunk, static_cast<std::size_t>(got));
            // Count clears, one that straddles two reads included.
            for (std::size_t at; (at = seen_.find(clear_sequence, counted_to_)) != std::string::npos;) {
                ++clears_;
                counted_to_ = at + clear_sequence.size();
            }
            if (seen_.size() >= clear_sequence.size())
                counted_to_ = std::max(counted_to_, seen_.size() - clear_sequence.size() + 1);
        }
    }

    // Reads what is still on its way: a pseudo-terminal hands written bytes
    // to the other side a moment later, so the last of them may follow the
    // program's end.
    void drain() {
        for (std::size_t before = seen_.size() + 1; before != seen_.size();) {
            before = seen_.size();
            pump(50);
        }
    }

    // Reads on until `done` holds; false if patience ran out first.
    bool read_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + patience;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            pump(5);
        }
        return true;
    }

    int clears() const { return clears_; }
    const std::string& seen() const { return seen_; }
    std::size_t count_seen(const std::string& what) const {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = seen_.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    }

    bool running() {
        if (ended_) return false;
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            ended_ = true;
            status_ = status;
        }
        return !ended_;
    }

    // Waits for the end, reading on; the wait status, or -1 if it did not end.
    int wait_end() {
        if (!read_until([&] { return !running(); })) return -1;
        drain();
        return status_;
    }

    bool wait_stopped() {
        return read_until([&] {
            int status = 0;
            return waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status);
        });
    }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    termios found_{};
    time_t started_ = 0;
    std::string seen_;
    std::size_t counted_to_ = 0;
    int clears_ = 0;
    bool ended_ = false;
    int status_ = 0;
};

std::string describe(int status) {
    if (status == -1) return "still running";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string killed_by(int number) { return std::string("killed by ") + strsignal(number); }

// With output elsewhere, the keys' mode shows that the program is ready
// (a key sent earlier would be echoed).
void wait_for_key_mode(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return in_key_mode(program.settings()) || !program.running(); }));
    ASSERT_TRUE(program.running());
}

void wait_for_pre_prompt(Program& program) {
    ASSERT_TRUE(program.read_until([&] { return program.seen().find("Painalla") != std::string::npos || !program.running(); }))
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

// Nine one-code keys, one for each wait.
std::vector<Step> nine_keys(const std::string& key = "x") {
    return {{key, 1}, {key, 2}, {key, 3}, {key, 4}, {key, 6}, {key, 6, true}, {key, 6}, {key, 7}, {key, 8}};
}

void expect_normal_end(Program& program) {
    const int status = program.wait_end();
    EXPECT_EQ(describe(status), "exit 0");
    EXPECT_EQ(program.clears(), 8);
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// ---- Keys

TEST(RealTerminal, WholeRunNineWaitsSettingsRestored) {
    Program program;
    wait_for_pre_prompt(program);
    EXPECT_TRUE(in_key_mode(program.settings())) << "the keys' mode is on while the program runs";
    press_all(program, nine_keys());
    expect_normal_end(program);
}

// A cursor, function or editing key is two codes and ends two waits: at the
// pre-prompt it skips screen 1, at screen 4 the blank pause, in the stream
// it also ends the remark's wait, at screen 5 its second code is left over.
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
        press_all(program, {
            {flavour.keys[0], 2},        // the pre-prompt and screen 1
            {flavour.keys[1], 4},        // screens 2 and 3
            {flavour.keys[2], 6, true},  // screen 4 and the blank pause: the stream runs
            {flavour.keys[3], 7},        // the stream's stop and the remark's wait
            {flavour.keys[4], 8},        // screen 5, one code left over
        });
        if (HasFailure()) return;
        expect_normal_end(program);
    }
}

// Typed characters: ä, ö and € are one key each, so is Enter, and a lone
// Esc is one key once the rest of a sequence does not follow.
TEST(RealTerminal, TypedCharactersAreOneKeyEach) {
    Program program;
    wait_for_pre_prompt(program);
    press_all(program, {
        {"\303\244", 1}, {"\342\202\254", 2}, {"\303\266", 3}, {"\033", 4}, {"\r", 6},
        {"\303\244", 6, true}, {"\303\226", 6}, {"\033", 7}, {"\303\244", 8},
    });
    expect_normal_end(program);
}

// Ctrl-C at a key read is a key like any other, and the run ends normally.
TEST(RealTerminal, CtrlCAtAKeyReadIsAKey) {
    Program program;
    wait_for_pre_prompt(program);
    std::vector<Step> steps = nine_keys("\003");
    steps[6].key = "x";  // the stream's stop is a key test, where Ctrl-C is break
    press_all(program, steps);
    expect_normal_end(program);
}

// From the start to the interlude's stream, running.
void walk_into_the_stream(Program& program) {
    wait_for_pre_prompt(program);
    std::vector<Step> steps = nine_keys();
    steps.resize(6);
    press_all(program, steps);
}

// Ctrl-C waiting at the stream's key test is break: the program ends as an
// interrupted one, the terminal as it was found.
TEST(RealTerminal, CtrlCInTheStreamIsBreak) {
    Program program;
    walk_into_the_stream(program);
    program.send("\003");
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGINT));
    EXPECT_EQ(program.clears(), 6);
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// The stream looks for a key before every line, so a key stops it at once.
// The program is stopped, the key sent and everything it wrote read; once
// it goes on, at most the line it was in the middle of comes before the
// remark.
TEST(RealTerminal, AKeyStopsTheStreamWithinALine) {
    Program program;
    walk_into_the_stream(program);
    ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
    ASSERT_TRUE(program.wait_stopped());
    program.send("x");
    program.drain();
    const std::size_t lines_before_the_key = program.count_seen("vau ");
    ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
    const std::string remark = "L\xc3\xb6rtsy yrj\xc3\xb6\xc3\xa4\xc3\xa4";  // the remark, as UTF-8
    ASSERT_TRUE(program.read_until([&] { return program.seen().find(remark) != std::string::npos; }))
        << printable(program.seen().substr(program.seen().size() > 200 ? program.seen().size() - 200 : 0));
    EXPECT_LE(program.count_seen("vau "), lines_before_the_key + 1);
    // The remark follows the last line directly, and the run goes on.
    const std::string& seen = program.seen();
    const std::size_t remark_at = seen.find(remark);
    EXPECT_EQ(seen.rfind("\r\n", remark_at), remark_at - 2) << printable(seen.substr(remark_at - 60, 120));
    press_all(program, {{"\r", 7}, {"\r", 8}});
    EXPECT_EQ(describe(program.wait_end()), "exit 0");
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
}

// Keys typed ahead stay queued and satisfy the next waits, one each.
TEST(RealTerminal, KeysTypedAheadAreKept) {
    {
        SCOPED_TRACE("three keys while screen 1 is written");
        Program program;
        wait_for_pre_prompt(program);
        program.send("a");
        ASSERT_TRUE(program.read_until([&] { return program.clears() >= 1; }));
        program.send("bcd");
        ASSERT_TRUE(program.read_until([&] { return program.clears() >= 4; }));
        press_all(program, {{"e", 6}, {"f", 6, true}, {"g", 6}, {"h", 7}, {"i", 8}});
        expect_normal_end(program);
    }
    {
        SCOPED_TRACE("all nine keys at once, arrows among them");
        Program program;
        wait_for_pre_prompt(program);
        program.send("ab\033[Acd\303\244ef");  // 9 codes: the arrow counts twice
        expect_normal_end(program);
    }
    {
        SCOPED_TRACE("keys typed before the program has started");
        Program program;
        program.send("abcdefghi");
        expect_normal_end(program);
    }
}

// tmux as the terminal: keys by name, sent by tmux as the sequences it
// gives its panes. The pane's output is piped to a file, where the clears
// are counted; a shell around the program keeps its exit status and the
// terminal's settings ("stty -g") before and after.
class TmuxPane {
public:
    TmuxPane() : socket_("invite-test-" + std::to_string(getpid())), dir_(testing::TempDir() + socket_ + "/") {
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
        const std::string command = "stty -g > " + dir_ + "before; " INVITE_BINARY "; echo \\$? > " + dir_ +
                                    "status.new; stty -g > " + dir_ + "after; mv " + dir_ + "status.new " + dir_ + "status";
        ok_ = tmux("new-session -d -s invite -x 80 -y 25 \"" + command + "\"") == 0 &&
              tmux("pipe-pane -t invite -o 'cat >> " + dir_ + "output'") == 0;
    }
    ~TmuxPane() {
        tmux("kill-server");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool ok() const { return ok_; }
    int send(const std::string& keys) { return tmux("send-keys -t invite " + keys); }
    std::string output() const { return read_file(dir_ + "output"); }
    std::string file(const char* name) const { return read_file(dir_ + name); }

    int clears() const {
        const std::string out = output();
        int n = 0;
        for (std::size_t at = 0; (at = out.find(clear_sequence, at)) != std::string::npos; at += clear_sequence.size()) ++n;
        return n;
    }

    bool wait_for(const std::function<bool()>& done) const {
        const auto deadline = Clock::now() + patience;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            poll(nullptr, 0, 10);
        }
        return true;
    }

    // Sends a key by name and waits for the clears (and the stream) it must give.
    void press(const std::string& key, int clears, bool stream_runs = false) {
        SCOPED_TRACE("tmux key " + key);
        const std::size_t lines = count("vau ");
        ASSERT_EQ(send(key), 0);
        ASSERT_TRUE(wait_for([&] {
            // An early end shows as too few clears once patience runs out:
            // the pane's output may trail the end of the program.
            return this->clears() >= clears && (!stream_runs || count("vau ") > lines + 2);
        })) << this->clears() << " clears";
        EXPECT_EQ(this->clears(), clears);
    }

private:
    int tmux(const std::string& arguments) const {
        return std::system(("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1").c_str());
    }
    std::size_t count(const std::string& what) const {
        const std::string out = output();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = out.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    }

    std::string socket_, dir_;
    bool ok_ = false;
};

TEST(Tmux, KeysByNameCountAsOnDos) {
    TmuxPane pane;
    ASSERT_TRUE(pane.ok());
    pane.press("Up", 2);             // the pre-prompt and screen 1
    pane.press("F1", 4);             // screens 2 and 3
    pane.press("F12", 6, true);      // screen 4 and the blank pause
    pane.press("C-Right", 7);        // the stream's stop and the remark's wait
    pane.press("NPage", 8);          // screen 5
    ASSERT_TRUE(pane.wait_for([&] { return !pane.file("status").empty(); }));
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_FALSE(pane.file("before").empty());
    EXPECT_EQ(pane.file("after"), pane.file("before"));
}

TEST(Tmux, TypedKeysAndBreak) {
    TmuxPane pane;
    ASSERT_TRUE(pane.ok());
    pane.press("-l 'ä'", 1);
    pane.press("Escape", 2);
    pane.press("M-x", 4);            // Alt-X: screens 2 and 3
    pane.press("BTab", 6, true);     // Shift-Tab: screen 4 and the blank pause
    ASSERT_EQ(pane.send("C-c"), 0);  // break in the stream
    ASSERT_TRUE(pane.wait_for([&] { return !pane.file("status").empty(); }));
    EXPECT_EQ(pane.file("status"), std::to_string(128 + SIGINT) + "\n");
    EXPECT_EQ(pane.file("after"), pane.file("before"));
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
        std::vector<Step> steps = nine_keys();
        steps.resize(c.in_stream ? 6 : 1);
        press_all(program, steps);
        ASSERT_TRUE(in_key_mode(program.settings()));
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
    std::vector<Step> steps = nine_keys();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        press(program, steps[i]);
        ASSERT_FALSE(HasFailure());
        if (i != 0 && i != 5) continue;
        SCOPED_TRACE("stopped after key " + std::to_string(i + 1));
        kill(program.pid(), SIGTSTP);
        ASSERT_TRUE(program.wait_stopped());
        EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
        kill(program.pid(), SIGCONT);
        ASSERT_TRUE(program.read_until([&] { return in_key_mode(program.settings()); }));
        if (i == 5) {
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
    press_all(program, nine_keys());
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
        for (int key = 0; key < 9 && program.running(); ++key) {
            const int clears = program.clears();
            program.send("x");
            program.read_until([&] { return program.clears() > clears || !program.running(); });
        }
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

ProgramBytes program_bytes(bool for_terminal, bool with_clears) {
    const recorded::AroundTheStream parts = recorded::split_at_stream(recorded::run(RECORDED_BINARY));
    console::DriverState state = console::driver_start_state();
    auto render = [&](const std::vector<recorded::Event>& events) {
        std::string out;
        for (const recorded::Event& event : events) {
            if (event.kind == recorded::Event::clear && with_clears) out += clear_sequence;
            if (event.kind != recorded::Event::write) continue;
            if (for_terminal) {
                std::string translated(console::translated_room(static_cast<unsigned>(event.bytes.size())), '\0');
                translated.resize(console::translate_for_terminal(&state, event.bytes.data(),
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
    press_all(program, nine_keys());
    expect_normal_end(program);
    const std::size_t lines = expect_program_bytes(program.seen(), program_bytes(true, true), program.started(), std::time(nullptr));
    EXPECT_GT(lines, 2u);
}

// Output to a file: the DOS bytes themselves (CP437, CR LF, the driver's
// escapes), no clear; the terminal still gets every clear and only those.
TEST(RealTerminal, RedirectedOutputHoldsTheDosBytes) {
    const OutputFile output("redirected.ans");
    const std::string& path = output.path;
    const int file = output.fd;
    ASSERT_GE(file, 0);
    Start start;
    start.output_fd = file;
    Program program(start);
    close(file);
    wait_for_key_mode(program);
    std::vector<Step> steps = nine_keys();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i == 5) {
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
    EXPECT_EQ(program.seen(), [] {
        std::string clears;
        for (int i = 0; i < 8; ++i) clears += clear_sequence;
        return clears;
    }());
    const std::string got = read_file(path);
    EXPECT_EQ(got.find("\033[2J"), std::string::npos);
    EXPECT_NE(got.find("t\204ss\204 \a:)\r\n"), std::string::npos) << "the pre-prompt in CP437";
    EXPECT_GT(expect_program_bytes(got, program_bytes(false, false), program.started(), std::time(nullptr)), 100u);
}

// Break with output to a file: what is buffered is written out first.
TEST(RealTerminal, BreakWritesOutTheBufferedRest) {
    const OutputFile output("break.ans");
    const std::string& path = output.path;
    const int file = output.fd;
    ASSERT_GE(file, 0);
    Start start;
    start.output_fd = file;
    Program program(start);
    close(file);
    wait_for_key_mode(program);
    press_all(program, {{"x", 1}, {"x", 2}, {"x", 3}, {"x", 4}, {"x", 6}});
    const long size = file_size(path);
    program.send("x");
    ASSERT_TRUE(program.read_until([&] { return file_size(path) > size + 4096; }));
    program.send("\003");
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGINT));
    EXPECT_EQ(settings_difference(program.settings(), program.found_settings()), "");
    // The file ends with whole stream lines: the last block went out whole.
    const std::string got = read_file(path);
    const ProgramBytes expected = program_bytes(false, false);
    ASSERT_EQ(got.compare(0, expected.before.size(), expected.before), 0);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    ProgramBytes stream_only = expected;
    stream_only.after.clear();
    expect_program_bytes(got, stream_only, program.started(), std::time(nullptr));
}

// A signal with output to a file: the buffered pre-prompt is written out.
TEST(RealTerminal, SignalWritesOutTheBufferedRest) {
    const OutputFile output("signal.ans");
    const std::string& path = output.path;
    const int file = output.fd;
    ASSERT_GE(file, 0);
    Start start;
    start.output_fd = file;
    Program program(start);
    close(file);
    wait_for_key_mode(program);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(describe(program.wait_end()), killed_by(SIGTERM));
    EXPECT_EQ(read_file(path), "Painalla jottae nappulaa t\204ss\204 \a:)\r\n");
}

// ---- The end of input

// Input from /dev/null: every key read returns at once and the run goes
// straight through, writing all it writes, without a stream.
TEST(EndOfInput, NullInputGoesStraightThrough) {
    const OutputFile output("null.ans");
    const std::string& path = output.path;
    const int file = output.fd;
    ASSERT_GE(file, 0);
    Start start;
    start.session = Start::no_terminal;
    start.input_path = "/dev/null";
    start.output_fd = file;
    Program program(start);
    close(file);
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
    const int file = output.fd;
    ASSERT_GE(file, 0);
    Start start;
    start.session = Start::no_terminal;  // no hangup signal: just the end of input
    start.output_fd = file;
    Program program(start);
    close(file);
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
    feed("\033[A", 3);
    feed("a", 4);
    feed("b", 6);
    feed("c", 6, true);
    feed("de", 7);
    close(pipe_ends[1]);
    expect_normal_end(program);
}

}  // namespace
