// The key decoder over what real terminals send, over broken sequences and
// over random bytes. Built with the address and undefined-behaviour
// sanitizers, and every buffer handed to the decoder is a heap block of
// exactly its size, so that a read past the end stops the test.
#include "../console/terminal_charset.h"
#include "../console/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using console::decode_key;
using console::KeyCodes;
using console::key_sequence_max;

// One decode over a copy of exactly `size` bytes.
unsigned decode_exact(const std::string& bytes, bool more_may_follow, KeyCodes* key) {
    const std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    for (std::size_t i = 0; i < bytes.size(); ++i) copy[i] = static_cast<unsigned char>(bytes[i]);
    return decode_key(copy.get(), static_cast<unsigned>(bytes.size()), more_may_follow, key);
}

struct Decoded {
    std::vector<int> codes;
    std::vector<unsigned> lengths;  // bytes of each key
};

// What a reader gets from bytes that have all arrived: keys while they are
// complete, then, with nothing more to come, the rest.
Decoded decode_all(const std::string& bytes) {
    Decoded out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string rest = bytes.substr(at);
        KeyCodes key{};
        unsigned length = decode_exact(rest, true, &key);
        if (length == 0) length = decode_exact(rest, false, &key);
        if (length == 0 || length > rest.size()) {
            ADD_FAILURE() << "decode gave " << length << " for " << rest.size() << " bytes";
            break;
        }
        for (unsigned i = 0; i < key.count; ++i) out.codes.push_back(key.code[i]);
        out.lengths.push_back(length);
        at += length;
    }
    return out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (const unsigned char c : bytes) {
        if (c == 27) out += "\\e";
        else if (c >= 32 && c < 127) out += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

struct Case {
    const char* bytes;
    std::vector<int> codes;
};

void check(const char* family, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string bytes(c.bytes);
        SCOPED_TRACE(std::string(family) + ": " + printable(bytes));
        EXPECT_EQ(decode_all(bytes).codes, c.codes);
    }
}

TEST(KeyDecoder, Xterm) {
    check("xterm", {
        {"\033[A", {0, 72}}, {"\033[B", {0, 80}}, {"\033[C", {0, 77}}, {"\033[D", {0, 75}},
        {"\033OA", {0, 72}}, {"\033OB", {0, 80}}, {"\033OC", {0, 77}}, {"\033OD", {0, 75}},
        {"\033[H", {0, 71}}, {"\033[F", {0, 79}}, {"\033OH", {0, 71}}, {"\033OF", {0, 79}},
        {"\033[E", {0, 76}}, {"\033OE", {0, 76}},
        {"\033[2~", {0, 82}}, {"\033[3~", {0, 83}}, {"\033[5~", {0, 73}}, {"\033[6~", {0, 81}},
        {"\033OP", {0, 59}}, {"\033OQ", {0, 60}}, {"\033OR", {0, 61}}, {"\033OS", {0, 62}},
        {"\033[15~", {0, 63}}, {"\033[17~", {0, 64}}, {"\033[18~", {0, 65}}, {"\033[19~", {0, 66}},
        {"\033[20~", {0, 67}}, {"\033[21~", {0, 68}}, {"\033[23~", {0, 133}}, {"\033[24~", {0, 134}},
        // Modifiers: 2 Shift, 3 Alt, 5 Ctrl, and their sums.
        {"\033[1;2P", {0, 84}}, {"\033[1;5P", {0, 94}}, {"\033[1;3P", {0, 104}},
        {"\033[1;2S", {0, 87}}, {"\033[15;2~", {0, 88}}, {"\033[21;5~", {0, 103}}, {"\033[21;3~", {0, 113}},
        {"\033[23;2~", {0, 135}}, {"\033[24;2~", {0, 136}}, {"\033[23;5~", {0, 137}}, {"\033[24;5~", {0, 138}},
        {"\033[23;3~", {0, 139}}, {"\033[24;3~", {0, 140}},
        {"\033[1;2A", {0, 72}}, {"\033[1;2D", {0, 75}}, {"\033[1;2H", {0, 71}}, {"\033[6;2~", {0, 81}},
        {"\033[1;5A", {0, 141}}, {"\033[1;5B", {0, 145}}, {"\033[1;5C", {0, 116}}, {"\033[1;5D", {0, 115}},
        {"\033[1;5H", {0, 119}}, {"\033[1;5F", {0, 117}}, {"\033[5;5~", {0, 132}}, {"\033[6;5~", {0, 118}},
        {"\033[2;5~", {0, 146}}, {"\033[3;5~", {0, 147}}, {"\033[1;5E", {0, 143}},
        {"\033[1;3A", {0, 152}}, {"\033[1;3B", {0, 160}}, {"\033[1;3C", {0, 157}}, {"\033[1;3D", {0, 155}},
        {"\033[1;3H", {0, 151}}, {"\033[1;3F", {0, 159}}, {"\033[5;3~", {0, 153}}, {"\033[6;3~", {0, 161}},
        {"\033[2;3~", {0, 162}}, {"\033[3;3~", {0, 163}},
        {"\033[1;6A", {0, 141}},   // Ctrl+Shift: Ctrl
        {"\033[1;7A", {0, 152}},   // Ctrl+Alt: Alt
        {"\033[1;9A", {0, 152}},   // Meta: Alt
        {"\033[1;4P", {0, 104}},   // Alt+Shift: Alt
        {"\033[Z", {0, 15}},       // Shift-Tab
        // The older forms with the modifier alone.
        {"\033O2P", {0, 84}}, {"\033O5P", {0, 94}}, {"\033O5A", {0, 141}}, {"\033[5A", {0, 141}},
    });
}

TEST(KeyDecoder, TmuxAndScreen) {
    check("tmux, screen", {
        {"\033[1~", {0, 71}}, {"\033[4~", {0, 79}}, {"\033[2~", {0, 82}}, {"\033[3~", {0, 83}},
        {"\033[5~", {0, 73}}, {"\033[6~", {0, 81}}, {"\033OP", {0, 59}}, {"\033[15~", {0, 63}},
        {"\033[1;5A", {0, 141}}, {"\033[1;3B", {0, 160}}, {"\033[1;2C", {0, 77}},
        {"\033[1;5~", {0, 119}}, {"\033[4;3~", {0, 159}},
    });
}

TEST(KeyDecoder, LinuxConsole) {
    check("linux", {
        {"\033[[A", {0, 59}}, {"\033[[B", {0, 60}}, {"\033[[C", {0, 61}}, {"\033[[D", {0, 62}},
        {"\033[[E", {0, 63}}, {"\033[17~", {0, 64}}, {"\033[23~", {0, 133}}, {"\033[24~", {0, 134}},
        {"\033[1~", {0, 71}}, {"\033[4~", {0, 79}}, {"\033[G", {0, 76}},
        {"\033[25~", {0, 86}}, {"\033[26~", {0, 87}}, {"\033[28~", {0, 88}}, {"\033[29~", {0, 89}},
    });
}

TEST(KeyDecoder, Rxvt) {
    check("rxvt", {
        {"\033[7~", {0, 71}}, {"\033[8~", {0, 79}},
        {"\033[11~", {0, 59}}, {"\033[12~", {0, 60}}, {"\033[13~", {0, 61}}, {"\033[14~", {0, 62}},
        {"\033[a", {0, 72}}, {"\033[b", {0, 80}}, {"\033[c", {0, 77}}, {"\033[d", {0, 75}},
        {"\033Oa", {0, 141}}, {"\033Ob", {0, 145}}, {"\033Oc", {0, 116}}, {"\033Od", {0, 115}},
        {"\033[2$", {0, 82}}, {"\033[7$", {0, 71}}, {"\033[23$", {0, 135}}, {"\033[24$", {0, 136}},
        {"\033[2^", {0, 146}}, {"\033[5^", {0, 132}}, {"\033[7^", {0, 119}}, {"\033[8^", {0, 117}},
        {"\033[11^", {0, 94}}, {"\033[24^", {0, 138}}, {"\033[11@", {0, 94}},
        {"\033[25~", {0, 86}}, {"\033[34~", {0, 93}}, {"\033[31~", {0, 90}},
        // Alt as an Esc in front of the key's own sequence.
        {"\033\033[A", {0, 152}}, {"\033\033[11~", {0, 104}}, {"\033\033OP", {0, 104}}, {"\033\033[[A", {0, 104}},
        // The keypad in application mode: plain characters.
        {"\033OM", {13}}, {"\033Op", {'0'}}, {"\033Oy", {'9'}}, {"\033Ok", {'+'}}, {"\033Om", {'-'}},
    });
}

TEST(KeyDecoder, OrdinaryKeysAltAndEsc) {
    check("keys", {
        {"a", {97}}, {"Z", {90}}, {" ", {32}}, {"\r", {13}}, {"\t", {9}},
        {"\003", {3}}, {"\032", {26}}, {"\034", {28}}, {"\004", {4}},
        {"\177", {8}},            // Backspace sends DEL
        {"\033x", {0, 45}}, {"\033X", {0, 45}}, {"\033q", {0, 16}}, {"\033a", {0, 30}}, {"\033m", {0, 50}},
        {"\0331", {0, 120}}, {"\0339", {0, 128}}, {"\0330", {0, 129}}, {"\033-", {0, 130}}, {"\033=", {0, 131}},
        {"\033\r", {0, 28}}, {"\033\177", {0, 14}}, {"\033\t", {0, 165}},
        {"\033", {27}},                   // a lone Esc, nothing after it
        {"\033\033", {27, 27}},           // two presses of Esc
        {"\033!", {27, 33}},              // no Alt code: Esc, then the key
        {"\033[", {0, 26}},               // Alt-[ once nothing more comes
        {"\033O", {0, 24}},               // Alt-O
        {"\033\303\244", {27, 132}},      // Esc, then ä
        {"ab\033[Ac", {97, 98, 0, 72, 99}},
    });
    // Ctrl-@ (Ctrl-Space) sends NUL; the PC gives 0 and 3.
    EXPECT_EQ(decode_all(std::string("\0", 1)).codes, (std::vector<int>{0, 3}));
    EXPECT_EQ(decode_all(std::string("x\0y", 3)).codes, (std::vector<int>{120, 0, 3, 121}));
}

TEST(KeyDecoder, Utf8CharactersAreOneCodeEach) {
    check("utf-8", {
        {"\303\244", {132}},          // ä
        {"\303\266", {148}},          // ö
        {"\303\204", {142}},          // Ä
        {"\303\226", {153}},          // Ö
        {"\303\274", {129}},          // ü
        {"\303\251", {130}},          // é
        {"\303\237", {225}},          // ß
        {"\302\243", {156}},          // £
        {"\342\226\221", {176}},      // ░
        {"\342\202\254", {'?'}},      // €: not in code page 437
        {"\360\237\230\200", {'?'}},  // an emoji
        {"\304\205", {'?'}},          // ą
        {"t\303\244ss\303\244", {'t', 132, 's', 's', 132}},
    });
}

TEST(KeyDecoder, MalformedBytesAreConsumedWhole) {
    struct Broken {
        std::string bytes;
        std::vector<int> codes;
        std::vector<unsigned> lengths;
    } cases[] = {
        {"\200", {'?'}, {1}},                            // a lone continuation byte
        {"\377", {'?'}, {1}},
        {"\365\200", {'?', '?'}, {1, 1}},                // no character starts with F5
        {"\303", {'?'}, {1}},                            // cut short, nothing follows
        {"\303A", {'?', 'A'}, {1, 1}},                   // cut short by a key
        {"\342\202x", {'?', 'x'}, {2, 1}},
        {"\300\200", {'?', '?'}, {1, 1}},                // overlong
        {"\355\240\200", {'?', '?', '?'}, {1, 1, 1}},    // a surrogate
        {"\033[1;5", {27}, {5}},                         // unfinished, nothing follows
        {"\033[1;5\003", {27, 3}, {5, 1}},               // broken off by Ctrl-C
        {"\033[\003", {0, 26, 3}, {2, 1}},
        {"\033[99~", {27}, {5}},                         // no such key
        {"\033[200~", {27}, {6}},
        {"\033[?1;2c", {27}, {7}},
        {"\033[1;2;3A", {27}, {8}},
        {"\033[1:2A", {27}, {6}},
        {"\033[ !x", {27}, {5}},
        {"\033[[", {27}, {3}},
        {"\033[[Z", {27}, {4}},
        {"\033[[\003", {27, 3}, {3, 1}},
        {"\033[3 ~", {27}, {5}},
        {"\033\033[1;5\003", {27, 27, 3}, {1, 5, 1}},    // not a whole sequence: two keys
        {"\033\033[99~", {27}, {6}},
        {"\033O5", {27}, {3}},
        {"\033O1;2X", {27}, {6}},
        {"\033\033O", {27, 0, 24}, {1, 2}},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        const Decoded got = decode_all(c.bytes);
        EXPECT_EQ(got.codes, c.codes);
        EXPECT_EQ(got.lengths, c.lengths);
    }
}

TEST(KeyDecoder, AnOverlongSequenceIsCutAtTheLimit) {
    const std::string digits(40, '1');
    const Decoded got = decode_all("\033[" + digits + "~");
    ASSERT_FALSE(got.lengths.empty());
    EXPECT_EQ(got.lengths[0], key_sequence_max);
    EXPECT_EQ(got.codes[0], 27);
    // What is left is read as the keys it is.
    EXPECT_EQ(got.codes.size(), 1 + (40 + 3 - key_sequence_max));
    EXPECT_EQ(got.codes.back(), '~');
    // With more to come it is cut all the same: no reader waits for more
    // than key_sequence_max bytes.
    KeyCodes key{};
    EXPECT_EQ(decode_exact("\033[" + digits, true, &key), key_sequence_max);
    EXPECT_EQ(decode_exact("\033\033[" + digits, true, &key), 1u);
}

// An unfinished key waits for more only while more may come, and waits no
// longer than its own bytes need.
TEST(KeyDecoder, WaitsOnlyForAnUnfinishedKey) {
    const char* unfinished[] = {"\033", "\033[", "\033[1", "\033[1;", "\033[1;5", "\033O", "\033O5",
                                "\033[[", "\033\033", "\033\033[", "\033\033[1", "\303", "\342\202", "\360\237\230"};
    for (const char* bytes : unfinished) {
        SCOPED_TRACE(printable(bytes));
        KeyCodes key{};
        key.count = 99;
        EXPECT_EQ(decode_exact(bytes, true, &key), 0u);
        EXPECT_EQ(key.count, 99u) << "a key was set for an unfinished one";
        EXPECT_GE(decode_exact(bytes, false, &key), 1u);
    }
    const char* finished[] = {"a", "\003", "\033a", "\033[A", "\033OP", "\303\244", "\033\033[A", "\200"};
    for (const char* bytes : finished) {
        SCOPED_TRACE(printable(bytes));
        KeyCodes key{};
        EXPECT_EQ(decode_exact(bytes, true, &key), std::string(bytes).size());
    }
}

// Random bytes, drawn mostly from what sequences are made of.
std::string random_bytes(std::mt19937& random, std::size_t size) {
    static const std::string parts = "\033\033\033[[O;;0123456789~~$^@ABCDHFPQRSZamxq\r\t\003\177";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned pick = random() % 8;
        if (pick < 5) out += parts[random() % parts.size()];
        else if (pick < 7) out += static_cast<char>(0x80 + random() % 0x80);  // UTF-8 pieces and garbage
        else out += static_cast<char>(random() % 256);
    }
    return out;
}

TEST(KeyDecoder, RandomBytesAreAllConsumedWithinBounds) {
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = random_bytes(random, 1 + random() % 80);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::string rest = bytes.substr(at);
            for (const bool more : {true, false}) {
                KeyCodes key{};
                const unsigned length = decode_exact(rest, more, &key);
                if (length == 0) {
                    ASSERT_TRUE(more) << printable(rest);
                    ASSERT_LT(rest.size(), key_sequence_max) << printable(rest);
                    continue;
                }
                ASSERT_LE(length, rest.size()) << printable(rest);
                ASSERT_LE(length, key_sequence_max) << printable(rest);
                ASSERT_TRUE(key.count == 1 || key.count == 2) << printable(rest);
                if (key.count == 2) {
                    ASSERT_EQ(key.code[0], 0) << printable(rest);
                }
            }
            KeyCodes key{};
            unsigned length = decode_exact(rest, true, &key);
            if (length == 0) length = decode_exact(rest, false, &key);
            at += length;
        }
    }
}

// A key decoded from some of the bytes is the key decoded from all of them:
// however the bytes arrive, the reader gets the same codes.
TEST(KeyDecoder, SameCodesHoweverTheBytesArrive) {
    std::mt19937 random(1996);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = random_bytes(random, 1 + random() % 48);
        KeyCodes whole{};
        const unsigned whole_length = decode_exact(bytes, true, &whole);
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyCodes part{};
            const unsigned length = decode_exact(bytes.substr(0, cut), true, &part);
            if (length == 0) continue;
            ASSERT_EQ(length, whole_length) << printable(bytes) << " cut at " << cut;
            ASSERT_EQ(part.count, whole.count) << printable(bytes);
            for (unsigned i = 0; i < part.count; ++i) ASSERT_EQ(part.code[i], whole.code[i]) << printable(bytes);
        }

        // A reader fed in random pieces, against the bytes read all at once.
        Decoded pieces;
        std::string buffer;
        std::size_t fed = 0;
        while (fed < bytes.size() || !buffer.empty()) {
            if (fed < bytes.size()) {
                const std::size_t piece = 1 + random() % 5;
                buffer += bytes.substr(fed, piece);
                fed = std::min(bytes.size(), fed + piece);
            }
            for (;;) {
                if (buffer.empty()) break;
                KeyCodes key{};
                unsigned length = decode_exact(buffer, fed < bytes.size(), &key);
                if (length == 0) break;  // wait for the next piece
                for (unsigned i = 0; i < key.count; ++i) pieces.codes.push_back(key.code[i]);
                buffer.erase(0, length);
            }
        }
        ASSERT_EQ(pieces.codes, decode_all(bytes).codes) << printable(bytes);
    }
}

// A terminal in an 8-bit set: a byte above 127 is one key, its CP437 code,
// '?' when code page 437 lacks it; escape sequences are as in UTF-8.
int latin1_byte(char32_t character) { return character < 256 ? static_cast<int>(character) : -1; }
char32_t latin1_character(unsigned char byte) { return byte >= 0xA0 ? char32_t{byte} : 0; }

TEST(EightBitKeys, Latin1BytesAreOneKeyEach) {
    console::EightBitCharset set{};
    console::build_eight_bit_charset(latin1_byte, latin1_character, &set);
    struct Typed {
        const char* bytes;
        unsigned length;
        unsigned count;
        unsigned char code0, code1;
    } cases[] = {
        {"\xe4\xa4", 1, 1, 0x84, 0},   // a-umlaut, CP437 132
        {"\xa4", 1, 1, '?', 0},        // the currency sign: not in CP437
        {"\xd6", 1, 1, 0x99, 0},       // O-umlaut
        {"\x85", 1, 1, '?', 0},        // a C1 control: no character
        {"\033[A", 3, 2, 0, 72},       // up, as in UTF-8
        {"x", 1, 1, 'x', 0},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.bytes);
        console::KeyCodes key{};
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        const unsigned size = static_cast<unsigned>(std::strlen(c.bytes));
        EXPECT_EQ(console::decode_key(bytes, size, true, &key, set.typed), c.length);
        ASSERT_EQ(key.count, c.count);
        EXPECT_EQ(key.code[0], c.code0);
        if (c.count == 2) {
            EXPECT_EQ(key.code[1], c.code1);
        }
    }
}

}  // namespace
