// Where a redirected run is. With the output going to a file or a pipe and
// the keys coming from the console (`invite > invite.ans`), the console
// would show blank screens only. It is told instead, a line at a time on
// the console the user sees and never in the output (run_place.h): at each
// wait what has gone out and that a key goes on, and when the stream starts
// that it runs until a key. The next clear wipes the line. Not when the
// output is a device (NUL) or the keys come from a file or a pipe: then
// nobody at this console follows the run.
#ifndef INVITE_WINDOWS_REDIRECTED_RUN_H
#define INVITE_WINDOWS_REDIRECTED_RUN_H

namespace console {

// Whether the console is told, as above. Once, at the start.
void redirected_start(bool tell);

void note_text();
void note_clear();

// The lines: at a wait, and at the stream's start.
void tell_at_wait();
void tell_at_stream();

}  // namespace console

#endif
