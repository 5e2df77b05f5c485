// A Windows program that runs another in its own console and plays the
// user: it types key events into the console's input (WriteConsoleInputW,
// the records a keyboard makes), sends console events, and reads back the
// console's screen, modes and colours. Run under wine in a pseudo-terminal,
// so that wine gives it a console; a test driver reads its log.
//
// Steps, one argument each, done in order:
//   log=PATH            where the log goes (a Windows path)
//   attr=HEX            set the console's text colours
//   mark=TEXT           write TEXT to the console (to see a clear blank it)
//   out=PATH            the next child's standard output goes to this file
//   start=PROGRAM       start the child, its input the console's
//   ready               wait until the child has taken the console's input
//                       (Ctrl-C processing off); logs "ready" or "not ready"
//   settle              wait until the child has taken every event typed and
//                       stopped writing (the cursor rests for 300 ms)
//   key=VK:SCAN:CHAR:STATE[:REPEAT]   a key press and its release
//   down=... / up=...   only the press / only the release
//   mouse, focus, menu, resize        one such event
//   sleep=MS
//   running=MS          wait, then log "running" or "exit CODE"
//   wait=MS             log "exit CODE" when the child ends, or "timeout"
//   note=TEXT           log TEXT (a point the driver can wait for)
//   screen              log the visible window: its rows, the cursor and
//                       the colours found in it
//   cells               log the visible window cell by cell, as read back
//                       with ReadConsoleOutputW: per row its attributes
//                       (two hex digits a cell) and its characters
//   state               log input mode, output mode, code pages, colours
//   left                log the input events waiting in the console, which
//                       the next reader of the console would get
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;
HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
std::wstring child_output;
PROCESS_INFORMATION child{};
bool child_running = false;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void log_line(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    if (log_file != INVALID_HANDLE_VALUE)
        WriteFile(log_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lx", value);
    return text;
}

HANDLE open_console(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

void write_input(const INPUT_RECORD& record) {
    DWORD written = 0;
    if (!WriteConsoleInputW(console_in, &record, 1, &written) || written != 1) log_line("input not written");
}

void key_event(const std::wstring& fields, bool down, bool up) {
    unsigned vk = 0, scan = 0, character = 0, state = 0, repeat = 1;
    std::swscanf(fields.c_str(), L"%x:%x:%x:%x:%u", &vk, &scan, &character, &state, &repeat);
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.wRepeatCount = static_cast<WORD>(repeat);
    key.wVirtualKeyCode = static_cast<WORD>(vk);
    key.wVirtualScanCode = static_cast<WORD>(scan);
    key.uChar.UnicodeChar = static_cast<WCHAR>(character);
    key.dwControlKeyState = state;
    if (down) {
        key.bKeyDown = TRUE;
        write_input(record);
    }
    if (up) {
        key.bKeyDown = FALSE;
        key.wRepeatCount = 1;
        write_input(record);
    }
}

void other_event(const std::wstring& kind) {
    INPUT_RECORD record{};
    if (kind == L"mouse") {
        record.EventType = MOUSE_EVENT;
        record.Event.MouseEvent.dwMousePosition = COORD{5, 5};
        record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    } else if (kind == L"focus") {
        record.EventType = FOCUS_EVENT;
        record.Event.FocusEvent.bSetFocus = TRUE;
    } else if (kind == L"menu") {
        record.EventType = MENU_EVENT;
        record.Event.MenuEvent.dwCommandId = 0x100;
    } else {
        record.EventType = WINDOW_BUFFER_SIZE_EVENT;
        record.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
    }
    write_input(record);
}

void start_child(const std::wstring& program) {
    HANDLE input = open_console(L"CONIN$");
    HANDLE output = open_console(L"CONOUT$");
    if (!child_output.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        CloseHandle(output);
        output = CreateFileW(child_output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                             nullptr);
        child_output.clear();
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = console_out;
    std::wstring command = L"\"" + program + L"\"";
    child_running = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                   0, nullptr, nullptr, &startup, &child) != 0;
    log_line(child_running ? "started" : "not started " + hex(GetLastError()));
    CloseHandle(input);
    CloseHandle(output);
}

void log_exit_or(const char* otherwise, DWORD milliseconds) {
    if (!child_running) {
        log_line("no child");
        return;
    }
    if (WaitForSingleObject(child.hProcess, milliseconds) != WAIT_OBJECT_0) {
        log_line(otherwise);
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    log_line("exit " + hex(code));
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    child_running = false;
}

void wait_ready() {
    for (int tries = 0; tries < 1000; ++tries) {
        DWORD mode = 0;
        if (GetConsoleMode(console_in, &mode) && !(mode & ENABLE_PROCESSED_INPUT)) {
            log_line("ready");
            return;
        }
        Sleep(10);
    }
    log_line("not ready");
}

void settle() {
    COORD last{-1, -1};
    DWORD resting_since = GetTickCount();
    for (int tries = 0; tries < 1000; ++tries) {
        DWORD waiting = 0;
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetNumberOfConsoleInputEvents(console_in, &waiting);
        if (!GetConsoleScreenBufferInfo(console_out, &info)) break;
        const COORD now = info.dwCursorPosition;
        if (waiting > 0 || now.X != last.X || now.Y != last.Y) {
            last = now;
            resting_since = GetTickCount();
        } else if (GetTickCount() - resting_since >= 300) {
            return;
        }
        Sleep(10);
    }
    log_line("not settled");
}

void log_screen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) {
        log_line("no screen");
        return;
    }
    const SMALL_RECT window = info.srWindow;
    const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    std::set<unsigned> colours;
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        std::wstring text(width, L' ');
        std::wstring attributes_text;
        WORD attributes[512];
        DWORD got = 0;
        ReadConsoleOutputCharacterW(console_out, text.data(), width, COORD{window.Left, row}, &got);
        text.resize(got);
        ReadConsoleOutputAttribute(console_out, attributes, width < 512 ? width : 512, COORD{window.Left, row}, &got);
        for (DWORD i = 0; i < got; ++i) colours.insert(attributes[i]);
        while (!text.empty() && text.back() == L' ') text.pop_back();
        log_line("row " + std::to_string(row - window.Top) + " " + utf8(text));
    }
    log_line("cursor " + std::to_string(info.dwCursorPosition.X - window.Left) + " " +
             std::to_string(info.dwCursorPosition.Y - window.Top));
    std::string line = "colours";
    for (unsigned colour : colours) line += " " + hex(colour);
    log_line(line);
}

void log_cells() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) {
        log_line("no screen");
        return;
    }
    SMALL_RECT window = info.srWindow;
    const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
    const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!ReadConsoleOutputW(console_out, cells.data(), COORD{width, height}, COORD{0, 0}, &window)) {
        log_line("cells not read " + hex(GetLastError()));
        return;
    }
    for (SHORT row = 0; row < height; ++row) {
        std::string attributes;
        std::wstring text;
        for (SHORT column = 0; column < width; ++column) {
            const CHAR_INFO& cell = cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(column)];
            char two[4];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(cell.Attributes & 0xFF));
            attributes += two;
            text += cell.Char.UnicodeChar ? cell.Char.UnicodeChar : L' ';
        }
        log_line("cells " + std::to_string(row) + " " + attributes + " " + utf8(text));
    }
    log_line("cursor " + std::to_string(info.dwCursorPosition.X - info.srWindow.Left) + " " +
             std::to_string(info.dwCursorPosition.Y - info.srWindow.Top));
}

void log_input_left() {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(console_in, &waiting)) log_line("left unknown");
    else log_line("left " + std::to_string(waiting));
}

void log_state() {
    DWORD input_mode = 0, output_mode = 0;
    GetConsoleMode(console_in, &input_mode);
    GetConsoleMode(console_out, &output_mode);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_out, &info);
    log_line("state input " + hex(input_mode) + " output " + hex(output_mode) + " cp " + std::to_string(GetConsoleCP()) +
             " outcp " + std::to_string(GetConsoleOutputCP()) + " colours " + hex(info.wAttributes));
}

// The harness shares the console with the child, so it may hear the
// console's events too; it must outlive the child to report.
BOOL WINAPI ignore_console_event(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetConsoleCtrlHandler(ignore_console_event, TRUE);
    console_in = open_console(L"CONIN$");
    console_out = open_console(L"CONOUT$");
    for (int i = 1; i < argc; ++i) {
        const std::wstring step = argv[i];
        const std::size_t equals = step.find(L'=');
        const std::wstring name = step.substr(0, equals);
        const std::wstring value = equals == std::wstring::npos ? L"" : step.substr(equals + 1);
        const DWORD number = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        if (name == L"log") {
            log_file = CreateFileW(value.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (console_in == INVALID_HANDLE_VALUE || console_out == INVALID_HANDLE_VALUE) log_line("no console");
        } else if (name == L"attr") {
            SetConsoleTextAttribute(console_out, static_cast<WORD>(std::wcstoul(value.c_str(), nullptr, 16)));
        } else if (name == L"mark") {
            DWORD written = 0;
            WriteConsoleW(console_out, value.c_str(), static_cast<DWORD>(value.size()), &written, nullptr);
        } else if (name == L"out") {
            child_output = value;
        } else if (name == L"start") {
            start_child(value);
        } else if (name == L"ready") {
            wait_ready();
        } else if (name == L"settle") {
            settle();
        } else if (name == L"key") {
            key_event(value, true, true);
        } else if (name == L"down") {
            key_event(value, true, false);
        } else if (name == L"up") {
            key_event(value, false, true);
        } else if (name == L"mouse" || name == L"focus" || name == L"menu" || name == L"resize") {
            other_event(name);
        } else if (name == L"sleep") {
            Sleep(number);
        } else if (name == L"running") {
            log_exit_or("running", number);
        } else if (name == L"wait") {
            log_exit_or("timeout", number);
        } else if (name == L"note") {
            log_line(utf8(value));
        } else if (name == L"screen") {
            log_screen();
        } else if (name == L"state") {
            log_state();
        } else if (name == L"cells") {
            log_cells();
        } else if (name == L"left") {
            log_input_left();
        } else {
            log_line("unknown step " + utf8(step));
        }
    }
    if (child_running) {
        TerminateProcess(child.hProcess, 1);
        log_line("child killed");
    }
    if (log_file != INVALID_HANDLE_VALUE) CloseHandle(log_file);
    return 0;
}
