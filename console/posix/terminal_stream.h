// What the POSIX terminal layer sends besides the program's own bytes, and
// the size its stream goes out in; the layer's tests take them from here.
#ifndef INVITE_POSIX_TERMINAL_STREAM_H
#define INVITE_POSIX_TERMINAL_STREAM_H

#include "../ansi_driver.h"

namespace console {

// What a terminal with colours and escapes takes from the layer, unless it
// is an ANSI.SYS: the screens on black, as DOS drew them, whatever the
// terminal's own background; the clears in black too (output.h).
inline constexpr TerminalCapabilities colour_terminal{.black_background = true};

// How much output the stream writes between two looks for a key, and how
// much a terminal is sent at once: from 8 KiB (some 1,200 lines) up to
// 64 KiB while the terminal takes each chunk within a few milliseconds.
// A key waits at most for one chunk plus what the terminal already holds;
// two system calls per chunk cost next to nothing per line. Chunks of 4 KiB
// left the bare pseudo-terminal's reader short of bytes, and a fast
// emulator (rxvt-unicode, alacritty) takes 64 KiB ones at a higher rate
// than 8 KiB ones (docs/performance.md).
inline constexpr unsigned stream_chunk = 8192;
inline constexpr unsigned largest_stream_chunk = 65536;

// The terminal's alternate screen: entered at the first clear, so that the
// pre-prompt stays on the user's own screen; left whenever the terminal is
// handed back. Entering it clears it. These are the strings of a terminal
// without a terminfo entry; one that has an entry is sent its own (way_back.h).
inline constexpr char enter_alternate[] = "\033[?1049h";
inline constexpr char leave_alternate[] = "\033[?1049l";

// A clear: the cursor to the top-left corner (CSI H), then the whole display
// erased (CSI 2 J); on a black background after the driver's colours stated
// again, so that it erases in black, which leaves the driver's colour state
// as it was. A terminal without escapes starts a new page.
inline constexpr char clear_screen[] = "\033[H\033[2J";
inline constexpr char form_feed[] = "\f";

// What painting a clear black takes besides spaces and row moves: the
// terminal's line wrap off and on again (DECAWM), and the cursor home.
inline constexpr char line_wrap_off[] = "\033[?7l";
inline constexpr char line_wrap_on[] = "\033[?7h";
inline constexpr char cursor_home[] = "\033[H";

}  // namespace console

#endif
