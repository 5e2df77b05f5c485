// The one piece of printf the invitation uses: "%d" with an int. Any other
// '%' is written as it stands. Shared by every platform's printf; the bytes
// go to `emit` in runs, so a platform can convert and buffer as it likes.
// `emit` is anything callable as emit(const char* bytes, unsigned count): a
// lambda lets the compiler put the platform's emitter inline, which the DOS
// build's stream needs.
#ifndef INVITE_FORMAT_H
#define INVITE_FORMAT_H

#include <stdarg.h>

namespace console {

// Returns the number of bytes handed to `emit`.
template <typename Emit>
inline int format_decimal_only(const char* format, va_list args, Emit emit) {
    int written = 0;
    const char* run = format;
    const char* at = format;
    for (; *at; ++at) {
        if (at[0] != '%' || at[1] != 'd') continue;
        if (at > run) emit(run, static_cast<unsigned>(at - run));
        written += static_cast<int>(at - run);

        char digits[12];
        unsigned count = 0;
        const int value = va_arg(args, int);
        // Negate as unsigned so that INT_MIN does not overflow.
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[sizeof digits - 1 - count++] = '-';
        emit(digits + sizeof digits - count, count);
        written += static_cast<int>(count);

        ++at;  // past the 'd'
        run = at + 1;
    }
    if (at > run) emit(run, static_cast<unsigned>(at - run));
    written += static_cast<int>(at - run);
    return written;
}

}  // namespace console

#endif
