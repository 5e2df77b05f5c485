// The console services on MS-DOS itself: output through DOS handle 1, the
// clear through the BIOS, keys and the clock from DOS. Built freestanding
// with g++ -m16 into INVITE.COM; start.S runs dos_console_start before
// main and dos_exit after it.
#include "../console.h"
#include "../format.h"
#include "../rand15.h"

#include "bios_video.h"
#include "int21.h"
#include "start.h"

namespace {

// Output to a file or a pipe leaves in whole 512-byte blocks; output to the
// console leaves at the end of every printf, so a line is on the screen
// before the next key wait.
constexpr dos::u16 block_size = 512;
char block[block_size];
dos::u16 block_used;
bool to_character_device;

// The screen as it was when the program started.
unsigned char clear_attribute;
unsigned char screen_rows;
unsigned char screen_columns;
unsigned char screen_page;

void flush() {
    if (block_used != 0) dos::write(dos::stdout_handle, block, block_used);
    block_used = 0;
}

void put(char byte) {
    if (block_used == block_size) flush();
    block[block_used++] = byte;
}

// Text mode: a line feed leaves as carriage return plus line feed.
void emit(const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == '\n') put('\r');
        put(bytes[i]);
    }
}

// DOS dates run from 1980 to 2107, where every fourth year is a leap year
// except 2100.
bool is_leap(unsigned year) { return year % 4 == 0 && year != 2100; }

// Days from 1970-01-01 to the given date.
unsigned long days_since_1970(const dos::Date& date) {
    static constexpr unsigned short days_before_month[12] = {0,   31,  59,  90,  120, 151,
                                                             181, 212, 243, 273, 304, 334};
    unsigned long days = date.day - 1u + days_before_month[date.month - 1];
    if (date.month > 2 && is_leap(date.year)) ++days;
    for (unsigned year = 1970; year < date.year; ++year) days += is_leap(year) ? 366 : 365;
    return days;
}

}  // namespace

extern "C" void dos_console_start() {
    to_character_device = (dos::device_information(dos::stdout_handle) & dos::is_character_device) != 0;

    const bios::VideoMode video = bios::video_mode();
    screen_page = video.page;
    screen_columns = video.columns;
    clear_attribute = bios::attribute_at_cursor(video.page) & 0x7F;  // no blink
    // Only the 80-column colour mode can have other than 25 rows (43 or 50
    // with the small font), and only an EGA or later keeps the count.
    screen_rows = video.mode == 3 && bios::ega_or_later()
                      ? static_cast<unsigned char>(bios::rows_minus_one() + 1)
                      : 25;

    // Break ends the program through dos_exit, so buffered output is kept.
    dos::set_vector(0x23, dos_break_entry);
}

extern "C" void dos_exit(int status) {
    flush();
    dos::exit(static_cast<dos::u8>(status));
}

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = format_decimal_only(format, args, emit);
    va_end(args);
    if (to_character_device) flush();
    return written;
}

void clrscr() {
    bios::blank_window(clear_attribute, screen_rows, screen_columns);
    bios::set_cursor(screen_page, 0, 0);
}

int getch() { return dos::read_key(); }

int kbhit() { return dos::key_waiting(); }

long time(long* timer) {
    dos::Date date;
    dos::Clock clock;
    do {  // read again if midnight came between the date and the time
        date = dos::date();
        clock = dos::time_of_day();
    } while (dos::date().day != date.day);
    // DOS keeps local time and knows no zone: it is taken as it stands.
    const unsigned long seconds =
        ((days_since_1970(date) * 24 + clock.hour) * 60 + clock.minute) * 60 + clock.second;
    const long now = static_cast<long>(seconds);
    if (timer) *timer = now;
    return now;
}

void srand(unsigned seed) { rand15_seed(seed); }

int rand() { return rand15_next(); }

}  // namespace console
