// Code page 437, the console's character set, and the bit of UTF-8 that
// goes with it. Everything here is constexpr: the presenter encodes its
// UTF-8 source text at compile time, the platforms that draw Unicode or read
// it from a keyboard convert at run time, and the tests convert with the
// same table. No headers, so the freestanding DOS build can include it.
#ifndef INVITE_CP437_H
#define INVITE_CP437_H

namespace cp437 {

// Bytes 0 to 127 are ASCII; byte 128 + i draws the Unicode character high[i].
inline constexpr char16_t high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The Unicode character a byte draws.
constexpr char32_t to_unicode(unsigned char byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{high[byte - 0x80]};
}

// The byte that draws `code`, or -1 when the code page lacks it.
constexpr int from_unicode(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    for (int i = 0; i < 128; ++i)
        if (high[i] == code) return 0x80 + i;
    return -1;
}

// One UTF-8 character read from the front of some bytes.
struct Utf8Character {
    enum Status { ok, incomplete, malformed } status;
    char32_t code;    // only when ok
    unsigned length;  // ok: its bytes; incomplete: all there were; malformed:
                      // the bytes that cannot begin or continue a character (1 or more)
};

// Decodes the character at bytes[0..size), size at least 1. Only the
// shortest form of a scalar value is taken: overlong forms, surrogates and
// values beyond U+10FFFF are malformed, as they are to every decoder of today.
template <class Byte>
constexpr Utf8Character decode_utf8(const Byte* bytes, unsigned size) {
    const unsigned lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Utf8Character::ok, lead, 1};
    // Bytes of the character from its lead, and the range its second byte
    // must lie in.
    unsigned length = 0, second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {Utf8Character::malformed, 0, 1};
    }
    char32_t code = lead & (0x7Fu >> length);
    for (unsigned i = 1; i < length; ++i) {
        if (i == size) return {Utf8Character::incomplete, 0, size};
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (byte < (i == 1 ? second_low : 0x80) || byte > (i == 1 ? second_high : 0xBF))
            return {Utf8Character::malformed, 0, i};
        code = (code << 6) | (byte & 0x3F);
    }
    return {Utf8Character::ok, code, length};
}

// Writes the UTF-8 form of `code` (a scalar value) at `out`, which has room
// for 4 bytes, and returns the end of what it wrote.
constexpr char* append_utf8(char* out, char32_t code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace cp437

#endif
