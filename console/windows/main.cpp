// invite.exe's entry point: the console sets itself up at its first call.
#include "../../presenter/presenter.h"

int main() {
    run_invitation();
    return 0;
}
