// The PC BIOS key codes for Windows console key events. The extended keys
// give the enhanced keyboard's second codes (pc_keys.h).
#include "keys.h"

#include "../cp437.h"
#include "../pc_keys.h"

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
    pc_keys::Key key;
    bool on_keypad;  // also a keypad key, whose Alt variant types a code
};

constexpr ExtendedKey extended_keys[] = {
    {vk::f11, pc_keys::f11, false},
    {vk::f12, pc_keys::f12, false},
    {vk::home, pc_keys::home, true},
    {vk::up, pc_keys::up, true},
    {vk::prior, pc_keys::page_up, true},
    {vk::left, pc_keys::left, true},
    {vk::clear, pc_keys::centre, true},
    {vk::right, pc_keys::right, true},
    {vk::end, pc_keys::end, true},
    {vk::down, pc_keys::down, true},
    {vk::next, pc_keys::page_down, true},
    {vk::insert, pc_keys::insert, true},
    {vk::del, pc_keys::del, true},
};

// The key's scan code with the modifiers held, Alt winning over Ctrl, Ctrl
// over Shift, as the BIOS gives them; 0 where it gives nothing.
unsigned char scan_code(pc_keys::Key key, bool alt, bool ctrl, bool shift) {
    return pc_keys::scan_codes[key][alt    ? pc_keys::with_alt
                                    : ctrl  ? pc_keys::with_ctrl
                                    : shift ? pc_keys::with_shift
                                            : pc_keys::plain];
}

KeyCodes none() { return KeyCodes{{0, 0}, 0}; }
KeyCodes one(unsigned char code) { return KeyCodes{{code, 0}, 1}; }
KeyCodes extended(unsigned char scan) { return KeyCodes{{0, scan}, 2}; }

unsigned char cp437_code(char16_t character) {
    const int code = cp437::from_unicode(character);
    return code < 0 ? pc_keys::no_cp437_code : static_cast<unsigned char>(code);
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
    if (character >= 0xD800 && character <= 0xDBFF) return one(pc_keys::no_cp437_code);

    // Alt+keypad digits compose a character, delivered when Alt is released.
    if (alt && !enhanced && event.virtual_key >= vk::numpad_0 && event.virtual_key <= vk::numpad_9) return none();

    if (event.virtual_key >= vk::f1 && event.virtual_key <= vk::f10) {
        const auto key = static_cast<pc_keys::Key>(pc_keys::f1 + (event.virtual_key - vk::f1));
        return extended(scan_code(key, alt, ctrl, shift));
    }
    for (const ExtendedKey& key : extended_keys) {
        if (key.virtual_key != event.virtual_key) continue;
        // On the keypad Alt types a character code; the grey keys have Alt codes.
        if (alt && key.on_keypad && !enhanced) return none();
        const unsigned char scan = scan_code(key.key, alt, ctrl, shift);
        return scan ? extended(scan) : none();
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
