// The character set a terminal speaks, by its locale, as the C library of
// this system gives it: an 8-bit set other than ASCII gets its own bytes
// (terminal_charset.h); UTF-8, and the C or POSIX locale (no locale set at
// all, as in containers and minimal sessions, where terminals speak UTF-8
// anyway), get UTF-8. Multibyte sets other than UTF-8 get UTF-8 as well.
// A locale that cannot be loaded gets the set its name gives, if any.
#ifndef INVITE_POSIX_LOCALE_CHARSET_H
#define INVITE_POSIX_LOCALE_CHARSET_H

#include "../terminal_charset.h"

namespace console {

// Takes the locale for the program's character handling and, when it is an
// 8-bit set, fills *set with it. True then.
bool take_the_locales_set(EightBitCharset* set);

}  // namespace console

#endif
