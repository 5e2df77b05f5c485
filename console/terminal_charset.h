// Terminals whose characters are one byte each in an 8-bit set (ISO 8859-1,
// ISO 8859-15 and their kin) instead of UTF-8: which bytes show code page
// 437's upper half, and which CP437 codes the bytes typed there give. The
// letters a set has are shown as themselves; a glyph it lacks gets the
// closest stand-in it has (the full block a space in reverse video, the
// half blocks and shades characters of a like shape). Shared by the
// terminal layers; pure, the set given as two lookups.
#ifndef INVITE_TERMINAL_CHARSET_H
#define INVITE_TERMINAL_CHARSET_H

namespace console {

struct EightBitCharset {
    // CP437 byte 128 + i: the terminal's byte for it, and whether that byte
    // stands in reverse video (when escapes may be sent).
    unsigned char shown[128];
    bool reverse[128];
    // The byte for it on a terminal that takes no escape sequences.
    unsigned char without_escapes[128];
    // The terminal's byte 128 + i typed: its CP437 code, '?' when none.
    unsigned char typed[128];
};

// Fills *set for a terminal whose set maps a Unicode character to a byte
// with byte_of (-1: the set has none) and a byte of 128..255 to a Unicode
// character with char_of (0: no character).
void build_eight_bit_charset(int (*byte_of)(char32_t), char32_t (*char_of)(unsigned char), EightBitCharset* set);

}  // namespace console

#endif
