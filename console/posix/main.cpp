// The terminal program's entry point: the console starts before main, the
// invitation runs, and the normal end hands the terminal back.
#include "../../presenter/presenter.h"

int main() {
    run_invitation();
    return 0;
}
