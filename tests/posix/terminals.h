// The terminals the POSIX tests run the real program in: a pseudo-terminal
// of the test's own (Program), a tmux pane or an interactive bash in tmux,
// and GNU screen; and what they share (waiting with patience, the files of a
// test's own, the terminal's settings).
#pragma once

#include "tmux_server.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// A generous bound for anything to happen: the machine may be busy.
constexpr std::chrono::seconds patience(20);

extern const std::string clear_sequence;

// Bytes as text for a failure message: escapes and controls spelled out.
std::string printable(const std::string& bytes, std::size_t limit = 400);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
std::size_t count_of(const std::string& text, const std::string& what);

// Polls `done` every `step_ms` until it holds; false if patience ran out first.
bool wait_until(const std::function<bool()>& done, int step_ms = 10);

// A file of this test run's own: runs of other checkouts may share /tmp.
std::string temp_path(const std::string& name);

// A folder of this test run's own, made afresh and removed with the object.
struct ScratchFolder {
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string path;  // ends in '/'
};

// An empty file for the program's output (Start's output_path or
// error_path), removed afterwards.
struct OutputFile {
    explicit OutputFile(const std::string& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const std::string path;
};

long file_size(const std::string& path);

bool in_key_mode(const termios& t);
// The stream's mode: the keys' mode with the terminal's interrupt on, as
// Ctrl-C, and quit and suspend off.
bool in_stream_mode(const termios& t);
// The differences between two sets of terminal settings, empty when none.
std::string settings_difference(const termios& a, const termios& b);

// A wait status as text: "exit 0", "killed by Interrupt", "still running" (-1).
std::string describe(int status);
std::string killed_by(int number);

// No file the program writes may grow past this: a stream into a file that
// a failing test leaves running cannot fill the disk.
constexpr long long program_file_limit = 256ll << 20;

// How the program is started.
struct Start {
    enum Session {
        terminal_window,  // a session of its own, the terminal its controlling terminal
        job,              // a process group of its own in our session, as a shell's job
        no_terminal,      // a session of its own without a controlling terminal
    } session = terminal_window;
    std::string input_path;   // empty: input_fd
    int input_fd = -1;        // -1: the terminal
    int output_fd = -1;       // -1: output_path, or the terminal
    std::string output_path;  // a file the program writes, from its start
    bool line_feed_to_crlf = true;  // the terminal's own ONLCR
    int ignored_signal = 0;         // a signal the program inherits as ignored (nohup)
    int error_fd = -1;              // -1: error_path, or the terminal
    std::string error_path;         // a file for standard error
    std::vector<int> closed;        // standard descriptors the program starts without
    std::vector<std::string> environment;  // NAME=value set for it, NAME= left out
    std::string clear = clear_sequence;    // what a clear is on this terminal
    std::string shell_command;             // non-empty: run by sh -c, which starts the program
};

// The program on a pseudo-terminal of 80 x 25 whose settings are a little
// out of the ordinary, so that a restore to some default would show.
class Program {
public:
    explicit Program(const Start& start = Start());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    time_t started() const { return started_; }
    const termios& found_settings() const { return found_; }
    termios settings() const;

    void send(const std::string& bytes);
    // The terminal window closes.
    void close_terminal();
    // Reads what the terminal got for up to `wait_ms`.
    void pump(int wait_ms);
    // Reads what is still on its way: a pseudo-terminal hands written bytes
    // to the other side a moment later, so the last of them may follow the
    // program's end.
    void drain();
    // Reads on until `done` holds; false if patience ran out first.
    bool read_until(const std::function<bool()>& done);

    int clears() const { return clears_; }
    const std::string& seen() const { return seen_; }
    std::size_t count_seen(const std::string& what) const { return count_of(seen_, what); }

    bool running();
    // Waits for the end, reading on; the wait status, or -1 if it did not end.
    int wait_end();
    bool wait_stopped();

private:
    const std::string clear_;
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

// tmux as the terminal: keys by name, sent by tmux as the sequences it
// gives its panes. The pane's output is piped to a file, where the clears
// are counted; a shell around the program keeps its exit status and the
// terminal's settings ("stty -g") before and after.
class TmuxPane {
public:
    TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool ok() const { return ok_; }
    bool alive() const { return tmux_.run("has-session -t invite") == 0; }
    int send(const std::string& keys) { return tmux_.run("send-keys -t invite " + keys); }
    std::string output() const { return read_file(folder_.path + "output"); }
    std::string file(const char* name) const { return read_file(folder_.path + name); }
    int clears() const { return static_cast<int>(count_of(output(), clear_sequence)); }

    // Sends a key by name and waits for the clears (and the stream) it must give.
    void press(const std::string& key, int clears, bool stream_runs = false);

private:
    ScratchFolder folder_;
    TmuxServer tmux_;
    bool ok_ = false;
};

// An interactive bash in a tmux pane, as a user has it, from which the
// program is started; whatever the program leaves unread goes to bash's
// command line next. A small launcher between them writes the program's pid
// and, once it has ended, its status as the shell gives it.
class TmuxShell {
public:
    TmuxShell();
    TmuxShell(const TmuxShell&) = delete;
    TmuxShell& operator=(const TmuxShell&) = delete;

    bool ok() const { return ok_; }
    std::string file(const std::string& name) const { return read_file(folder_.path + name); }
    bool exists(const std::string& name) const;
    // The pane's scrollback and screen, as text.
    std::string history() const { return tmux_.output("capture-pane -p -S - -E - -t shell"); }
    // A command line typed into the shell, and Enter.
    int type(const std::string& line);
    int send(const std::string& keys) { return tmux_.run("send-keys -t shell " + keys); }
    int paste(const std::string& text);
    // Bytes waiting in the pane's terminal, not yet read by anyone.
    int unread() const;
    std::size_t count(const std::string& what) const { return count_of(file("output"), what); }

private:
    ScratchFolder folder_;
    TmuxServer tmux_;
    bool ok_ = false;
};

// A GNU screen session of its own, named, in a folder of its own (with its
// screenrc): ended with its windows when the object goes, attached or not.
class ScreenSession {
public:
    ScreenSession(const std::string& name, const std::string& screenrc);
    ~ScreenSession();
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;

    const std::string& name() const { return name_; }
    const std::string& folder() const { return folder_.path; }
    std::string file(const std::string& name) const { return read_file(folder_.path + name); }
    // screen -S NAME with these arguments, quietly; its exit status.
    int command(const std::string& arguments) const;

private:
    std::string name_;
    ScratchFolder folder_;
};

// GNU screen with its window in ISO 8859-1, the program in the Finnish
// Latin-1 locale of folder `locales` (LOCPATH), detached.
class ScreenWindow {
public:
    explicit ScreenWindow(const std::string& locales);

    bool ok() const { return ok_; }
    std::string file(const std::string& name) const { return session_.file(name); }
    // Typed into the window, as screen's "stuff" gives its input.
    int type(const std::string& bytes) { return session_.command("-X stuff '" + bytes + "'"); }
    // What the window shows, one line a row.
    std::string shown();

private:
    ScreenSession session_;
    bool ok_ = false;
};

// Whether a process has ended (a zombie counts).
bool gone(pid_t pid);
// The bytes a process has handed to write and its kin, -1 once it is gone.
long long written_so_far(pid_t pid);
