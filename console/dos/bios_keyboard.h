// PC BIOS keyboard services (interrupt 16h) and the BIOS break flag, for
// 16-bit real-mode code built with g++ -m16.
#ifndef INVITE_BIOS_KEYBOARD_H
#define INVITE_BIOS_KEYBOARD_H

namespace bios {

using u8 = unsigned char;
using u16 = unsigned short;

// Function 01h: the next key in the BIOS type-ahead buffer (scan code in
// the high byte, character in the low), left there; -1 when there is none.
inline long peek_key() {
    u16 ax = 0x0100;
    bool none;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
    return none ? -1 : ax;
}

// Bit 7 of the byte at 0040:0071: set by the BIOS on Ctrl-Break and left set
// until someone clears it.
inline bool break_flag() {
    u8 value;
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; movb %%fs:0x71, %0; popw %%fs"
                 : "=q"(value) : : "memory");
    return (value & 0x80) != 0;
}

inline void clear_break_flag() {
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; andb $0x7F, %%fs:0x71; popw %%fs"
                 : : : "memory", "cc");
}

}  // namespace bios

#endif
