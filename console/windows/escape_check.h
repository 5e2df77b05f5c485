// Whether the console interprets escape sequences with virtual-terminal
// processing on, which the console layer has just switched on.
#ifndef INVITE_WINDOWS_ESCAPE_CHECK_H
#define INVITE_WINDOWS_ESCAPE_CHECK_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

bool console_interprets_escapes();

#endif
