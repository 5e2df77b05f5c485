// Screen text is written in the source as UTF-8, so that the glyphs read as
// themselves, and turned into code-page-437 bytes by the compiler: the
// literal u8"Tervettuloa Hämeenlinnaan"_line becomes a pointer to the CP437
// bytes in read-only data, and the UTF-8 spelling never reaches the binary.
// A character that code page 437 cannot draw, malformed UTF-8, or a '%' (a
// screen line is written as a format and must convert nothing) stops the
// build with an error naming the rule.
#ifndef INVITE_TEXT_H
#define INVITE_TEXT_H

#include "../console/console.h"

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
template <unsigned N>
consteval char32_t decode_utf8(const char8_t (&units)[N], unsigned at, unsigned& length) {
    const unsigned lead = units[at];
    unsigned extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else {
        malformed_utf8_in_screen_text();  // CP437 has nothing beyond U+FFFF
    }
    for (unsigned i = 1; i <= extra; ++i) {
        if (at + i >= N - 1 || (units[at + i] & 0xC0) != 0x80) malformed_utf8_in_screen_text();
        code = (code << 6) | (units[at + i] & 0x3F);
    }
    length = 1 + extra;
    return code;
}

consteval char cp437_byte(char32_t code) {
    if (code == U'%') percent_sign_in_screen_line();
    if (code < 0x80) return static_cast<char>(code);
    for (unsigned i = 0; i < 128; ++i)
        if (console::cp437_high[i] == code) return static_cast<char>(0x80 + i);
    glyph_not_in_code_page_437();
    return 0;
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
