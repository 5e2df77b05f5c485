// The terminal program's entry point: the console starts, the invitation
// runs, and the normal end hands the terminal back.
#include "../../presenter/presenter.h"
#include "start.h"

int main(int argc, char** argv) {
    console::start_console(argc, argv);
    run_invitation();
    return 0;
}
