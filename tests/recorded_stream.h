// The program's own output, as the recording console logs it: each write's
// bytes and each clear, in order. Run without a key script, every key read
// gets 0 at once and the interlude's stream stops before its first line, so
// the log is the whole of what a run writes apart from that stream.
#ifndef INVITE_TESTS_RECORDED_STREAM_H
#define INVITE_TESTS_RECORDED_STREAM_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace recorded {

struct Event {
    enum Kind { write, clear, key_read, key_test, other } kind;
    std::string bytes;  // what a write wrote
};

// Undoes the log's escaping of a written line.
inline std::string unescape(const std::string& logged) {
    std::string bytes;
    for (std::size_t i = 0; i < logged.size(); ++i) {
        if (logged[i] != '\\' || i + 1 == logged.size()) {
            bytes += logged[i];
            continue;
        }
        const char kind = logged[++i];
        if (kind == 'e') bytes += '\033';
        else if (kind == 'a') bytes += '\a';
        else if (kind == 'n') bytes += '\n';
        else if (kind == 'x') {
            bytes += static_cast<char>(std::stoi(logged.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else bytes += kind;
    }
    return bytes;
}

// The recording console's log of one run, a line per call. `script` is the
// key script (see recording_console.cpp); *status gets the exit status.
inline std::vector<std::string> log_of_run(const char* binary, const std::string& script, int* status = nullptr) {
    std::vector<std::string> log;
    const std::string command = script.empty() ? std::string("env -u INVITE_SCRIPT ") + binary
                                               : "INVITE_SCRIPT='" + script + "' " + binary;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return log;
    }
    std::string all;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) all.append(chunk, got);
    const int ended = pclose(pipe);
    if (status) *status = ended;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        log.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return log;
}

inline std::vector<Event> run(const char* binary) {
    std::vector<Event> events;
    for (const std::string& line : log_of_run(binary, "")) {
        if (line.rfind("write ", 0) == 0) events.push_back({Event::write, unescape(line.substr(6))});
        else if (line == "clear") events.push_back({Event::clear, ""});
        else if (line.rfind("getch", 0) == 0) events.push_back({Event::key_read, ""});
        else if (line.rfind("kbhit", 0) == 0) events.push_back({Event::key_test, ""});
        else events.push_back({Event::other, ""});
    }
    return events;
}

// Everything written, split where the interlude's stream goes: before the
// key test that ends it, and after.
struct AroundTheStream {
    std::vector<Event> before, after;
};

inline AroundTheStream split_at_stream(const std::vector<Event>& events) {
    AroundTheStream parts;
    bool seen = false;
    for (const Event& event : events) {
        if (!seen && event.kind == Event::key_test) {
            seen = true;
            continue;
        }
        (seen ? parts.after : parts.before).push_back(event);
    }
    return parts;
}

}  // namespace recorded

#endif
