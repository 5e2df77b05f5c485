// INVITE.COM's entry point: start.S has set up the DOS console before it,
// and takes its result as the exit status.
#include "../../presenter/presenter.h"

int main() {
    run_invitation();
    return 0;
}
