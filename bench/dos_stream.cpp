// BENCH.COM: the interlude's stream through the DOS console layer against a
// plain loop of the same DOS calls, each counted over the same number of
// BIOS timer ticks, in alternating rounds; BENCH.TXT gets lines of
// "layer LINES", "plain LINES" and "status LINES". The command line gives the rounds and the
// ticks of each (decimal).
//
// The layer's loop is the interlude's own (presenter/interlude.cpp) with a
// tick count added; the plain loop is what a line cannot cost less than: one
// key-pending test (function 0Bh) and one write of an 8-byte line (40h). The
// tick count costs both loops the same. The layer asks for the console's
// input status with IOCTL 4406h, which DOSBox answers without the pause its
// 0Bh takes; the "status" loop is the plain loop with that call, the floor
// under the layer's own cost.
#include "../console/console.h"
#include "../console/dos/int21.h"
#include "../tests/dos/probe_services.h"

namespace {

using u16 = unsigned short;

// The BIOS tick count at 0040:006C, 18.2 a second.
u16 ticks() {
    u16 value;
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; movw %%fs:0x6C, %0; popw %%fs"
                 : "=r"(value) : : "memory");
    return value;
}

// Waits for a tick to begin, so that every round counts whole ticks.
u16 next_tick() {
    const u16 now = ticks();
    while (ticks() == now) {
    }
    return ticks();
}

long layer_lines(u16 count) {
    long lines = 0;
    const u16 start = next_tick();
    while (!console::kbhit() && static_cast<u16>(ticks() - start) < count) {
        const int value = console::rand() * 100 / 32768;
        console::printf("vau %d\n", value);
        ++lines;
    }
    return lines;
}

template <typename KeyTest>
long plain_lines(u16 count, KeyTest key_waiting) {
    static const char line[] = "vau 42\r\n";
    long lines = 0;
    const u16 start = next_tick();
    while (!key_waiting() && static_cast<u16>(ticks() - start) < count) {
        dos::write(dos::stdout_handle, line, 8);
        ++lines;
    }
    return lines;
}

char report[800];
u16 report_used;

void note(const char* what, long lines) {
    while (*what) report[report_used++] = *what++;
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + lines % 10);
        lines /= 10;
    } while (lines != 0);
    while (count > 0) report[report_used++] = digits[--count];
    report[report_used++] = '\r';
    report[report_used++] = '\n';
}

}  // namespace

int main() {
    dos::CommandLine command_line = dos::CommandLine::of_program();
    const int rounds = command_line.next_number();
    const u16 count = static_cast<u16>(command_line.next_number());

    console::srand(1);
    console::clrscr();
    for (int round = 0; round < rounds && report_used < sizeof report - 60; ++round) {
        note("layer ", layer_lines(count));
        note("plain ", plain_lines(count, dos::key_waiting));
        note("status ", plain_lines(count, [] { return dos::input_ready(dos::stdin_handle); }));
    }
    const u16 file = dos::create("BENCH.TXT");
    dos::write(file, report, report_used);
    dos::close(file);
    return 0;
}
