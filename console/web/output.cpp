// The program's writes onto the screen, at the line's pace (output.h).
#include "output.h"

#include "../ansi_driver.h"
#include "../format.h"
#include "input.h"
#include "page_imports.h"
#include "screen.h"

namespace console {
namespace {

struct Output {
    DriverState driver = driver_start_state();
    // One printf's bytes, gathered as DOS wrote them and read in one go.
    char gathered[256];
    unsigned gathered_used = 0;
    ConsolePiece pieces[console_pieces_room(sizeof gathered)];
    // Set by the page: nonzero while the output goes at a modem's speed.
    // The page may set it before the module's constructors run: no
    // initializer here, which would clear it then (static storage starts
    // at zero).
    volatile unsigned paced;
};

Output output;

void show_bytes(const char* bytes, unsigned count) {
    show_pieces(output.pieces, interpret_for_console(&output.driver, bytes, count, output.pieces));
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
// at the key as it does at full speed. Called by print, never through the
// formatter's output pointer: only direct calls may wait.
void show_gathered() {
    unsigned at = 0;
    while (at < output.gathered_used) {
        unsigned count = output.gathered_used - at;
        if (output.paced && !key_stops_stream()) {
            const unsigned room = invite_line_room();
            unsigned cost = 0;
            count = 0;
            while (at + count < output.gathered_used && cost + line_cost(output.gathered[at + count]) <= room) {
                cost += line_cost(output.gathered[at + count]);
                ++count;
            }
            if (count == 0) {
                invite_wait_line();
                continue;
            }
            invite_line_sent(cost);
        }
        show_bytes(output.gathered + at, count);
        at += count;
    }
    output.gathered_used = 0;
}

// A write longer than the buffer (no line of the program's is) goes out in
// parts; a part is shown at once and the line charged for it, so the next
// part waits the longer.
void emit(const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (output.gathered_used == sizeof output.gathered) {
            if (output.paced) invite_line_sent(line_cost(output.gathered, output.gathered_used));
            show_bytes(output.gathered, output.gathered_used);
            output.gathered_used = 0;
        }
        output.gathered[output.gathered_used++] = bytes[i];
    }
}

}  // namespace

int print(const char* format, va_list args) {
    const int written = format_decimal_only(format, args, emit);
    show_gathered();
    return written;
}

volatile unsigned* paced_word() { return &output.paced; }

}  // namespace console
