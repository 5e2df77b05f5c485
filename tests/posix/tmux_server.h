// A tmux server of its own on a private socket, gone with the object: the
// terminal the tests and the benchmark run the program in.
#pragma once

#include <string>

class TmuxServer {
public:
    explicit TmuxServer(std::string socket);
    ~TmuxServer() { end(); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Kills the server and removes the socket file tmux leaves behind.
    void end() const;
    // tmux with these arguments (shell words), quietly; its exit status.
    int run(const std::string& arguments) const;
    // What tmux with these arguments prints.
    std::string output(const std::string& arguments) const;

private:
    std::string command(const std::string& arguments) const;
    std::string socket_;
};
