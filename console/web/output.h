// Output, read as the DOS ANSI driver read it (ansi_driver.h, the same
// reading the Windows console's calls get) onto the screen (screen.h).
// Nothing the program writes is seen before it hands the browser control,
// which it does at every key wait and, in the stream, whenever the page
// asks. At a modem's speed, chosen on the page, the bytes reach the screen
// as fast as the line carries them, the program waiting for the line as a
// board's program waited for its modem.
#ifndef INVITE_WEB_OUTPUT_H
#define INVITE_WEB_OUTPUT_H

#include <stdarg.h>

namespace console {

// One printf, from the format, shown as the line allows. Returns the
// characters formatted.
int print(const char* format, va_list args);

// The word the page sets: nonzero while the output goes at a modem's speed.
volatile unsigned* paced_word();

}  // namespace console

#endif
