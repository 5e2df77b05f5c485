#!/usr/bin/python3
"""The Windows build under wine, against the native build.

    windows_wine.py GROUP --build DIR

GROUP is one of:
  prefix      make the wine prefix the other groups share (first start is slow)
  table       the key translation table inside a Windows program, and the
              DLLs invite.exe needs: only those every Windows has
  redirected  invite.exe with input and output redirected: the native bytes
  console     invite.exe in a console, played by the console harness: keys as
              console events, Ctrl-C, Ctrl-Break, clears, what the console
              shows, and the console's modes and colours after every end
  typing      invite.exe in a pseudo-terminal, keys typed as a terminal sends
              them, through wine's own console input

Wine runs headless: no display, its console on a pseudo-terminal made here.
Every run is bounded in time.
"""
import argparse
import json
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

failures = []
passes = 0


def check(condition, what, detail=""):
    global passes
    if condition:
        passes += 1
    else:
        failures.append(what)
        print(f"FAILED: {what}" + (f"\n    {detail}" if detail else ""), flush=True)


def finish():
    print(f"{passes} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


class Paths:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.exe = os.path.join(self.build, "windows", "invite.exe")
        self.harness = os.path.join(self.build, "windows", "console_harness.exe")
        self.table = os.path.join(self.build, "windows", "windows_keys_table.exe")
        self.native = os.path.join(self.build, "invite")
        self.filter = os.path.join(self.build, "tests", "driver_colours_filter")
        self.prefix = os.path.join(self.build, "windows", "wineprefix")
        self.facts = os.path.join(self.build, "invite-facts")


def wine_env(paths):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=paths.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_native(paths, stdin_bytes):
    with tempfile.TemporaryFile() as keys:
        keys.write(stdin_bytes)
        keys.seek(0)
        result = subprocess.run([paths.native], stdin=keys, capture_output=True, timeout=30)
    return result.returncode, result.stdout


def run_in_pty(argv, env, timeout, typing=(), wait_for_output=True, watch=None):
    """Runs argv on a new pseudo-terminal, typing each (delay, bytes) of
    `typing` after the program has first written something. Returns
    (exit status, all output, terminal settings before, after)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    before = termios.tcgetattr(fd)
    output = b""
    deadline = time.monotonic() + timeout
    pending = list(typing)
    next_at = None if wait_for_output else time.monotonic()
    status = None
    alive_checks = []
    while time.monotonic() < deadline:
        if next_at is None and output:
            next_at = time.monotonic() + 1.0  # let wine's console settle
        if watch:
            watch(pid)
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                break
            output += data
        if pending and next_at is not None and time.monotonic() >= next_at:
            delay, data = pending.pop(0)
            if data is None:  # a probe: is it still running?
                done, st = os.waitpid(pid, os.WNOHANG)
                alive_checks.append(done == 0)
                if done:
                    status = st
                    break
            else:
                os.write(fd, data)
            next_at = time.monotonic() + (pending[0][0] if pending else 0)
        done, st = os.waitpid(pid, os.WNOHANG)
        if done:
            status = st
            break
    # The terminal can report its end (all its slaves closed) a moment
    # before the process has ended: wait for that, up to the deadline.
    while status is None:
        try:
            done, st = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            break
        if done:
            status = st
        elif time.monotonic() >= deadline:
            break
        else:
            time.sleep(0.02)
    after = None
    try:
        after = termios.tcgetattr(fd)
    except termios.error:
        pass
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    # Drain what is left so that the child's last writes are seen.
    try:
        while select.select([fd], [], [], 0.1)[0]:
            data = os.read(fd, 65536)
            if not data:
                break
            output += data
    except OSError:
        pass
    os.close(fd)
    return status, output, before, after, alive_checks


# --- groups -----------------------------------------------------------------

def group_prefix(paths):
    env = wine_env(paths)
    os.makedirs(paths.prefix, exist_ok=True)
    result = subprocess.run(["wineboot", "--init"], env=env, capture_output=True, timeout=600)
    check(result.returncode == 0, "wineboot makes the prefix", result.stderr.decode(errors="replace")[-500:])
    # Let the prefix settle, so that the groups do not race wine's first update.
    subprocess.run(["wineserver", "-w"], env=env, timeout=600)
    check(os.path.isdir(os.path.join(paths.prefix, "drive_c")), "the prefix has a C: drive")


def group_table(paths):
    result = subprocess.run(["wine", paths.table], env=wine_env(paths), capture_output=True, timeout=120)
    out = result.stdout.decode(errors="replace")
    print(out, end="")
    check(result.returncode == 0 and re.search(r"^\d+ passed, 0 failed", out, re.M),
          "every row of the key table translates the same inside a Windows program")
    imports = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", paths.exe], capture_output=True, timeout=60)
    dlls = set(re.findall(r"DLL Name: (\S+)", imports.stdout.decode(errors="replace")))
    check(imports.returncode == 0 and dlls and dlls <= {"KERNEL32.dll", "msvcrt.dll"},
          "invite.exe is static: it needs no DLL beyond Windows' own", f"{sorted(dlls)}")


def wine_redirected(paths, stdin, stdout_to_pipe=False):
    """invite.exe with the given standard input (bytes, or None for
    /dev/null, or ('pipe', bytes)); returns (exit code, output)."""
    env = wine_env(paths)
    with tempfile.TemporaryFile() as out_file:
        if stdin is None:
            source = subprocess.DEVNULL
            feed = None
        elif isinstance(stdin, tuple):
            source = subprocess.PIPE
            feed = stdin[1]
        else:
            source = tempfile.TemporaryFile()
            source.write(stdin)
            source.seek(0)
            feed = None
        target = subprocess.PIPE if stdout_to_pipe else out_file
        process = subprocess.Popen(["wine", paths.exe], stdin=source, stdout=target, stderr=subprocess.DEVNULL,
                                   env=env)
        out, _ = process.communicate(feed, timeout=60)
        if not stdout_to_pipe:
            out_file.seek(0)
            out = out_file.read()
    return process.returncode, out


def group_redirected(paths):
    keys = b"\x1b[A\x03\x00\xe4q\r "  # 9 bytes, one code each when not typed
    cases = [
        ("9 keys from a file, output to a file", keys, wine_redirected(paths, keys)),
        ("9 keys from a pipe, output to a pipe", keys, wine_redirected(paths, ("pipe", keys), stdout_to_pipe=True)),
        ("input at its end from the start", b"", wine_redirected(paths, None)),
        ("input ending after 4 keys", keys[:4], wine_redirected(paths, keys[:4])),
        ("more keys than the run reads", keys * 3, wine_redirected(paths, keys * 3)),
    ]
    for name, given, (code, out) in cases:
        native_code, native_out = run_native(paths, given)
        check(code == 0 and native_code == 0, f"{name}: both end with status 0", f"wine {code}, native {native_code}")
        check(out == native_out, f"{name}: byte for byte the native build's output",
              f"{len(out)} bytes against {len(native_out)}; first difference at "
              f"{next((i for i, (a, b) in enumerate(zip(out, native_out)) if a != b), min(len(out), len(native_out)))}")
    code, out = cases[0][2]
    check(out.count(b"\n") == out.count(b"\r\n") and out.count(b"\n") > 100, "every line feed is CRLF")
    check(b"\xe4" not in out and b"\x84" in out, "glyphs are CP437 bytes, not Latin-1 or UTF-8")


# --- the console harness ----------------------------------------------------

NUM, SHIFT, LCTRL, LALT, ENH = 0x20, 0x10, 0x08, 0x02, 0x100


def key(vk, scan, char=0, state=NUM):
    return f"key={vk:x}:{scan:x}:{char:x}:{state:x}"


def down(vk, scan, char=0, state=NUM):
    return f"down={vk:x}:{scan:x}:{char:x}:{state:x}"


def up(vk, scan, char=0, state=NUM):
    return f"up={vk:x}:{scan:x}:{char:x}:{state:x}"


LETTER_A = key(0x41, 0x1E, ord("a"))
CTRL_C = [down(0x11, 0x1D, 0, NUM | LCTRL), key(0x43, 0x2E, 3, NUM | LCTRL), up(0x11, 0x1D)]
A_UMLAUT = key(0xDE, 0x28, 0xE4)  # Finnish layout


def session_processes(session, name):
    """Processes of the given session whose command line holds `name`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            if name.encode() in command and os.getsid(int(entry)) == session:
                found.append(int(entry))
        except (OSError, ProcessLookupError):
            pass
    return found


def interrupter(log, marker, program):
    """A watcher for run_in_pty: once the harness logs `marker`, sends an
    interrupt to the program's process, once."""
    state = {"sent": False}

    def watch(pid):
        if state["sent"] or not os.path.exists(log):
            return
        with open(log, encoding="utf-8", errors="replace") as f:
            if marker not in f.read().splitlines():
                return
        for target in session_processes(pid, program):
            os.kill(target, signal.SIGINT)
            state["sent"] = True
    return watch


def harness(paths, steps, timeout=90, interrupt_at=None):
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "harness.log")
        argv = ["wine", paths.harness, "log=" + win_path(log)] + steps
        watch = interrupter(log, interrupt_at, os.path.basename(paths.exe)) if interrupt_at else None
        status, tty_output, _, _, _ = run_in_pty(argv, wine_env(paths), timeout, wait_for_output=False, watch=watch)
        lines = open(log, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(log) else []
    check(status is not None and os.WIFEXITED(status), "the harness ends in time", f"status {status}")
    return lines


def states(log):
    return [line for line in log if line.startswith("state ")]


def exits(log):
    return [line.split()[1] for line in log if line.startswith("exit ")]


def screens(log):
    """Each 'screen' step: rows (list of text), cursor (x, y), colours set."""
    found, rows = [], []
    for line in log:
        if line.startswith("row "):
            rows.append(line.split(" ", 2)[2] if line.count(" ") >= 2 else "")
        elif line.startswith("cursor "):
            cursor = tuple(int(v) for v in line.split()[1:3])
        elif line.startswith("colours"):
            found.append({"rows": rows, "cursor": cursor, "colours": set(line.split()[1:])})
            rows = []
    return found


def mode_of(state, which):
    words = state.split()
    return int(words[words.index(which) + 1], 16)


def check_restored(name, log, before_index=0, after_index=-1):
    s = states(log)
    check(len(s) >= 2 and s[before_index] == s[after_index], f"{name}: console modes, code pages and colours as before",
          f"{s[before_index] if s else None} -> {s[after_index] if s else None}")


def check_blank(name, screen, colours):
    check(all(row == "" for row in screen["rows"]) and screen["cursor"] == (0, 0),
          f"{name}: the window is blank and the cursor home", f"{[r for r in screen['rows'] if r][:3]} {screen['cursor']}")
    check(screen["colours"] == colours, f"{name}: blanked in the console's colours at start", f"{screen['colours']}")


def native_reference(paths):
    code, out = run_native(paths, b"123456789")
    check(code == 0, "the native build runs")
    return out


def lines_of(out):
    return out.split(b"\r\n")


def translated(paths, dos_bytes):
    result = subprocess.run([paths.filter], input=dos_bytes, capture_output=True, timeout=30)
    return result.stdout.decode("utf-8")


def facts(paths, *args):
    """The program's facts, from invite-facts: JSON, or the stream's values."""
    out = subprocess.run([paths.facts, *map(str, args)], capture_output=True, timeout=30, check=True).stdout
    return [int(v) for v in out.split()] if args[0] == "stream" else json.loads(out)


def group_console(paths):
    reference = native_reference(paths)
    reference_lines = lines_of(reference)
    exe = "start=" + win_path(paths.exe)
    during_checked = False

    # Keys typed ahead, before the program starts, each with the events a
    # keyboard makes around it, and events that are not keys in between.
    typed_ahead = [
        down(0x10, 0x2A, 0, NUM | SHIFT), key(0x41, 0x1E, ord("A"), NUM | SHIFT), up(0x10, 0x2A), "mouse",
        A_UMLAUT, "focus", key(0x0D, 0x1C, 13), "menu", key(0x1B, 0x01, 27), "resize",
        key(0x20, 0x39, 32), key(0x26, 0x48, 0, NUM | ENH), key(0x70, 0x3B),  # Up and F1: two codes each
    ]
    log = harness(paths, ["attr=9e", "state", "mark=MARK"] + typed_ahead + [exe, "ready", "state", "wait=30000",
                                                                            "state", "screen"])
    check(exits(log) == ["0"], "typed-ahead keys with releases, modifiers and other events: 9 codes, the run ends",
          f"{log[-5:]}")
    s = states(log)
    if len(s) >= 3:
        check(mode_of(s[1], "input") & 0x7 == 0, "while running, console input has no echo, line editing or Ctrl-C",
              s[1])
        check(mode_of(s[1], "output") & 0x4 == 0x4, "while running, the console processes escape sequences", s[1])
        during_checked = True
    check(during_checked, "the console's modes were seen while it ran")
    check_restored("normal end", log, 0, 2)
    sc = screens(log)
    if sc:
        check_blank("after the last clear", sc[-1], {"9e"})

    # Two-code keys count twice, releases and modifiers not at all: 8 codes
    # leave the run waiting, the ninth ends it.
    two_code_keys = [
        down(0x11, 0x1D, 0, NUM | LCTRL), key(0x25, 0x4B, 0, NUM | ENH | LCTRL), up(0x11, 0x1D),  # Ctrl-Left
        key(0x7A, 0x57),  # F11
        down(0x12, 0x38, 0, NUM | LALT), key(0x7B, 0x58, 0, NUM | LALT), up(0x12, 0x38),  # Alt-F12
        "mouse", key(0x2E, 0x53, 0, NUM | ENH),  # Delete
    ]
    log = harness(paths, ["state", exe, "ready"] + two_code_keys + ["running=2000", A_UMLAUT, "wait=30000", "state"])
    check(exits(log) == ["0"] and "running" in log, "four two-code keys are 8 codes: the ninth code ends the run",
          f"{log}")
    check_restored("after two-code keys", log)

    # Ctrl-C at a key read is a key, code 3; only at the interlude's
    # key-pending test does it break.
    log = harness(paths, ["state", exe, "ready"] + CTRL_C * 6 + [LETTER_A] + CTRL_C * 2 + ["wait=30000", "state"])
    check(exits(log) == ["0"], "Ctrl-C at each key read is an ordinary key", f"{log}")
    check_restored("after Ctrl-C keys", log)

    # Ctrl-C waiting at the key-pending test ends the run as interrupted. The
    # console's colours, changed meanwhile (as escape colours change them on
    # Windows), come back too.
    log = harness(paths, ["attr=9e", "state", exe, "ready", "attr=0c"] + [LETTER_A] * 6 + CTRL_C +
                  ["wait=30000", "state"])
    check(exits(log) == ["c000013a"], "Ctrl-C at the interlude's key test ends it as interrupted", f"{log}")
    check_restored("after the break", log)

    # With output redirected the break flushes what is buffered: the file
    # holds everything before the interlude (pre-prompt and screens 1-4).
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.ans")
        log = harness(paths, ["state", "out=" + win_path(out), exe, "ready"] + [LETTER_A] * 6 + CTRL_C +
                      ["wait=30000", "state"])
        got = open(out, "rb").read() if os.path.exists(out) else b""
    screen_facts = facts(paths, "screens")
    before_interlude = screen_facts["pre_prompt_lines"] + sum(screen_facts["screen_lines"][:4])
    expected = b"\r\n".join(reference_lines[:before_interlude]) + b"\r\n"
    check(exits(log) == ["c000013a"], "redirected: Ctrl-C at the key test ends it as interrupted", f"{log}")
    check(got == expected, "redirected: the break flushes all the output before it",
          f"{len(got)} bytes, expected {len(expected)}")
    check_restored("redirected, after the break", log)

    # A console event from outside while the run waits at a key read (wine
    # delivers an interrupt to a process as the console's Ctrl-C event): the
    # run ends as interrupted, flushes the file and gives the console back.
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.ans")
        log = harness(paths, ["state", "out=" + win_path(out), exe, "ready", "settle", "note=interrupt",
                              "wait=30000", "state"], interrupt_at="interrupt")
        got = open(out, "rb").read() if os.path.exists(out) else b""
    check(exits(log) == ["c000013a"], "a console event ends the run as interrupted", f"{log}")
    check(got == reference_lines[0] + b"\r\n", "the console event flushes the pre-prompt to the file", repr(got[:80]))
    check_restored("after a console event", log)
    log = harness(paths, ["state", exe, "ready", "settle", "attr=0c", "note=interrupt", "wait=30000", "state"],
                  interrupt_at="interrupt")
    check(exits(log) == ["c000013a"], "a console event with output to the console ends the run", f"{log}")
    check_restored("after a console event, output to the console", log)

    # Output redirected, keys from the console, typed slowly so that the
    # interlude streams: the file is the native bytes plus the stream, whose
    # numbers come from the clock's seconds; the console is still cleared.
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.ans")
        started = int(time.time())
        log = harness(paths, ["attr=9e", "state", "mark=MARK", "out=" + win_path(out), exe, "ready"] +
                      [LETTER_A] * 6 + ["settle", "sleep=700"] + [LETTER_A] * 3 + ["wait=30000", "state", "screen"])
        ended = int(time.time())
        got = open(out, "rb").read() if os.path.exists(out) else b""
    check(exits(log) == ["0"], "redirected output, console keys: the run ends", f"{log[-4:]}")
    stream = re.findall(rb"vau (\d+)\r\n", got)
    check(len(stream) > 10, "the interlude streams while no key is waiting", f"{len(stream)} lines")
    check(re.sub(rb"vau \d+\r\n", b"", got) == reference, "the rest of the file is the native build's output")
    values = [int(v) for v in stream[:30]]
    seeds = [t for t in range(started - 2, ended + 3) if facts(paths, "stream", t, len(values)) == values]
    check(bool(seeds), "the stream is the generator seeded from the clock's seconds", f"{values[:8]}")
    check_restored("redirected output", log)
    sc = screens(log)
    if sc:
        check_blank("redirected output: the console", sc[-1], {"9e"})

    # What the console is sent: the pre-prompt's glyphs as Unicode, and each
    # screen line as the driver-colour translation makes it for a terminal.
    # (Wine keeps escape sequences in the cells, so they can be read back.)
    log = harness(paths, [exe, "ready", "settle", "screen", LETTER_A, "settle", "screen"] + [LETTER_A] * 8 +
                  ["wait=30000"])
    sc = screens(log)
    check(exits(log) == ["0"] and len(sc) == 2, "the shown run ends", f"{log[-3:]}")
    if len(sc) == 2:
        pre_prompt = reference_lines[0].decode("cp437").replace("\a", "")
        check(sc[0]["rows"][0] == pre_prompt and sc[0]["cursor"] == (0, 1),
              "the pre-prompt shows its glyphs, the bell takes no cell", f"{sc[0]['rows'][0]!r}")
        first = screen_facts["pre_prompt_lines"]
        screen_1 = b"\n".join(reference_lines[first:first + screen_facts["screen_lines"][0]]) + b"\n"
        shown = translated(paths, reference_lines[0] + b"\n" + screen_1)[len(translated(paths, reference_lines[0] + b"\n")):]
        want = "".join(c for c in shown if c not in " \r\n")
        have = "".join("".join(sc[1]["rows"]).split(" "))
        check(have == want, "screen 1 reaches the console as the terminal translation of its lines",
              f"{have[:120]!r}\n    {want[:120]!r}")


def group_typing(paths):
    # Keys as a terminal sends them, turned into console events by wine:
    # a, ä (UTF-8), Up, F1, Ctrl-Left are 8 codes; b is the ninth.
    # Each pair is the pause before it and what is typed; None looks whether
    # the run is still going.
    typing = [(0.2, b"a"), (0.2, "ä".encode()), (0.2, b"\x1b[A"), (0.2, b"\x1bOP"), (0.2, b"\x1b[1;5D"),
              (1.5, None), (0.2, b"b")]
    status, output, before, after, alive = run_in_pty(["wine", paths.exe], wine_env(paths), 60, typing)
    check(alive == [True], "after 8 codes typed the run still waits", f"{alive}")
    check(status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
          "the ninth code ends the run with status 0", f"status {status}")
    check(before == after, "the terminal's settings are as before")
    check("Painalla".encode() in output and "ä".encode() in output, "the terminal was shown the pre-prompt in UTF-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["prefix", "table", "redirected", "console", "typing"])
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    paths = Paths(args.build)
    {"prefix": group_prefix, "table": group_table, "redirected": group_redirected, "console": group_console,
     "typing": group_typing}[args.group](paths)
    finish()


if __name__ == "__main__":
    main()
