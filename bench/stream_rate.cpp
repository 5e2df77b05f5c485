// How fast the interlude's "vau N" stream reaches a terminal, against the
// least any key-interruptible stream needs per line (baseline_stream).
//
// Each run starts a program on a fresh pseudo-terminal whose other side a
// reader thread drains as fast as it can, counting line feeds. The
// invitation is walked to its interlude with keys, its stream is counted
// over a fixed interval, then a key stops it and the run is walked to its
// end. The baseline is started by a key too and counted the same way. Program and baseline alternate
// for several rounds, so that a change in the machine's load falls on both,
// and the medians are compared.
//
// usage: stream_rate [--rounds N] [--seconds S] INVITE BASELINE
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program under measure, ended if the benchmark has to give up.
pid_t running_child = -1;

[[noreturn]] void fail(const std::string& what) {
    if (running_child > 0) kill(running_child, SIGKILL);
    std::fprintf(stderr, "stream_rate: %s\n", what.c_str());
    std::exit(1);
}

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One program on one pseudo-terminal, and the thread that drains it.
class PtyRun {
public:
    explicit PtyRun(const char* path) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        if (child_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
        if (child_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        running_child = child_;
        last_output_ns_ = now_ns();
        reader_ = std::thread([this] { drain(); });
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

    void press_key() {
        const char key = 'x';
        if (write(master_, &key, 1) != 1) fail("could not send a key");
    }

    long long bytes() const { return bytes_.load(); }
    long long lines() const { return lines_.load(); }

    // Waits until output has come since `since` bytes and then nothing for
    // a while: the program is waiting for its next key.
    void wait_until_idle(long long since, const char* stage) const {
        const auto give_up = Clock::now() + 20s;
        for (;;) {
            if (bytes_.load() > since && now_ns() - last_output_ns_.load() > 150'000'000) return;
            if (Clock::now() > give_up) fail(std::string("no output settling ") + stage);
            std::this_thread::sleep_for(10ms);
        }
    }

    void wait_for_lines(long long count) const {
        const auto give_up = Clock::now() + 20s;
        while (lines_.load() < count) {
            if (Clock::now() > give_up) fail("the stream did not start");
            std::this_thread::sleep_for(1ms);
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
            std::this_thread::sleep_for(10ms);
        }
        child_ = -1;
        running_child = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(std::string(name) + " did not end with status 0");
    }

private:
    void drain() {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = read(master_, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;  // EIO: every holder of the terminal has gone
            const auto end = buffer.begin() + got;
            lines_.fetch_add(std::count(buffer.begin(), end, '\n'));
            bytes_.fetch_add(got);
            last_output_ns_.store(now_ns());
        }
    }

    int master_ = -1;
    pid_t child_ = -1;
    std::thread reader_;
    std::atomic<long long> bytes_{0};
    std::atomic<long long> lines_{0};
    std::atomic<long long> last_output_ns_{0};
};

// Counts the lines of a running stream over `seconds`, after a short
// run-in so that start-up does not count.
double lines_per_second(const PtyRun& run, double seconds) {
    run.wait_for_lines(run.lines() + 1);
    std::this_thread::sleep_for(250ms);
    const long long first = run.lines();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long last = run.lines();
    const std::chrono::duration<double> spent = Clock::now() - start;
    return static_cast<double>(last - first) / spent.count();
}

// The invitation: the pre-prompt and four screens take a key each, the
// interlude's blank pause one more; the stream runs; a key stops it, the
// closing remark takes a key, and the last screen one.
double measure_invitation(const char* path, double seconds) {
    PtyRun run(path);
    static const char* const stages[] = {"after the pre-prompt", "on screen 1", "on screen 2",
                                         "on screen 3", "on screen 4", "at the interlude's pause"};
    long long seen = 0;
    for (const char* stage : stages) {
        run.wait_until_idle(seen, stage);
        seen = run.bytes();
        run.press_key();
    }
    const double rate = lines_per_second(run, seconds);
    seen = run.bytes();
    run.press_key();
    run.wait_until_idle(seen, "after the stream was stopped");
    seen = run.bytes();
    run.press_key();
    run.wait_until_idle(seen, "on screen 5");
    run.press_key();
    run.wait_for_exit("the invitation");
    return rate;
}

double measure_baseline(const char* path, double seconds) {
    PtyRun run(path);
    run.wait_until_idle(0, "before the baseline's stream");
    run.press_key();
    const double rate = lines_per_second(run, seconds);
    run.press_key();
    run.wait_for_exit("the baseline");
    return rate;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    double seconds = 2;
    std::vector<const char*> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (argument == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else programs.push_back(argv[i]);
    }
    if (programs.size() != 2 || rounds < 1 || seconds <= 0)
        fail("usage: stream_rate [--rounds N] [--seconds S] INVITE BASELINE");

    std::printf("Stream into a pseudo-terminal, %d rounds of %.1f s each (%u cores)\n", rounds, seconds,
                std::thread::hardware_concurrency());
    std::vector<double> invitation;
    std::vector<double> baseline;
    for (int round = 1; round <= rounds; ++round) {
        invitation.push_back(measure_invitation(programs[0], seconds));
        baseline.push_back(measure_baseline(programs[1], seconds));
        std::printf("  round %d: invitation %10.0f lines/s   baseline %10.0f lines/s\n", round,
                    invitation.back(), baseline.back());
        std::fflush(stdout);
    }
    const double ours = median(invitation);
    const double least = median(baseline);
    std::printf("stream, median: invitation %.0f lines/s, baseline %.0f lines/s, ratio %.3f (aim: at least 0.9)\n",
                ours, least, ours / least);
    return 0;
}
