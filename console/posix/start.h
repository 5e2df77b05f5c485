// The terminal layer's start, which main calls before the invitation runs:
// before it nothing may be typed and echoed on the first screen.
#ifndef INVITE_POSIX_START_H
#define INVITE_POSIX_START_H

namespace console {

// Opens what is closed of descriptors 0-2 on /dev/null, reads the drop file
// named on the command line (door_start.h), looks at what standard input and
// output are and sets the terminal up for keys. The normal end (the return
// from main, or exit) hands the terminal back through atexit; a drop file
// that cannot be served ends the program here with status 2.
void start_console(int argc, char** argv);

}  // namespace console

#endif
