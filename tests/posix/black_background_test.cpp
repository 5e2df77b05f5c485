// The driver's colours on black, as the terminal layer sends them to a
// terminal with colours: what each of the driver's sequences becomes in the
// states the screens meet it in, what a clear and a continue state, and
// what a terminal without colours or escapes gets instead (nothing).
#include "../../console/ansi_driver.h"
#include "../../console/posix/terminal_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += c == 27 ? std::string("\\e") : std::string(1, static_cast<char>(c));
    return out;
}

std::string translate(console::DriverState* state, const std::string& bytes,
                      const console::TerminalCapabilities& terminal) {
    std::string out(console::translated_room(static_cast<unsigned>(bytes.size())), '\0');
    out.resize(console::translate_for_terminal(state, terminal, bytes.data(), static_cast<unsigned>(bytes.size()),
                                               out.data()));
    return out;
}

console::DriverState state_of(bool high, int foreground) {
    console::DriverState state = console::driver_start_state();
    state.high_intensity = high;
    state.foreground = foreground;
    return state;
}

// Every colour with black behind it; light grey and bright white stated as
// colours, never the terminal's own foreground or bold.
TEST(BlackBackground, EverySequenceStatesBlack) {
    struct Case {
        const char* sequence;
        bool high;
        int foreground;
        const char* sent;
    } const cases[] = {
        {"\033[0m", false, 7, "\033[0;37;40m"},
        {"\033[0m", true, 5, "\033[0;37;40m"},
        {"\033[37m", false, 7, "\033[22;37;40m"},
        {"\033[1m", false, 7, "\033[22;97;40m"},
        {"\033[37m", true, 3, "\033[22;97;40m"},
        {"\033[1;35m", false, 7, "\033[22;95;40m"},
        {"\033[31m", true, 7, "\033[22;91;40m"},
        {"\033[34m", false, 2, "\033[22;34;40m"},
        {"\033[30m", true, 7, "\033[22;90;40m"},
        {"\033[0;1;36m", false, 2, "\033[0;96;40m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.sequence));
        console::DriverState state = state_of(c.high, c.foreground);
        EXPECT_EQ(printable(translate(&state, c.sequence, console::colour_terminal)), printable(c.sent));
    }
}

// Text and cursor forward pass as they are; the colours restated for a
// clear or a continue are the whole state on black.
TEST(BlackBackground, TextAndRestatedColours) {
    console::DriverState state = console::driver_start_state();
    EXPECT_EQ(printable(translate(&state, "vau 42\n\033[05C", console::colour_terminal)), printable("vau 42\r\n\033[05C"));
    const struct {
        bool high;
        int foreground;
        const char* restated;
    } cases[] = {{false, 7, "\033[0;37;40m"}, {true, 7, "\033[0;97;40m"}, {true, 1, "\033[0;91;40m"}, {false, 0, "\033[0;30;40m"}};
    for (const auto& c : cases) {
        char out[console::restated_room];
        const unsigned size = console::restate_colours(state_of(c.high, c.foreground), console::colour_terminal, out);
        EXPECT_EQ(printable(std::string(out, size)), printable(c.restated));
    }
}

// Without colours (NO_COLOR) or escapes (TERM=dumb), no black either.
TEST(BlackBackground, NoColoursNoBlack) {
    for (const bool colours : {false, true}) {
        console::TerminalCapabilities terminal = console::colour_terminal;
        terminal.colours = colours;
        terminal.escapes = !colours;
        console::DriverState state = console::driver_start_state();
        EXPECT_EQ(printable(translate(&state, "\033[1;35mX\033[0m", terminal)), "X");
        char out[console::restated_room];
        EXPECT_EQ(console::restate_colours(state, terminal, out), 0u);
    }
}

}  // namespace
