// Every way out, and the console handed back (way_back.h).
#include "way_back.h"

#include "input.h"
#include "output.h"

#include <cstdlib>
#include <cstring>

namespace console {
namespace {

// How a console program ended by Ctrl-C or Ctrl-Break ends on Windows
// (STATUS_CONTROL_C_EXIT): cmd reports it as -1073741510.
constexpr UINT interrupted_exit_code = 0xC000013Au;

// Set by the first way out; every other finds the console handed back.
volatile LONG finished = 0;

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

// Writes out what is buffered and gives the console back what the run
// changed. Runs once, whichever way out comes first. Returns the error of
// the last write, if it failed.
DWORD finish() {
    if (InterlockedExchange(&finished, 1) != 0) return 0;
    const DWORD write_error = hand_the_output_back();
    hand_the_input_back();
    return write_error;
}

void finish_at_exit() {
    if (const DWORD error = finish()) {
        say_write_error(error);
        ExitProcess(1);
    }
}

// A Ctrl-C event at a wait goes back as the key it was. Once the run has
// finished it is nobody's key: it is dropped rather than left for cmd.
bool ctrl_c_taken_as_key() { return finished || put_ctrl_c_back(); }

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        if (ctrl_c_taken_as_key()) return TRUE;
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

}  // namespace

void way_back_start() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    std::atexit(finish_at_exit);
}

void end_as_interrupted() {
    finish();
    ExitProcess(interrupted_exit_code);
}

// The console is handed back first, as at every way out.
void end_by_write_error(DWORD error) {
    finish();
    say_write_error(error);
    ExitProcess(1);
}

}  // namespace console
