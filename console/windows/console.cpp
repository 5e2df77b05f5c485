// The console layer for the Windows console: the DOS program's console,
// keyboard and clock on cmd, PowerShell and Windows Terminal.
//
// Output to a console goes through the same ANSI driver translation as on
// a terminal (high intensity shown as the bright colour), with the console's
// virtual-terminal processing switched on for the run, and is written as
// UTF-16 so that the CP437 glyphs show whatever code page the console has.
// A console that does not interpret escape sequences (the legacy console,
// Windows before 10, wine) gets the same driver reading through calls
// instead: colours as text attributes, cursor forward as a cursor move.
// Output to a file or pipe is the DOS bytes, CP437 with CRLF, in 512-byte
// blocks, and a closed standard output is the null device. Keys come from
// the console's input events, translated to the codes DOS gives; from a
// file or pipe each byte is one code. With the output in a file or a pipe
// and the keys from the console, the console is told at each wait where
// the run is (run_place.h), a line that the next clear wipes.
//
// Ctrl-C at a wait is a key, however the console delivers it: as a key
// event, or as a Ctrl-C event where the console processes it itself (wine
// on a terminal, whose interrupt character becomes the event). Only in the
// stream does it break.
//
// Every way out (normal end, break, Ctrl-Break, closing the console, logoff,
// shutdown, a crash) flushes the output, drops the keys typed and not read,
// so that they do not reach cmd, and gives the console back its modes and
// colours. The code pages are never changed.
#include "../ansi_driver.h"
#include "../console.h"
#include "../format.h"
#include "../rand15.h"
#include "../run_place.h"
#include "../text_mode.h"
#include "escape_check.h"
#include "key_record.h"
#include "start.h"

#include <cstdlib>
#include <cstring>

namespace {

// How a console program ended by Ctrl-C or Ctrl-Break ends on Windows
// (STATUS_CONTROL_C_EXIT): cmd reports it as -1073741510.
constexpr UINT interrupted_exit_code = 0xC000013Au;

constexpr DWORD raw_input_off =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

volatile LONG finished = 0;
CRITICAL_SECTION output_lock;

HANDLE output = INVALID_HANDLE_VALUE;
bool output_is_console = false;
DWORD saved_output_mode = 0;
WORD saved_attributes = 0;
bool output_mode_changed = false;
bool wrote_to_console = false;
// Whether the console interprets escape sequences; if not, colours and
// cursor moves are made by calls.
bool console_escapes = false;

// The console the clear blanks: standard output when it is one, otherwise
// the process's console, if it has one.
HANDLE clear_target = nullptr;
WORD clear_attributes = 0x07;

HANDLE input = INVALID_HANDLE_VALUE;
bool input_is_console = false;
DWORD saved_input_mode = 0;
bool input_mode_changed = false;
bool input_ended = false;

// Whether the console is told where the run is, and where it is.
bool tell_the_console = false;
console::RunPlace place{};

// Redirected output: the DOS runtime's buffer.
char block[console::dos_block_size];
unsigned block_used = 0;

// Console output: the driver's colour state and the text of one write.
console::DriverState driver;
// A console with virtual-terminal processing takes what a terminal of today takes.
const console::TerminalCapabilities virtual_terminal{};
wchar_t wide[2048];
unsigned wide_used = 0;

// Codes read from the console and not yet taken by getch. A code that
// began as a Ctrl-C key press is marked, for the break at kbhit.
struct PendingCode {
    unsigned char code;
    bool ctrl_c;
};
PendingCode pending[64];
unsigned pending_first = 0;
unsigned pending_count = 0;

// Writes everything. Returns 0, or the error of the write that failed (a
// write that takes nothing is a full disk).
DWORD write_file_all(const char* bytes, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(output, bytes, count, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        bytes += written;
        count -= written;
    }
    return 0;
}

DWORD flush_block() {
    if (block_used == 0) return 0;
    const DWORD error = write_file_all(block, block_used);
    block_used = 0;
    return error;
}

// "invite: cannot write the output: " and the reason, on standard error:
// a full disk in the words of the other builds, any other error in the
// system's.
void say_write_error(DWORD error) {
    char line[300] = "invite: cannot write the output: ";
    DWORD length = static_cast<DWORD>(std::strlen(line));
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        std::strcpy(line + length, "disk full");
        length += 9;
    } else {
        length += FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 line + length, static_cast<DWORD>(sizeof line - length - 3), nullptr);
        // The system's text ends in a full stop and a line end.
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n' || line[length - 1] == '.'))
            --length;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length, &written, nullptr);
}

[[noreturn]] void end_by_write_error(DWORD error);

void flush_full_block() {
    if (const DWORD error = flush_block()) end_by_write_error(error);
}

void emit_to_file(const char* bytes, unsigned count) {
    console::dos_text_mode(bytes, count, [](char byte) {
        block[block_used++] = byte;
        if (block_used == sizeof block) flush_full_block();
    });
}

void flush_wide() {
    const wchar_t* at = wide;
    DWORD left = wide_used;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(output, at, left, &written, nullptr) || written == 0) break;
        at += written;
        left -= written;
    }
    wide_used = 0;
}

// The console attribute for the driver's colour, shown as on the escape
// path: the default colour is the console's own foreground, and both bold
// and bright are the console's intensity bit. The background is always the
// console's.
WORD attribute_of(const console::ConsolePiece& colour) {
    const console::ShownColour shown = console::shown_colour(colour.high_intensity, colour.foreground);
    WORD foreground = saved_attributes & 0x0F;
    if (shown.colour >= 0) {
        // ANSI orders the bits red, green, blue; the console blue, green, red.
        const unsigned c = static_cast<unsigned>(shown.colour);
        foreground = static_cast<WORD>(((c & 1) ? FOREGROUND_RED : 0) | ((c & 2) ? FOREGROUND_GREEN : 0) |
                                       ((c & 4) ? FOREGROUND_BLUE : 0));
    }
    if (shown.bold || shown.bright) foreground |= FOREGROUND_INTENSITY;
    return static_cast<WORD>((saved_attributes & 0xF0) | foreground);
}

// Cursor forward as the driver does it: no cell written, and not past the
// right edge.
void move_forward(unsigned columns) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return;
    const unsigned room = static_cast<unsigned>(info.dwSize.X - 1 - info.dwCursorPosition.X);
    const SHORT step = static_cast<SHORT>(columns < room ? columns : room);
    SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(info.dwCursorPosition.X + step), info.dwCursorPosition.Y});
}

void emit_by_calls(const char* bytes, unsigned count) {
    constexpr unsigned chunk = 256;
    console::ConsolePiece pieces[console::console_pieces_room(chunk)];
    while (count > 0) {
        const unsigned take = count < chunk ? count : chunk;
        const unsigned size = console::interpret_for_console(&driver, bytes, take, pieces);
        bytes += take;
        count -= take;
        for (unsigned i = 0; i < size; ++i) {
            const console::ConsolePiece& piece = pieces[i];
            if (piece.kind == console::ConsolePiece::text) {
                if (wide_used == sizeof wide / sizeof wide[0]) flush_wide();
                wide[wide_used++] = static_cast<wchar_t>(piece.character);
                continue;
            }
            flush_wide();
            if (piece.kind == console::ConsolePiece::colour) SetConsoleTextAttribute(output, attribute_of(piece));
            else move_forward(piece.columns);
        }
        wrote_to_console = true;
    }
}

void emit_to_console(const char* bytes, unsigned count) {
    if (!console_escapes) {
        emit_by_calls(bytes, count);
        return;
    }
    constexpr unsigned chunk = 256;
    char utf8[console::translated_room(chunk)];
    while (count > 0) {
        const unsigned take = count < chunk ? count : chunk;
        const unsigned size = console::translate_for_terminal(&driver, virtual_terminal, bytes, take, utf8);
        bytes += take;
        count -= take;
        if (size == 0) continue;
        if (wide_used + size > sizeof wide / sizeof wide[0]) flush_wide();  // UTF-16 is never longer
        const int converted = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size), wide + wide_used,
                                                  static_cast<int>(sizeof wide / sizeof wide[0] - wide_used));
        if (converted > 0) wide_used += static_cast<unsigned>(converted);
        wrote_to_console = true;
    }
}

// Waits a little for a write in progress on another thread; a break must
// not wait forever on output that cannot drain.
bool take_output_lock() {
    for (int tries = 0; tries < 200; ++tries) {
        if (TryEnterCriticalSection(&output_lock)) return true;
        Sleep(10);
    }
    return false;
}

// Flushes what is buffered and gives the console back what the run changed.
// Runs once, whichever way out comes first; the output lock is kept, so that
// nothing is written after it. Returns the error of the last flush, if it
// failed.
DWORD finish() {
    if (InterlockedExchange(&finished, 1) != 0) return 0;
    const bool locked = take_output_lock();
    const DWORD write_error = locked && !output_is_console ? flush_block() : 0;
    if (output_is_console) {
        if (locked) flush_wide();
        // A break can come in the middle of a coloured line.
        if (console_escapes && wrote_to_console && (driver.high_intensity || driver.foreground != 7)) {
            DWORD written = 0;
            WriteConsoleW(output, L"\033[0m", 4, &written, nullptr);
        }
        SetConsoleTextAttribute(output, saved_attributes);
        if (output_mode_changed) SetConsoleMode(output, saved_output_mode);
    }
    if (input_is_console) FlushConsoleInputBuffer(input);
    if (input_mode_changed) SetConsoleMode(input, saved_input_mode);
    return write_error;
}

// The redirected output could not be written: a truncated file is no
// success. The console is handed back first, as at every way out.
[[noreturn]] void end_by_write_error(DWORD error) {
    finish();
    say_write_error(error);
    ExitProcess(1);
}

void finish_at_exit() {
    if (const DWORD error = finish()) {
        say_write_error(error);
        ExitProcess(1);
    }
}

[[noreturn]] void end_as_interrupted() {
    finish();
    ExitProcess(interrupted_exit_code);
}

// A Ctrl-C that the console turned into an event, put back into the
// console's input as the key press it was: a wait takes it as code 3, and
// the stream's key test breaks on it as on a typed one. Once the run has
// finished it is nobody's key: it is dropped rather than left for cmd.
bool ctrl_c_back_as_key() {
    if (finished) return true;
    if (!input_is_console || input_ended) return false;
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = 'C';
    key.wVirtualScanCode = 0x2E;
    key.uChar.UnicodeChar = 3;
    key.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    return WriteConsoleInputW(input, &record, 1, &written) && written == 1;
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        if (ctrl_c_back_as_key()) return TRUE;
        end_as_interrupted();
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        end_as_interrupted();
    default:
        return FALSE;
    }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    finish();
    return EXCEPTION_CONTINUE_SEARCH;
}

// Whether standard output leads anywhere. Windows gives no handle for a
// closed one; wine gives one that looks like a file's and refuses every
// write, which a write of nothing finds out (on a file, it changes nothing).
bool is_open(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    DWORD written = 0;
    return type != FILE_TYPE_DISK || WriteFile(handle, "", 0, &written, nullptr) ||
           GetLastError() != ERROR_INVALID_HANDLE;
}

// One line on the console: "invite: ", the words, a line end.
void tell(const char* subject, unsigned screen, const char* rest) {
    char line[120];
    unsigned length = 0;
    const char* const pieces[] = {console::place_told_by, subject};
    for (const char* piece : pieces)
        while (*piece && length < sizeof line - 8) line[length++] = *piece++;
    if (screen > 0) {
        char digits[10];
        unsigned count = 0;
        for (; screen > 0; screen /= 10) digits[count++] = static_cast<char>('0' + screen % 10);
        while (count > 0 && length < sizeof line - 8) line[length++] = digits[--count];
    }
    while (*rest && length < sizeof line - 3) line[length++] = *rest++;
    line[length++] = '\r';
    line[length++] = '\n';
    EnterCriticalSection(&output_lock);
    DWORD written = 0;
    WriteConsoleA(clear_target, line, length, &written, nullptr);
    LeaveCriticalSection(&output_lock);
}

void tell_at_wait() { console::tell_wait_words(place, tell); }

void push_code(unsigned char code, bool ctrl_c) {
    pending[(pending_first + pending_count) % (sizeof pending / sizeof pending[0])] = {code, ctrl_c};
    ++pending_count;
}

PendingCode pop_code() {
    const PendingCode code = pending[pending_first];
    pending_first = (pending_first + 1) % (sizeof pending / sizeof pending[0]);
    --pending_count;
    return code;
}

// Takes console input events until one is a key press and queues its
// codes. Without `wait`, stops when no event is waiting. Returns whether
// codes were queued.
bool read_console_key(bool wait) {
    while (!input_ended) {
        DWORD waiting = 0;
        if (!wait && (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0)) return false;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) {
            input_ended = true;  // the console is gone
            return false;
        }
        if (got == 0 || record.EventType != KEY_EVENT) continue;  // mouse, focus, menu, resize
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const console::KeyCodes codes = console::translate_windows_key(console::key_event_of(key));
        if (codes.count == 0) continue;
        // A held key repeats; each repeat is a key press, as many as fit.
        const unsigned room = static_cast<unsigned>(sizeof pending / sizeof pending[0]) - pending_count;
        unsigned presses = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
        if (presses * codes.count > room) presses = room / codes.count;
        const bool ctrl_c = codes.count == 1 && codes.code[0] == 3;
        for (unsigned press = 0; press < presses; ++press)
            for (unsigned i = 0; i < codes.count; ++i) push_code(codes.code[i], ctrl_c && i == 0);
        if (pending_count > 0) return true;
    }
    return false;
}

}  // namespace

void windows_console_start() {
    InitializeCriticalSection(&output_lock);

    output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_open(output)) {
        // Closed: the null device, as a closed descriptor is on a terminal.
        output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    }
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode) &&
        GetConsoleScreenBufferInfo(output, &info)) {
        output_is_console = true;
        saved_output_mode = mode;
        saved_attributes = info.wAttributes;
        const DWORD processed = mode | ENABLE_PROCESSED_OUTPUT;
        console_escapes = SetConsoleMode(output, processed | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                          console_interprets_escapes();
        if (!console_escapes) SetConsoleMode(output, processed);
        output_mode_changed = true;
        driver = console::driver_start_state();
        clear_target = output;
    } else {
        HANDLE own = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (own != INVALID_HANDLE_VALUE) clear_target = own;
    }
    // The console's own colours at start-up, as the DOS clear takes the
    // attribute found on the screen; Windows has no blink bit to clear, its
    // bit 7 is the user's bright background.
    if (clear_target && GetConsoleScreenBufferInfo(clear_target, &info))
        clear_attributes = static_cast<WORD>(info.wAttributes & 0x00FF);
    else
        clear_target = nullptr;

    input = GetStdHandle(STD_INPUT_HANDLE);
    if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
        input_is_console = true;
        saved_input_mode = mode;
        // Keys without echo, line editing or Ctrl-C processing, as key
        // events; set once, and never in a way that drops typed-ahead keys.
        input_mode_changed = SetConsoleMode(input, mode & ~raw_input_off) != 0;
    }
    // Not when the output is a device (NUL) or the keys come from a file
    // or a pipe: then nobody at this console follows the run.
    const DWORD output_type = output_is_console ? FILE_TYPE_CHAR : GetFileType(output);
    tell_the_console =
        clear_target && input_is_console && (output_type == FILE_TYPE_DISK || output_type == FILE_TYPE_PIPE);

    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    std::atexit(finish_at_exit);
}

namespace console {

int printf(const char* format, ...) {
    EnterCriticalSection(&output_lock);
    va_list args;
    va_start(args, format);
    const int written = format_decimal_only(format, args, output_is_console ? emit_to_console : emit_to_file);
    va_end(args);
    if (output_is_console) flush_wide();
    place.text_on_page = true;
    LeaveCriticalSection(&output_lock);
    return written;
}

void clrscr() {
    if (!clear_target) return;
    EnterCriticalSection(&output_lock);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(clear_target, &info)) {
        const SMALL_RECT window = info.srWindow;
        const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
        for (SHORT row = window.Top; row <= window.Bottom; ++row) {
            DWORD done = 0;
            FillConsoleOutputCharacterW(clear_target, L' ', width, COORD{window.Left, row}, &done);
            FillConsoleOutputAttribute(clear_target, clear_attributes, width, COORD{window.Left, row}, &done);
        }
        SetConsoleCursorPosition(clear_target, COORD{window.Left, window.Top});
    }
    console::place_after_clear(&place);
    LeaveCriticalSection(&output_lock);
}

int getch() {
    // What was written goes out before the wait, so that a line told at it
    // is true and a full disk is found here, not one or two waits later.
    if (!output_is_console) {
        EnterCriticalSection(&output_lock);
        flush_full_block();
        LeaveCriticalSection(&output_lock);
    }
    if (input_is_console) {
        if (pending_count == 0 && !read_console_key(false) && tell_the_console) tell_at_wait();
        if (pending_count == 0) read_console_key(true);
        return pending_count > 0 ? pop_code().code : 0;
    }
    if (input_ended) return 0;
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(input, &byte, 1, &got, nullptr) || got != 1) {
        input_ended = true;
        return 0;
    }
    return byte;
}

int kbhit() {
    if (input_is_console) {
        if (pending_count == 0) read_console_key(false);
        if (pending_count > 0 && pending[pending_first].ctrl_c) end_as_interrupted();
        const bool key = pending_count > 0 || input_ended;
        if (!key && tell_the_console && !place.stream_on_page) {
            place.stream_on_page = true;
            tell(console::stream_starts_words, 0, "");
        }
        return key;
    }
    if (input_ended) return 1;
    if (GetFileType(input) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        // A pipe whose writer has gone has reached its end, which counts as
        // a key. A pipe that cannot be looked into (wine's) counts as always
        // holding one: the stream then waits at the next key read.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return 1;
        return available > 0;
    }
    return 1;  // a file: its next byte, or its end, is there at once
}

long time(long* timer) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr unsigned long long ticks_1601_to_1970 = 116444736000000000ull;
    const long seconds = static_cast<long>((ticks - ticks_1601_to_1970) / 10000000ull);
    if (timer) *timer = seconds;
    return seconds;
}

void srand(unsigned seed) { rand15_seed(seed); }
int rand() { return rand15_next(); }

}  // namespace console
