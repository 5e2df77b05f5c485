// For the test build invite-escapes.exe: the console's escape mode taken at
// its word, so that a console which keeps escapes as characters (wine's)
// shows what the escape path sends, cell by cell.
#include "../../console/windows/escape_check.h"

bool console_interprets_escapes() { return true; }
