// DOS's text mode, in both of its senses, as the layers of today keep it:
// the text screen the program was made for, and redirected output as the
// DOS runtime writes it in text mode. invite-facts tells the same facts to
// the tools that are not C++.
#ifndef INVITE_TEXT_MODE_H
#define INVITE_TEXT_MODE_H

namespace console {

// The text mode the screens are made for: 80 columns, 25 rows.
inline constexpr unsigned dos_columns = 80;
inline constexpr unsigned dos_rows = 25;

// Redirected output: in text mode each line feed leaves as carriage return
// plus line feed, and the bytes go out in whole blocks of the runtime's
// buffer.

// The DOS runtime's output buffer: redirected output leaves in blocks of this.
inline constexpr unsigned dos_block_size = 512;

// Hands each byte of bytes[0..count) to put, a line feed as CR, then LF.
template <class Put>
[[gnu::always_inline]] inline void dos_text_mode(const char* bytes, unsigned count, Put&& put) {
    for (const char* end = bytes + count; bytes != end; ++bytes) {
        if (*bytes == '\n') put('\r');
        put(*bytes);
    }
}

}  // namespace console

#endif
