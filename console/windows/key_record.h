// A console key event record as the key translation takes it. Windows only.
#ifndef INVITE_WINDOWS_KEY_RECORD_H
#define INVITE_WINDOWS_KEY_RECORD_H

#include "keys.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace console {

inline WindowsKeyEvent key_event_of(const KEY_EVENT_RECORD& key) {
    return WindowsKeyEvent{key.bKeyDown != FALSE, key.wVirtualKeyCode, key.wVirtualScanCode,
                           static_cast<char16_t>(key.uChar.UnicodeChar), static_cast<unsigned>(key.dwControlKeyState)};
}

}  // namespace console

#endif
