// The Windows console's key events turned into DOS key codes: one table of
// real event records, then whole key presses as the console delivers them,
// modifier and release events around the key included.
#include "../../console/cp437.h"
#include "../../console/windows/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_table.h"

namespace {

std::string codes_text(unsigned count, const unsigned char* code) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(code[i]);
    return count ? text : "(no key)";
}

TEST(WindowsKeys, EachEventGivesTheDosCodes) {
    for (const key_table::Row& row : key_table::rows) {
        const console::KeyCodes key = console::translate_windows_key(
            {row.key_down, row.virtual_key, row.scan_code, row.character, row.control_state});
        EXPECT_EQ(codes_text(key.count, key.code), codes_text(row.count, row.code)) << row.name;
    }
}

struct Event {
    bool down;
    unsigned vk, scan;
    char16_t character;
    unsigned state;
};

// What a stream of events gives, one key read after another.
std::vector<int> read_all(const std::vector<Event>& events) {
    std::vector<int> codes;
    for (const Event& e : events) {
        const console::KeyCodes key = console::translate_windows_key({e.down, e.vk, e.scan, e.character, e.state});
        for (unsigned i = 0; i < key.count; ++i) codes.push_back(key.code[i]);
    }
    return codes;
}

using namespace key_table;

TEST(WindowsKeys, APressWithItsModifiersIsOneKey) {
    // Ctrl-Left as Windows reports it: Ctrl down, Left down, Left up, Ctrl up.
    EXPECT_EQ(read_all({{true, 0x11, 0x1D, 0, NUM | LC},
                        {true, 0x25, 0x4B, 0, NUM | LC | ENH},
                        {false, 0x25, 0x4B, 0, NUM | LC | ENH},
                        {false, 0x11, 0x1D, 0, NUM}}),
              (std::vector<int>{0, 115}));
    // Shift-Ä: Shift down, Ä down, Ä up, Shift up.
    EXPECT_EQ(read_all({{true, 0x10, 0x2A, 0, NUM | SH},
                        {true, 0xDE, 0x28, u'Ä', NUM | SH},
                        {false, 0xDE, 0x28, u'Ä', NUM | SH},
                        {false, 0x10, 0x2A, 0, NUM}}),
              (std::vector<int>{0x8E}));
    // Ctrl-C with Ctrl held: one 3.
    EXPECT_EQ(read_all({{true, 0x11, 0x1D, 0, NUM | LC},
                        {true, 0x43, 0x2E, 3, NUM | LC},
                        {false, 0x43, 0x2E, 3, NUM | LC},
                        {false, 0x11, 0x1D, 0, NUM}}),
              (std::vector<int>{3}));
}

TEST(WindowsKeys, DeadKeyThenLetterIsOneCharacter) {
    // ¨ then a on a Finnish layout: the dead key gives nothing, the a gives ä.
    EXPECT_EQ(read_all({{true, 0xBA, 0x1B, 0, NUM},
                        {false, 0xBA, 0x1B, 0, NUM},
                        {true, 0x41, 0x1E, u'ä', NUM},
                        {false, 0x41, 0x1E, u'ä', NUM}}),
              (std::vector<int>{0x84}));
}

TEST(WindowsKeys, AltKeypadCodeIsOneCharacter) {
    // Alt held, keypad 1 3 2 typed, Alt released carrying the character.
    EXPECT_EQ(read_all({{true, 0x12, 0x38, 0, NUM | LA},
                        {true, 0x61, 0x4F, 0, NUM | LA},
                        {false, 0x61, 0x4F, 0, NUM | LA},
                        {true, 0x63, 0x51, 0, NUM | LA},
                        {false, 0x63, 0x51, 0, NUM | LA},
                        {true, 0x62, 0x50, 0, NUM | LA},
                        {false, 0x62, 0x50, 0, NUM | LA},
                        {false, 0x12, 0x38, u'ä', NUM}}),
              (std::vector<int>{0x84}));
}

TEST(WindowsKeys, EveryCp437CharacterTypedGivesItsOwnCode) {
    for (unsigned i = 0; i < 128; ++i) {
        const console::KeyCodes key =
            console::translate_windows_key({true, 0xE7, 0, cp437::high[i], NUM});
        ASSERT_EQ(key.count, 1u) << i;
        EXPECT_EQ(key.code[0], 0x80 + i) << "U+" << std::hex << unsigned(cp437::high[i]);
    }
}

}  // namespace
