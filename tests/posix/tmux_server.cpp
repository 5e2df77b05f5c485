// A tmux server of its own on a private socket, gone with the object.
#include "tmux_server.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

TmuxServer::TmuxServer(std::string socket) : socket_(std::move(socket)) {}

void TmuxServer::end() const {
    run("kill-server");
    // Where tmux keeps its sockets; the server does not remove its own, nor
    // the folder it made for them (which goes once no other socket is there).
    const char* base = std::getenv("TMUX_TMPDIR");
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/tmux-" + std::to_string(getuid());
    unlink((folder + "/" + socket_).c_str());
    rmdir(folder.c_str());
}

std::string TmuxServer::command(const std::string& arguments) const {
    // A tmux of the user's own around the test must not be the one spoken to;
    // a pane's command given as one string runs in /bin/sh, whatever login
    // shell the user has (tmux takes its default shell from SHELL).
    return "env -u TMUX SHELL=/bin/sh tmux -L " + socket_ + " -f /dev/null " + arguments;
}

int TmuxServer::run(const std::string& arguments) const {
    return std::system((command(arguments) + " >/dev/null 2>&1").c_str());
}

std::string TmuxServer::output(const std::string& arguments) const {
    std::string out;
    if (FILE* tmux = popen((command(arguments) + " 2>/dev/null").c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, tmux)) > 0;) out.append(chunk, got);
        pclose(tmux);
    }
    return out;
}
