// How fast the interlude's "vau N" stream reaches a terminal, against `cat`
// of a file of the same lines into the same terminal, and how quickly a key
// stops it.
//
// Three terminals:
//   pty       a fresh pseudo-terminal (80x25) whose master side a reader
//             thread drains with 64 KiB reads, counting line feeds;
//   libvterm  the same, the reader handing every byte to libvterm's screen;
//   tmux      a detached tmux server of its own (a private socket), the
//             program in its pane; lines are the bytes the program has
//             written into the pane's terminal (its wchar) over the bytes a
//             line has.
// In each round the invitation and cat take turns on every terminal, so a
// change in the machine's load falls on both; the medians are compared.
// Each run is a fresh program on a fresh terminal. The invitation is walked
// to its stream with six keys typed at once (kept one per wait), counted,
// stopped by a key and walked to its end, which must come with status 0.
//
// The processor time of the program and of the terminal (the reader thread,
// tmux's server) over the counted interval is given per million lines.
//
// Then the stop: on the bare pty, over many runs, the time from a key
// written on the master to the last stream line read, and the stream lines
// read after the key; and Ctrl-C while the terminal holds the stream back
// (its reader stopped): the time until the program has ended.
//
// usage: stream_rate [--rounds N] [--seconds S] [--stops N] [--terminals pty,libvterm,tmux] INVITE WORKDIR
#include "../console/rand15.h"
#include "../presenter/presenter.h"
#include "../tests/posix/tmux_server.h"
#include "../tests/program_words.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <vterm.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

pid_t running_child = -1;
const TmuxServer* running_tmux = nullptr;
// The interlude's remark as UTF-8, from invite-facts beside INVITE (set in
// main, before any reader runs).
std::string remark;

// Ends what runs, as exit() runs no destructor.
[[noreturn]] void fail(const std::string& what) {
    if (running_child > 0) kill(running_child, SIGKILL);
    if (running_tmux) running_tmux->end();
    std::fprintf(stderr, "stream_rate: %s\n", what.c_str());
    std::exit(1);
}

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seconds a process has run on a processor, from the scheduler's own count.
double process_cpu_seconds(pid_t pid) {
    const std::string text = read_text("/proc/" + std::to_string(pid) + "/schedstat");
    if (text.empty()) return 0;
    return std::strtod(text.c_str(), nullptr) / 1e9;
}

// Bytes a process has handed to write and its kin.
long long written_bytes(pid_t pid) {
    const std::string text = read_text("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = text.find("wchar:");
    return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 6);
}

struct Program {
    bool invitation;           // false: cat of the lines file
    std::string path;          // the invitation
    std::string lines_file;    // for cat
};

constexpr int cat_copies = 40;

[[noreturn]] void exec_program(const Program& program) {
    setenv("LC_ALL", "C.UTF-8", 1);
    if (program.invitation) {
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
    } else {
        std::vector<const char*> arguments{"cat"};
        for (int i = 0; i < cat_copies; ++i) arguments.push_back(program.lines_file.c_str());
        arguments.push_back(nullptr);
        execvp("cat", const_cast<char* const*>(arguments.data()));
    }
    _exit(127);
}

// What one run measured over its interval.
struct Sample {
    double lines_per_second = 0;
    double program_cpu_per_million = 0;   // seconds
    double terminal_cpu_per_million = 0;  // seconds
};

// A program on a fresh pseudo-terminal, drained by a thread, which may
// hand every byte to libvterm.
class PtyRun {
public:
    PtyRun(const Program& program, bool with_vterm) : with_vterm_(with_vterm) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        if (child_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
        if (child_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            exec_program(program);
        }
        running_child = child_;
        reader_ = std::thread([this] { drain(); });
        pthread_getcpuclockid(reader_.native_handle(), &reader_clock_);
    }

    ~PtyRun() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            running_child = -1;
        }
        if (reader_.joinable()) reader_.join();
        close(master_);
    }

    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    pid_t pid() const { return child_; }
    // The terminal stops reading, as a paused terminal does, and reads again.
    void hold(bool held) { held_.store(held); }

    // Milliseconds until the program has ended by SIGINT.
    double wait_for_interrupted_end(long long since_ns) {
        const auto give_up = Clock::now() + 20s;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child_, &status, WNOHANG);
            if (done == child_) break;
            if (Clock::now() > give_up) fail("Ctrl-C did not end a held stream");
            std::this_thread::sleep_for(200us);
        }
        const double took = static_cast<double>(now_ns() - since_ns) / 1e6;
        child_ = -1;
        running_child = -1;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGINT) fail("Ctrl-C did not end the program as an interrupt");
        return took;
    }

    // The key that stops the stream: the remark is looked for from here on.
    void press_stop() {
        armed_.store(true);
        press("x");
    }
    void press(const char* keys) {
        if (write(master_, keys, std::strlen(keys)) != static_cast<ssize_t>(std::strlen(keys))) fail("could not send keys");
    }
    long long lines() const { return lines_.load(); }
    long long remark_seen_ns() const { return remark_ns_.load(); }
    long long lines_at_remark() const { return lines_at_remark_.load(); }
    double reader_cpu_seconds() const {
        timespec spent{};
        clock_gettime(reader_clock_, &spent);
        return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
    }

    void wait_for_lines(long long count) const {
        const auto give_up = Clock::now() + 20s;
        while (lines_.load() < count) {
            if (Clock::now() > give_up) fail("the stream did not start");
            std::this_thread::sleep_for(1ms);
        }
    }

    void wait_for_remark() const {
        const auto give_up = Clock::now() + 20s;
        while (remark_ns_.load() == 0) {
            if (Clock::now() > give_up) fail("the stream did not stop after its key");
            std::this_thread::sleep_for(100us);
        }
    }

    // Reaps the program; fails the benchmark unless it ended on its own, well.
    void wait_for_exit(const char* name) {
        const auto give_up = Clock::now() + 20s;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child_, &status, WNOHANG);
            if (done == child_) break;
            if (Clock::now() > give_up) fail(std::string(name) + " did not end after its last key");
            std::this_thread::sleep_for(5ms);
        }
        child_ = -1;
        running_child = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(std::string(name) + " did not end with status 0");
    }

private:
    void drain() {
        VTerm* vterm = nullptr;
        if (with_vterm_) {
            vterm = vterm_new(25, 80);
            vterm_set_utf8(vterm, 1);
            vterm_screen_reset(vterm_obtain_screen(vterm), 1);
        }
        std::vector<char> buffer(1 << 16);
        std::string tail;
        for (;;) {
            if (held_.load()) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const ssize_t got = read(master_, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // EIO: every holder of the terminal has gone
            if (vterm) vterm_input_write(vterm, buffer.data(), static_cast<size_t>(got));
            const auto end = buffer.begin() + got;
            if (armed_.load() && remark_ns_.load() == 0) {
                // The lines up to the remark; the remark's read is the stop.
                // The last bytes of the read before are kept for a remark
                // that straddles two reads.
                const std::size_t kept = std::min<std::size_t>(tail.size(), remark.size() + 1);
                tail.erase(0, tail.size() - kept);
                tail.append(buffer.data(), static_cast<size_t>(got));
                const std::size_t at = tail.find(remark);
                if (at != std::string::npos) {
                    const long in_read = static_cast<long>(at > kept ? at - kept : 0);
                    lines_at_remark_.store(lines_.load() + std::count(buffer.begin(), buffer.begin() + in_read, '\n'));
                    remark_ns_.store(now_ns());
                }
            }
            lines_.fetch_add(std::count(buffer.begin(), end, '\n'));
        }
        if (vterm) vterm_free(vterm);
    }

    bool with_vterm_;
    int master_ = -1;
    pid_t child_ = -1;
    std::thread reader_;
    clockid_t reader_clock_{};
    std::atomic<long long> lines_{0};
    std::atomic<long long> remark_ns_{0};
    std::atomic<long long> lines_at_remark_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> held_{false};
};

// A program in the pane of a tmux server of its own.
class TmuxRun {
public:
    explicit TmuxRun(const Program& program) : tmux_(next_socket()) {
        running_tmux = &tmux_;
        std::string command = "exec env LC_ALL=C.UTF-8 ";
        if (program.invitation) {
            command += program.path;
        } else {
            command += "cat";
            for (int i = 0; i < cat_copies; ++i) command += " " + program.lines_file;
        }
        if (tmux_.run("new-session -d -s bench -x 80 -y 25 '" + command + "'") != 0) fail("tmux did not start");
        const std::string ids = tmux_.output("display-message -p -t bench '#{pane_pid} #{pid}'");
        std::sscanf(ids.c_str(), "%d %d", &pane_pid_, &server_pid_);
        if (pane_pid_ <= 0 || server_pid_ <= 0) fail("no pane in tmux");
    }
    ~TmuxRun() { running_tmux = nullptr; }
    TmuxRun(const TmuxRun&) = delete;
    TmuxRun& operator=(const TmuxRun&) = delete;

    pid_t pid() const { return pane_pid_; }
    pid_t server() const { return server_pid_; }
    void press(const std::string& keys) { tmux_.run("send-keys -t bench " + keys); }
    bool alive() const { return kill(pane_pid_, 0) == 0; }

private:
    static std::string next_socket() {
        static int runs = 0;
        return "invite-bench-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    }

    TmuxServer tmux_;
    pid_t pane_pid_ = -1, server_pid_ = -1;
};

double bytes_per_line = 7;  // of the lines file, set when it is written

Sample measure_in_pty(const Program& program, bool with_vterm, double seconds) {
    PtyRun run(program, with_vterm);
    if (program.invitation) run.press("xxxxxx");  // the pre-prompt, four screens, the pause
    run.wait_for_lines(run.lines() + 200);
    std::this_thread::sleep_for(250ms);
    const long long lines_0 = run.lines();
    const double program_0 = process_cpu_seconds(run.pid()), terminal_0 = run.reader_cpu_seconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long lines_1 = run.lines();
    const double program_1 = process_cpu_seconds(run.pid()), terminal_1 = run.reader_cpu_seconds();
    const std::chrono::duration<double> spent = Clock::now() - start;
    const double millions = static_cast<double>(lines_1 - lines_0) / 1e6;
    if (program.invitation) {
        run.press_stop();
        run.wait_for_remark();
        run.press("xx");
        run.wait_for_exit("the invitation");
    }
    return {static_cast<double>(lines_1 - lines_0) / spent.count(), (program_1 - program_0) / millions,
            (terminal_1 - terminal_0) / millions};
}

Sample measure_in_tmux(const Program& program, double seconds) {
    TmuxRun run(program);
    if (program.invitation) run.press("x x x x x x");
    const auto give_up = Clock::now() + 20s;
    while (written_bytes(run.pid()) < 200000) {
        if (Clock::now() > give_up) fail("the stream did not start in tmux");
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(250ms);
    const long long bytes_0 = written_bytes(run.pid());
    const double program_0 = process_cpu_seconds(run.pid()), terminal_0 = process_cpu_seconds(run.server());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long bytes_1 = written_bytes(run.pid());
    const double program_1 = process_cpu_seconds(run.pid()), terminal_1 = process_cpu_seconds(run.server());
    const std::chrono::duration<double> spent = Clock::now() - start;
    const double lines = static_cast<double>(bytes_1 - bytes_0) / bytes_per_line;
    if (program.invitation) {
        run.press("x");
        std::this_thread::sleep_for(100ms);
        run.press("x x");
        const auto end_by = Clock::now() + 20s;
        while (run.alive()) {
            if (Clock::now() > end_by) fail("the invitation did not end in tmux");
            std::this_thread::sleep_for(5ms);
        }
    }
    return {lines / spent.count(), (program_1 - program_0) / (lines / 1e6), (terminal_1 - terminal_0) / (lines / 1e6)};
}

// The same lines as the stream's, from the same generator, in a file.
std::string write_lines_file(const std::string& work) {
    const std::string path = work + "/vau-lines";
    std::string text;
    const int lines = 1000000;
    console::rand15_seed(12345);
    char line[16];
    for (int i = 0; i < lines; ++i) {
        const int length = std::snprintf(line, sizeof line, "vau %d\n", interlude_value(console::rand15_next()));
        text.append(line, static_cast<size_t>(length));
    }
    std::ofstream(path, std::ios::binary) << text;
    bytes_per_line = static_cast<double>(text.size()) / lines;
    return path;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile_max(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

struct Terminal {
    std::string name;
    std::vector<Sample> invitation, cat;
};

std::vector<double> field(const std::vector<Sample>& samples, double Sample::*member) {
    std::vector<double> out;
    for (const Sample& sample : samples) out.push_back(sample.*member);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    double seconds = 2;
    int stops = 200;
    std::string terminals_wanted = "pty,libvterm,tmux";
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (argument == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (argument == "--stops" && i + 1 < argc) stops = std::atoi(argv[++i]);
        else if (argument == "--terminals" && i + 1 < argc) terminals_wanted = argv[++i];
        else positional.push_back(argv[i]);
    }
    if (positional.size() != 2 || rounds < 1 || seconds <= 0 || stops < 0)
        fail("usage: stream_rate [--rounds N] [--seconds S] [--stops N] [--terminals pty,libvterm,tmux] INVITE WORKDIR");
    const std::string work = positional[1];
    const std::string invite = positional[0];
    remark = program_words::words_of((invite.substr(0, invite.rfind('/') + 1) + "invite-facts").c_str()).remark;
    if (remark.empty()) fail("invite-facts beside INVITE tells no remark");
    std::system(("mkdir -p '" + work + "'").c_str());
    const Program invitation{true, positional[0], ""};
    const Program cat{false, "", write_lines_file(work)};

    std::vector<Terminal> terminals;
    for (const char* name : {"pty", "libvterm", "tmux"})
        if (("," + terminals_wanted + ",").find(std::string(",") + name + ",") != std::string::npos) terminals.push_back({name, {}, {}});

    std::printf("Stream against cat of the same lines, %d rounds of %.1f s on each terminal (%u cores)\n", rounds, seconds,
                std::thread::hardware_concurrency());
    for (int round = 1; round <= rounds; ++round) {
        for (Terminal& terminal : terminals) {
            for (const Program* program : {&invitation, &cat}) {
                const Sample sample = terminal.name == "tmux" ? measure_in_tmux(*program, seconds)
                                                              : measure_in_pty(*program, terminal.name == "libvterm", seconds);
                (program->invitation ? terminal.invitation : terminal.cat).push_back(sample);
            }
            const Sample& ours = terminal.invitation.back();
            const Sample& theirs = terminal.cat.back();
            std::printf("  round %d, %-8s invite %9.0f lines/s  cat %9.0f lines/s  ratio %.2f   CPU s per M lines: invite %.2f (terminal %.2f), cat %.2f (terminal %.2f)\n",
                        round, terminal.name.c_str(), ours.lines_per_second, theirs.lines_per_second,
                        ours.lines_per_second / theirs.lines_per_second, ours.program_cpu_per_million,
                        ours.terminal_cpu_per_million, theirs.program_cpu_per_million, theirs.terminal_cpu_per_million);
            std::fflush(stdout);
        }
    }
    std::printf("medians            invite lines/s   cat lines/s  ratio (aim: at least 0.8)   CPU s per M lines: invite (its terminal)   cat (its terminal)\n");
    for (const Terminal& terminal : terminals) {
        const double ours = median(field(terminal.invitation, &Sample::lines_per_second));
        const double theirs = median(field(terminal.cat, &Sample::lines_per_second));
        std::printf("  %-8s %15.0f %13.0f  %5.3f %23.2f (%.2f) %22.2f (%.2f)\n", terminal.name.c_str(), ours, theirs, ours / theirs,
                    median(field(terminal.invitation, &Sample::program_cpu_per_million)),
                    median(field(terminal.invitation, &Sample::terminal_cpu_per_million)),
                    median(field(terminal.cat, &Sample::program_cpu_per_million)),
                    median(field(terminal.cat, &Sample::terminal_cpu_per_million)));
    }
    std::fflush(stdout);

    if (stops == 0) return 0;
    std::vector<double> delays_ms, lines_after;
    for (int stop = 0; stop < stops; ++stop) {
        PtyRun run(invitation, false);
        run.press("xxxxxx");
        run.wait_for_lines(run.lines() + 5000);  // the terminal's buffer full, the stream steady
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + stop % 10));
        const long long lines_at_key = run.lines();
        const long long key_ns = now_ns();
        run.press_stop();
        run.wait_for_remark();
        delays_ms.push_back(static_cast<double>(run.remark_seen_ns() - key_ns) / 1e6);
        lines_after.push_back(static_cast<double>(run.lines_at_remark() - lines_at_key));
        run.press("xx");
        run.wait_for_exit("the invitation");
    }
    std::printf("stop, %d keys on the bare pty: key to last stream line median %.1f ms, worst %.1f ms (aim: at most 16 and 50)\n",
                stops, median(delays_ms), percentile_max(delays_ms));
    std::printf("  stream lines read after the key: median %.0f, most %.0f (aim: at most 3100)\n", median(lines_after),
                percentile_max(lines_after));

    // Ctrl-C while the terminal holds the stream back.
    std::vector<double> interrupts_ms;
    const int interrupts = std::max(1, stops / 10);
    for (int interrupt = 0; interrupt < interrupts; ++interrupt) {
        PtyRun run(invitation, false);
        run.press("xxxxxx");
        run.wait_for_lines(run.lines() + 5000);
        run.hold(true);
        std::this_thread::sleep_for(200ms);  // the terminal full, the program waiting for room
        const long long key_ns = now_ns();
        run.press("\003");
        interrupts_ms.push_back(run.wait_for_interrupted_end(key_ns));
        run.hold(false);
    }
    std::printf("Ctrl-C in a stream the terminal holds, %d times: to the program's end median %.1f ms, worst %.1f ms (aim: at most 100)\n",
                interrupts, median(interrupts_ms), percentile_max(interrupts_ms));
    return 0;
}
