// Writes what the page must know of the text mode and the code page, as
// JSON, for make_page.py to put into the page and for the page's tests and
// tools: the screen's size, the cell, the cursor's scanlines, the palette
// and the character each CP437 byte draws. The C++ headers stay the one
// place these are written down.
//
//     invite-page-facts > page-facts.json
#include <cstdio>

#include "../cp437.h"
#include "../text_mode.h"
#include "../vga.h"

int main() {
    using namespace console;
    std::printf("{\"columns\": %u, \"rows\": %u, \"cellWidth\": %u, \"cellHeight\": %u,\n", dos_columns, dos_rows,
                vga::cell_width, vga::cell_height);
    std::printf(" \"cursorScanlines\": [%u, %u], \"plainAttribute\": %u,\n", vga::cursor_first_scanline,
                vga::cursor_last_scanline, unsigned{vga::plain_attribute});
    // By attribute colour number, as the page draws the cells.
    std::printf(" \"palette\": [");
    for (unsigned i = 0; i < 16; ++i) std::printf("%s\"#%06lX\"", i ? ", " : "", vga::attribute_colour(i));
    std::printf("],\n");
    // The control codes are drawn as blanks: the console acts on the ones
    // the program writes, and no other reaches a cell.
    std::printf(" \"characters\": [");
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t code = byte < 0x20 || byte == 0x7F ? U' ' : cp437::to_unicode(static_cast<unsigned char>(byte));
        std::printf("%s%u", byte ? ", " : "", static_cast<unsigned>(code));
    }
    std::printf("]}\n");
    return 0;
}
