// The console in a web page: the program, compiled to WebAssembly without a
// C library, keeps the 80 x 25 text screen itself, as the VGA adapter held
// it (a character and an attribute per cell), and the page draws those
// cells with the VGA font into a canvas.
//
// Output is read as the DOS ANSI driver read it (ansi_driver.h, the same
// reading the Windows console's calls get): text goes into the cells at the
// cursor in the driver's colour, a line feed at the bottom row scrolls, a
// cursor forward moves right, a bell rings. Nothing the program writes is
// seen before it hands the browser control, which it does at every key wait
// and, in the stream, whenever the page asks. At a modem's speed, chosen on
// the page, the bytes reach the screen as fast as the line carries them,
// the program waiting for the line as a board's program waited for its
// modem.
//
// Keys: the page sends the byte sequences a terminal sends for a key, one
// key press at a time; they are decoded into DOS key codes as on a POSIX
// terminal (terminal_keys.h).
#include "../console.h"
#include "../ansi_driver.h"
#include "../cp437.h"
#include "../format.h"
#include "../../presenter/presenter.h"
#include "../rand15.h"
#include "../terminal_keys.h"
#include "../text_mode.h"
#include "../vga.h"

#include "page_imports.h"

namespace console {
namespace {

// ---- The screen

// What the page draws from. The page reads it straight from the module's
// memory: three words, then the cells row by row, two bytes each.
struct Screen {
    unsigned changes;  // counts the writes and clears: the page draws when it moves
    unsigned cursor_column;
    unsigned cursor_row;
    unsigned char cells[dos_rows][dos_columns][2];  // CP437 character, attribute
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
    return blank;
}();
unsigned char attribute = vga::plain_attribute;

void line_feed() {
    if (screen.cursor_row + 1 < dos_rows) {
        ++screen.cursor_row;
        return;
    }
    __builtin_memmove(screen.cells[0], screen.cells[1], sizeof screen.cells - sizeof screen.cells[0]);
    blank_row(screen, dos_rows - 1);
}

// One character as the BIOS's teletype output shows it: the bell, backspace,
// line feed and carriage return act, every other code is a glyph, and the
// cursor wraps past the last column.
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
    cell[1] = attribute;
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
        attribute = static_cast<unsigned char>(vga::colour_of_ansi[piece.foreground & 7] | (piece.high_intensity ? 8 : 0));
        break;
    case ConsolePiece::forward: {
        // The driver's cursor forward stops at the last column.
        const unsigned room = dos_columns - 1 - screen.cursor_column;
        screen.cursor_column += piece.columns < room ? piece.columns : room;
        break;
    }
    }
}

// ---- Output

DriverState driver = driver_start_state();

// One printf's bytes, gathered as DOS wrote them and read in one go.
char gathered[256];
unsigned gathered_used = 0;
ConsolePiece pieces[console_pieces_room(sizeof gathered)];

// Set by the page: nonzero while the output goes at a modem's speed.
volatile unsigned paced = 0;

// Whether the program has looked for a key since it last read one: then it
// runs the stream, which a key stops at once, whatever the line's speed.
bool streaming = false;

// Key presses waiting in the page, kept up to date by the page itself, so
// that the stream's look for a key is a read of memory, not a call out.
volatile unsigned presses_in_page = 0;

void show_bytes(const char* bytes, unsigned count) {
    const unsigned shown = interpret_for_console(&driver, bytes, count, pieces);
    for (unsigned i = 0; i < shown; ++i) apply(pieces[i]);
    ++screen.changes;
}

// What a byte costs on the line: DOS writes a line feed as CR LF.
unsigned line_cost(char byte) { return byte == '\n' ? 2 : 1; }

// What the bytes cost on the line.
unsigned line_cost(const char* bytes, unsigned count) {
    unsigned cost = 0;
    for (unsigned i = 0; i < count; ++i) cost += line_cost(bytes[i]);
    return cost;
}

// The bytes go out as the line has room for them; a key waiting in the
// stream lets the rest of the write go at once, so that the stream stops
// at the key as it does at full speed. Called by printf, never through the
// formatter's output pointer: only direct calls may wait.
void show_gathered() {
    unsigned at = 0;
    while (at < gathered_used) {
        unsigned count = gathered_used - at;
        if (paced && !(streaming && presses_in_page != 0)) {
            const unsigned room = invite_line_room();
            unsigned cost = 0;
            count = 0;
            while (at + count < gathered_used && cost + line_cost(gathered[at + count]) <= room) {
                cost += line_cost(gathered[at + count]);
                ++count;
            }
            if (count == 0) {
                invite_wait_line();
                continue;
            }
            invite_line_sent(cost);
        }
        show_bytes(gathered + at, count);
        at += count;
    }
    gathered_used = 0;
}

// A write longer than the buffer (no line of the program's is) goes out in
// parts; a part is shown at once and the line charged for it, so the next
// part waits the longer.
void emit(const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (gathered_used == sizeof gathered) {
            if (paced) invite_line_sent(line_cost(gathered, gathered_used));
            show_bytes(gathered, gathered_used);
            gathered_used = 0;
        }
        gathered[gathered_used++] = bytes[i];
    }
}

// ---- Input

unsigned char input[key_sequence_max * 8];
unsigned input_used = 0;
KeyCodes queued{};
unsigned queued_next = 0;

bool code_queued() { return queued_next < queued.count; }

// The key reads the program has made this run: the page tells by it which
// stage of the run a wait belongs to, a key that gives two codes counting
// twice, as it does for the program.
unsigned key_reads = 0;

// The stream asks the page whether to pause every few lines: a line takes
// a fraction of a microsecond, a frame lasts thousands of them.
constexpr unsigned lines_between_pace_checks = 256;
unsigned lines_since_pace_check = 0;

// Takes the next key press from the page when nothing of the last is left.
void fetch_input() {
    if (input_used == 0 && presses_in_page != 0) input_used = invite_read(input, sizeof input);
}

// Turns the key at the front of the input into queued codes. A key press
// arrives whole; only one cut by the room here has more to come.
void take_key() {
    for (;;) {
        const bool more_may_follow = invite_read_rest() != 0;
        const unsigned length = decode_key(input, input_used, more_may_follow, &queued);
        if (length != 0) {
            queued_next = 0;
            input_used -= length;
            for (unsigned i = 0; i < input_used; ++i) input[i] = input[i + length];
            return;
        }
        input_used += invite_read(input + input_used, sizeof input - input_used);
    }
}

bool ctrl_c_waiting() { return queued_next == 0 && queued.count == 1 && queued.code[0] == 3; }

}  // namespace

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = format_decimal_only(format, args, emit);
    va_end(args);
    show_gathered();
    return written;
}

void clrscr() {
    // The whole screen blank, the cursor home; the escape colour state is
    // the driver's and stays as it was.
    for (unsigned row = 0; row < dos_rows; ++row) blank_row(screen, row);
    screen.cursor_column = 0;
    screen.cursor_row = 0;
    ++screen.changes;
}

int getch() {
    streaming = false;
    for (;;) {
        if (code_queued()) {
            ++key_reads;
            return queued.code[queued_next++];
        }
        fetch_input();
        if (input_used > 0) {
            take_key();
            continue;
        }
        invite_wait_key();
    }
}

int kbhit() {
    if (!streaming) {
        streaming = true;
        invite_stream_starts();
    }
    if (++lines_since_pace_check == lines_between_pace_checks) {
        lines_since_pace_check = 0;
        if (invite_due()) invite_yield();
    }
    if (!code_queued()) {
        fetch_input();
        if (input_used > 0) take_key();
    }
    // Break, as DOS gives it: what was written stays.
    if (ctrl_c_waiting()) invite_break();
    return code_queued();
}

long time(long* timer) {
    const long now = static_cast<long>(static_cast<long long>(invite_time()));
    if (timer) *timer = now;
    return now;
}

void srand(unsigned seed) { rand15_seed(seed); }

int rand() { return rand15_next(); }

}  // namespace console

// ---- What the page calls

namespace {
// Where Asyncify keeps the program's stack while a wait hands the browser
// control: two words (where the saved data ends now, where the room ends),
// then the room.
alignas(16) unsigned char unwind_area[8192];
}  // namespace

// One run of the invitation, from the pre-prompt to the last clear.
extern "C" __attribute__((export_name("invite_run"))) void invite_run() { run_invitation(); }

extern "C" __attribute__((export_name("invite_screen"))) const void* invite_screen() { return &console::screen; }

extern "C" __attribute__((export_name("invite_presses"))) volatile unsigned* invite_presses() {
    return &console::presses_in_page;
}

extern "C" __attribute__((export_name("invite_paced"))) volatile unsigned* invite_paced() { return &console::paced; }

extern "C" __attribute__((export_name("invite_key_reads"))) unsigned invite_key_reads() { return console::key_reads; }

extern "C" __attribute__((export_name("invite_unwind_area"))) unsigned char* invite_unwind_area() {
    return unwind_area;
}

extern "C" __attribute__((export_name("invite_unwind_area_size"))) unsigned invite_unwind_area_size() {
    return sizeof unwind_area;
}
