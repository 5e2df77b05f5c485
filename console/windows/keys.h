// Turning a Windows console key event into the codes a DOS key read gives:
// an ordinary key one code (CP437), a function, cursor or editing key 0 and
// then its PC scan code. The event's fields come in as plain numbers, so the
// translation builds and is tested on any system, not only on Windows.
#ifndef INVITE_WINDOWS_KEYS_H
#define INVITE_WINDOWS_KEYS_H

#include "../terminal_keys.h"

namespace console {

// The fields of a KEY_EVENT_RECORD that decide the codes.
struct WindowsKeyEvent {
    bool key_down;
    unsigned virtual_key;    // wVirtualKeyCode
    unsigned scan_code;      // wVirtualScanCode
    char16_t character;      // uChar.UnicodeChar
    unsigned control_state;  // dwControlKeyState
};

// dwControlKeyState bits, as Windows defines them.
namespace windows_key_state {
inline constexpr unsigned right_alt = 0x0001;
inline constexpr unsigned left_alt = 0x0002;
inline constexpr unsigned right_ctrl = 0x0004;
inline constexpr unsigned left_ctrl = 0x0008;
inline constexpr unsigned shift = 0x0010;
inline constexpr unsigned num_lock = 0x0020;
inline constexpr unsigned scroll_lock = 0x0040;
inline constexpr unsigned caps_lock = 0x0080;
inline constexpr unsigned enhanced = 0x0100;
}  // namespace windows_key_state

// The codes one event gives; count 0 when the event is no key press: a
// release, a lone modifier, a dead key, a digit of an Alt+keypad code.
KeyCodes translate_windows_key(const WindowsKeyEvent& event);

}  // namespace console

#endif
