// The one code page 437 module: the table both ways, at compile time and at
// run time, and the UTF-8 decoder and encoder that go with it. The table
// itself is held against iconv's CP437 in ansi_driver_test.
#include "../console/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the presenter relies on at compile time.
static_assert(cp437::to_unicode(0x84) == U'ä');
static_assert(cp437::from_unicode(U'ä') == 0x84);
static_assert(cp437::from_unicode(U'█') == 0xDB);
static_assert(cp437::from_unicode(U'A') == 'A');
static_assert(cp437::from_unicode(U'€') == -1);
static_assert(cp437::decode_utf8(u8"ö", 2).code == U'ö');

TEST(Cp437, EveryByteComesBackFromItsCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t code = cp437::to_unicode(static_cast<unsigned char>(byte));
        EXPECT_EQ(cp437::from_unicode(code), byte) << "U+" << std::hex << static_cast<unsigned>(code);
    }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
    for (const char32_t code : {U'€', U'Ÿ', U'ő', U'\u2028', U'\U0001F600', char32_t{0x80}, char32_t{0xFE}})
        EXPECT_EQ(cp437::from_unicode(code), -1) << "U+" << std::hex << static_cast<unsigned>(code);
}

// Decoding as every decoder of today: the shortest form only, no surrogates,
// nothing beyond U+10FFFF; a malformed prefix is as long as the bytes that
// could still have begun a character.
TEST(Cp437, DecodesUtf8AsTheStandardHasIt) {
    using S = cp437::Utf8Character;
    struct Case {
        std::string bytes;
        S::Status status;
        char32_t code;
        unsigned length;
    } cases[] = {
        {"a", S::ok, U'a', 1},
        {"\xC3\xA4x", S::ok, U'ä', 2},
        {"\xE2\x96\x88", S::ok, U'█', 3},
        {"\xF0\x9F\x98\x80", S::ok, U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", S::ok, U'\U0010FFFF', 4},
        {"\xC3", S::incomplete, 0, 1},
        {"\xE2\x96", S::incomplete, 0, 2},
        {"\xF0\x9F\x98", S::incomplete, 0, 3},
        {"\x80", S::malformed, 0, 1},           // a lone continuation byte
        {"\xC0\xAF", S::malformed, 0, 1},       // overlong, by its lead
        {"\xC1\xBF", S::malformed, 0, 1},
        {"\xE0\x80\xAF", S::malformed, 0, 1},   // overlong, by its second byte
        {"\xED\xA0\x80", S::malformed, 0, 1},   // a surrogate
        {"\xF4\x90\x80\x80", S::malformed, 0, 1},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", S::malformed, 0, 1},
        {"\xFF", S::malformed, 0, 1},
        {"\xC3x", S::malformed, 0, 1},          // broken off by a new character
        {"\xE2\x96x", S::malformed, 0, 2},
        {"\xF0\x9F\x98x", S::malformed, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const S got = cp437::decode_utf8(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.length, c.length);
        if (c.status == S::ok) {
            EXPECT_EQ(got.code, c.code);
        }
    }
}

TEST(Cp437, EveryScalarValueEncodesAndDecodesBack) {
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code == 0xD800) code = 0xE000;  // surrogates are no characters
        char buffer[4];
        const std::string bytes(buffer, cp437::append_utf8(buffer, code));
        const unsigned expected_length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes.size(), expected_length) << std::hex << static_cast<unsigned>(code);
        const cp437::Utf8Character back = cp437::decode_utf8(bytes.data(), static_cast<unsigned>(bytes.size()));
        ASSERT_EQ(back.status, cp437::Utf8Character::ok) << std::hex << static_cast<unsigned>(code);
        ASSERT_EQ(back.code, code);
        ASSERT_EQ(back.length, expected_length);
    }
}

}  // namespace
