// Output to the console, a file or a pipe, and the console the user sees
// (output.h).
#include "output.h"

#include "../ansi_driver.h"
#include "../format.h"
#include "../text_mode.h"
#include "escape_check.h"

namespace console {
namespace {

struct Output {
    CRITICAL_SECTION lock;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool to_console = false;
    DWORD saved_mode = 0;
    WORD saved_attributes = 0;
    bool mode_changed = false;
    bool wrote_to_console = false;
    // Whether the console interprets escape sequences; if not, colours and
    // cursor moves are made by calls.
    bool console_escapes = false;

    // To the console: the driver's colour state and the text of one write.
    DriverState driver{};
    wchar_t wide[2048];
    unsigned wide_used = 0;

    // To a file or pipe: the DOS runtime's buffer, and the first failed write.
    char block[dos_block_size];
    unsigned block_used = 0;
    DWORD error = 0;

    // The console the user sees, and the colours its clear blanks it in.
    struct Screen {
        HANDLE handle = nullptr;
        WORD clear_attributes = 0x07;
    } screen;
};

Output output;

// A console with virtual-terminal processing takes what a terminal of today takes.
const TerminalCapabilities virtual_terminal{};

// Writes everything. Returns 0, or the error of the write that failed (a
// write that takes nothing is a full disk).
DWORD write_file_all(const char* bytes, DWORD count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(output.handle, bytes, count, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        bytes += written;
        count -= written;
    }
    return 0;
}

// After a failed write nothing more is written: the file ends where the
// disk did.
DWORD flush_block() {
    if (output.error == 0 && output.block_used > 0) output.error = write_file_all(output.block, output.block_used);
    output.block_used = 0;
    return output.error;
}

void emit_to_file(const char* bytes, unsigned count) {
    dos_text_mode(bytes, count, [](char byte) {
        output.block[output.block_used++] = byte;
        if (output.block_used == sizeof output.block) flush_block();
    });
}

void flush_wide() {
    const wchar_t* at = output.wide;
    DWORD left = output.wide_used;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(output.handle, at, left, &written, nullptr) || written == 0) break;
        at += written;
        left -= written;
    }
    output.wide_used = 0;
}

// The console attribute for the driver's colour, shown as on the escape
// path: the default colour is the console's own foreground, and both bold
// and bright are the console's intensity bit. The background is always the
// console's.
WORD attribute_of(const ConsolePiece& colour) {
    const ShownColour shown = shown_colour(colour.high_intensity, colour.foreground);
    WORD foreground = output.saved_attributes & 0x0F;
    if (shown.colour >= 0) {
        // ANSI orders the bits red, green, blue; the console blue, green, red.
        const unsigned c = static_cast<unsigned>(shown.colour);
        foreground = static_cast<WORD>(((c & 1) ? FOREGROUND_RED : 0) | ((c & 2) ? FOREGROUND_GREEN : 0) |
                                       ((c & 4) ? FOREGROUND_BLUE : 0));
    }
    if (shown.bold || shown.bright) foreground |= FOREGROUND_INTENSITY;
    return static_cast<WORD>((output.saved_attributes & 0xF0) | foreground);
}

// Cursor forward as the driver does it: no cell written, and not past the
// right edge.
void move_forward(unsigned columns) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output.handle, &info)) return;
    const unsigned room = static_cast<unsigned>(info.dwSize.X - 1 - info.dwCursorPosition.X);
    const SHORT step = static_cast<SHORT>(columns < room ? columns : room);
    SetConsoleCursorPosition(output.handle,
                             COORD{static_cast<SHORT>(info.dwCursorPosition.X + step), info.dwCursorPosition.Y});
}

void emit_by_calls(const char* bytes, unsigned count) {
    constexpr unsigned chunk = 256;
    ConsolePiece pieces[console_pieces_room(chunk)];
    while (count > 0) {
        const unsigned take = count < chunk ? count : chunk;
        const unsigned size = interpret_for_console(&output.driver, bytes, take, pieces);
        bytes += take;
        count -= take;
        for (unsigned i = 0; i < size; ++i) {
            const ConsolePiece& piece = pieces[i];
            if (piece.kind == ConsolePiece::text) {
                if (output.wide_used == sizeof output.wide / sizeof output.wide[0]) flush_wide();
                output.wide[output.wide_used++] = static_cast<wchar_t>(piece.character);
                continue;
            }
            flush_wide();
            if (piece.kind == ConsolePiece::colour) SetConsoleTextAttribute(output.handle, attribute_of(piece));
            else move_forward(piece.columns);
        }
        output.wrote_to_console = true;
    }
}

void emit_to_console(const char* bytes, unsigned count) {
    if (!output.console_escapes) {
        emit_by_calls(bytes, count);
        return;
    }
    constexpr unsigned chunk = 256;
    constexpr unsigned wide_room = sizeof output.wide / sizeof output.wide[0];
    char utf8[translated_room(chunk)];
    while (count > 0) {
        const unsigned take = count < chunk ? count : chunk;
        const unsigned size = translate_for_terminal(&output.driver, virtual_terminal, bytes, take, utf8);
        bytes += take;
        count -= take;
        if (size == 0) continue;
        if (output.wide_used + size > wide_room) flush_wide();  // UTF-16 is never longer
        const int converted = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size),
                                                  output.wide + output.wide_used,
                                                  static_cast<int>(wide_room - output.wide_used));
        if (converted > 0) output.wide_used += static_cast<unsigned>(converted);
        output.wrote_to_console = true;
    }
}

// Waits a little for a write in progress on another thread; a break must
// not wait forever on output that cannot drain.
bool take_output_lock() {
    for (int tries = 0; tries < 200; ++tries) {
        if (TryEnterCriticalSection(&output.lock)) return true;
        Sleep(10);
    }
    return false;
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

}  // namespace

void output_start() {
    InitializeCriticalSection(&output.lock);
    output.handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_open(output.handle)) {
        // Closed: the null device, as a closed descriptor is on a terminal.
        output.handle = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    }
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output.handle != INVALID_HANDLE_VALUE && output.handle != nullptr && GetConsoleMode(output.handle, &mode) &&
        GetConsoleScreenBufferInfo(output.handle, &info)) {
        output.to_console = true;
        output.saved_mode = mode;
        output.saved_attributes = info.wAttributes;
        const DWORD processed = mode | ENABLE_PROCESSED_OUTPUT;
        output.console_escapes = SetConsoleMode(output.handle, processed | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                                 console_interprets_escapes();
        if (!output.console_escapes) SetConsoleMode(output.handle, processed);
        output.mode_changed = true;
        output.driver = driver_start_state();
        output.screen.handle = output.handle;
    } else {
        HANDLE own = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (own != INVALID_HANDLE_VALUE) output.screen.handle = own;
    }
    // The console's own colours at start-up, as the DOS clear takes the
    // attribute found on the screen; Windows has no blink bit to clear, its
    // bit 7 is the user's bright background.
    if (output.screen.handle && GetConsoleScreenBufferInfo(output.screen.handle, &info))
        output.screen.clear_attributes = static_cast<WORD>(info.wAttributes & 0x00FF);
    else
        output.screen.handle = nullptr;
}

bool output_to_console() { return output.to_console; }

bool output_to_file_or_pipe() {
    if (output.to_console) return false;
    const DWORD type = GetFileType(output.handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool has_screen() { return output.screen.handle != nullptr; }

int print(const char* format, va_list args) {
    EnterCriticalSection(&output.lock);
    const int written = format_decimal_only(format, args, output.to_console ? emit_to_console : emit_to_file);
    if (output.to_console) flush_wide();
    LeaveCriticalSection(&output.lock);
    return written;
}

void clear_screen() {
    if (!output.screen.handle) return;
    EnterCriticalSection(&output.lock);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output.screen.handle, &info)) {
        const SMALL_RECT window = info.srWindow;
        const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
        for (SHORT row = window.Top; row <= window.Bottom; ++row) {
            DWORD done = 0;
            FillConsoleOutputCharacterW(output.screen.handle, L' ', width, COORD{window.Left, row}, &done);
            FillConsoleOutputAttribute(output.screen.handle, output.screen.clear_attributes, width,
                                       COORD{window.Left, row}, &done);
        }
        SetConsoleCursorPosition(output.screen.handle, COORD{window.Left, window.Top});
    }
    LeaveCriticalSection(&output.lock);
}

void write_on_screen(const char* line, DWORD length) {
    EnterCriticalSection(&output.lock);
    DWORD written = 0;
    WriteConsoleA(output.screen.handle, line, length, &written, nullptr);
    LeaveCriticalSection(&output.lock);
}

DWORD flush_at_wait() {
    if (output.to_console) return 0;
    EnterCriticalSection(&output.lock);
    const DWORD error = flush_block();
    LeaveCriticalSection(&output.lock);
    return error;
}

DWORD output_error() { return output.error; }

DWORD hand_the_output_back() {
    const bool locked = take_output_lock();
    if (!output.to_console) return locked ? flush_block() : output.error;
    if (locked) flush_wide();
    // A break can come in the middle of a coloured line.
    if (output.console_escapes && output.wrote_to_console &&
        (output.driver.high_intensity || output.driver.foreground != 7)) {
        DWORD written = 0;
        WriteConsoleW(output.handle, L"\033[0m", 4, &written, nullptr);
    }
    SetConsoleTextAttribute(output.handle, output.saved_attributes);
    if (output.mode_changed) SetConsoleMode(output.handle, output.saved_mode);
    return 0;
}

}  // namespace console
