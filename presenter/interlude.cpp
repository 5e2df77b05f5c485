// The joke between the fourth and the fifth screen: a blank pause, then
// "vau" and a random number scrolling by as fast as the console takes it,
// until a key, then one remark about a guest.
#include "presenter.h"
#include "text.h"

static_assert(sizeof(int) == 4, "the value is computed in 32-bit arithmetic");

namespace {
const char* const closing_remark = u8"Lörtsy yrjöää taas!"_line;
}

void run_interlude() {
    console::clrscr();
    // Seeded before the pause, so the numbers do not depend on how long the
    // user waits; only the low 16 bits of the clock count.
    console::srand(static_cast<unsigned>(console::time(nullptr) & 0xFFFF));
    console::getch();

    while (!console::kbhit()) {
        const int value = interlude_value(console::rand());
        console::printf("vau %d\n", value);
    }

    console::printf(closing_remark);
    console::getch();  // the key that stopped the stream
    console::getch();
    console::clrscr();
}
