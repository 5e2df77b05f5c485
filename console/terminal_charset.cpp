// Stand-ins for the glyphs of code page 437 that an 8-bit set lacks.
//
// The invitation's art is made of full, upper and lower half blocks and the
// light shade. The full block becomes a space in reverse video, so that a
// solid run stays solid; the lower half block an underscore, the upper one
// a macron (or a double quote), the light shade a middle dot, and the dark
// shade that dot in reverse. Lines become - | = and +; whatever has no
// stand-in of its own becomes '?', as code-page conversions do.
#include "terminal_charset.h"

#include "cp437.h"

namespace console {
namespace {

struct StandIn {
    char32_t glyph;
    char32_t first_choice, second_choice;  // the first the set has wins
    bool reverse;
    char without_escapes;  // on a terminal without escapes, when reverse
};

constexpr char32_t macron = 0x00AF, middle_dot = 0x00B7, not_sign = 0x00AC;

constexpr StandIn stand_ins[] = {
    {0x2588, ' ', ' ', true, '#'},          // full block
    {0x2584, '_', '_', false, 0},           // lower half block
    {0x2580, macron, '"', false, 0},        // upper half block
    {0x258C, '|', '|', false, 0},           // left half block
    {0x2590, '|', '|', false, 0},           // right half block
    {0x2591, middle_dot, '.', false, 0},    // light shade
    {0x2592, ':', ':', false, 0},           // medium shade
    {0x2593, middle_dot, '.', true, '#'},   // dark shade: the light one reversed
    {0x25A0, 'o', 'o', false, 0},           // black square
    {0x2219, middle_dot, '.', false, 0},    // bullet operator
    {0x2310, not_sign, '-', false, 0},      // reversed not sign
    {0x2264, '<', '<', false, 0},
    {0x2265, '>', '>', false, 0},
    {0x2261, '=', '=', false, 0},
    {0x2248, '~', '~', false, 0},
    {0x0192, 'f', 'f', false, 0},
    {0x207F, 'n', 'n', false, 0},
};

// Box drawing (U+2500..U+257F) by the shape of the line.
char32_t line_stand_in(char32_t glyph) {
    if (glyph == 0x2500) return '-';
    if (glyph == 0x2550) return '=';
    if (glyph == 0x2502 || glyph == 0x2551) return '|';
    return '+';
}

}  // namespace

void build_eight_bit_charset(int (*byte_of)(char32_t), char32_t (*char_of)(unsigned char), EightBitCharset* set) {
    for (unsigned i = 0; i < 128; ++i) {
        const char32_t glyph = cp437::to_unicode(static_cast<unsigned char>(128 + i));
        set->reverse[i] = false;
        int byte = byte_of(glyph);
        char without = 0;
        if (byte < 0) {
            const StandIn* found = nullptr;
            for (const StandIn& s : stand_ins)
                if (s.glyph == glyph) found = &s;
            if (found) {
                byte = byte_of(found->first_choice);
                if (byte < 0) byte = byte_of(found->second_choice);
                set->reverse[i] = found->reverse;
                without = found->without_escapes;
            } else if (glyph >= 0x2500 && glyph <= 0x257F) {
                byte = byte_of(line_stand_in(glyph));
            }
            if (byte < 0) byte = '?';
        }
        set->shown[i] = static_cast<unsigned char>(byte);
        set->without_escapes[i] = set->reverse[i] ? static_cast<unsigned char>(without) : set->shown[i];
    }
    for (unsigned i = 0; i < 128; ++i) {
        const char32_t typed = char_of(static_cast<unsigned char>(128 + i));
        set->typed[i] = '?';
        if (typed == 0) continue;
        const int code = cp437::from_unicode(typed);
        if (code >= 128) set->typed[i] = static_cast<unsigned char>(code);
    }
}

}  // namespace console
