// The PC BIOS key codes for Windows console key events. The extended keys
// use the enhanced keyboard's second codes, column by column: plain, Shift,
// Ctrl, Alt, as INT 16h reports them with the prefix turned into 0.
#include "keys.h"

#include "../cp437.h"

namespace console {
namespace {

namespace vk {
inline constexpr unsigned tab = 0x09;
inline constexpr unsigned clear = 0x0C;  // keypad 5 without Num Lock
inline constexpr unsigned menu = 0x12;   // Alt
inline constexpr unsigned prior = 0x21;
inline constexpr unsigned next = 0x22;
inline constexpr unsigned end = 0x23;
inline constexpr unsigned home = 0x24;
inline constexpr unsigned left = 0x25;
inline constexpr unsigned up = 0x26;
inline constexpr unsigned right = 0x27;
inline constexpr unsigned down = 0x28;
inline constexpr unsigned insert = 0x2D;
inline constexpr unsigned del = 0x2E;
inline constexpr unsigned digit_2 = 0x32;
inline constexpr unsigned numpad_0 = 0x60;
inline constexpr unsigned numpad_9 = 0x69;
inline constexpr unsigned f1 = 0x70;
inline constexpr unsigned f10 = 0x79;
inline constexpr unsigned f11 = 0x7A;
inline constexpr unsigned f12 = 0x7B;
}  // namespace vk

struct ExtendedKey {
    unsigned virtual_key;
    unsigned char plain, shift, ctrl, alt;  // alt 0: the BIOS gives nothing
    bool on_keypad;  // also a keypad key, whose Alt variant types a code
};

constexpr ExtendedKey extended_keys[] = {
    {vk::f11, 133, 135, 137, 139, false},
    {vk::f12, 134, 136, 138, 140, false},
    {vk::home, 71, 71, 119, 151, true},
    {vk::up, 72, 72, 141, 152, true},
    {vk::prior, 73, 73, 132, 153, true},
    {vk::left, 75, 75, 115, 155, true},
    {vk::clear, 76, 76, 143, 0, true},
    {vk::right, 77, 77, 116, 157, true},
    {vk::end, 79, 79, 117, 159, true},
    {vk::down, 80, 80, 145, 160, true},
    {vk::next, 81, 81, 118, 161, true},
    {vk::insert, 82, 82, 146, 162, true},
    {vk::del, 83, 83, 147, 163, true},
};

KeyCodes none() { return KeyCodes{{0, 0}, 0}; }
KeyCodes one(unsigned char code) { return KeyCodes{{code, 0}, 1}; }
KeyCodes extended(unsigned char scan) { return KeyCodes{{0, scan}, 2}; }

unsigned char cp437_code(char16_t character) {
    const int code = cp437::from_unicode(character);
    return code < 0 ? key_without_cp437 : static_cast<unsigned char>(code);
}

// Alt with a key of the typewriter block (or a keypad operator): the BIOS
// gives 0 and a code from the key's position, whatever its letter.
unsigned char alt_code(unsigned scan, bool enhanced) {
    if (scan >= 2 && scan <= 13) return static_cast<unsigned char>(scan + 118);  // 1..0 - =
    if (enhanced) {
        if (scan == 28) return 166;  // keypad Enter
        if (scan == 53) return 164;  // keypad /
        return 0;
    }
    if (scan == 15) return 165;  // Tab
    if ((scan >= 16 && scan <= 28) || (scan >= 30 && scan <= 41) || (scan >= 43 && scan <= 53) ||
        scan == 1 || scan == 14 || scan == 55 || scan == 74 || scan == 78)
        return static_cast<unsigned char>(scan);
    return 0;
}

}  // namespace

KeyCodes translate_windows_key(const WindowsKeyEvent& event) {
    namespace state = windows_key_state;
    const bool alt = (event.control_state & (state::left_alt | state::right_alt)) != 0;
    const bool ctrl = (event.control_state & (state::left_ctrl | state::right_ctrl)) != 0;
    const bool shift = (event.control_state & state::shift) != 0;
    const bool enhanced = (event.control_state & state::enhanced) != 0;
    const char16_t character = event.character;

    if (!event.key_down) {
        // Releasing Alt after Alt+keypad digits delivers the character typed.
        if (event.virtual_key == vk::menu && character != 0) return one(cp437_code(character));
        return none();
    }
    if (character >= 0xDC00 && character <= 0xDFFF) return none();  // second half of a pair
    if (character >= 0xD800 && character <= 0xDBFF) return one(key_without_cp437);

    // Alt+keypad digits compose a character, delivered when Alt is released.
    if (alt && !enhanced && event.virtual_key >= vk::numpad_0 && event.virtual_key <= vk::numpad_9) return none();

    if (event.virtual_key >= vk::f1 && event.virtual_key <= vk::f10) {
        const unsigned index = event.virtual_key - vk::f1;
        const unsigned base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
        return extended(static_cast<unsigned char>(base + index));
    }
    for (const ExtendedKey& key : extended_keys) {
        if (key.virtual_key != event.virtual_key) continue;
        if (alt) {
            // On the keypad Alt types a character code; the grey keys have Alt codes.
            if (key.on_keypad && !enhanced) return none();
            return key.alt ? extended(key.alt) : none();
        }
        return extended(ctrl ? key.ctrl : shift ? key.shift : key.plain);
    }

    // Alt with a letter, digit or punctuation key (AltGr, which is Ctrl+Alt
    // to Windows, types characters instead).
    if (alt && !ctrl) {
        const unsigned char code = alt_code(event.scan_code, enhanced);
        if (code != 0) return extended(code);
    }
    if (event.virtual_key == vk::tab && !alt) {
        if (ctrl) return extended(148);
        if (shift) return extended(15);
    }
    if (character != 0) return one(cp437_code(character));
    if (ctrl && !alt && event.virtual_key == vk::digit_2) return extended(3);  // Ctrl-@
    return none();  // modifiers, locks, dead keys and keys DOS has no code for
}

}  // namespace console
