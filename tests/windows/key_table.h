// Key events as the Windows console reports them, and the codes DOS gives
// for the same key press. Shared by the native test of the translation and
// by the run of the same table inside a Windows program under wine.
//
// Records are those of a Finnish keyboard layout on Windows (ä is VK_OEM_7
// on scan code 0x28, ö is VK_OEM_3 on 0x27, AltGr is Right Alt + Left Ctrl),
// with Num Lock on as it usually is, plus what wine's terminal console
// reports for the same keys (no scan code for a typed ä, arrows without the
// enhanced flag).
#ifndef INVITE_WINDOWS_KEY_TABLE_H
#define INVITE_WINDOWS_KEY_TABLE_H

namespace key_table {

inline constexpr unsigned RA = 0x0001, LA = 0x0002, RC = 0x0004, LC = 0x0008, SH = 0x0010,
                          NUM = 0x0020, CAPS = 0x0080, ENH = 0x0100;

struct Row {
    const char* name;
    bool key_down;
    unsigned virtual_key, scan_code;
    char16_t character;
    unsigned control_state;
    unsigned count;  // codes expected: 0 (no key), 1 or 2
    unsigned char code[2];
};

inline constexpr Row rows[] = {
    // Ordinary keys: one code, the character in code page 437.
    {"a", true, 0x41, 0x1E, u'a', NUM, 1, {97, 0}},
    {"Shift-A", true, 0x41, 0x1E, u'A', NUM | SH, 1, {65, 0}},
    {"A with Caps Lock", true, 0x41, 0x1E, u'A', NUM | CAPS, 1, {65, 0}},
    {"digit 7", true, 0x37, 0x08, u'7', NUM, 1, {55, 0}},
    {"Space", true, 0x20, 0x39, u' ', NUM, 1, {32, 0}},
    {"Enter", true, 0x0D, 0x1C, u'\r', NUM, 1, {13, 0}},
    {"keypad Enter", true, 0x0D, 0x1C, u'\r', NUM | ENH, 1, {13, 0}},
    {"Esc", true, 0x1B, 0x01, 0x1B, NUM, 1, {27, 0}},
    {"Backspace", true, 0x08, 0x0E, 0x08, NUM, 1, {8, 0}},
    {"Tab", true, 0x09, 0x0F, u'\t', NUM, 1, {9, 0}},
    {"keypad 8 with Num Lock", true, 0x68, 0x48, u'8', NUM, 1, {56, 0}},
    {"ä (Finnish)", true, 0xDE, 0x28, u'ä', NUM, 1, {0x84, 0}},
    {"Ä (Finnish)", true, 0xDE, 0x28, u'Ä', NUM | SH, 1, {0x8E, 0}},
    {"ö (Finnish)", true, 0xC0, 0x27, u'ö', NUM, 1, {0x94, 0}},
    {"Ö (Finnish)", true, 0xC0, 0x27, u'Ö', NUM | SH, 1, {0x99, 0}},
    {"å (Finnish)", true, 0xDD, 0x1A, u'å', NUM, 1, {0x86, 0}},
    {"ä typed into wine's terminal console", true, 0x00, 0x00, u'ä', 0, 1, {0x84, 0}},
    {"ä from an input method", true, 0xE7, 0x00, u'ä', NUM, 1, {0x84, 0}},
    {"AltGr-2 is @ (Finnish)", true, 0x32, 0x03, u'@', NUM | RA | LC, 1, {64, 0}},
    {"AltGr-E is the euro sign, not in CP437", true, 0x45, 0x12, u'€', NUM | RA | LC, 1, {'?', 0}},
    {"first half of a character beyond U+FFFF", true, 0xE7, 0x00, 0xD83D, NUM, 1, {'?', 0}},
    {"second half of that character", true, 0xE7, 0x00, 0xDE00, NUM, 0, {0, 0}},
    {"Alt released after Alt+keypad 1,3,2", false, 0x12, 0x38, u'ä', NUM, 1, {0x84, 0}},

    // Control characters.
    {"Ctrl-C", true, 0x43, 0x2E, 0x03, NUM | LC, 1, {3, 0}},
    {"right Ctrl-C", true, 0x43, 0x2E, 0x03, NUM | RC, 1, {3, 0}},
    {"Ctrl-A", true, 0x41, 0x1E, 0x01, NUM | LC, 1, {1, 0}},
    {"Ctrl-Z", true, 0x5A, 0x2C, 0x1A, NUM | LC, 1, {26, 0}},
    {"Ctrl-Enter", true, 0x0D, 0x1C, u'\n', NUM | LC, 1, {10, 0}},
    {"Ctrl-Backspace", true, 0x08, 0x0E, 0x7F, NUM | LC, 1, {127, 0}},
    {"Ctrl-2 (Ctrl-@)", true, 0x32, 0x03, 0, NUM | LC, 2, {0, 3}},

    // Cursor and editing keys: 0 and the scan code.
    {"Up", true, 0x26, 0x48, 0, NUM | ENH, 2, {0, 72}},
    {"Down", true, 0x28, 0x50, 0, NUM | ENH, 2, {0, 80}},
    {"Left", true, 0x25, 0x4B, 0, NUM | ENH, 2, {0, 75}},
    {"Right", true, 0x27, 0x4D, 0, NUM | ENH, 2, {0, 77}},
    {"Home", true, 0x24, 0x47, 0, NUM | ENH, 2, {0, 71}},
    {"End", true, 0x23, 0x4F, 0, NUM | ENH, 2, {0, 79}},
    {"Page Up", true, 0x21, 0x49, 0, NUM | ENH, 2, {0, 73}},
    {"Page Down", true, 0x22, 0x51, 0, NUM | ENH, 2, {0, 81}},
    {"Insert", true, 0x2D, 0x52, 0, NUM | ENH, 2, {0, 82}},
    {"Delete", true, 0x2E, 0x53, 0, NUM | ENH, 2, {0, 83}},
    {"keypad 8 without Num Lock", true, 0x26, 0x48, 0, 0, 2, {0, 72}},
    {"keypad 5 without Num Lock", true, 0x0C, 0x4C, 0, 0, 2, {0, 76}},
    {"Up from wine's terminal console", true, 0x26, 0x48, 0, 0, 2, {0, 72}},
    {"Shift-Up", true, 0x26, 0x48, 0, NUM | ENH | SH, 2, {0, 72}},
    {"Shift-Tab", true, 0x09, 0x0F, u'\t', NUM | SH, 2, {0, 15}},
    {"Ctrl-Tab", true, 0x09, 0x0F, u'\t', NUM | LC, 2, {0, 148}},
    {"Ctrl-Left", true, 0x25, 0x4B, 0, NUM | ENH | LC, 2, {0, 115}},
    {"Ctrl-Right", true, 0x27, 0x4D, 0, NUM | ENH | LC, 2, {0, 116}},
    {"Ctrl-Up", true, 0x26, 0x48, 0, NUM | ENH | LC, 2, {0, 141}},
    {"Ctrl-Down", true, 0x28, 0x50, 0, NUM | ENH | RC, 2, {0, 145}},
    {"Ctrl-Home", true, 0x24, 0x47, 0, NUM | ENH | LC, 2, {0, 119}},
    {"Ctrl-End", true, 0x23, 0x4F, 0, NUM | ENH | LC, 2, {0, 117}},
    {"Ctrl-Page Up", true, 0x21, 0x49, 0, NUM | ENH | LC, 2, {0, 132}},
    {"Ctrl-Page Down", true, 0x22, 0x51, 0, NUM | ENH | LC, 2, {0, 118}},
    {"Ctrl-Insert", true, 0x2D, 0x52, 0, NUM | ENH | LC, 2, {0, 146}},
    {"Ctrl-Delete", true, 0x2E, 0x53, 0, NUM | ENH | LC, 2, {0, 147}},
    {"Alt-Up", true, 0x26, 0x48, 0, NUM | ENH | LA, 2, {0, 152}},
    {"Alt-Home", true, 0x24, 0x47, 0, NUM | ENH | LA, 2, {0, 151}},
    {"Alt-Delete", true, 0x2E, 0x53, 0, NUM | ENH | LA, 2, {0, 163}},
    {"Alt-keypad 8 without Num Lock types a code", true, 0x26, 0x48, 0, LA, 0, {0, 0}},
    {"Alt-keypad 1 types a code", true, 0x61, 0x4F, 0, NUM | LA, 0, {0, 0}},

    // Function keys, plain and with Shift, Ctrl and Alt.
    {"F1", true, 0x70, 0x3B, 0, NUM, 2, {0, 59}},
    {"F2", true, 0x71, 0x3C, 0, NUM, 2, {0, 60}},
    {"F5", true, 0x74, 0x3F, 0, NUM, 2, {0, 63}},
    {"F10", true, 0x79, 0x44, 0, NUM, 2, {0, 68}},
    {"F11", true, 0x7A, 0x57, 0, NUM, 2, {0, 133}},
    {"F12", true, 0x7B, 0x58, 0, NUM, 2, {0, 134}},
    {"Shift-F1", true, 0x70, 0x3B, 0, NUM | SH, 2, {0, 84}},
    {"Shift-F10", true, 0x79, 0x44, 0, NUM | SH, 2, {0, 93}},
    {"Shift-F11", true, 0x7A, 0x57, 0, NUM | SH, 2, {0, 135}},
    {"Shift-F12", true, 0x7B, 0x58, 0, NUM | SH, 2, {0, 136}},
    {"Ctrl-F1", true, 0x70, 0x3B, 0, NUM | LC, 2, {0, 94}},
    {"Ctrl-F10", true, 0x79, 0x44, 0, NUM | RC, 2, {0, 103}},
    {"Ctrl-F11", true, 0x7A, 0x57, 0, NUM | LC, 2, {0, 137}},
    {"Ctrl-F12", true, 0x7B, 0x58, 0, NUM | LC, 2, {0, 138}},
    {"Alt-F1", true, 0x70, 0x3B, 0, NUM | LA, 2, {0, 104}},
    {"Alt-F10", true, 0x79, 0x44, 0, NUM | LA, 2, {0, 113}},
    {"Alt-F11", true, 0x7A, 0x57, 0, NUM | LA, 2, {0, 139}},
    {"Alt-F12", true, 0x7B, 0x58, 0, NUM | LA, 2, {0, 140}},
    {"Ctrl-Shift-F1 counts as Ctrl", true, 0x70, 0x3B, 0, NUM | LC | SH, 2, {0, 94}},

    // Alt with the typewriter keys: 0 and the key's own code.
    {"Alt-A", true, 0x41, 0x1E, u'a', NUM | LA, 2, {0, 30}},
    {"Alt-A reported without its character", true, 0x41, 0x1E, 0, NUM | LA, 2, {0, 30}},
    {"Alt-X", true, 0x58, 0x2D, u'x', NUM | LA, 2, {0, 45}},
    {"Alt-1", true, 0x31, 0x02, u'1', NUM | LA, 2, {0, 120}},
    {"Alt-0", true, 0x30, 0x0B, u'0', NUM | LA, 2, {0, 129}},
    {"Alt-ä (Finnish)", true, 0xDE, 0x28, u'ä', NUM | LA, 2, {0, 40}},
    {"Alt-Enter", true, 0x0D, 0x1C, u'\r', NUM | LA, 2, {0, 28}},
    {"Alt-keypad Enter", true, 0x0D, 0x1C, u'\r', NUM | LA | ENH, 2, {0, 166}},

    // Not key presses.
    {"a released", false, 0x41, 0x1E, u'a', NUM, 0, {0, 0}},
    {"ä released", false, 0xDE, 0x28, u'ä', NUM, 0, {0, 0}},
    {"Up released", false, 0x26, 0x48, 0, NUM | ENH, 0, {0, 0}},
    {"F1 released", false, 0x70, 0x3B, 0, NUM, 0, {0, 0}},
    {"Ctrl-C released", false, 0x43, 0x2E, 0x03, NUM | LC, 0, {0, 0}},
    {"Shift alone", true, 0x10, 0x2A, 0, NUM | SH, 0, {0, 0}},
    {"Ctrl alone", true, 0x11, 0x1D, 0, NUM | LC, 0, {0, 0}},
    {"Alt alone", true, 0x12, 0x38, 0, NUM | LA, 0, {0, 0}},
    {"AltGr alone", true, 0x12, 0x38, 0, NUM | RA | LC | ENH, 0, {0, 0}},
    {"Caps Lock", true, 0x14, 0x3A, 0, NUM | CAPS, 0, {0, 0}},
    {"Num Lock", true, 0x90, 0x45, 0, ENH, 0, {0, 0}},
    {"Windows key", true, 0x5B, 0x5B, 0, NUM | ENH, 0, {0, 0}},
    {"dead key ¨ (Finnish)", true, 0xBA, 0x1B, 0, NUM, 0, {0, 0}},
    {"Ctrl-digit with no code", true, 0x35, 0x06, 0, NUM | LC, 0, {0, 0}},
};

}  // namespace key_table

#endif
