// PROBE.COM: a DOS program for the tests, built with the start-up code and
// the console layer of INVITE.COM, that puts one piece of the layer to work
// under DOSBox and leaves what it saw in a file. The command line (numbers
// in decimal) picks the piece:
//   C mode font attribute row column  sets the video mode (font 1: the 8x8
//        font), fills the screen with 'X', puts `attribute` under the cursor
//        at (row, column), lets the layer read the screen as at start-up,
//        clears; CLEAR.DMP gets the cursor, the mode and the video memory.
//   W    clears, then writes "AB\nCD" to standard output (the console);
//        WRITE.DMP gets the same dump, taken before the program ends.
//   B    writes two lines, then raises the break interrupt as DOS does on
//        Ctrl-C, then a line that must never appear.
//   E status   returns `status` from main.
//   D year month day   sets the date, then writes "seconds year month day
//        hour minute second": time() and the DOS date and time it read.
#include "../../console/dos/bios_video.h"
#include "../../console/console.h"
#include "../../console/dos/int21.h"
#include "../../console/dos/start.h"

namespace {

using u8 = unsigned char;
using u16 = unsigned short;

constexpr u16 text_segment = 0xB800;
constexpr u16 dump_cells = 80 * 50;  // the largest screen the tests set up

// The command line DOS keeps at offset 80h of the program's segment: a
// length byte, then the text.
const char* command_tail() {
    const char* tail;
    asm("" : "=r"(tail) : "0"(0x80));  // an address the compiler must not judge
    return tail;
}

const char* parse_at;
const char* parse_end;

int next_number() {
    while (parse_at < parse_end && *parse_at == ' ') ++parse_at;
    int value = 0;
    while (parse_at < parse_end && *parse_at >= '0' && *parse_at <= '9')
        value = value * 10 + (*parse_at++ - '0');
    return value;
}

char next_letter() {
    while (parse_at < parse_end && *parse_at == ' ') ++parse_at;
    return parse_at < parse_end ? *parse_at++ : '\0';
}

void fill_screen(u16 cell, u16 count) {
    u16 offset = 0;
    asm volatile("pushw %%es; movw %[segment], %%es; rep stosw; popw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(cell), [segment] "r"(text_segment)
                 : "memory");
}

struct Dump {
    u8 cursor_row, cursor_column, mode, columns;
    u16 cells[dump_cells];
};
Dump dump;

void copy_screen(u16* to, u16 count) {
    asm volatile("pushw %%ds; movw %[segment], %%ds; xorw %%si, %%si; rep movsw; popw %%ds"
                 : "+D"(to), "+c"(count)
                 : [segment] "r"(text_segment)
                 : "si", "memory");
}

void write_dump(const char* name) {
    const bios::VideoMode video = bios::video_mode();
    const bios::Cursor cursor = bios::cursor(video.page);
    dump.cursor_row = cursor.row;
    dump.cursor_column = cursor.column;
    dump.mode = video.mode;
    dump.columns = video.columns;
    copy_screen(dump.cells, dump_cells);
    const u16 file = dos::create(name);
    dos::write(file, reinterpret_cast<const char*>(&dump), sizeof dump);
    dos::close(file);
}

void probe_clear() {
    const u8 mode = static_cast<u8>(next_number());
    const int font = next_number();
    const u8 attribute = static_cast<u8>(next_number());
    const u8 row = static_cast<u8>(next_number());
    const u8 column = static_cast<u8>(next_number());

    bios::set_video_mode(mode);
    if (font == 1) bios::load_8x8_font();
    fill_screen('X' | 0x2A00, dump_cells);
    bios::set_cursor(0, row, column);
    bios::write_at_cursor(0, 'A', attribute, 1);

    dos_console_start();  // what the start-up code did, for this screen
    console::clrscr();
    write_dump("CLEAR.DMP");
}

void probe_write() {
    console::clrscr();
    console::printf("AB\nCD");
    write_dump("WRITE.DMP");
}

void probe_break() {
    console::printf("before break\n");
    console::printf("still before break\n");
    asm volatile("int $0x23");
    console::printf("after break\n");
}

void probe_time() {
    dos::Date date;
    date.year = static_cast<u16>(next_number());
    date.month = static_cast<u8>(next_number());
    date.day = static_cast<u8>(next_number());
    dos::set_date(date);

    long seconds;
    dos::Date read;
    dos::Clock clock;
    do {  // again if the clock moved on while time() read it
        clock = dos::time_of_day();
        read = dos::date();
        seconds = console::time(nullptr);
    } while (dos::time_of_day().second != clock.second);
    console::printf("%d %d %d %d %d %d %d\n", static_cast<int>(seconds), read.year, read.month,
                    read.day, clock.hour, clock.minute, clock.second);
}

}  // namespace

int main() {
    const char* tail = command_tail();
    parse_at = tail + 1;
    parse_end = parse_at + static_cast<u8>(tail[0]);

    switch (next_letter()) {
    case 'C': probe_clear(); break;
    case 'W': probe_write(); break;
    case 'B': probe_break(); break;
    case 'E': return next_number();
    case 'D': probe_time(); break;
    default: return 255;
    }
    return 0;
}
