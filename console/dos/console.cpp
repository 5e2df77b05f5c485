// The console services on MS-DOS itself: output through DOS handle 1, the
// clear through the BIOS, keys from DOS (with a look at the BIOS for break)
// or from the file behind handle 0, the clock from DOS. With the output in
// a file and the keys from the keyboard, the screen is told at each wait
// where the run is (run_place.h), through the BIOS, so that none of it
// reaches the file. Built freestanding with g++ -m16 into INVITE.COM;
// start.S runs dos_console_start before main and dos_exit after it.
#include "../console.h"
#include "../format.h"
#include "../rand15.h"
#include "../run_place.h"
#include "../text_mode.h"

#include "bios_keyboard.h"
#include "bios_video.h"
#include "int21.h"
#include "start.h"

namespace {

// Output to a file or a pipe leaves in whole 512-byte blocks, and at every
// wait; output to the console leaves at the end of every printf, so a line
// is on the screen before the next key wait.
constexpr dos::u16 block_size = console::dos_block_size;

struct Output {
    char block[block_size];
    dos::u16 block_used;
    bool to_character_device;
};

Output output;

// Keys come from the keyboard through DOS when handle 0 is the console;
// otherwise handle 0 is read as a file and its end is ours to see, whatever
// a DOS makes of function 07h and 0Bh on a file at its end.
struct Input {
    bool from_keyboard;
    bool ended;
    bool second_code_due;  // the last key read was the first code (0) of a two-code key
};

Input input;

// The screen as it was when the program started, which the clear blanks;
// and, with the output in a file and the keys from the keyboard, the lines
// that tell it where the run is.
struct Screen {
    unsigned char clear_attribute;
    unsigned char rows;
    unsigned char columns;
    unsigned char page;
    struct RedirectedRun {
        bool tell;
        console::RunPlace place;
    } redirected;
};

Screen screen;

// Writes a line on handle 2, which stays the console when output is
// redirected.
void say_on_console(const char* text) {
    const char* end = text;
    while (*end) ++end;
    dos::write(dos::stderr_handle, text, static_cast<dos::u16>(end - text));
}

// The DOS errors a write can meet, by code, each with its meaning.
struct WriteError {
    dos::u8 code;
    char meaning[21];
};
constexpr WriteError write_errors[] = {
    {0x00, "disk full"},  // a short write and no error: no room left
    {0x05, "access denied"},
    {0x06, "invalid handle"},
    {0x13, "disk write-protected"},
    {0x15, "drive not ready"},
    {0x1D, "write fault"},
    {0xFF, "DOS error"},  // any other
};

// The redirected output could not be written: a truncated file is no
// success. The end is every other way out's, with errorlevel 1.
[[noreturn]] void end_by_write_error(dos::u16 error) {
    unsigned i = 0;
    while (write_errors[i].code != error && write_errors[i].code != 0xFF) ++i;
    say_on_console("invite: cannot write the output: ");
    say_on_console(write_errors[i].meaning);
    say_on_console("\r\n");
    dos_exit(1);
}

void flush() {
    if (output.block_used == 0) return;
    const dos::Written written = dos::write(dos::stdout_handle, output.block, output.block_used);
    const bool cut_short = written.count != output.block_used;
    output.block_used = 0;
    if (cut_short) end_by_write_error(written.error);
}

// The count of bytes in the block stays in a register while a run is
// copied: the interlude's stream writes a line per key-pending test, and
// this loop is most of what a line costs the layer.
void emit(const char* bytes, unsigned count) {
    dos::u16 used = output.block_used;
    console::dos_text_mode(bytes, count, [&used](char byte) __attribute__((always_inline)) {
        if (used == block_size) {
            output.block_used = used;
            flush();
            used = 0;
        }
        output.block[used++] = byte;
    });
    output.block_used = used;
}

// Writes `text` on the screen through the BIOS, at the cursor.
[[gnu::noinline]] void show(const char* text) {
    while (*text) bios::teletype(screen.page, *text++);
}

// One line: "invite: ", the words, a line end.
[[gnu::noinline]] void tell(const char* subject, unsigned number, const char* rest) {
    show(console::place_told_by);
    show(subject);
    if (number >= 10) bios::teletype(screen.page, static_cast<char>('0' + number / 10));
    if (number > 0) bios::teletype(screen.page, static_cast<char>('0' + number % 10));
    show(rest);
    show("\r\n");
}

[[gnu::noinline]] void tell_at_wait() { console::tell_wait_words(screen.redirected.place, tell); }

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
    output.to_character_device = (dos::device_information(dos::stdout_handle) & dos::is_character_device) != 0;

    const bios::VideoMode video = bios::video_mode();
    screen.page = video.page;
    screen.columns = video.columns;
    screen.clear_attribute = bios::attribute_at_cursor(video.page) & 0x7F;  // no blink
    // An EGA or later keeps the row count of every text mode (43 or 50
    // with the small font, more in some SVGA modes); before it there were
    // only 25.
    screen.rows = bios::ega_or_later() ? static_cast<unsigned char>(bios::rows_minus_one() + 1)
                                       : static_cast<unsigned char>(console::dos_rows);

    const dos::u16 keys = dos::device_information(dos::stdin_handle);
    input.from_keyboard = (keys & dos::is_character_device) != 0 && (keys & dos::is_console_input) != 0;
    screen.redirected.tell = input.from_keyboard && !output.to_character_device;
    input.ended = false;
    input.second_code_due = false;

    // Break ends the program through dos_exit, so buffered output is kept.
    // A Ctrl-Break from before the start is not ours.
    bios::clear_break_flag();
    dos::set_vector(0x23, dos_break_entry);
}

extern "C" void dos_exit(int status) {
    flush();
    // Nothing typed for the program is left for the shell: the second code
    // of a two-code key, and whatever was typed ahead.
    if (input.from_keyboard) {
        if (input.second_code_due && dos::input_ready(dos::stdin_handle)) dos::read_key();
        dos::flush_keyboard();
    }
    dos::exit(static_cast<dos::u8>(status));
}

namespace console {

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = format_decimal_only(format, args, [](const char* bytes, unsigned count) {
        emit(bytes, count);
    });
    va_end(args);
    if (output.to_character_device) flush();
    screen.redirected.place.text_on_page = true;
    return written;
}

void clrscr() {
    bios::blank_window(screen.clear_attribute, screen.rows, screen.columns);
    bios::set_cursor(screen.page, 0, 0);
    console::place_after_clear(&screen.redirected.place);
}

int getch() {
    // What was written goes out before the wait, so that a line told at it
    // is true and a full disk is found here, not one or two waits later.
    flush();
    if (input.from_keyboard) {
        // Told only when the wait is one: not for a key typed ahead, nor
        // for the second code of a two-code key.
        if (screen.redirected.tell && !input.second_code_due && !dos::input_ready(dos::stdin_handle)) tell_at_wait();
        const dos::u8 code = dos::read_key();
        input.second_code_due = code == 0 && !input.second_code_due;
        // Break is only for the stream: a Ctrl-Break pressed before this
        // key, at a wait, is not kept for the next key-pending test.
        bios::clear_break_flag();
        return code;
    }
    char byte = 0;
    if (!input.ended && dos::read(dos::stdin_handle, &byte, 1) != 1) input.ended = true;
    return input.ended ? 0 : static_cast<unsigned char>(byte);
}

int kbhit() {
    // A file has a byte waiting or has ended; either way a key is reported.
    if (!input.from_keyboard || input.second_code_due) return 1;
    // Not every DOS runs break handling from its key-pending test (DOSBox
    // does not), so the layer looks for break itself: the BIOS's Ctrl-Break
    // flag, and a Ctrl-C waiting first in the BIOS buffer.
    if (bios::break_flag()) dos_exit(0);
    // The console driver's input status (IOCTL), not function 0Bh: the same
    // answer, without the pause DOSBox's 0Bh takes when no key waits, which
    // costs more than the whole line's write.
    if (!dos::input_ready(dos::stdin_handle)) {
        if (screen.redirected.tell && !screen.redirected.place.stream_on_page) {
            screen.redirected.place.stream_on_page = true;
            tell(console::stream_starts_words, 0, "");
        }
        return 0;
    }
    const long key = bios::peek_key();
    if (key >= 0 && (key & 0xFF) == 3) dos_exit(0);
    return 1;
}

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
