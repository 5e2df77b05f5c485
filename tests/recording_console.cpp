// A console that records: every call the presenter makes is logged to
// standard output as one line, and keys come from a script, so a test can
// read the whole run as an ordered log.
//
// The script is the environment variable INVITE_SCRIPT, tokens apart by
// spaces:
//   13      a key giving code 13, already waiting
//   65@3    a key giving code 65 that arrives after kbhit has said "no" 3 times
//   t=N     the clock reads N seconds
// When the keys run out, getch returns 0 at once and kbhit says "yes", as a
// terminal does when input has ended.
#include "../console/console.h"
#include "../console/format.h"
#include "../console/rand15.h"
#include "../presenter/presenter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ScriptedKey {
    int code;
    int polls_before;  // kbhit calls that answer "no" before it is there
};

std::vector<ScriptedKey> keys;
std::size_t next_key = 0;
long clock_seconds = 0;
bool loaded = false;

void load_script() {
    if (loaded) return;
    loaded = true;
    const char* script = std::getenv("INVITE_SCRIPT");
    if (!script) return;
    std::string all(script);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find(' ', at);
        const std::string token = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        if (token.empty()) continue;
        if (token.rfind("t=", 0) == 0) {
            clock_seconds = std::strtol(token.c_str() + 2, nullptr, 10);
            continue;
        }
        ScriptedKey key{0, 0};
        key.code = static_cast<int>(std::strtol(token.c_str(), nullptr, 10));
        const std::size_t delay = token.find('@');
        if (delay != std::string::npos) key.polls_before = static_cast<int>(std::strtol(token.c_str() + delay + 1, nullptr, 10));
        keys.push_back(key);
    }
}

std::string pending_write;

void collect(const char* bytes, unsigned count) { pending_write.append(bytes, count); }

void log_write(const std::string& bytes) {
    std::string line = "write ";
    char hex[8];
    for (const unsigned char c : bytes) {
        if (c == 27) line += "\\e";
        else if (c == 7) line += "\\a";
        else if (c == '\n') line += "\\n";
        else if (c == '\\') line += "\\\\";
        else if (c < 32 || c >= 127) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            line += hex;
        } else line += static_cast<char>(c);
    }
    std::puts(line.c_str());
}

}  // namespace

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    pending_write.clear();
    const int written = format_decimal_only(format, args, collect);
    va_end(args);
    log_write(pending_write);
    return written;
}

void clrscr() { std::puts("clear"); }

int getch() {
    load_script();
    int code = 0;
    if (next_key < keys.size()) code = keys[next_key++].code;
    std::printf("getch %d\n", code);
    return code;
}

int kbhit() {
    load_script();
    int waiting = 1;
    if (next_key < keys.size() && keys[next_key].polls_before > 0) {
        --keys[next_key].polls_before;
        waiting = 0;
    }
    std::printf("kbhit %d\n", waiting);
    return waiting;
}

long time(long* timer) {
    load_script();
    if (timer) *timer = clock_seconds;
    std::printf("time %ld\n", clock_seconds);
    return clock_seconds;
}

void srand(unsigned seed) {
    std::printf("srand %u\n", seed);
    rand15_seed(seed);
}

int rand() {
    const int value = rand15_next();
    std::printf("rand %d\n", value);
    return value;
}

}  // namespace console

int main() {
    run_invitation();
    return 0;
}
