// The console in a web page: a terminal (xterm.js) drawn by the page, the
// program compiled to WebAssembly without a C library.
//
// Output is what the terminal build sends a terminal: the DOS ANSI driver's
// colours stated explicitly (driver_colours.h), CP437 as UTF-8, line feeds
// as CR LF. It gathers here and goes to the page in large pieces: nothing
// the program writes can be seen before it hands the browser control, which
// it does at every key wait and, in the stream, whenever the page asks.
//
// Keys: the terminal sends the byte sequences a terminal sends for a key,
// one key press at a time; they are decoded into DOS key codes as on a
// POSIX terminal (terminal_keys.h).
#include "../console.h"
#include "../driver_colours.h"
#include "../format.h"
#include "../rand15.h"
#include "../terminal_keys.h"
#include "../terminal_output.h"

#include "page_imports.h"

namespace console {
namespace {

// ---- Output

DriverState driver = [] {
    DriverState state = driver_start_state();
    // The page's palette is the VGA one, light grey included, and its bold
    // does not brighten: grey is sent as colour 7 like every other colour.
    state.explicit_grey = true;
    return state;
}();

// Translated output waiting for the page (terminal_output.h).
TerminalOutput<16384> to_page;

void send_to_page() {
    if (to_page.used != 0) invite_write(to_page.bytes, to_page.used);
    to_page.used = 0;
}

void emit(const char* bytes, unsigned count) { gather(to_page, &driver, bytes, count, send_to_page); }

// ---- Input

unsigned char input[key_sequence_max * 8];
unsigned input_used = 0;
KeyCodes queued{};
unsigned queued_next = 0;

bool code_queued() { return queued_next < queued.count; }

// Key presses waiting in the page, kept up to date by the page itself, so
// that the stream's look for a key is a read of memory, not a call out.
volatile unsigned presses_in_page = 0;

// The stream asks the page whether to pause every few lines: a line takes
// a fraction of a microsecond, a frame lasts thousands of them.
constexpr unsigned lines_between_pace_checks = 64;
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
    translate_gathered(to_page, &driver, send_to_page);
    return written;
}

void clrscr() {
    // Cursor to the top-left corner, then erase the whole display; no colour
    // is set, so the escape colour state is untouched.
    static const char clear[] = "\033[H\033[2J";
    add_untranslated(to_page, clear, sizeof clear - 1, send_to_page);
}

int getch() {
    for (;;) {
        if (code_queued()) return queued.code[queued_next++];
        fetch_input();
        if (input_used > 0) {
            take_key();
            continue;
        }
        send_to_page();
        invite_wait_key();
    }
}

int kbhit() {
    if (++lines_since_pace_check == lines_between_pace_checks) {
        lines_since_pace_check = 0;
        if (invite_due()) {
            send_to_page();
            invite_yield();
        }
    }
    if (!code_queued()) {
        fetch_input();
        if (input_used > 0) take_key();
    }
    if (ctrl_c_waiting()) {
        // Break, as DOS gives it: what was written stays.
        send_to_page();
        invite_break();
    }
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

int main();

namespace {
// Where Asyncify keeps the program's stack while a wait hands the browser
// control: two words (where the saved data ends now, where the room ends),
// then the room.
alignas(16) unsigned char unwind_area[8192];
}  // namespace

// One run of the invitation, from the pre-prompt to the last clear.
extern "C" __attribute__((export_name("invite_run"))) void invite_run() {
    main();
    console::send_to_page();
}

extern "C" __attribute__((export_name("invite_presses"))) volatile unsigned* invite_presses() {
    return &console::presses_in_page;
}

extern "C" __attribute__((export_name("invite_unwind_area"))) unsigned char* invite_unwind_area() {
    return unwind_area;
}

extern "C" __attribute__((export_name("invite_unwind_area_size"))) unsigned invite_unwind_area_size() {
    return sizeof unwind_area;
}
