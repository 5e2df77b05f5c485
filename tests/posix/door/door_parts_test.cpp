// The door's pure parts: telnet's commands taken out of a caller's keys,
// the drop files' reader, the caller's time, and PC ANSI terminals told from
// this system's own terminfo entries. Built with the sanitizers.
#include "../../../console/posix/caller_time.h"
#include "../../../console/posix/drop_file.h"
#include "../../../console/posix/pc_ansi_terminal.h"
#include "../../../console/posix/telnet_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The keys of `bytes` fed in pieces of `piece` bytes (0: all at once).
std::string keys_of(const std::string& bytes, std::size_t piece = 0) {
    console::TelnetInput filter;
    std::string keys;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = piece ? std::min(piece, bytes.size() - at) : bytes.size();
        const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
        for (std::size_t i = 0; i < size; ++i) copy[i] = static_cast<unsigned char>(bytes[at + i]);
        const unsigned kept = console::filter_telnet_input(&filter, copy.get(), static_cast<unsigned>(size));
        keys.append(reinterpret_cast<const char*>(copy.get()), kept);
        at += size;
    }
    return keys;
}

const std::string iac = "\xff";
const std::string will = "\xfb", wont = "\xfc", do_ = "\xfd", dont = "\xfe", sb = "\xfa", se = "\xf0";

TEST(TelnetInput, CommandsAreNoKeys) {
    struct Case {
        const char* what;
        std::string in, keys;
    } cases[] = {
        {"plain keys", "abc\x1b\x03", "abc\x1b\x03"},
        {"a client's opening negotiation", iac + do_ + "\x01" + iac + will + "\x03", ""},
        {"every kind of negotiation between keys", "a" + iac + will + "\x18" + "b" + iac + wont + "\x01" + iac + do_ + "\x03" + iac + dont + "\x22" + "c", "abc"},
        {"a subnegotiation: the terminal type", iac + sb + "\x18\x00" + "ANSI" + iac + se + "x", "x"},
        {"a subnegotiation with 255 inside", iac + sb + "\x1f" + iac + iac + "\x50" + iac + se + "y", "y"},
        {"commands of their own: NOP, AYT, AO, GA", iac + "\xf1" + iac + "\xf6" + iac + "\xf5" + iac + "\xf9" + "z", "z"},
        {"Interrupt Process and Break are Ctrl-C", "a" + iac + "\xf4" + iac + "\xf3" + "b", "a\x03\x03" "b"},
        {"IAC IAC is the key 255", "a" + iac + iac + "b", "a\xff" "b"},
        {"Enter as CR LF is one key", "\r\n\r\n", "\r\r"},
        {"Enter as CR NUL is one key", std::string("\r\0\r\0", 4), "\r\r"},
        {"a lone CR, then a key", "\rq", "\rq"},
        {"LF and NUL on their own are keys", std::string("\n\0", 2), std::string("\n\0", 2)},
        {"a negotiation after Enter", "\r" + iac + do_ + "\x01" + "\n", "\r\n"},
        {"an option byte that looks like IAC", iac + will + iac + "k", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_of(c.in), c.keys);
        // The same however the bytes are split as they arrive.
        for (std::size_t piece = 1; piece <= 4; ++piece) EXPECT_EQ(keys_of(c.in, piece), c.keys) << "pieces of " << piece;
    }
}

// A telnet server's side: the keys, and the answers it sends, for bytes
// fed in pieces of `piece` (0: all at once) after its opening offer. Each
// piece's answers go into a buffer of exactly the room promised, which the
// sanitizers watch.
struct Served {
    std::string keys, replies;
};

Served served(const std::string& bytes, std::size_t piece = 0) {
    console::TelnetInput filter;
    unsigned char offer[console::telnet_offer_size];
    console::telnet_offer(&filter, offer);
    Served out;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = piece ? std::min(piece, bytes.size() - at) : bytes.size();
        const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
        for (std::size_t i = 0; i < size; ++i) copy[i] = static_cast<unsigned char>(bytes[at + i]);
        const unsigned room = console::telnet_replies_room;
        const std::unique_ptr<unsigned char[]> replies(new unsigned char[room]);
        unsigned replies_used = 0;
        const unsigned kept = console::filter_telnet_input(&filter, copy.get(), static_cast<unsigned>(size),
                                                           replies.get(), &replies_used);
        EXPECT_LE(replies_used, room);
        out.keys.append(reinterpret_cast<const char*>(copy.get()), kept);
        out.replies.append(reinterpret_cast<const char*>(replies.get()), replies_used);
        at += size;
    }
    return out;
}

const std::string echo = "\x01", sga = "\x03", timing_mark = "\x06", ttype = "\x18", ayt = "\xf6";
const std::string send_ttype = iac + sb + ttype + std::string(1, '\x01') + iac + se;

TEST(TelnetInput, TheServersAnswers) {
    unsigned char offer[console::telnet_offer_size];
    console::TelnetInput opened;
    console::telnet_offer(&opened, offer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(offer), sizeof offer),
              iac + will + echo + iac + will + sga + iac + do_ + ttype);

    struct Case {
        const char* what;
        std::string in, keys, replies;
    } cases[] = {
        {"the client takes the offer: nothing more", iac + do_ + echo + iac + do_ + sga + "k", "k", ""},
        {"the client refuses it: nothing more", iac + dont + echo + iac + dont + sga + "k", "k", ""},
        {"the client's own offers are refused", iac + will + "\x20" + iac + will + "\x1f" + iac + will + "\x22",
         "", iac + dont + "\x20" + iac + dont + "\x1f" + iac + dont + "\x22"},
        {"the terminal type given: asked for once", iac + will + ttype + iac + wont + ttype + iac + will + ttype, "",
         send_ttype + iac + dont + ttype + iac + do_ + ttype},
        {"the client's go-ahead suppression is taken, once", iac + will + sga + iac + will + sga, "", iac + do_ + sga},
        {"and let go, once", iac + will + sga + iac + wont + sga + iac + wont + sga, "", iac + do_ + sga + iac + dont + sga},
        {"a withdrawal of what is off needs no answer", iac + wont + "\x20" + iac + dont + "\x22", "", ""},
        {"asked for what we do not do: refused", iac + do_ + std::string(1, '\0') + iac + do_ + "\x22", "",
         iac + wont + std::string(1, '\0') + iac + wont + "\x22"},
        {"echo taken, turned off, and on again", iac + do_ + echo + iac + dont + echo + iac + dont + echo + iac + do_ + echo + iac + do_ + echo,
         "", iac + wont + echo + iac + will + echo},
        {"a timing mark answered once, again after a key", iac + do_ + timing_mark + iac + do_ + timing_mark + "a" +
         iac + do_ + timing_mark, "a", iac + will + timing_mark + iac + will + timing_mark},
        {"a timing mark answered again after a command", iac + do_ + timing_mark + iac + "\xf1" + iac + do_ + timing_mark,
         "", iac + will + timing_mark + iac + will + timing_mark},
        {"a timing mark withdrawn, and asked for again with nothing between: refused", iac + do_ + timing_mark + iac + dont +
         timing_mark + iac + dont + timing_mark + iac + do_ + timing_mark, "",
         iac + will + timing_mark + iac + wont + timing_mark + iac + wont + timing_mark},
        {"echo refused, then turned on and off again and again: agreed three times, then refused",
         [] { std::string s; for (int i = 0; i < 5; ++i) s += iac + dont + echo + iac + do_ + echo; return s; }(), "",
         [] { std::string s; for (int i = 0; i < 3; ++i) s += iac + will + echo + iac + wont + echo; return s + iac + wont + echo + iac + wont + echo; }()},
        {"the client's own timing mark is refused", iac + will + timing_mark + iac + wont + timing_mark, "",
         iac + dont + timing_mark},
        {"Are You There: a line of its own", "a" + iac + ayt + "b", "ab", "\r\n[Yes]\r\n"},
        {"Ctrl-C from a client in line mode: IP and a timing mark", iac + "\xf4" + iac + do_ + timing_mark, "\x03",
         iac + will + timing_mark},
        {"a flood of NOPs, then a key", [] { std::string s; for (int i = 0; i < 5000; ++i) s += iac + "\xf1"; return s; }() + "q",
         "q", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t piece = 0; piece <= 4; ++piece) {
            const Served got = served(c.in, piece);
            EXPECT_EQ(got.keys, c.keys) << "pieces of " << piece;
            EXPECT_EQ(got.replies, c.replies) << "pieces of " << piece;
        }
        // Behind a board nothing is ever answered, and the keys are the same.
        EXPECT_EQ(keys_of(c.in), c.keys);
    }
}

// A client that agrees to everything and acknowledges every request, the
// kind that loops against a server that does the same: against ours the
// talk ends after a round or two, whatever it starts with.
TEST(TelnetInput, NoNegotiationLoops) {
    for (const std::string& start : {std::string(), iac + dont + echo, iac + will + "\x18" + iac + do_ + "\x22",
                                     iac + do_ + echo + iac + dont + sga + iac + wont + echo}) {
        console::TelnetInput filter;
        unsigned char offer[console::telnet_offer_size];
        console::telnet_offer(&filter, offer);
        std::string to_client(reinterpret_cast<const char*>(offer), sizeof offer);
        std::string to_server = start;
        int rounds = 0;
        for (; rounds < 20 && (!to_client.empty() || !to_server.empty()); ++rounds) {
            // The client answers what the server sent: WILL with DO, DO with WILL, ...
            for (std::size_t i = 0; i + 2 < to_client.size(); i += 3) {
                const unsigned char verb = static_cast<unsigned char>(to_client[i + 1]);
                const char answer = static_cast<char>(verb == 251 ? 253 : verb == 252 ? 254 : verb == 253 ? 251 : 252);
                to_server += iac + answer + to_client[i + 2];
            }
            std::vector<unsigned char> bytes(to_server.begin(), to_server.end());
            std::vector<unsigned char> replies(console::telnet_replies_room);
            console::telnet_time_passes(&filter, 1000000LL * (rounds + 1));  // the bound never holds it back
            unsigned replies_used = 0;
            console::filter_telnet_input(&filter, bytes.data(), static_cast<unsigned>(bytes.size()), replies.data(),
                                         &replies_used);
            to_client.assign(reinterpret_cast<const char*>(replies.data()), replies_used);
            to_server.clear();
        }
        EXPECT_LE(rounds, 3) << "a negotiation that goes on";
    }
}

// What the server sends for what the client sends, answers only; the
// clock at `now_ms`.
std::string answers(console::TelnetInput* filter, const std::string& from_client, long long now_ms) {
    console::telnet_time_passes(filter, now_ms);
    std::vector<unsigned char> bytes(from_client.begin(), from_client.end());
    std::vector<unsigned char> replies(console::telnet_replies_room);
    unsigned replies_used = 0;
    console::filter_telnet_input(filter, bytes.data(), static_cast<unsigned>(bytes.size()), replies.data(), &replies_used);
    return std::string(reinterpret_cast<const char*>(replies.data()), replies_used);
}

// Every negotiation of `bytes`, as (verb, option).
std::vector<std::pair<unsigned char, unsigned char>> negotiations(const std::string& bytes) {
    std::vector<std::pair<unsigned char, unsigned char>> found;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        const unsigned char verb = static_cast<unsigned char>(bytes[i + 1]);
        if (bytes[i] == iac[0] && verb >= 251) {
            found.emplace_back(verb, static_cast<unsigned char>(bytes[i + 2]));
            i += 2;
        }
    }
    return found;
}

// The client that answers everything the other way round (each WILL with
// DO, each DO with WILL, each WONT with DONT, each DONT with WONT), after a
// burst of every request for options 0-39 and 255: the talk ends.
TEST(TelnetInput, TheFlipEveryAnswerClientGetsAnEnd) {
    console::TelnetInput filter;
    unsigned char offer[console::telnet_offer_size];
    console::telnet_offer(&filter, offer);
    std::string burst;
    for (int option = 0; option <= 40; ++option)
        for (const std::string& verb : {will, do_, wont, dont}) burst += iac + verb + static_cast<char>(option == 40 ? 255 : option);
    std::string to_client = std::string(reinterpret_cast<const char*>(offer), sizeof offer);
    to_client += answers(&filter, burst, 1000);
    long long now = 1000;
    int rounds = 0;
    std::size_t after_the_burst = 0;
    for (; rounds < 50 && !to_client.empty(); ++rounds) {
        std::string flipped;
        for (const auto& [verb, option] : negotiations(to_client))
            flipped += iac + static_cast<char>(verb == 251 ? 253 : verb == 253 ? 251 : verb == 252 ? 254 : 252) +
                       static_cast<char>(option);
        now += 10000;  // time enough that the bound holds nothing back
        to_client = answers(&filter, flipped, now);
        after_the_burst += negotiations(to_client).size();
    }
    EXPECT_LE(rounds, 5) << "a negotiation that goes on";
    EXPECT_LT(after_the_burst, 50u);
}

// A client that asks the same thousands of times, or keeps making the
// server answer: what it gets is bounded, and nothing comes once it stops.
TEST(TelnetInput, TheAnswersAreBounded) {
    struct Case {
        const char* what;
        std::string request;
    } cases[] = {
        {"DO NAWS again and again", iac + do_ + "\x1f"},
        {"WILL LINEMODE again and again", iac + will + "\x22"},
        {"a timing mark after a NOP, again and again", iac + "\xf1" + iac + do_ + timing_mark},
        {"Are You There again and again", iac + ayt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console::TelnetInput filter;
        unsigned char offer[console::telnet_offer_size];
        console::telnet_offer(&filter, offer);
        console::TelnetInput fresh = filter;
        const std::string one_answer = answers(&fresh, c.request, 1000);
        ASSERT_FALSE(one_answer.empty());
        std::string flood;
        for (int i = 0; i < 5000; ++i) flood += c.request;
        EXPECT_LE(answers(&filter, flood, 1000).size(), console::telnet_reply_burst);
        // Ten seconds of it, a read each 10 ms: a few hundred bytes a second.
        std::size_t sent = 0;
        for (long long now = 1010; now <= 11000; now += 10) sent += answers(&filter, flood, now).size();
        EXPECT_LE(sent, 10u * console::telnet_reply_bytes_a_second + 16) << sent;
        EXPECT_GE(sent, 5u * console::telnet_reply_bytes_a_second) << "answered at all";
        // The bound grows back, and the next request is answered whole.
        EXPECT_EQ(answers(&filter, c.request, 20000), one_answer);
    }
}

// The terminal's name, asked for at the start: told once, in any case.
TEST(TelnetInput, TheTerminalType) {
    struct Case {
        const char* what;
        std::string from_client;
        const char* name;  // null: settled without a name
        bool settled;
    } cases[] = {
        {"told in upper case, as clients send it", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + "XTERM-256COLOR" + iac + se,
         "xterm-256color", true},
        {"a PC ANSI name", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + "ANSI-BBS" + iac + se, "ansi-bbs", true},
        {"refused", iac + wont + ttype, nullptr, true},
        {"agreed, not told yet", iac + will + ttype, nullptr, false},
        {"never answered", "k", nullptr, false},
        {"told before asked for: not taken", iac + sb + ttype + std::string(1, '\0') + "VT100" + iac + se, nullptr, false},
        {"a byte 255 and a control inside", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + "a" + iac + iac + "\x01" "b" + iac + se,
         "a??b", true},
        {"an empty name", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + iac + se, nullptr, true},
        {"longer than 40 characters: cut", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + std::string(60, 'X') + iac + se,
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", true},
        {"told twice: the first", iac + will + ttype + iac + sb + ttype + std::string(1, '\0') + "LINUX" + iac + se + iac + sb + ttype +
         std::string(1, '\0') + "ANSI" + iac + se, "linux", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            console::TelnetInput filter;
            unsigned char offer[console::telnet_offer_size];
            console::telnet_offer(&filter, offer);
            EXPECT_FALSE(console::terminal_type_settled(filter));
            for (std::size_t at = 0; at < c.from_client.size(); at += piece) answers(&filter, c.from_client.substr(at, piece), 1000);
            EXPECT_EQ(console::terminal_type_settled(filter), c.settled);
            const bool named = filter.terminal_type_state == console::TelnetInput::named;
            EXPECT_EQ(named, c.name != nullptr);
            if (c.name && named) {
                EXPECT_STREQ(filter.terminal_type, c.name);
            }
        }
    }
    // Behind a board nothing is asked, so nothing is waited for.
    EXPECT_TRUE(console::terminal_type_settled(console::TelnetInput()));
}

TEST(TelnetInput, RandomBytesSplitAnywhere) {
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random() % 6 == 0 ? 0xff : random() % 256);
        const std::string whole = keys_of(bytes);
        EXPECT_LE(whole.size(), bytes.size());
        EXPECT_EQ(keys_of(bytes, 1 + random() % 7), whole);
        const std::size_t piece = 1 + random() % 7;
        EXPECT_EQ(served(bytes, piece).keys, whole);
        EXPECT_EQ(served(bytes, piece).replies, served(bytes).replies);
    }
}

// A drop file of this run's own, removed afterwards.
struct DropFile {
    explicit DropFile(const std::string& text)
        : path(testing::TempDir() + "invite-door32-" + std::to_string(getpid()) + "-" + std::to_string(counter++)) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    ~DropFile() { unlink(path.c_str()); }
    const std::string path;
    static int counter;
};
int DropFile::counter = 0;

std::string door32(const std::string& comm, const std::string& handle, const std::string& minutes, const char* eol = "\r\n") {
    const std::string lines[] = {comm, handle, "38400", "Mystic 1.12 A48", "17", "Aino Caller", "aino", "20", minutes, "1", "3"};
    std::string text;
    for (const std::string& line : lines) text += line + eol;
    return text;
}

TEST(DropFile, Door32ReadsWhatTheDoorNeeds) {
    struct Case {
        const char* what;
        std::string text;
        int comm_type, handle;
        long minutes;
    } cases[] = {
        {"telnet, DOS line ends", door32("2", "7", "59"), 2, 7, 59},
        {"Unix line ends", door32("2", "12", "0", "\n"), 2, 12, 0},
        {"CR alone as the line end", door32("2", "13", "45", "\r"), 2, 13, 45},
        {"a UTF-8 byte-order mark first", "\xef\xbb\xbf" + door32("2", "14", "30"), 2, 14, 30},
        {"a byte-order mark and CR alone", "\xef\xbb\xbf" + door32("0", "0", "5", "\r"), 0, 0, 5},
        {"local, no final line end", door32("0", "0", "120").substr(0, door32("0", "0", "120").size() - 2), 0, 0, 120},
        {"spaces around the numbers", door32(" 2 ", "5 ", " 30"), 2, 5, 30},
        {"lines beyond the eleventh", door32("2", "9", "5") + "extra\r\n", 2, 9, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile file(c.text);
        console::DropFile door{};
        char why[console::why_room];
        ASSERT_EQ(console::read_drop_file(file.path.c_str(), console::door32_sys, &door, why), nullptr) << why;
        EXPECT_EQ(door.connection, c.comm_type == 0   ? console::DropFile::local
                                   : c.comm_type == 1 ? console::DropFile::serial
                                                      : console::DropFile::socket);
        EXPECT_EQ(door.handle, c.handle);
        EXPECT_EQ(door.minutes_left, c.minutes);
    }
}

TEST(DropFile, Door32SaysWhatIsWrong) {
    struct Case {
        const char* what;
        std::string text;
        const char* said;
    } cases[] = {
        {"empty", "", "it has 0 lines, and one needs at least 11"},
        {"ten lines", door32("2", "7", "59").substr(0, door32("2", "7", "59").rfind("3\r\n")), "it has 10 lines, and one needs at least 11"},
        {"one line, its ends of an old Mac's kind lost", "2 7 38400", "it has 1 line, and"},
        {"an empty line first", "\n" + door32("2", "7", "59", "\n"), "line 1, the comm type, is \"\", not"},
        {"comm type 3", door32("3", "7", "59"), "line 1, the comm type, is \"3\", not 0, 1 or 2"},
        {"comm type a word", door32("telnet", "7", "59"), "line 1, the comm type, is \"telnet\""},
        {"a byte-order mark of UTF-16", "\xff\xfe" + door32("2", "7", "59"), "line 1, the comm type, is \"??2\""},
        {"handle negative", door32("2", "-1", "59"), "line 2, the comm handle, is \"-1\", not a number"},
        {"handle 2^40", door32("2", "1099511627776", "59"), "line 2, the comm handle, is \"1099511627776\", larger than any descriptor"},
        {"handle empty", door32("2", "", "59"), "line 2, the comm handle, is \"\""},
        {"time left a word", door32("2", "7", "lots"), "line 9, the time left, is \"lots\", not a number of minutes"},
        {"time left far too large", door32("2", "7", "99999999"), "line 9, the time left, is \"99999999\", more minutes than a board gives"},
        {"a long line shown cut", door32("2", "7", std::string(60, 'x')), "is \"xxxxxxxxxxxxxxxxxxxxxxxx...\""},
        {"not text at all", std::string(20000, '\x01'), "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile file(c.text);
        console::DropFile door{};
        char why[console::why_room];
        const char* said = console::read_drop_file(file.path.c_str(), console::door32_sys, &door, why);
        ASSERT_NE(said, nullptr);
        EXPECT_NE(std::string(said).find(c.said), std::string::npos) << said;
        EXPECT_NE(std::string(said).find(file.path), std::string::npos) << said;
    }
    console::DropFile door{};
    char why[console::why_room];
    const char* said = console::read_drop_file("/nonexistent/DOOR32.SYS", console::door32_sys, &door, why);
    ASSERT_NE(said, nullptr);
    EXPECT_NE(std::string(said).find("No such file or directory"), std::string::npos) << said;

    // What is no file: a FIFO with no writer (which would hold the door), a
    // device, a directory.
    const std::string fifo = testing::TempDir() + "invite-door32-fifo-" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero"), testing::TempDir()}) {
        said = console::read_drop_file(path.c_str(), console::door32_sys, &door, why);
        ASSERT_NE(said, nullptr) << path;
        EXPECT_EQ(std::string(said).find(path + ": is not a regular file ("), 0u) << said;
    }
    EXPECT_NE(std::string(console::read_drop_file(fifo.c_str(), console::door32_sys, &door, why)).find("(a FIFO)"),
              std::string::npos);
    unlink(fifo.c_str());
}

// A DOOR.SYS laid out as its published description has it: 52 lines (the
// newer form), or the original 31; line 1 the comm port, line 18 the
// seconds and line 19 the minutes left.
std::string door_sys(const std::string& port, const std::string& minutes, unsigned lines = 52, const char* eol = "\r\n") {
    const std::string fields[] = {port, "38400", "8", "1", "19200", "Y", "Y", "Y", "Y", "Aino Caller", "Lahti, Finland",
                                  "03 555-0100", "03 555-0101", "PASSWORD", "110", "17", "06/19/96", "3540", minutes, "GR",
                                  "25", "N", "1,2,3", "1", "01/01/99", "17", "Z", "0", "3", "0", "9999", "01/01/70",
                                  "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Sysop", "aino", "00:00", "Y", "N", "Y", "7", "0",
                                  "06/19/96", "12:00", "11:00", "9999", "0", "0", "0", "", "3", "0"};
    std::string text;
    for (unsigned i = 0; i < lines; ++i) text += fields[i] + eol;
    return text;
}

TEST(DropFile, DoorSysReadsWhatTheDoorNeeds) {
    struct Case {
        const char* what;
        std::string text;
        console::DropFile::Connection connection;
        long minutes;
    } cases[] = {
        {"52 lines, DOS line ends, a caller", door_sys("COM1:", "59"), console::DropFile::standard_streams, 59},
        {"52 lines, Unix line ends", door_sys("COM1:", "1", 52, "\n"), console::DropFile::standard_streams, 1},
        {"the original 31 lines", door_sys("COM2:", "30", 31), console::DropFile::standard_streams, 30},
        {"local", door_sys("COM0:", "120"), console::DropFile::local, 120},
        {"the port without its colon, in lower case", door_sys("com0", "5"), console::DropFile::local, 5},
        {"no time left", door_sys("COM1:", "0"), console::DropFile::standard_streams, 0},
        {"a byte-order mark first, no final line end", "\xef\xbb\xbf" + door_sys("COM1:", "9").substr(0, door_sys("COM1:", "9").size() - 2),
         console::DropFile::standard_streams, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile file(c.text);
        console::DropFile door{};
        char why[console::why_room];
        ASSERT_EQ(console::read_drop_file(file.path.c_str(), console::door_sys, &door, why), nullptr) << why;
        EXPECT_EQ(door.connection, c.connection);
        EXPECT_EQ(door.minutes_left, c.minutes);
    }
}

TEST(DropFile, DoorSysSaysWhatIsWrong) {
    struct Case {
        const char* what;
        std::string text;
        const char* said;
    } cases[] = {
        {"empty", "", "not a DOOR.SYS drop file: it has 0 lines, and one needs at least 31"},
        {"30 lines", door_sys("COM1:", "59", 30), "it has 30 lines, and one needs at least 31"},
        {"a DOOR32.SYS instead", door32("2", "7", "59"), "it has 11 lines, and one needs at least 31"},
        {"a comm port that is none", door_sys("LPT1:", "59"), "line 1, the comm port, is \"LPT1:\", not COM0: (local)"},
        {"a comm port with no number", door_sys("COM:", "59"), "line 1, the comm port, is \"COM:\""},
        {"the minutes left a word", door_sys("COM1:", "lots"), "line 19, the minutes left, is \"lots\", not a number of minutes"},
        {"the minutes left negative", door_sys("COM1:", "-5"), "line 19, the minutes left, is \"-5\""},
        {"the minutes left far too many", door_sys("COM1:", "99999999"), "is \"99999999\", more minutes than a board gives"},
        {"the minutes left empty", door_sys("COM1:", ""), "line 19, the minutes left, is \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile file(c.text);
        console::DropFile door{};
        char why[console::why_room];
        const char* said = console::read_drop_file(file.path.c_str(), console::door_sys, &door, why);
        ASSERT_NE(said, nullptr);
        EXPECT_NE(std::string(said).find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::string(said).find(file.path + ": "), 0u) << said;
    }
}

TEST(CallerTime, IdleLimitAndTimeLeft) {
    int seconds = 0;
    for (const char* bad : {"", "0", "-5", "5s", "86401", "99999999999999999999", " 5"})
        EXPECT_FALSE(console::read_idle_seconds(bad, &seconds)) << bad;
    ASSERT_TRUE(console::read_idle_seconds("90", &seconds));
    EXPECT_EQ(seconds, 90);
    ASSERT_TRUE(console::read_idle_seconds("86400", &seconds));

    EXPECT_EQ(console::key_wait_limit_ms(1000), -1);  // nothing started: a local terminal
    EXPECT_EQ(console::output_wait_limit_ms(1000), -1);
    EXPECT_FALSE(console::caller_time_up(100000000));

    // The idle limit, from the start and then from each key.
    console::start_caller_time(1000, 300, -1);
    EXPECT_EQ(console::key_wait_limit_ms(1000), 300000);
    EXPECT_EQ(console::key_wait_limit_ms(5000), 296000);
    EXPECT_FALSE(console::caller_time_up(300999));
    EXPECT_TRUE(console::caller_time_up(301000));
    console::note_key(200000);
    EXPECT_FALSE(console::caller_time_up(301000));
    EXPECT_EQ(console::key_wait_limit_ms(250000), 250000);
    EXPECT_TRUE(console::caller_time_up(500000));
    EXPECT_EQ(console::key_wait_limit_ms(600000), 0);
    // A write waits the idle limit, but not beyond the caller's time and a moment.
    EXPECT_EQ(console::output_wait_limit_ms(200000), 300000);
    EXPECT_EQ(console::output_wait_limit_ms(450000), 50000 + console::output_moment_ms);
    EXPECT_EQ(console::output_wait_limit_ms(600000), console::output_moment_ms);

    // Two minutes left: whichever comes first.
    console::start_caller_time(1000, 300, 2);
    EXPECT_EQ(console::key_wait_limit_ms(1000), 120000);
    EXPECT_EQ(console::key_wait_limit_ms(111000), 10000);
    EXPECT_FALSE(console::caller_time_up(120999));
    EXPECT_TRUE(console::caller_time_up(121000));
    EXPECT_EQ(console::key_wait_limit_ms(130000), 0);
    console::start_caller_time(1000, 30, 2);
    console::note_key(100000);
    EXPECT_EQ(console::key_wait_limit_ms(100000), 21000);
    EXPECT_EQ(console::key_wait_limit_ms(115000), 6000);
    EXPECT_EQ(console::output_wait_limit_ms(100000), 21000 + console::output_moment_ms);
    EXPECT_EQ(console::output_wait_limit_ms(130000), console::output_moment_ms);  // the rest still goes
    console::start_caller_time(1000, 300, 0);
    EXPECT_TRUE(console::caller_time_up(1000));
}

// Against this system's own terminfo database.
TEST(PcAnsiTerminal, ByNameAndByTerminfo) {
    unsetenv("TERMINFO");
    unsetenv("TERMINFO_DIRS");
    for (const char* term : {"ansi", "ansi-bbs", "pcansi", "syncterm", "pcansi-m", "ansi.sys", "cons25"})
        EXPECT_TRUE(console::is_pc_ansi_terminal(term)) << term;
    for (const char* term : {"xterm", "xterm-256color", "linux", "vt100", "screen", "tmux-256color", "dumb", "", "no-such-terminal", "../a/ansi", "a/ansi"})
        EXPECT_FALSE(console::is_pc_ansi_terminal(term)) << term;
    EXPECT_FALSE(console::is_pc_ansi_terminal(nullptr));
}

TEST(PcAnsiTerminal, ALocaleThatNamesItsSet) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool names;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},  {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "fi_FI", false},  {nullptr, nullptr, "fi_FI.UTF-8", true},
        {nullptr, nullptr, "C.UTF-8", true}, {nullptr, "fi_FI.ISO-8859-1", "C", true},
        {"C", nullptr, "fi_FI.UTF-8", false}, {"", "", "en_US.UTF-8", true},
        {nullptr, nullptr, "fi_FI.@euro", false},
    };
    for (const Case& c : cases) {
        const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(names[i], values[i], 1);
            else unsetenv(names[i]);
        }
        EXPECT_EQ(console::locale_names_charset(), c.names)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
