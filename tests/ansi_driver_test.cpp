// The ANSI driver's translation: what a terminal is sent for each colour
// sequence of the DOS driver in each state, that a real terminal emulator
// (libvterm, which draws bold as bold, as most terminals of today do) shows
// the driver's colours from it, and that the rest of the bytes pass as DOS
// wrote them, CP437 turned into UTF-8.
#include "../console/ansi_driver.h"
#include "../console/terminal_charset.h"
#include "../console/text_mode.h"
#include "../tools/driver_state_sequence.h"
#include "recorded_stream.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <vterm.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using console::DriverState;
using console::TerminalCapabilities;

std::string translate(DriverState* state, const std::string& bytes, const TerminalCapabilities& terminal = {}) {
    std::string out(console::translated_room(static_cast<unsigned>(bytes.size())), '\0');
    const unsigned size =
        console::translate_for_terminal(state, terminal, bytes.data(), static_cast<unsigned>(bytes.size()), out.data());
    EXPECT_LE(size, out.size());
    out.resize(size);
    return out;
}

std::string translate(const std::string& bytes) {
    DriverState state = console::driver_start_state();
    return translate(&state, bytes);
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += c == 27 ? std::string("\\e") : std::string(1, static_cast<char>(c));
    return out;
}

DriverState state_of(bool high, int foreground) {
    DriverState state = console::driver_start_state();
    state.high_intensity = high;
    state.foreground = foreground;
    return state;
}

// ---- Exact bytes

// A colour sequence met in a state, and what the terminal is sent for it.
struct SentCase {
    const char* sequence;
    bool high;
    int foreground;
    const char* sent;
};

template <std::size_t N>
void expect_sent(const SentCase (&cases)[N]) {
    for (const SentCase& c : cases) {
        SCOPED_TRACE(printable(c.sequence) + " at " + (c.high ? "high" : "normal") + " intensity, colour " +
                     std::to_string(c.foreground));
        DriverState state = state_of(c.high, c.foreground);
        EXPECT_EQ(printable(translate(&state, c.sequence, TerminalCapabilities{})), printable(c.sent));
    }
}

TEST(DriverColours, EachSequenceInTheStatesItMeets) {
    const SentCase cases[] = {
        // Reset: the terminal's own reset, whatever came before.
        {"\033[0m", false, 7, "\033[0m"},
        {"\033[0m", true, 5, "\033[0m"},
        // High intensity alone: the default colour bold, a colour bright.
        {"\033[1m", false, 7, "\033[1;39m"},
        {"\033[1m", false, 1, "\033[22;91m"},
        {"\033[1m", true, 4, "\033[22;94m"},
        // High intensity and a colour: bright, never bold.
        {"\033[1;30m", false, 7, "\033[22;90m"},
        {"\033[1;31m", false, 7, "\033[22;91m"},
        {"\033[1;33m", false, 7, "\033[22;93m"},
        {"\033[1;34m", true, 7, "\033[22;94m"},
        {"\033[1;35m", false, 2, "\033[22;95m"},
        // A colour alone keeps the intensity, as the driver does.
        {"\033[31m", false, 7, "\033[22;31m"},
        {"\033[31m", true, 7, "\033[22;91m"},   // screen 3 after screen 2
        {"\033[32m", true, 5, "\033[22;92m"},   // screen 2's prompt
        {"\033[33m", true, 5, "\033[22;93m"},
        {"\033[34m", false, 7, "\033[22;34m"},
        {"\033[35m", false, 7, "\033[22;35m"},
        {"\033[36m", true, 5, "\033[22;96m"},
        {"\033[36m", false, 5, "\033[22;36m"},
        // Back to light grey: the default colour, bold when intense.
        {"\033[37m", false, 1, "\033[22;39m"},
        {"\033[37m", true, 1, "\033[1;39m"},
        {"\033[37m", true, 7, "\033[1;39m"},
        // Reset and red: normal red whatever was on.
        {"\033[0;31m", true, 1, "\033[0;31m"},
        {"\033[0;31m", false, 7, "\033[0;31m"},
        // The same parameters in other spellings.
        {"\033[m", true, 3, "\033[0m"},
        {"\033[;31m", true, 3, "\033[0;31m"},
        {"\033[01;031m", false, 7, "\033[22;91m"},
        {"\033[0;1m", false, 2, "\033[0;1m"},
        {"\033[0;1;32m", false, 7, "\033[0;92m"},
        {"\033[1;0m", false, 2, "\033[0m"},
    };
    expect_sent(cases);
}

TEST(DriverColours, EverythingElsePassesAsItCame) {
    const char* unchanged[] = {
        "\033[05C", "\033[48C", "\033[2J", "\033[H", "\033[?25l", "\033[1;44m", "\033[38;5;208m",
        "\033[4m", "\033(B", "\033", "\033[", "\033[1;3", "plain text", "\a\a\a", "\r", "\033\033[05C",
    };
    for (const char* bytes : unchanged) {
        SCOPED_TRACE(printable(bytes));
        // Whatever is left unfinished comes out when the next byte shows it
        // is no sequence of the driver's.
        EXPECT_EQ(printable(translate(std::string(bytes) + "\a")), printable(std::string(bytes) + "\a"));
    }
    // A sequence of the driver's cut short by a byte that cannot be part of it.
    EXPECT_EQ(printable(translate("\033[1;3\n")), printable("\033[1;3\r\n"));
    EXPECT_EQ(printable(translate("\033[31\204m")), printable("\033[31\xc3\xa4m"));
    // Colours outside the driver's still move its state: a reset is a reset.
    DriverState state = state_of(true, 1);
    translate(&state, "\033[0;44m");
    EXPECT_FALSE(state.high_intensity);
    EXPECT_EQ(state.foreground, 7);
}

TEST(DriverColours, AsciiPassesLineFeedsGetCarriageReturns) {
    std::string ascii;
    for (int byte = 0; byte < 128; ++byte)
        if (byte != '\n' && byte != 27) ascii += static_cast<char>(byte);
    EXPECT_EQ(translate(ascii), ascii);
    EXPECT_EQ(translate("a\nb\n\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(translate("\r\n"), "\r\r\n");  // as DOS writes a CR LF in text mode
}

// The sequences that set a state from scratch, for a screen drawn on its
// own (the README's pictures): from any state a console may be in, they
// bring the driver to the wanted one, and they are the driver's own.
TEST(DriverColours, StateSequencesSetEveryStateFromAnyState) {
    for (const bool high : {false, true}) {
        for (int foreground = 0; foreground < 8; ++foreground) {
            const DriverState wanted = state_of(high, foreground);
            char sequence[driver_state_sequence_room];
            const unsigned size = driver_state_sequence(wanted, sequence);
            ASSERT_LE(size, sizeof sequence);
            const std::string bytes(sequence, size);
            SCOPED_TRACE(printable(bytes));
            EXPECT_EQ(bytes.rfind("\033[0m", 0), 0u) << "opens with the reset";
            for (const bool from_high : {false, true}) {
                for (int from = 0; from < 8; ++from) {
                    DriverState state = state_of(from_high, from);
                    translate(&state, bytes);
                    EXPECT_EQ(state.high_intensity, high);
                    EXPECT_EQ(state.foreground, foreground);
                    EXPECT_EQ(state.partial_size, 0u);
                }
            }
        }
    }
}

TEST(DriverColours, AllOfCodePage437BecomesUtf8) {
    // The system's own converter is the reference.
    iconv_t converter = iconv_open("UTF-8", "CP437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int byte = 128; byte < 256; ++byte) {
        char in[1] = {static_cast<char>(byte)};
        char out[8];
        char* in_at = in;
        char* out_at = out;
        std::size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
        EXPECT_EQ(translate(std::string(1, static_cast<char>(byte))), std::string(out, out_at)) << "byte " << byte;
    }
    iconv_close(converter);
}

// ---- Splits

std::size_t first_difference(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : common;
}

// The program's own output, split anywhere, comes out as it does whole.
TEST(DriverColours, SplitsAnywhereTranslateAsWhole) {
    std::string stream;
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY))
        if (event.kind == recorded::Event::write) stream += event.bytes;
    ASSERT_GT(stream.size(), 1000u);
    const std::string whole = translate(stream);

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        DriverState state = console::driver_start_state();
        std::string two = translate(&state, stream.substr(0, cut));
        two += translate(&state, stream.substr(cut));
        ASSERT_EQ(first_difference(two, whole), std::string::npos) << "cut at " << cut;
    }
    std::mt19937 random(437);
    for (int round = 0; round < 200; ++round) {
        DriverState state = console::driver_start_state();
        std::string pieces;
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random() % 12, stream.size() - at);
            pieces += translate(&state, stream.substr(at, piece));
            at += piece;
        }
        ASSERT_EQ(first_difference(pieces, whole), std::string::npos);
    }
}

// Up to 40 bytes, mostly pieces of the driver's sequences, some any byte.
std::string random_bytes(std::mt19937& random) {
    static const std::string parts = "\033\033\033[[;;;0123456789mmCJ\n\204\333";
    std::string bytes;
    const std::size_t size = random() % 40;
    for (std::size_t i = 0; i < size; ++i)
        bytes += random() % 4 ? parts[random() % parts.size()] : static_cast<char>(random() % 256);
    return bytes;
}

// Random bytes, with sequences held over from call to call, never need more
// room than translated_room promises.
TEST(DriverColours, RandomBytesStayWithinTheRoom) {
    std::mt19937 random(1996);
    DriverState state = console::driver_start_state();
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = random_bytes(random);
        const std::size_t room = console::translated_room(static_cast<unsigned>(bytes.size()));
        const std::unique_ptr<char[]> out(new char[room + 64]);
        for (std::size_t i = 0; i < room + 64; ++i) out[i] = 'Z';
        const unsigned written = console::translate_for_terminal(&state, TerminalCapabilities{}, bytes.data(),
                                                                 static_cast<unsigned>(bytes.size()), out.get());
        ASSERT_LE(written, room);
        for (std::size_t i = room; i < room + 64; ++i) ASSERT_EQ(out[i], 'Z') << "wrote past the room";
        ASSERT_LE(state.partial_size, sizeof state.partial);
        ASSERT_GE(state.foreground, 0);
        ASSERT_LE(state.foreground, 7);
    }
}

// ---- For a console driven by calls

// The pieces written out: text as UTF-8, a colour as {h5} (high intensity,
// magenta) or {n7}, a cursor forward as {>5}.
std::string pieces_of(DriverState* state, const std::string& bytes) {
    std::vector<console::ConsolePiece> pieces(console::console_pieces_room(static_cast<unsigned>(bytes.size())));
    const unsigned count = console::interpret_for_console(state, bytes.data(), static_cast<unsigned>(bytes.size()), pieces.data());
    EXPECT_LE(count, pieces.size());
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        const console::ConsolePiece& piece = pieces[i];
        if (piece.kind == console::ConsolePiece::colour)
            out += std::string("{") + (piece.high_intensity ? "h" : "n") + std::to_string(piece.foreground) + "}";
        else if (piece.kind == console::ConsolePiece::forward)
            out += "{>" + std::to_string(piece.columns) + "}";
        else if (piece.character < 0x80)
            out += static_cast<char>(piece.character);
        else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(piece.character));
            out += code;
        }
    }
    return out;
}

std::string pieces_of(const std::string& bytes) {
    DriverState state = console::driver_start_state();
    return pieces_of(&state, bytes);
}

TEST(DriverColoursForCalls, ColoursForwardsAndTextInOrder) {
    struct Case {
        const char* bytes;
        const char* pieces;
    } cases[] = {
        {"\033[1;35mab\033[05Cc\033[0m\n", "{h5}ab{>5}c{n7}\r\n"},
        {"\033[31m\033[1m\033[37m\033[0;31m", "{n1}{h1}{h7}{n1}"},
        {"\033[m\033[;31m\033[01;031m", "{n7}{n1}{h1}"},
        {"\033[C\033[0C\033[1C\033[48C", "{>1}{>1}{>1}{>48}"},
        {"V\033[01C\aI", "V{>1}\aI"},
        // What the driver does not know is shown as its characters.
        {"\033[2J\033[1;44m\033[2;3C", "\033[2J\033[1;44m\033[2;3C"},
        {"\033[1;3\n", "\033[1;3\r\n"},
        {"\333\204", "U+2588U+00E4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.bytes));
        EXPECT_EQ(printable(pieces_of(c.bytes)), printable(c.pieces));
    }
}

TEST(DriverColoursForCalls, SplitsAnywhereReadAsWhole) {
    std::string stream;
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY))
        if (event.kind == recorded::Event::write) stream += event.bytes;
    ASSERT_GT(stream.size(), 1000u);
    const std::string whole = pieces_of(stream);
    EXPECT_NE(whole.find("{>"), std::string::npos);
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        DriverState state = console::driver_start_state();
        std::string two = pieces_of(&state, stream.substr(0, cut));
        two += pieces_of(&state, stream.substr(cut));
        ASSERT_EQ(first_difference(two, whole), std::string::npos) << "cut at " << cut;
    }
}

TEST(DriverColoursForCalls, RandomBytesStayWithinTheRoom) {
    std::mt19937 random(1996);
    DriverState state = console::driver_start_state();
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = random_bytes(random);
        const std::size_t room = console::console_pieces_room(static_cast<unsigned>(bytes.size()));
        std::vector<console::ConsolePiece> out(room + 16, console::ConsolePiece{console::ConsolePiece::forward, 0, 999, false, 0});
        const unsigned written = console::interpret_for_console(&state, bytes.data(), static_cast<unsigned>(bytes.size()), out.data());
        ASSERT_LE(written, room);
        for (std::size_t i = room; i < room + 16; ++i) ASSERT_EQ(out[i].columns, 999u) << "wrote past the room";
        for (unsigned i = 0; i < written; ++i) {
            if (out[i].kind == console::ConsolePiece::forward) {
                ASSERT_GE(out[i].columns, 1u);
            }
            if (out[i].kind == console::ConsolePiece::colour) {
                ASSERT_LE(out[i].foreground, 7);
            }
        }
    }
}

// ---- What a terminal shows

// A terminal emulator of the DOS screen's size (80 x 25) fed with bytes.
class Screen {
public:
    static constexpr int rows = static_cast<int>(console::dos_rows);
    static constexpr int columns = static_cast<int>(console::dos_columns);
    Screen() : terminal_(vterm_new(rows, columns)) {
        vterm_set_utf8(terminal_, 1);
        screen_ = vterm_obtain_screen(terminal_);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(terminal_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(terminal_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }

    // The colour as the DOS driver names it: "bright red", or "default" /
    // "default bold" for the terminal's own colour.
    std::string colour(int row, int column) const {
        const VTermScreenCell c = cell(row, column);
        static const char* const names[16] = {
            "black", "red", "green", "brown", "blue", "magenta", "cyan", "light grey",
            "dark grey", "bright red", "bright green", "yellow", "bright blue", "bright magenta", "bright cyan", "bright white",
        };
        std::string name;
        if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) name = "default";
        else if (VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx < 16) name = names[c.fg.indexed.idx];
        else name = "other";
        if (c.attrs.bold) name += " bold";
        return name;
    }

    char32_t character(int row, int column) const { return cell(row, column).chars[0]; }

private:
    VTerm* terminal_;
    VTermScreen* screen_;
};

// The driver's colour for a state: the bright half of the palette at high
// intensity; light grey is the terminal's default colour, bold when intense.
std::string driver_colour(bool high, int foreground) {
    static const char* const names[16] = {
        "black", "red", "green", "brown", "blue", "magenta", "cyan", "light grey",
        "dark grey", "bright red", "bright green", "yellow", "bright blue", "bright magenta", "bright cyan", "bright white",
    };
    if (foreground == 7) return high ? "default bold" : "default";
    return names[foreground + (high ? 8 : 0)];
}

// Every sequence of the driver's vocabulary from every state: the emulator
// shows the colour the driver would.
TEST(DriverColours, EmulatorShowsTheDriversColourFromEveryState) {
    struct Effect {
        const char* sequence;
        int intensity;   // -1 kept, 0 normal, 1 high
        int foreground;  // -1 kept
    } vocabulary[] = {
        {"\033[0m", 0, 7},     {"\033[1m", 1, -1},    {"\033[1;30m", 1, 0}, {"\033[1;31m", 1, 1},
        {"\033[1;33m", 1, 3},  {"\033[1;34m", 1, 4},  {"\033[1;35m", 1, 5}, {"\033[31m", -1, 1},
        {"\033[32m", -1, 2},   {"\033[33m", -1, 3},   {"\033[34m", -1, 4},  {"\033[35m", -1, 5},
        {"\033[36m", -1, 6},   {"\033[37m", -1, 7},   {"\033[0;31m", 0, 1},
    };
    for (const Effect& effect : vocabulary) {
        for (int high = 0; high <= 1; ++high) {
            for (int foreground = 0; foreground < 8; ++foreground) {
                SCOPED_TRACE(printable(effect.sequence) + " from " + driver_colour(high, foreground));
                // Reach the state through the translation itself, then the sequence.
                DriverState state = console::driver_start_state();
                const std::string reach = std::string("\033[0m") + (high ? "\033[1m" : "") + "\033[3" +
                                          std::to_string(foreground) + "m";
                Screen screen;
                screen.feed(translate(&state, reach + "a"));
                ASSERT_EQ(screen.colour(0, 0), driver_colour(high, foreground));
                screen.feed(translate(&state, std::string(effect.sequence) + "b"));
                const bool now_high = effect.intensity < 0 ? high : effect.intensity;
                const int now_foreground = effect.foreground < 0 ? foreground : effect.foreground;
                EXPECT_EQ(screen.colour(0, 1), driver_colour(now_high, now_foreground));
            }
        }
    }
}

// Lines in the manner of the screens, colour carried from line to line:
// the cells show the driver's colours, split however the writes come.
TEST(DriverColours, EmulatorShowsTheCarriedColoursOnTheRightCells) {
    const std::string lines =
        "\033[1;35m\033[05CM\033[36mC\033[33mY\033[0m\n"  // row 0: bright magenta, cyan, yellow
        "\033[1m\033[02CW\033[0m\n"                       // row 1: bright white
        "\033[1;35mcarry\n"                               // row 2: no terminator
        "\033[32mG\033[37m\n"                             // row 3: bright green, carried
        "\033[31mR\033[0;31mr\033[37m\n"                  // row 4: bright red, then red
        "\033[1;30m\033[40CK\033[0m\n"                    // row 5: dark grey
        "\033[35mm\033[37m n\n"                           // row 6: magenta, then grey
        "plain \333\n";                                   // row 7: the default colour
    struct Expect {
        int row, column;
        char32_t character;
        const char* colour;
    } cells[] = {
        {0, 5, 'M', "bright magenta"}, {0, 6, 'C', "bright cyan"}, {0, 7, 'Y', "yellow"},
        {1, 2, 'W', "default bold"},   {2, 0, 'c', "bright magenta"}, {3, 0, 'G', "bright green"},
        {4, 0, 'R', "bright red"},     {4, 1, 'r', "red"},          {5, 40, 'K', "dark grey"},
        {6, 0, 'm', "magenta"},        {6, 2, 'n', "default"},      {7, 0, 'p', "default"},
        {7, 6, U'\u2588', "default"},
    };
    for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        DriverState state = console::driver_start_state();
        Screen screen;
        screen.feed(translate(&state, lines.substr(0, cut)));
        screen.feed(translate(&state, lines.substr(cut)));
        for (const Expect& e : cells) {
            SCOPED_TRACE("row " + std::to_string(e.row) + " column " + std::to_string(e.column));
            EXPECT_EQ(screen.character(e.row, e.column), e.character);
            EXPECT_EQ(screen.colour(e.row, e.column), e.colour);
        }
        // Skipped cells are blank: the cursor-forward passed unchanged.
        EXPECT_EQ(screen.character(5, 39), 0u);
        if (HasFailure()) break;
    }

    // Untranslated, the same emulator draws the driver's bytes as bold in the
    // dark colours: what the translation is for.
    Screen raw;
    raw.feed("\033[1;31mR\033[1;30mK\033[0m");
    EXPECT_EQ(raw.colour(0, 0), "red bold");
    EXPECT_EQ(raw.colour(0, 1), "black bold");
}

// The program's own screens through the translation: screen 3 opens in the
// bright red screen 2 left on, screen 4's prompt is dark grey.
TEST(DriverColours, EmulatorShowsTheProgramsCarriedColours) {
    DriverState state = console::driver_start_state();
    int clears = 0;
    Screen screen;
    std::string screen_3_first, screen_4_prompt;
    auto first_printed = [](const Screen& s, std::string* colour) {
        for (int row = 0; row < Screen::rows; ++row)
            for (int column = 0; column < Screen::columns; ++column)
                if (s.character(row, column) > ' ') {
                    *colour = s.colour(row, column);
                    return;
                }
    };
    auto last_row_printed = [](const Screen& s, std::string* colour) {
        for (int row = Screen::rows - 1; row >= 0; --row)
            for (int column = 0; column < Screen::columns; ++column)
                if (s.character(row, column) > ' ') {
                    *colour = s.colour(row, column);
                    return;
                }
    };
    for (const recorded::Event& event : recorded::run(RECORDED_BINARY)) {
        if (event.kind == recorded::Event::write) screen.feed(translate(&state, event.bytes));
        if (event.kind != recorded::Event::clear) continue;
        ++clears;
        if (clears == 4) first_printed(screen, &screen_3_first);
        if (clears == 5) last_row_printed(screen, &screen_4_prompt);
        screen.feed("\033[H\033[2J");
    }
    EXPECT_GE(clears, 5) << "the run reaches the clear after screen 4";
    EXPECT_EQ(screen_3_first, "bright red");
    EXPECT_EQ(screen_4_prompt, "dark grey");
}

// ---- What the terminal takes: an 8-bit set, no colours, no escapes

// ISO 8859-1: every character below 256 is the byte of its number.
int latin1_byte(char32_t character) { return character < 256 ? static_cast<int>(character) : -1; }
char32_t latin1_character(unsigned char byte) { return byte >= 0xA0 ? char32_t{byte} : 0; }

const console::EightBitCharset& latin1() {
    static const console::EightBitCharset set = [] {
        console::EightBitCharset built{};
        console::build_eight_bit_charset(latin1_byte, latin1_character, &built);
        return built;
    }();
    return set;
}

TEST(DriverColours, EachModeGivesItsBytes) {
    struct Case {
        const char* mode;
        bool eight_bit, colours, escapes, adds_cr;
        std::string in, sent;
    } cases[] = {
        // Latin-1: the letters as themselves, the art in stand-ins.
        {"latin-1", true, true, true, false, "t\204ss\204 \216\224\n", "t\xe4ss\xe4 \xc4\xf6\r\n"},
        {"latin-1", true, true, true, false, "\333\334\337\260\262", "\033[7m \033[27m_\xaf\xb7\033[7m\xb7\033[27m"},
        {"latin-1", true, true, true, false, "\304\263\332\315\341\343", "-|+=\xdf?"},
        {"latin-1 dumb", true, true, false, false, "\333\334\033[1;31m\033[3C\337", "#_   \xaf"},
        // No colours: the driver's colour sequences go, the rest stays.
        {"no colour", false, false, true, false, "\033[1;31mA\033[05CB\033[0m\a\n", "A\033[05CB\a\r\n"},
        {"no colour", false, false, true, false, "\033[5mx\033[2J", "x\033[2J"},
        // No escapes: cursor forward as spaces (no further than 80), all else gone.
        {"dumb", false, true, false, false, "\033[36m\033[03Cx\033[C\033[0Cy\033[2J\n", "   x  y\r\n"},
        {"dumb", false, true, false, false, "\033[999C|", std::string(console::dos_columns, ' ') + "|"},
        {"dumb", false, true, false, false, "a\033x\333", "ax\xe2\x96\x88"},
        // A terminal that adds the CR itself gets the line feed alone.
        {"onlcr", false, true, true, true, "a\nb\n", "a\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ": " + printable(c.in));
        DriverState state = console::driver_start_state();
        TerminalCapabilities terminal;
        if (c.eight_bit) terminal.eight_bit = &latin1();
        terminal.colours = c.colours;
        terminal.escapes = c.escapes;
        terminal.adds_cr = c.adds_cr;
        EXPECT_EQ(printable(translate(&state, c.in, terminal)), printable(c.sent));
    }
}

// What a terminal is sent to show the driver's colour again after a reset.
TEST(DriverColours, RestatedColours) {
    struct Case {
        bool high;
        int foreground;
        bool colours, escapes;
        const char* sent;
    } cases[] = {
        {false, 7, true, true, "\033[0m"}, {true, 7, true, true, "\033[0;1m"}, {true, 1, true, true, "\033[0;91m"},
        {false, 4, true, true, "\033[0;34m"}, {true, 1, false, true, ""}, {true, 1, true, false, ""},
    };
    for (const Case& c : cases) {
        const DriverState state = state_of(c.high, c.foreground);
        TerminalCapabilities terminal;
        terminal.colours = c.colours;
        terminal.escapes = c.escapes;
        char out[console::restated_room];
        const unsigned size = console::restate_colours(state, terminal, out);
        ASSERT_LE(size, console::restated_room);
        EXPECT_EQ(printable(std::string(out, size)), printable(c.sent));
    }
}

// Random bytes stay within the room in every mode, a cursor forward on a
// terminal without escapes and the reverse-video stand-ins included.
TEST(DriverColours, RandomBytesStayWithinTheRoomInEveryMode) {
    static const std::string parts = "\033\033\033[[;;;0123456789999mmCCJ\n\204\333\333\337";
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::mt19937 random(static_cast<unsigned>(1996 + mode));
        DriverState state = console::driver_start_state();
        TerminalCapabilities terminal;
        terminal.eight_bit = mode & 1 ? &latin1() : nullptr;
        terminal.colours = !(mode & 2);
        terminal.escapes = !(mode & 4);
        for (int round = 0; round < 20000; ++round) {
            std::string bytes;
            const std::size_t size = random() % 40;
            for (std::size_t i = 0; i < size; ++i)
                bytes += random() % 4 ? parts[random() % parts.size()] : static_cast<char>(random() % 256);
            const std::size_t room = console::translated_room(static_cast<unsigned>(bytes.size()));
            const std::unique_ptr<char[]> out(new char[room + 64]);
            for (std::size_t i = 0; i < room + 64; ++i) out[i] = 'Z';
            const unsigned written =
                console::translate_for_terminal(&state, terminal, bytes.data(), static_cast<unsigned>(bytes.size()), out.get());
            ASSERT_LE(written, room);
            for (std::size_t i = room; i < room + 64; ++i) ASSERT_EQ(out[i], 'Z') << "wrote past the room";
        }
    }
}

}  // namespace
