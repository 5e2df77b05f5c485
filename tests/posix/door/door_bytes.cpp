// The POSIX console with a run of its own in place of the invitation's: a
// line holding byte 255, telnet's own byte, then a key read. Run as a door,
// it shows how a caller gets that byte (doubled, as telnet data).
#include "../../../console/console.h"
#include "../../../presenter/presenter.h"

void run_invitation() {
    console::printf("A\xff" "B\xff\xff" "C\n");
    console::getch();
}
