// The text screen the page draws (screen.h).
#include "screen.h"

#include "../cp437.h"
#include "../text_mode.h"
#include "../vga.h"
#include "page_imports.h"

namespace console {
namespace {

struct Screen {
    // What the page reads, in this order.
    unsigned changes;
    unsigned cursor_column;
    unsigned cursor_row;
    unsigned char cells[dos_rows][dos_columns][2];  // CP437 character, attribute
    // The attribute text is written in: the driver's last colour.
    unsigned char attribute;
};
static_assert(__builtin_offsetof(Screen, cells) == 12, "the page reads the cells after three words");

void blank_row(Screen& on, unsigned row) {
    for (auto& cell : on.cells[row]) {
        cell[0] = ' ';
        cell[1] = vga::plain_attribute;
    }
}

// A run starts on a blank screen, the cursor home.
Screen screen = [] {
    Screen blank{};
    for (unsigned row = 0; row < dos_rows; ++row) blank_row(blank, row);
    blank.attribute = vga::plain_attribute;
    return blank;
}();

void line_feed() {
    if (screen.cursor_row + 1 < dos_rows) {
        ++screen.cursor_row;
        return;
    }
    __builtin_memmove(screen.cells[0], screen.cells[1], sizeof screen.cells - sizeof screen.cells[0]);
    blank_row(screen, dos_rows - 1);
}

void put_character(unsigned char code) {
    switch (code) {
    case 7: invite_bell(); return;
    case 8:
        if (screen.cursor_column > 0) --screen.cursor_column;
        return;
    case 10: line_feed(); return;
    case 13: screen.cursor_column = 0; return;
    default: break;
    }
    auto& cell = screen.cells[screen.cursor_row][screen.cursor_column];
    cell[0] = code;
    cell[1] = screen.attribute;
    if (++screen.cursor_column == dos_columns) {
        screen.cursor_column = 0;
        line_feed();
    }
}

void apply(const ConsolePiece& piece) {
    switch (piece.kind) {
    case ConsolePiece::text: {
        const int code = cp437::from_unicode(piece.character);
        put_character(static_cast<unsigned char>(code < 0 ? '?' : code));
        break;
    }
    case ConsolePiece::colour:
        screen.attribute =
            static_cast<unsigned char>(vga::colour_of_ansi[piece.foreground & 7] | (piece.high_intensity ? 8 : 0));
        break;
    case ConsolePiece::forward: {
        // The driver's cursor forward stops at the last column.
        const unsigned room = dos_columns - 1 - screen.cursor_column;
        screen.cursor_column += piece.columns < room ? piece.columns : room;
        break;
    }
    }
}

}  // namespace

const void* screen_memory() { return &screen; }

void show_pieces(const ConsolePiece* pieces, unsigned count) {
    for (unsigned i = 0; i < count; ++i) apply(pieces[i]);
    ++screen.changes;
}

void blank_screen() {
    // The escape colour state is the driver's and stays as it was.
    for (unsigned row = 0; row < dos_rows; ++row) blank_row(screen, row);
    screen.cursor_column = 0;
    screen.cursor_row = 0;
    ++screen.changes;
}

}  // namespace console
