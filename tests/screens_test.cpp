// The five screens as a user sees them. The presenter runs against the
// recording console, and every line it writes is fed, in order and with the
// clears between the screens, into libvterm on an 80 x 25 screen, as the DOS
// ANSI driver would draw it. Then each screen is checked against the screen
// layout: the shape of every line (prefix, indent, body, terminator), its
// width counted from the bytes and measured by the emulator's cursor, that
// nothing wraps or scrolls, where the cursor ends, the colours, and the rules
// that the freely worded rows keep.
#include "recorded_stream.h"
#include "screen_layout.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include "../console/cp437.h"
#include "../console/ansi_driver.h"
#include "../console/text_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace screen_layout;

// ---------------------------------------------------------------------------
// Code page 437 and UTF-8.

// The UTF-8 of one CP437 byte's glyph.
std::string utf8_of(unsigned char byte) {
    char buffer[4];
    return std::string(buffer, cp437::append_utf8(buffer, cp437::to_unicode(byte)));
}

std::string cp437_to_utf8(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) out += utf8_of(c);
    return out;
}

// The CP437 bytes of a UTF-8 text; a character the code page lacks is a
// fault of the layout.
std::string utf8_to_cp437(const char8_t* text) {
    std::string out;
    unsigned size = 0;
    while (text[size]) ++size;
    for (unsigned at = 0; at < size;) {
        const cp437::Utf8Character character = cp437::decode_utf8(text + at, size - at);
        if (character.status != cp437::Utf8Character::ok) {
            ADD_FAILURE() << "malformed UTF-8 at byte " << at;
            break;
        }
        at += character.length;
        const int byte = cp437::from_unicode(character.code);
        if (byte < 0) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(character.code) << " is not in code page 437";
        out += static_cast<char>(byte);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The program's own output, from the recording console.

std::vector<std::string> run_recorded(const std::string& script) {
    int status = -1;
    std::vector<std::string> log = recorded::log_of_run(RECORDED_BINARY, script, &status);
    EXPECT_EQ(status, 0);
    return log;
}

using recorded::unescape;

// What one run wrote, cut at its clears: the pre-prompt, then the screens
// and the interlude's blank pause and its stream, in the order of the run,
// then what follows the last clear. Each element is one write.
struct Stages {
    std::vector<std::vector<std::string>> writes;
    std::vector<bool> tests_for_keys;  // the interlude is the stage that does
};

Stages writes_between_clears(const std::vector<std::string>& log) {
    Stages stages{{{}}, {false}};
    for (const std::string& entry : log) {
        if (entry == "clear") {
            stages.writes.emplace_back();
            stages.tests_for_keys.push_back(false);
        } else if (entry.rfind("write ", 0) == 0) {
            stages.writes.back().push_back(unescape(entry.substr(6)));
        } else if (entry.rfind("kbhit", 0) == 0) {
            stages.tests_for_keys.back() = true;
        }
    }
    return stages;
}

// The stages that are screens: every stage after the pre-prompt that writes
// and does not test for keys.
std::vector<std::size_t> screen_stages(const Stages& stages) {
    std::vector<std::size_t> screens;
    for (std::size_t stage = 1; stage < stages.writes.size(); ++stage)
        if (!stages.writes[stage].empty() && !stages.tests_for_keys[stage]) screens.push_back(stage);
    return screens;
}

constexpr std::size_t screen_count = std::size(layouts);

// ---------------------------------------------------------------------------
// Taking a line apart.

// Index of the last byte of the escape sequence starting at line[at].
std::size_t escape_end(const std::string& line, std::size_t at) {
    std::size_t end = at + 1;
    if (end < line.size() && line[end] == '[') ++end;
    while (end < line.size() && !(line[end] >= '@' && line[end] <= '~')) ++end;
    return end;
}

// Characters a line prints: everything but escape sequences, bells and the
// line feed.
int printed_characters(const std::string& line) {
    int printed = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\033') i = escape_end(line, i);
        else printed += line[i] != '\a' && line[i] != '\n';
    }
    return printed;
}

// Visible columns of a line: cursor-forward counts plus printed characters.
int visible_width(const std::string& line) {
    int forward = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\033') continue;
        const std::size_t end = escape_end(line, i);
        if (end < line.size() && line[end] == 'C') forward += std::atoi(line.c_str() + i + 2);
        i = end;
    }
    return forward + printed_characters(line);
}

std::string cursor_forward(int count) {
    char sequence[16];
    std::snprintf(sequence, sizeof sequence, "\033[%02dC", count);
    return sequence;
}

// Splits a written line by its layout row. False (with a failure) when the
// prefix, indent, terminator or line feed are not the row's.
bool take_apart(const std::string& line, const Row& row, std::string& body) {
    if (row.kind == Kind::empty) {
        EXPECT_EQ(line, "\n");
        return line == "\n";
    }
    std::string head = row.prefix ? row.prefix : "";
    if (row.indent >= 0) head += cursor_forward(row.indent);
    const std::string tail = std::string(row.terminator ? row.terminator : "") + "\n";
    const bool fits = line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
                      line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    EXPECT_TRUE(fits) << "expected prefix+indent " << testing::PrintToString(head) << " and terminator "
                      << testing::PrintToString(tail) << " around " << testing::PrintToString(line);
    if (!fits) return false;
    body = line.substr(head.size(), line.size() - head.size() - tail.size());
    return true;
}

// ---------------------------------------------------------------------------
// The emulator: libvterm, fed as the DOS ANSI driver would draw the bytes.
//
// libvterm keeps "\033[1m" as a bold attribute beside the foreground index,
// where the driver turns it into the bright half of the palette. So the
// escape bytes go in unchanged, CP437 text goes in as the Unicode it draws,
// and a cell's colour is read back the driver's way: bold means bright.

struct Cell {
    std::u32string text;  // empty: never written since the clear
    int colour = 7;       // 0..7, the driver's foreground
    bool bright = false;
};

class Terminal {
  public:
    static constexpr int rows = static_cast<int>(console::dos_rows);
    static constexpr int columns = static_cast<int>(console::dos_columns);

    Terminal() : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.bell = [](void* self) {
            ++static_cast<Terminal*>(self)->bells;
            return 1;
        };
        callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* self) {
            ++static_cast<Terminal*>(self)->lines_scrolled_off;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // CP437 bytes from the program; a line feed arrives as the console sends
    // it, carriage return first.
    void write(const std::string& bytes) {
        std::string utf8;
        for (const char c : bytes) {
            if (c == '\n') utf8 += '\r';
            utf8 += utf8_of(static_cast<unsigned char>(c));
        }
        vterm_input_write(vt_, utf8.data(), utf8.size());
    }

    // The console's clear: blank screen, cursor home, colours untouched.
    void clear() { vterm_input_write(vt_, "\033[2J\033[H", 7); }

    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    Cell cell(int row, int column) const {
        VTermScreenCell raw;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
        Cell out;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i) out.text += static_cast<char32_t>(raw.chars[i]);
        out.bright = raw.attrs.bold;
        if (VTERM_COLOR_IS_DEFAULT_FG(&raw.fg)) out.colour = 7;
        else if (VTERM_COLOR_IS_INDEXED(&raw.fg)) out.colour = raw.fg.indexed.idx;
        else out.colour = -1;  // a colour the driver could not have set
        return out;
    }

    int bells = 0;
    int lines_scrolled_off = 0;

  private:
    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
};

// A screen as it stood when the program waited for its key.
struct ShownScreen {
    std::vector<std::vector<Cell>> cells;
    VTermPos cursor_after{};
    int scrolled = 0;
    int bells = 0;
    // Per row, where the cursor stood after the row's text (before its line
    // feed), and how often the bell rang while it was written.
    std::vector<int> column_after_row;
    std::vector<int> row_after_row;
    std::vector<int> bells_per_row;
};

struct ShownRun {
    Stages stages;  // the writes, cut at the clears
    std::vector<std::size_t> stage_of_screen;
    ShownScreen screens[screen_count];
};

// ---------------------------------------------------------------------------
// One run, shown in the emulator, shared by the tests.

ShownRun show_one_run() {
    ShownRun run;
    // One key, then every wait passes at once as the script has run out.
    run.stages = writes_between_clears(run_recorded("13"));
    run.stage_of_screen = screen_stages(run.stages);
    // Everything the run wrote goes through one terminal in order, so each
    // screen starts from the colour state the earlier ones left.
    Terminal terminal;
    for (std::size_t stage = 0; stage < run.stages.writes.size(); ++stage) {
        if (stage > 0) terminal.clear();
        ShownScreen* shown = nullptr;
        for (std::size_t s = 0; s < run.stage_of_screen.size() && s < screen_count; ++s)
            if (run.stage_of_screen[s] == stage) shown = &run.screens[s];
        const int scrolled_before = terminal.lines_scrolled_off;
        const int bells_before = terminal.bells;
        for (const std::string& line : run.stages.writes[stage]) {
            const int row_bells_before = terminal.bells;
            const std::string text = line.substr(0, line.find('\n'));
            terminal.write(text);
            if (shown) {
                shown->column_after_row.push_back(terminal.cursor().col);
                shown->row_after_row.push_back(terminal.cursor().row);
            }
            terminal.write(line.substr(text.size()));
            if (shown) shown->bells_per_row.push_back(terminal.bells - row_bells_before);
        }
        if (!shown) continue;
        shown->cursor_after = terminal.cursor();
        shown->scrolled = terminal.lines_scrolled_off - scrolled_before;
        shown->bells = terminal.bells - bells_before;
        shown->cells.assign(Terminal::rows, std::vector<Cell>(Terminal::columns));
        for (int r = 0; r < Terminal::rows; ++r)
            for (int c = 0; c < Terminal::columns; ++c)
                shown->cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = terminal.cell(r, c);
    }
    return run;
}

// The run is made and shown once; every test reads it.
class Screens : public testing::Test {
  protected:
    static void SetUpTestSuite() { run_ = new ShownRun(show_one_run()); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }

    static const std::vector<std::string>& lines_of(std::size_t screen) {
        return run_->stages.writes[run_->stage_of_screen[screen]];
    }
    static const ShownScreen& shown(std::size_t screen) { return run_->screens[screen]; }

    static const ShownRun* run_;
};

const ShownRun* Screens::run_ = nullptr;

TEST_F(Screens, RunIsCutIntoTheStagesByItsClears) {
    // The pre-prompt, one stage for each screen of the layout, the
    // interlude's blank pause and its stream, and nothing after the last
    // clear.
    const Stages& stages = run_->stages;
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    EXPECT_EQ(stages.writes.size(), 1 + screen_count + 2 + 1);
    EXPECT_EQ(std::count(stages.tests_for_keys.begin(), stages.tests_for_keys.end(), true), 1);
    const auto stream = static_cast<std::size_t>(
        std::find(stages.tests_for_keys.begin(), stages.tests_for_keys.end(), true) - stages.tests_for_keys.begin());
    ASSERT_GE(stream, 2u);
    EXPECT_EQ(stages.writes[stream - 1].size(), 0u) << "the pause between the interlude's two clears";
    EXPECT_EQ(stages.writes.back().size(), 0u);
}

TEST_F(Screens, EachScreenHasItsRowsAndEveryLineItsShape) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    for (std::size_t s = 0; s < screen_count; ++s) {
        const auto& layout = *layouts[s];
        const auto& lines = lines_of(s);
        ASSERT_EQ(lines.size(), layout.size()) << "screen " << s + 1;
        for (std::size_t r = 0; r < lines.size(); ++r) {
            SCOPED_TRACE("screen " + std::to_string(s + 1) + " row " + std::to_string(r + 1));
            const std::string& line = lines[r];
            // One line feed, at the end.
            EXPECT_EQ(line.find('\n'), line.size() - 1);
            std::string body;
            if (!take_apart(line, layout[r], body)) continue;
            if (layout[r].kind == Kind::quoted) {
                EXPECT_EQ(body, utf8_to_cp437(layout[r].body)) << "as written: " << cp437_to_utf8(body);
            }
            if (layout[r].kind != Kind::empty) {
                EXPECT_FALSE(body.empty());
            }
        }
    }
}

TEST_F(Screens, EveryRowHasItsWidthCountedAndMeasuredWithoutWrapOrScroll) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    for (std::size_t s = 0; s < screen_count; ++s) {
        SCOPED_TRACE("screen " + std::to_string(s + 1));
        const auto& layout = *layouts[s];
        const auto& lines = lines_of(s);
        ASSERT_EQ(lines.size(), layout.size());
        const ShownScreen& screen = shown(s);
        for (std::size_t r = 0; r < lines.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + ": " + cp437_to_utf8(lines[r]));
            EXPECT_EQ(visible_width(lines[r]), layout[r].width) << "counted from the bytes";
            EXPECT_LE(layout[r].width, 79);
            // The cursor sits just after the row's last column, on the row
            // itself: the row neither wrapped nor reached the last column.
            EXPECT_EQ(screen.column_after_row[r], layout[r].width) << "measured by the cursor";
            EXPECT_EQ(screen.row_after_row[r], static_cast<int>(r));
            // Every cell the bytes print is a written cell in the emulator.
            int printed = 0;
            for (const Cell& cell : screen.cells[r]) printed += !cell.text.empty();
            EXPECT_EQ(printed, printed_characters(lines[r]));
        }
        EXPECT_EQ(screen.scrolled, 0);
        EXPECT_EQ(screen.cursor_after.row, static_cast<int>(lines.size())) << "the row after the last";
        EXPECT_EQ(screen.cursor_after.col, 0);
        // Nothing below the screen's own rows.
        for (std::size_t r = lines.size(); r < screen.cells.size(); ++r)
            for (const Cell& cell : screen.cells[r]) EXPECT_TRUE(cell.text.empty()) << "row " << r + 1;
    }
}

// ---------------------------------------------------------------------------
// Colours, read from the emulator's cells the driver's way.

std::u32string utf32(const char8_t* text) {
    std::u32string out;
    for (const unsigned char c : utf8_to_cp437(text)) out += cp437::to_unicode(c);
    return out;
}

TEST_F(Screens, CellsShowTheColourAndIntensityTheLinesLeave) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    for (const Painted& p : painted) {
        SCOPED_TRACE("screen " + std::to_string(p.screen) + " row " + std::to_string(p.row) + " from column " +
                     std::to_string(p.first));
        const auto& row = shown(p.screen - 1).cells[static_cast<std::size_t>(p.row - 1)];
        const int last = p.last < 0 ? Terminal::columns - 1 : p.last;
        std::u32string written;
        std::string wrong;  // the cells in another colour, for the message
        for (int c = p.first; c <= last; ++c) {
            const Cell& cell = row[static_cast<std::size_t>(c)];
            if (cell.text.empty()) continue;  // a cursor-forward gap: the clear's blank
            written += cell.text;
            if (cell.colour == p.colour && cell.bright == p.bright) continue;
            const std::string seen = std::string(cell.bright ? "bright " : "") +
                                     (cell.colour >= 0 && cell.colour < 8 ? colour_names[cell.colour] : "not a driver colour");
            if (wrong.empty() || wrong.compare(wrong.size() - seen.size(), seen.size(), seen) != 0)
                wrong += (wrong.empty() ? "" : "; ") + std::string("from column ") + std::to_string(c) + ": " + seen;
        }
        EXPECT_EQ(wrong, "") << "wanted " << (p.bright ? "bright " : "") << colour_names[p.colour];
        EXPECT_FALSE(written.empty()) << "nothing written there";
        if (p.text) {
            const std::u32string expected = utf32(p.text);
            EXPECT_EQ(written.substr(0, expected.size()), expected);
        }
    }
}

// The heading of screen 4 rings twelve times; no other screen line rings.
TEST_F(Screens, OnlyTheHeadingOfScreenFourRingsTwelveTimes) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    for (std::size_t s = 0; s < screen_count; ++s) {
        const auto& lines = lines_of(s);
        const ShownScreen& screen = shown(s);
        ASSERT_EQ(screen.bells_per_row.size(), lines.size());
        for (std::size_t r = 0; r < lines.size(); ++r) {
            SCOPED_TRACE("screen " + std::to_string(s + 1) + " row " + std::to_string(r + 1));
            const int expected = s == 3 && r == 0 ? 12 : 0;
            int bell_bytes = 0;
            for (const char c : lines[r]) bell_bytes += c == '\a';
            EXPECT_EQ(bell_bytes, expected);
            EXPECT_EQ(screen.bells_per_row[r], expected) << "rung in the emulator";
        }
        EXPECT_EQ(screen.bells, s == 3 ? 12 : 0);
    }
}

// ---------------------------------------------------------------------------
// The rules the freely worded rows keep.

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST_F(Screens, FreelyWordedRowsKeepTheRules) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    const std::string switch_to_normal_red = "\033[0;31m";
    const std::string opening_word = utf8_to_cp437(u8"sisäänpääsymaksu");
    int prose_rows = 0;
    for (std::size_t s = 0; s < screen_count; ++s) {
        const auto& layout = *layouts[s];
        const auto& lines = lines_of(s);
        ASSERT_EQ(lines.size(), layout.size());
        for (std::size_t r = 0; r < lines.size(); ++r) {
            if (layout[r].kind != Kind::prose) continue;
            ++prose_rows;
            SCOPED_TRACE("screen " + std::to_string(s + 1) + " row " + std::to_string(r + 1) + ": " +
                         cp437_to_utf8(lines[r]));
            std::string body;
            if (!take_apart(lines[r], layout[r], body)) continue;
            if (s == 2 && r == 9) {
                // The one colour switch inside a body, right after its first word.
                const std::string opening = opening_word + switch_to_normal_red;
                ASSERT_EQ(body.compare(0, opening.size(), opening), 0) << "must open with the word and the switch";
                body = opening_word + body.substr(opening.size());
            }
            EXPECT_EQ(body.find_first_of("\033\a\n"), std::string::npos) << "escape, bell or line feed inside";
            EXPECT_EQ(body.find('%'), std::string::npos);
            EXPECT_EQ(visible_width(body) + (layout[r].indent > 0 ? layout[r].indent : 0), layout[r].width);
            ASSERT_FALSE(body.empty());
            EXPECT_NE(body.front(), ' ') << "leading space";
            EXPECT_EQ(body.find("  "), std::string::npos) << "padding with spaces";
            EXPECT_FALSE(body.size() >= 2 && body[body.size() - 1] == ' ' && body[body.size() - 2] == ' ')
                << "more than one trailing space";
            for (const unsigned char c : body) EXPECT_GE(c, 32) << "control byte inside";
        }
    }
    int paragraph_rows = 0;
    for (const int rows : prose_paragraph_rows) paragraph_rows += rows;
    EXPECT_EQ(prose_rows, paragraph_rows);

    // Screen 2's row 14 splits its last word onto row 15.
    ASSERT_GE(lines_of(1).size(), 15u);
    std::string row_14;
    ASSERT_TRUE(take_apart(lines_of(1)[13], screen_2_layout[13], row_14));
    ASSERT_FALSE(row_14.empty());
    EXPECT_EQ(row_14.back(), '-');
    EXPECT_NE(row_14[row_14.size() - 2], ' ') << "the hyphen ends a word part";
}

// The title banner: only the three block glyphs, every blank cell between
// them a cursor-forward, one five-column gap in the top row, one printed
// space in the bottom row.
TEST_F(Screens, BannerRowsUseOnlyBlockGlyphsAndCursorForwardGaps) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    const std::string glyphs = utf8_to_cp437(u8"█▄▀");
    const std::string gap_1 = cursor_forward(1), gap_2 = cursor_forward(2), gap_5 = cursor_forward(5);
    const int five_gaps[3] = {1, 0, 0};
    const int spaces[3] = {0, 0, 1};
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("banner row " + std::to_string(r + 1) + ": " + cp437_to_utf8(lines_of(0)[r]));
        std::string body;
        ASSERT_TRUE(take_apart(lines_of(0)[r], screen_1_layout[r], body));
        EXPECT_EQ(count_of(body, gap_5), five_gaps[r]);
        EXPECT_EQ(count_of(body, " "), spaces[r]);
        // Walk the body: glyph runs, each gap or space standing alone
        // between two glyphs.
        bool after_glyph = false;
        int glyph_count = 0;
        for (std::size_t i = 0; i < body.size();) {
            std::size_t taken = 0;
            for (const std::string* gap : {&gap_1, &gap_2, &gap_5})
                if (body.compare(i, gap->size(), *gap) == 0) taken = gap->size();
            if (taken == 0 && body[i] == ' ') taken = 1;
            if (taken > 0) {
                EXPECT_TRUE(after_glyph) << "a gap not right after a glyph at byte " << i;
                after_glyph = false;
                i += taken;
                continue;
            }
            EXPECT_NE(glyphs.find(body[i]), std::string::npos)
                << "not a banner glyph: " << cp437_to_utf8(body.substr(i, 1)) << " at byte " << i;
            after_glyph = true;
            ++glyph_count;
            ++i;
        }
        EXPECT_TRUE(after_glyph) << "the row ends in a gap";
        EXPECT_GT(glyph_count, 0);
    }
}

// Every escape sequence of every screen is one the DOS ANSI driver acts on,
// as the driver's own reading (the one the call-driven consoles get) has
// it: a colour of the driver's parameters or a cursor forward. A sequence
// it does not know comes back as text, its Esc among it; one a screen
// leaves unfinished is still held at the screen's end.
TEST_F(Screens, EscapesAreTheDriversOwn) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    const char16_t escape_shown = static_cast<char16_t>(cp437::to_unicode(0x1B));
    for (std::size_t s = 0; s < screen_count; ++s) {
        console::DriverState state = console::driver_start_state();
        int acted_on = 0;
        for (std::size_t r = 0; r < lines_of(s).size(); ++r) {
            SCOPED_TRACE("screen " + std::to_string(s + 1) + " row " + std::to_string(r + 1));
            const std::string& line = lines_of(s)[r];
            std::vector<console::ConsolePiece> pieces(console::console_pieces_room(static_cast<unsigned>(line.size())));
            pieces.resize(console::interpret_for_console(&state, line.data(), static_cast<unsigned>(line.size()), pieces.data()));
            for (const console::ConsolePiece& piece : pieces) {
                if (piece.kind != console::ConsolePiece::text) ++acted_on;
                else EXPECT_NE(piece.character, escape_shown) << "a sequence the driver does not know: "
                                                             << testing::PrintToString(line);
            }
        }
        EXPECT_EQ(state.partial_size, 0u) << "screen " << s + 1 << " ends inside an escape sequence";
        EXPECT_GT(acted_on, 0) << "screen " << s + 1 << " has no colour or cursor forward";
    }
}

// Every other byte of the screens: the bell and the line feed the only
// controls, printable ASCII without '%', and above 127 only the art's four
// glyphs and the Finnish letters.
TEST_F(Screens, TextBytesAreTheArtsGlyphsAndTheLetters) {
    ASSERT_EQ(run_->stage_of_screen.size(), screen_count);
    const std::string high_glyphs = utf8_to_cp437(u8"█▄▀░äöÄ");
    for (std::size_t s = 0; s < screen_count; ++s) {
        for (std::size_t r = 0; r < lines_of(s).size(); ++r) {
            SCOPED_TRACE("screen " + std::to_string(s + 1) + " row " + std::to_string(r + 1));
            const std::string& line = lines_of(s)[r];
            for (std::size_t i = 0; i < line.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(line[i]);
                if (c == '\033') {
                    i = escape_end(line, i);
                } else if (c >= 0x80) {
                    EXPECT_NE(high_glyphs.find(static_cast<char>(c)), std::string::npos)
                        << "glyph " << cp437_to_utf8(line.substr(i, 1));
                } else if (c < 32) {
                    EXPECT_TRUE(c == '\a' || c == '\n') << "control byte " << int{c};
                } else {
                    EXPECT_TRUE(c != '%' && c != 127) << "byte " << int{c};
                }
            }
        }
    }
}

}  // namespace
