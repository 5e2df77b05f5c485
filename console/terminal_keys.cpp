// What terminals send for keys, and the codes a DOS key read gives for them.
//
// Covered: xterm and its kin (CSI and SS3 cursor keys, "CSI 1;m X" and
// "CSI n;m ~" modifier forms, the older "SS3 m X"), tmux and screen (the
// "CSI n ~" editing keys), the Linux console ("CSI [ A".."CSI [ E" for F1-F5)
// and rxvt ("CSI n $" / "n ^" / "n @" for Shift / Ctrl / Ctrl+Shift, the
// lower-case shifted and controlled arrows, Alt as an Esc prefix, F13-F20 for
// Shift-F3 to Shift-F10). The modifier parameter m is 1 + (1 Shift, 2 Alt,
// 4 Ctrl, 8 Meta); Alt or Meta wins over Ctrl, Ctrl over Shift, as the PC
// BIOS gives them. Shift alone on a cursor or editing key gives the plain
// code, as it does on a PC.
#include "terminal_keys.h"

#include "cp437.h"
#include "pc_keys.h"

namespace console {
namespace {

constexpr unsigned char esc = 27;

// An escape sequence that is not a known key (or breaks off) gives the code
// of Esc, the byte it began with.
constexpr unsigned char unknown_sequence_code = 27;

enum Modifier : unsigned { shift = 1, alt = 2, ctrl = 4, meta = 8 };

using namespace pc_keys;  // the keys, their scan codes, the code of no glyph

unsigned one(KeyCodes* key, unsigned char code, unsigned length) {
    key->code[0] = code;
    key->code[1] = 0;
    key->count = 1;
    return length;
}

unsigned two(KeyCodes* key, unsigned char scan, unsigned length) {
    key->code[0] = 0;
    key->code[1] = scan;
    key->count = 2;
    return length;
}

unsigned special(KeyCodes* key, unsigned which, unsigned modifiers, unsigned length) {
    const unsigned column = (modifiers & (alt | meta)) ? with_alt
                            : (modifiers & ctrl)       ? with_ctrl
                            : (modifiers & shift)      ? with_shift
                                                       : plain;
    // A key the PC has no code for with Alt gives its plain code.
    const unsigned char scan = scan_codes[which][column];
    return two(key, scan ? scan : scan_codes[which][plain], length);
}

// The Alt scan code of a byte typed with Alt, 0 when the PC has none.
unsigned char alt_scan_code(unsigned char byte) {
    // The letter rows of the keyboard and the scan code each row starts at.
    static constexpr struct {
        const char* keys;
        unsigned char first_scan;
    } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    for (const auto& row : rows)
        for (unsigned i = 0; row.keys[i]; ++i)
            if (static_cast<unsigned char>(row.keys[i]) == byte) return static_cast<unsigned char>(row.first_scan + i);
    if (byte >= '1' && byte <= '9') return static_cast<unsigned char>(120 + byte - '1');
    switch (byte) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 8: case 127: return 14;  // Backspace
    case 9: return 165;           // Tab
    case 13: return 28;           // Enter
    default: return 0;
    }
}

// The number-keyed keys of "CSI n ~" (and rxvt's "CSI n $", "^", "@").
// F13-F20 are what rxvt and the Linux console send for Shift-F3..Shift-F10.
bool tilde_key(unsigned number, unsigned* which, unsigned* modifiers) {
    switch (number) {
    case 1: case 7: *which = home; return true;
    case 2: *which = insert; return true;
    case 3: *which = del; return true;
    case 4: case 8: *which = end; return true;
    case 5: *which = page_up; return true;
    case 6: *which = page_down; return true;
    case 11: case 12: case 13: case 14: case 15: *which = f1 + number - 11; return true;
    case 17: case 18: case 19: case 20: case 21: *which = f6 + number - 17; return true;
    case 23: *which = f11; return true;
    case 24: *which = f12; return true;
    case 25: case 26: *which = f3 + number - 25; *modifiers |= shift; return true;
    case 28: case 29: *which = f5 + number - 28; *modifiers |= shift; return true;
    case 31: case 32: case 33: case 34: *which = f7 + number - 31; *modifiers |= shift; return true;
    default: return false;
    }
}

// The letter-keyed keys of "CSI X" and "SS3 X".
bool letter_key(unsigned char final, unsigned* which) {
    switch (final) {
    case 'A': *which = up; return true;
    case 'B': *which = down; return true;
    case 'C': *which = right; return true;
    case 'D': *which = left; return true;
    case 'H': *which = home; return true;
    case 'F': *which = end; return true;
    case 'E': case 'G': *which = centre; return true;
    case 'P': *which = f1; return true;
    case 'Q': *which = f2; return true;
    case 'R': *which = f3; return true;
    case 'S': *which = f4; return true;
    default: return false;
    }
}

// The keypad in application mode sends SS3 and a letter for keys that give
// plain characters on a PC.
unsigned char keypad_character(unsigned char final) {
    if (final >= 'p' && final <= 'y') return static_cast<unsigned char>('0' + final - 'p');
    switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return 13;
    case 'I': return 9;
    case ' ': return ' ';
    default: return 0;
    }
}

// The decimal parameters of a sequence: up to two, each saturating. Reports
// false for anything else (private markers, sub-parameters, more fields).
struct Parameters {
    unsigned value[2];
    unsigned count;
};

bool parse_parameters(const unsigned char* from, const unsigned char* to, Parameters* out) {
    out->value[0] = out->value[1] = 0;
    out->count = from == to ? 0 : 1;
    for (const unsigned char* at = from; at < to; ++at) {
        if (*at == ';') {
            if (out->count == 2) return false;
            ++out->count;
        } else if (*at >= '0' && *at <= '9') {
            unsigned& value = out->value[out->count - 1];
            if (value < 10000) value = value * 10 + (*at - '0');
        } else {
            return false;
        }
    }
    return true;
}

unsigned modifiers_of(unsigned parameter) { return parameter > 1 ? (parameter - 1) & 15 : 0; }

// A complete "CSI params final" or "SS3 params final" that spans `length`.
unsigned name_sequence(bool is_csi, const unsigned char* params, const unsigned char* final_at,
                       unsigned extra_modifiers, unsigned length, KeyCodes* key) {
    const unsigned char final = *final_at;
    Parameters p;
    if (!parse_parameters(params, final_at, &p)) return one(key, unknown_sequence_code, length);
    unsigned which = 0;
    unsigned modifiers = extra_modifiers;

    if (is_csi && (final == '~' || final == '$' || final == '^' || final == '@')) {
        if (p.count == 0 || (final != '~' && p.count != 1)) return one(key, unknown_sequence_code, length);
        if (!tilde_key(p.value[0], &which, &modifiers)) return one(key, unknown_sequence_code, length);
        if (final == '$') modifiers |= shift;
        if (final == '^') modifiers |= ctrl;
        if (final == '@') modifiers |= ctrl | shift;
        if (p.count == 2) modifiers |= modifiers_of(p.value[1]);
        return special(key, which, modifiers, length);
    }
    if (is_csi && final == 'Z') return two(key, 15, length);  // Shift-Tab
    if (p.count == 0 && final >= 'a' && final <= 'd') {
        // rxvt: CSI a..d are the shifted arrows, SS3 a..d the controlled ones.
        static constexpr unsigned arrows[4] = {up, down, right, left};
        return special(key, arrows[final - 'a'], modifiers | (is_csi ? shift : ctrl), length);
    }
    if (letter_key(final, &which)) {
        // "CSI 1;m X" is the usual form; "CSI m X" and "SS3 m X" older ones.
        if (p.count == 2) {
            if (p.value[0] > 1) return one(key, unknown_sequence_code, length);
            modifiers |= modifiers_of(p.value[1]);
        } else if (p.count == 1) {
            modifiers |= modifiers_of(p.value[0]);
        }
        return special(key, which, modifiers, length);
    }
    if (!is_csi && p.count == 0) {
        const unsigned char character = keypad_character(final);
        if (character) return extra_modifiers ? one(key, unknown_sequence_code, length) : one(key, character, length);
    }
    return one(key, unknown_sequence_code, length);
}

// An Esc sequence whose introducer ('[' or 'O') stands at bytes[1], no
// longer than `limit`. *closed tells whether a final byte ended it (rather
// than a cut, a break or the end of the bytes).
unsigned decode_introduced(const unsigned char* bytes, unsigned size, bool more_may_follow, unsigned limit,
                           unsigned extra_modifiers, KeyCodes* key, bool* closed) {
    *closed = false;
    const bool is_csi = bytes[1] == '[';
    const unsigned char alt_of_introducer = is_csi ? 26 : 24;  // Alt-[ and Alt-O
    const unsigned end = size < limit ? size : limit;
    if (size == 2) return more_may_follow ? 0 : two(key, alt_of_introducer, 2);

    // The Linux console's F1-F5: CSI [ A .. CSI [ E.
    if (is_csi && bytes[2] == '[') {
        if (size == 3) return more_may_follow ? 0 : one(key, unknown_sequence_code, 3);
        const unsigned char last = bytes[3];
        *closed = last >= 0x20 && last < 0x7F;
        if (last >= 'A' && last <= 'E') return special(key, f1 + (last - 'A'), extra_modifiers, 4);
        if (*closed) return one(key, unknown_sequence_code, 4);
        return one(key, unknown_sequence_code, 3);
    }

    unsigned at = 2;
    while (at < end && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
    // rxvt closes a parameter with '$' (Shift), which would otherwise be an
    // intermediate byte.
    if (is_csi && at > 2 && at < end && bytes[at] == '$') {
        *closed = true;
        return name_sequence(true, bytes + 2, bytes + at, extra_modifiers, at + 1, key);
    }
    while (at < end && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
    if (at == end) {
        if (end == limit) return one(key, unknown_sequence_code, limit);  // too long: cut here
        return more_may_follow ? 0 : one(key, unknown_sequence_code, size);
    }
    const unsigned char final = bytes[at];
    if (final < 0x40 || final > 0x7E) {
        // Broken off by a byte that cannot belong to it: the sequence is one
        // key, the byte the start of the next.
        if (at == 2) return two(key, alt_of_introducer, 2);
        return one(key, unknown_sequence_code, at);
    }
    *closed = true;
    // Intermediate bytes make it no key a terminal sends.
    for (unsigned i = 2; i < at; ++i)
        if (bytes[i] < 0x30) return one(key, unknown_sequence_code, at + 1);
    return name_sequence(is_csi, bytes + 2, bytes + at, extra_modifiers, at + 1, key);
}

unsigned decode_escape(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key) {
    if (size == 1) return more_may_follow ? 0 : one(key, esc, 1);
    const unsigned char next = bytes[1];
    bool closed = false;
    if (next == '[' || next == 'O')
        return decode_introduced(bytes, size, more_may_follow, key_sequence_max, 0, key, &closed);
    if (next == esc) {
        // rxvt sends Alt with a cursor or function key as Esc and its
        // sequence; any other Esc Esc is two presses of Esc.
        if (size == 2) return more_may_follow ? 0 : one(key, esc, 1);
        if (bytes[2] != '[' && bytes[2] != 'O') return one(key, esc, 1);
        if (size == 3 && more_may_follow) return 0;
        if (size == 3) return one(key, esc, 1);
        KeyCodes inner;
        const unsigned length =
            decode_introduced(bytes + 1, size - 1, more_may_follow, key_sequence_max - 1, alt, &inner, &closed);
        if (length == 0) return 0;
        // Only a whole sequence, its final byte read, is taken as Alt+key.
        if (!closed) return one(key, esc, 1);
        *key = inner;
        return length + 1;
    }
    const unsigned char scan = alt_scan_code(next);
    if (scan) return two(key, scan, 2);
    return one(key, esc, 1);  // Esc, then a key of its own
}

unsigned decode_utf8(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key) {
    const cp437::Utf8Character character = cp437::decode_utf8(bytes, size);
    if (character.status == cp437::Utf8Character::incomplete)
        return more_may_follow ? 0 : one(key, no_cp437_code, character.length);
    if (character.status == cp437::Utf8Character::malformed) return one(key, no_cp437_code, character.length);
    const int code = cp437::from_unicode(character.code);
    return one(key, code < 0 ? no_cp437_code : static_cast<unsigned char>(code), character.length);
}

}  // namespace

unsigned decode_key(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key) {
    const unsigned char first = bytes[0];
    if (first == esc) return decode_escape(bytes, size, more_may_follow, key);
    if (first >= 0x80) return decode_utf8(bytes, size, more_may_follow, key);
    if (first == 0) return two(key, 3, 1);     // Ctrl-@ (Ctrl-Space): 0 and 3, as on a PC
    if (first == 127) return one(key, 8, 1);   // Backspace sends DEL; DOS gives 8
    return one(key, first, 1);
}

unsigned decode_key(const unsigned char* bytes, unsigned size, bool more_may_follow, KeyCodes* key,
                    const unsigned char* eight_bit_typed) {
    if (eight_bit_typed && bytes[0] >= 0x80) return one(key, eight_bit_typed[bytes[0] - 0x80], 1);
    return decode_key(bytes, size, more_may_follow, key);
}

}  // namespace console
