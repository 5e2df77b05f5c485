// invite.exe's entry point: the console taken over for the run, then the
// invitation; every way out gives the console back.
#include "../../presenter/presenter.h"
#include "start.h"

int main() {
    windows_console_start();
    run_invitation();
    return 0;
}
