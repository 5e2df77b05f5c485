// PROBE.COM: a DOS program for the tests, built with the start-up code and
// the console layer of INVITE.COM, that puts one piece of the layer to work
// under DOSBox and leaves what it saw in a file. The command line (numbers
// in decimal) picks the piece:
//   C mode font attribute row column  sets the video mode (font 1: the 8x8
//        font), fills the screen with 'X', puts `attribute` under the cursor
//        at (row, column), lets the layer read the screen as at start-up,
//        clears; CLEAR.DMP gets the cursor, the mode and the video memory.
//   S    SCREEN.DMP gets the same dump of the screen as it stands.
//   K count  reads `count` keys with getch, asking kbhit after each, while
//        counting the DOS input calls (07h, 0Bh, 3Fh) the layer makes;
//        writes the codes, the answers and the counts.
//   G count  creates GATE.TXT, then waits: with count 0 for a key, which
//        it reads (DOS function 07h), otherwise until `count` keys wait in
//        the BIOS buffer, which it leaves there. A batch file holds here
//        until keys can reach the program, or are typed ahead for it. Ends
//        without the layer's exit, so the keys stay.
//   P    PENDING.TXT gets what standard input still holds for the shell:
//        the codes DOS function 0Bh and 07h give, then whether the BIOS
//        buffer holds anything.
//   W    clears, then writes "AB\nCD" to standard output (the console);
//        WRITE.DMP gets the same dump, taken before the program ends.
//   B    writes two lines, then raises the break interrupt as DOS does on
//        Ctrl-C, then a line that must never appear.
//   R how  stages a break key where the BIOS keeps it (how 1: Ctrl-Break,
//        the BIOS's break flag; 2: Ctrl-C stored in its buffer),
//        writes a line, asks kbhit, then writes a line that must never
//        appear. DOSBox's keyboard gives no Ctrl-Break, so it is staged.
//   H kilobytes  stays resident, leaving a free block of `kilobytes` KiB
//        right after its own and holding all the memory beyond: the next
//        program DOS loads gets that hole.
//   X    closes handle 1, then writes a line to it: DOS refuses the write.
//   F high  runs the start-up code's processor check on `high` as the top
//        byte of the flags read back; writes "refused" or "accepted".
//   E status   returns `status` from main.
//   D year month day   sets the date, then writes "seconds year month day
//        hour minute second": time() and the DOS date and time it read.
#include "../../console/console.h"
#include "../../console/dos/bios_keyboard.h"
#include "../../console/dos/start.h"
#include "probe_services.h"

namespace {

using u8 = unsigned char;
using u16 = unsigned short;

// The largest screen the tests set up is 132x60 (an SVGA text mode).
constexpr u16 dump_cells = 132 * 60;
// Mode 7 (monochrome) keeps its text at B000h, every other text mode at B800h.
u16 text_segment = 0xB800;

dos::CommandLine command_line{nullptr, nullptr};

void fill_screen(u16 cell, u16 count) {
    u16 offset = 0;
    asm volatile("pushw %%es; movw %[segment], %%es; rep stosw; popw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(cell), [segment] "r"(text_segment)
                 : "memory");
}

// The dump: cursor row and column, mode, columns, then the cells, written
// straight from video memory, so that the probe's own memory stays small
// enough to run in the holes the memory test leaves.
void write_dump(const char* name) {
    const bios::VideoMode video = bios::video_mode();
    const bios::Cursor cursor = bios::cursor(video.page);
    const u8 header[4] = {cursor.row, cursor.column, video.mode, video.columns};
    const u16 file = dos::create(name);
    dos::write(file, reinterpret_cast<const char*>(header), sizeof header);
    dos::write_far(file, text_segment, 0, dump_cells * 2);
    dos::close(file);
}

void probe_clear() {
    const u8 mode = static_cast<u8>(command_line.next_number());
    const int font = command_line.next_number();
    const u8 attribute = static_cast<u8>(command_line.next_number());
    const u8 row = static_cast<u8>(command_line.next_number());
    const u8 column = static_cast<u8>(command_line.next_number());

    bios::set_video_mode(mode);
    if (font == 1) bios::load_8x8_font();
    if (mode == 7) text_segment = 0xB000;
    fill_screen('X' | 0x2A00, dump_cells);
    bios::set_cursor(0, row, column);
    bios::write_at_cursor(0, 'A', attribute, 1);

    dos_console_start();  // what the start-up code did, for this screen
    console::clrscr();
    write_dump("CLEAR.DMP");
}

void probe_screen() {
    if (bios::video_mode().mode == 7) text_segment = 0xB000;
    write_dump("SCREEN.DMP");
}

// Counts of the DOS input calls, kept by probe_int21 in front of DOS.
extern "C" {
u16 calls_07h, calls_0Bh, calls_3Fh;
unsigned long dos_int21;
void probe_int21();
}
asm(R"(
    .text
probe_int21:
    cmpb    $0x07, %ah
    jne     1f
    incw    %cs:calls_07h
1:  cmpb    $0x0B, %ah
    jne     2f
    incw    %cs:calls_0Bh
2:  cmpb    $0x3F, %ah
    jne     3f
    incw    %cs:calls_3Fh
3:  ljmpw   *%cs:dos_int21
)");

void probe_input() {
    const int count = command_line.next_number();
    int codes[32];
    int waiting[32];
    dos_int21 = dos::vector(0x21);
    dos::set_vector(0x21, probe_int21);
    for (int i = 0; i < count && i < 32; ++i) {
        codes[i] = console::getch();
        waiting[i] = console::kbhit() != 0;
    }
    const u16 seen_07h = calls_07h, seen_0Bh = calls_0Bh, seen_3Fh = calls_3Fh;
    dos::set_far_vector(0x21, dos_int21);
    for (int i = 0; i < count && i < 32; ++i) console::printf("%d %d\n", codes[i], waiting[i]);
    console::printf("07h %d 0Bh %d 3Fh %d\n", seen_07h, seen_0Bh, seen_3Fh);
}

// A word of the BIOS data area (segment 40h).
u16 bios_word(u16 offset) {
    u16 value;
    asm volatile("pushw %%fs; pushw $0x40; popw %%fs; movw %%fs:(%1), %0; popw %%fs"
                 : "=r"(value)
                 : "r"(static_cast<unsigned long>(offset))  // 32-bit addressing
                 : "memory");
    return value;
}

// Keys in the BIOS type-ahead buffer: between its head and its tail, in a
// ring whose bounds the data area keeps too.
u16 keys_in_bios_buffer() {
    const u16 head = bios_word(0x1A), tail = bios_word(0x1C);
    const u16 start = bios_word(0x80), end = bios_word(0x82);
    return static_cast<u16>((tail >= head ? tail - head : tail + (end - start) - head) / 2);
}

void probe_gate() {
    const int count = command_line.next_number();
    dos::close(dos::create("GATE.TXT"));
    if (count == 0) dos::read_key();
    while (keys_in_bios_buffer() < count) {
    }
    dos::exit(0);
}

void probe_pending() {
    char report[80];
    u16 used = 0;
    for (int i = 0; i < 16 && dos::key_waiting(); ++i) {
        const u8 code = dos::read_key();
        report[used++] = "0123456789ABCDEF"[code >> 4];
        report[used++] = "0123456789ABCDEF"[code & 15];
        report[used++] = ' ';
    }
    const char* bios_buffer = bios::peek_key() < 0 ? "bios empty" : "bios key";
    while (*bios_buffer) report[used++] = *bios_buffer++;
    const u16 file = dos::create("PENDING.TXT");
    dos::write(file, report, used);
    dos::close(file);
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

void probe_break_key() {
    const int how = command_line.next_number();
    if (how == 1) {
        asm volatile("pushw %%fs; pushw $0x40; popw %%fs; orb $0x80, %%fs:0x71; popw %%fs"
                     : : : "memory", "cc");
    } else {
        u16 ax = 0x0500;  // function 05h: stores CX as a key in the buffer
        asm volatile("int $0x16" : "+a"(ax) : "c"(u16{0x2E03}) : "cc");
    }
    console::printf("before break\n");
    console::kbhit();
    console::printf("after break\n");
}

void probe_flags() {
    const u16 ax = static_cast<u16>(command_line.next_number() << 8);
    bool refused;
    asm volatile("callw dos_flags_refused" : "=@ccc"(refused) : "a"(ax) : "cc");
    console::printf(refused ? "refused\n" : "accepted\n");
}

void probe_time() {
    dos::Date date;
    date.year = static_cast<u16>(command_line.next_number());
    date.month = static_cast<u8>(command_line.next_number());
    date.day = static_cast<u8>(command_line.next_number());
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

void probe_refused_write() {
    dos::close(dos::stdout_handle);
    console::printf("refused\n");
}

extern "C" char __bss_end[];

void probe_hole() {
    const u16 hole = static_cast<u16>(command_line.next_number() * 64);
    u16 own_segment;
    asm("movw %%cs, %0" : "=r"(own_segment));
    // Nothing of the probe lies past its bss that is needed again: the
    // stack is only used up to the end, and DOS switches to its own there.
    const u16 kept = static_cast<u16>((reinterpret_cast<unsigned long>(__bss_end) + 15) / 16);
    dos::resize_block(own_segment, kept);
    u16 largest = 0;
    const u16 hole_segment = dos::allocate(hole, &largest);
    dos::allocate(0xFFFF, &largest);
    dos::allocate(largest, &largest);
    dos::free_block(hole_segment);
    dos::keep_resident(kept);
}

}  // namespace

int main() {
    command_line = dos::CommandLine::of_program();

    switch (command_line.next_letter()) {
    case 'C': probe_clear(); break;
    case 'S': probe_screen(); break;
    case 'K': probe_input(); break;
    case 'P': probe_pending(); break;
    case 'G': probe_gate(); break;
    case 'W': probe_write(); break;
    case 'B': probe_break(); break;
    case 'R': probe_break_key(); break;
    case 'F': probe_flags(); break;
    case 'H': probe_hole(); break;
    case 'X': probe_refused_write(); break;
    case 'E': return command_line.next_number();
    case 'D': probe_time(); break;
    default: return 255;
    }
    return 0;
}
