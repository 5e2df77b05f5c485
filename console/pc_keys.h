// The PC BIOS's codes for the keys a DOS key read gives as 0 and then a
// scan code (the enhanced keyboard's, as INT 16h reports them with the
// prefix turned into 0), and the code of a character code page 437 cannot
// show. Shared by every layer that turns keys into DOS codes.
#ifndef INVITE_PC_KEYS_H
#define INVITE_PC_KEYS_H

namespace console::pc_keys {

// The keys that give 0 and a scan code.
enum Key : unsigned {
    up, down, right, left, home, end, insert, del, page_up, page_down, centre,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    key_count
};

// The columns of scan_codes: the key alone or with one modifier.
enum Column : unsigned { plain, with_shift, with_ctrl, with_alt };

// Each key's scan code plain, with Shift, with Ctrl and with Alt; 0 where
// the PC has no code (keypad centre with Alt).
inline constexpr unsigned char scan_codes[key_count][4] = {
    //plain shift ctrl alt
    {72, 72, 141, 152},   // up
    {80, 80, 145, 160},   // down
    {77, 77, 116, 157},   // right
    {75, 75, 115, 155},   // left
    {71, 71, 119, 151},   // home
    {79, 79, 117, 159},   // end
    {82, 82, 146, 162},   // insert
    {83, 83, 147, 163},   // delete
    {73, 73, 132, 153},   // page up
    {81, 81, 118, 161},   // page down
    {76, 76, 143, 0},     // keypad centre
    {59, 84, 94, 104},    // F1
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},   // F10
    {133, 135, 137, 139}, // F11
    {134, 136, 138, 140}, // F12
};

// The code of a typed character that code page 437 has no glyph for (a
// euro sign, a surrogate half, bytes that are not UTF-8), as code-page
// conversions give it.
inline constexpr unsigned char no_cp437_code = '?';

}  // namespace console::pc_keys

#endif
