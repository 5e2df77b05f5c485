// The terminals the POSIX tests run the real program in, and what they share.
#include "terminals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

const std::string clear_sequence = "\033[H\033[2J";

std::string printable(const std::string& bytes, std::size_t limit) {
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

void write_file(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
    if (fd >= 0) close(fd);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

bool wait_until(const std::function<bool()>& done, int step_ms) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        poll(nullptr, 0, step_ms);
    }
    return true;
}

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "invite-" + std::to_string(getpid()) + "-" + name;
}

ScratchFolder::ScratchFolder(const std::string& name) : path(temp_path(name) + "/") {
    std::system(("rm -rf '" + path + "' && mkdir -p '" + path + "'").c_str());
}

ScratchFolder::~ScratchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }

OutputFile::OutputFile(const std::string& name) : path(temp_path(name)) { write_file(path, ""); }

OutputFile::~OutputFile() { unlink(path.c_str()); }

long file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

bool in_key_mode(const termios& t) {
    return !(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_iflag & (IXON | ICRNL));
}

bool in_stream_mode(const termios& t) {
    const cc_t off = static_cast<cc_t>(_POSIX_VDISABLE);
    return !(t.c_lflag & (ECHO | ICANON)) && (t.c_lflag & ISIG) && !(t.c_iflag & (IXON | ICRNL)) && t.c_cc[VINTR] == 3 &&
           t.c_cc[VQUIT] == off && t.c_cc[VSUSP] == off;
}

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

std::string describe(int status) {
    if (status == -1) return "still running";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string killed_by(int number) { return std::string("killed by ") + strsignal(number); }

// ---- The program on a pseudo-terminal

Program::Program(const Start& start) : clear_(start.clear) {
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
        // nothing blocked, no core files; and no file past the bound.
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        if (start.ignored_signal) signal(start.ignored_signal, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        rlimit bounded{static_cast<rlim_t>(program_file_limit), static_cast<rlim_t>(program_file_limit)};
        setrlimit(RLIMIT_FSIZE, &bounded);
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
        auto file = [](const std::string& path) { return open(path.c_str(), O_WRONLY | O_TRUNC); };
        dup2(start.output_fd >= 0 ? start.output_fd : !start.output_path.empty() ? file(start.output_path) : slave_, 1);
        dup2(start.error_fd >= 0 ? start.error_fd : !start.error_path.empty() ? file(start.error_path) : slave_, 2);
        close_range(3, ~0u, 0);
        for (const int fd : start.closed) close(fd);
        for (const std::string& setting : start.environment) {
            const std::size_t equals = setting.find('=');
            const std::string name = setting.substr(0, equals);
            if (equals + 1 == setting.size()) unsetenv(name.c_str());
            else setenv(name.c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (!start.shell_command.empty()) execl("/bin/sh", "sh", "-c", start.shell_command.c_str(), static_cast<char*>(nullptr));
        else execl(INVITE_BINARY, "invite", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (start.session == Start::job) setpgid(pid_, pid_);
}

Program::~Program() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

termios Program::settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

void Program::send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void Program::close_terminal() {
    close(master_);
    master_ = -1;
}

void Program::pump(int wait_ms) {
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
        for (std::size_t at; (at = seen_.find(clear_, counted_to_)) != std::string::npos;) {
            ++clears_;
            counted_to_ = at + clear_.size();
        }
        if (seen_.size() >= clear_.size()) counted_to_ = std::max(counted_to_, seen_.size() - clear_.size() + 1);
    }
}

void Program::drain() {
    for (std::size_t before = seen_.size() + 1; before != seen_.size();) {
        before = seen_.size();
        pump(50);
    }
}

bool Program::read_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        pump(5);
    }
    return true;
}

bool Program::running() {
    if (ended_) return false;
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
        ended_ = true;
        status_ = status;
    }
    return !ended_;
}

int Program::wait_end() {
    if (!read_until([&] { return !running(); })) return -1;
    drain();
    return status_;
}

bool Program::wait_stopped() {
    return read_until([&] {
        int status = 0;
        return waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status);
    });
}

// ---- tmux

TmuxPane::TmuxPane() : folder_("tmux-pane"), tmux_("invite-test-" + std::to_string(getpid())) {
    const std::string& dir = folder_.path;
    const std::string command = "stty -g > " + dir + "before; " INVITE_BINARY "; echo \\$? > " + dir +
                                "status.new; stty -g > " + dir + "after; mv " + dir + "status.new " + dir + "status";
    ok_ = tmux_.run("new-session -d -s invite -x 80 -y 25 \"" + command + "\"") == 0 &&
          tmux_.run("pipe-pane -t invite -o 'cat >> " + dir + "output'") == 0;
}

void TmuxPane::press(const std::string& key, int clears, bool stream_runs) {
    SCOPED_TRACE("tmux key " + key);
    const std::size_t lines = count_of(output(), "vau ");
    ASSERT_EQ(send(key), 0);
    ASSERT_TRUE(wait_until([&] {
        // An early end shows as too few clears once patience runs out:
        // the pane's output may trail the end of the program.
        return this->clears() >= clears && (!stream_runs || count_of(output(), "vau ") > lines + 2);
    })) << this->clears() << " clears";
    EXPECT_EQ(this->clears(), clears);
}

TmuxShell::TmuxShell() : folder_("tmux-shell"), tmux_("invite-shell-" + std::to_string(getpid())) {
    write_file(folder_.path + "launch", "sh -c 'echo $$ > pid.new; mv pid.new pid; exec " INVITE_BINARY "'\n"
                                        "echo $? > status.new; mv status.new status\n");
    ok_ = tmux_.run("new-session -d -s shell -x 80 -y 25 -c '" + folder_.path +
                    "' env 'PS1=$ ' HISTFILE= bash --norc --noprofile -i") == 0 &&
          tmux_.run("pipe-pane -t shell -o 'cat >> " + folder_.path + "output'") == 0;
}

bool TmuxShell::exists(const std::string& name) const { return access((folder_.path + name).c_str(), F_OK) == 0; }

int TmuxShell::type(const std::string& line) {
    return tmux_.run("send-keys -t shell -l '" + line + "'") | tmux_.run("send-keys -t shell Enter");
}

int TmuxShell::paste(const std::string& text) {
    write_file(folder_.path + "paste", text);
    return tmux_.run("load-buffer -b paste '" + folder_.path + "paste'") | tmux_.run("paste-buffer -b paste -t shell");
}

int TmuxShell::unread() const {
    const std::string tty = tmux_.output("display-message -p -t shell '#{pane_tty}'");
    const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int count = -1;
    if (fd >= 0) ioctl(fd, FIONREAD, &count);
    if (fd >= 0) close(fd);
    return count;
}

// ---- GNU screen

// Without autodetach, screen ends its windows when its terminal hangs up
// instead of keeping them, detached, after the test.
ScreenSession::ScreenSession(const std::string& name, const std::string& screenrc)
    : name_("invite-" + name + "-" + std::to_string(getpid())), folder_(name) {
    write_file(folder_.path + "screenrc", screenrc + "autodetach off\n");
}

ScreenSession::~ScreenSession() { command("-X quit"); }

int ScreenSession::command(const std::string& arguments) const {
    return std::system(("screen -S " + name_ + " " + arguments + " >/dev/null 2>&1").c_str());
}

ScreenWindow::ScreenWindow(const std::string& locales)
    : session_("screen", "defencoding iso8859-1\nstartup_message off\nhardcopy_append off\n") {
    const std::string command = "cd '" + session_.folder() + "' && env LOCPATH='" + locales +
                                "' LANG=fi_FI.ISO-8859-1 LC_ALL= LC_CTYPE= TERM=xterm screen -c screenrc -D -m -S " +
                                session_.name() + " sh -c '" INVITE_BINARY "; echo $? > status.new; mv status.new status' &";
    ok_ = std::system(command.c_str()) == 0;
}

std::string ScreenWindow::shown() {
    const std::string path = session_.folder() + "shown";
    unlink(path.c_str());
    session_.command("-X hardcopy '" + path + "'");
    return read_file(path);
}

bool gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'Z';
}

long long written_so_far(pid_t pid) {
    const std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = io.find("wchar:");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 6);
}
