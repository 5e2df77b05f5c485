// Standard input through the ANSI driver translation to standard output,
// from the start state: what the terminal layers send for the DOS bytes.
#include <cstdio>
#include <vector>

#include "../../console/ansi_driver.h"

int main() {
    console::DriverState state = console::driver_start_state();
    char bytes[256];
    std::vector<char> out(console::translated_room(sizeof bytes));
    std::size_t got = 0;
    while ((got = std::fread(bytes, 1, sizeof bytes, stdin)) > 0) {
        const unsigned size = console::translate_for_terminal(&state, console::TerminalCapabilities{}, bytes, static_cast<unsigned>(got), out.data());
        std::fwrite(out.data(), 1, size, stdout);
    }
    return 0;
}
