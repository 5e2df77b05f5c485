// Screen text is written in the source as UTF-8, so that the glyphs read as
// themselves, and turned into code-page-437 bytes by the compiler: the
// literal u8"Tervettuloa Hämeenlinnaan"_line becomes a pointer to the CP437
// bytes in read-only data, and the UTF-8 spelling never reaches the binary.
// A character that code page 437 cannot draw, malformed UTF-8, or a '%' (a
// screen line is written as a format and must convert nothing) stops the
// build with an error naming the rule.
#ifndef INVITE_TEXT_H
#define INVITE_TEXT_H

#include "../console/cp437.h"

namespace text {

// Called only when a rule is broken; being neither defined nor constexpr,
// the call makes the compiler reject the literal and name the function.
void glyph_not_in_code_page_437();
void malformed_utf8_in_screen_text();
void percent_sign_in_screen_line();

template <unsigned N>
struct Utf8Literal {
    char8_t units[N];
    consteval Utf8Literal(const char8_t (&literal)[N]) {
        for (unsigned i = 0; i < N; ++i) units[i] = literal[i];
    }
};

// Decodes the character starting at units[at]; `length` receives its size.
// The literal's terminating zero is not part of the text.
template <unsigned N>
consteval char32_t decode_utf8(const char8_t (&units)[N], unsigned at, unsigned& length) {
    const cp437::Utf8Character character = cp437::decode_utf8(units + at, N - 1 - at);
    if (character.status != cp437::Utf8Character::ok) malformed_utf8_in_screen_text();
    length = character.length;
    return character.code;
}

consteval char cp437_byte(char32_t code) {
    if (code == U'%') percent_sign_in_screen_line();
    const int byte = cp437::from_unicode(code);
    if (byte < 0) glyph_not_in_code_page_437();
    return static_cast<char>(byte);
}

// Bytes of the CP437 form, its terminating zero included.
template <Utf8Literal S>
consteval unsigned cp437_size() {
    unsigned size = 1;
    for (unsigned at = 0, length = 0; S.units[at] != 0; at += length, ++size)
        cp437_byte(decode_utf8(S.units, at, length));
    return size;
}

template <unsigned N>
struct Cp437Bytes {
    char bytes[N];
};

template <Utf8Literal S>
consteval Cp437Bytes<cp437_size<S>()> encode() {
    Cp437Bytes<cp437_size<S>()> out{};
    unsigned size = 0;
    for (unsigned at = 0, length = 0; S.units[at] != 0; at += length)
        out.bytes[size++] = cp437_byte(decode_utf8(S.units, at, length));
    out.bytes[size] = 0;
    return out;
}

template <Utf8Literal S>
inline constexpr Cp437Bytes<cp437_size<S>()> cp437 = encode<S>();

}  // namespace text

// A screen line: UTF-8 in the source, zero-terminated CP437 in the program.
template <text::Utf8Literal S>
consteval const char* operator""_line() {
    return text::cp437<S>.bytes;
}

#endif
