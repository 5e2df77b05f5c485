#!/usr/bin/python3
"""The Windows build under wine, against the native build and the screen layout.

    windows_wine.py GROUP --build DIR

GROUP is one of:
  prefix      make the wine prefix the other groups share (first start is slow)
  table       the key translation table inside a Windows program, and the
              DLLs invite.exe needs: only those every Windows has
  redirected  invite.exe with input and output redirected: the native bytes;
              output to /dev/full fails with status 1 and says so; a closed
              output is the null device
  console     invite.exe in a console, played by the console harness: keys as
              console events, Ctrl-C, Ctrl-Break, clears, what the console
              shows cell by cell, the console's modes and colours after every
              end, no key left for the next reader, and with output to a
              file the line at each wait that says where the run is
  typing      invite.exe in a pseudo-terminal, keys typed as a terminal sends
              them, through wine's own console input, alone and under cmd;
              Ctrl-C a key at every wait, break in the stream; with output to
              a file, the terminal told where the run is
  full        invite.exe in a pseudo-terminal with its output to a full disk
              (a tmpfs of its own): the failure said at the first wait it
              cuts short, and no line before it says a stage is in the output

Each group is a table of cases and one runner. The program's facts come from
invite-facts and the screen layout the build writes; nothing here restates
them. Wine runs headless: no display, its console on a pseudo-terminal made
here. Every run is bounded in time.
"""
import argparse
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from told_lines import told_lines  # noqa: E402
from words import Words  # noqa: E402
from checks import check, finish, process_stat, processes_in_session, processes_named  # noqa: E402


class Paths:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.exe = os.path.join(self.build, "windows", "invite.exe")
        self.escapes_exe = os.path.join(self.build, "windows", "invite-escapes.exe")
        self.harness = os.path.join(self.build, "windows", "console_harness.exe")
        self.table = os.path.join(self.build, "windows", "windows_keys_table.exe")
        self.native = os.path.join(self.build, "invite")
        self.filter = os.path.join(self.build, "tests", "ansi_driver_filter")
        self.prefix = os.path.join(self.build, "windows", "wineprefix")
        self.facts = os.path.join(self.build, "invite-facts")
        self.layout = os.path.join(self.build, "tests", "screen-layout.json")


def wine_env(paths):
    # Wine's server keeps its socket in a folder of its own under /tmp, which
    # every wine of the prefix must find: with TMPDIR set it would make a new
    # one each start and leave it there.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMPDIR")}
    env.update(WINEPREFIX=paths.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def facts(paths, *args):
    """The program's facts, from invite-facts: JSON, or the stream's values."""
    out = subprocess.run([paths.facts, *map(str, args)], capture_output=True, timeout=30, check=True).stdout
    return [int(v) for v in out.split()] if args[0] == "stream" else json.loads(out)


def run_shape():
    """The run's shape, from invite-facts in the build named by --build: the
    tables of cases below are made from it."""
    if "--build" not in sys.argv[:-1]:
        return {"key_reads": 0, "interlude_stop_wait": 0, "screen_waits": []}
    build = sys.argv[sys.argv.index("--build") + 1]
    out = subprocess.run([os.path.join(build, "invite-facts"), "screens"], capture_output=True, timeout=30,
                         check=True).stdout
    return json.loads(out)


SHAPE = run_shape()
# The program's words, from the same invite-facts.
WORDS = Words(os.path.join(sys.argv[sys.argv.index("--build") + 1], "invite-facts")) if "--build" in sys.argv[:-1] else None
WAITS = SHAPE["key_reads"]
STOP_WAIT = SHAPE["interlude_stop_wait"]  # the wait that takes the key the stream stopped at


def run_native(paths, stdin_bytes):
    with tempfile.TemporaryFile() as keys:
        keys.write(stdin_bytes)
        keys.seek(0)
        result = subprocess.run([paths.native], stdin=keys, capture_output=True, timeout=30)
    return result.returncode, result.stdout


def run_in_pty(argv, env, timeout, typing=(), wait_for_output=True, watch=None):
    """Runs argv on a new pseudo-terminal, typing each (delay, bytes) of
    `typing` after the program has first written something; a delay that is
    a process name waits until no process of that name is left on the
    terminal. Returns (exit status, all output, terminal settings before,
    after, the answers of the probes)."""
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
        if pending and isinstance(pending[0][0], str) and next_at is not None and time.monotonic() >= next_at:
            if any((process_stat(p) or ("",))[0] == pending[0][0] for p in processes_in_session(pid)):
                next_at = time.monotonic() + 0.05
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
            next_at = time.monotonic() + (pending[0][0] if pending and not isinstance(pending[0][0], str) else 0)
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


# --- prefix and table -------------------------------------------------------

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


# --- redirected -------------------------------------------------------------

def wine_redirected(paths, stdin, stdout_to_pipe=False):
    """invite.exe with the given standard input (bytes, or None for
    /dev/null, or ('pipe', bytes)); returns (exit code, output)."""
    env = wine_env(paths)
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as in_file:
        if stdin is None:
            source, feed = subprocess.DEVNULL, None
        elif isinstance(stdin, tuple):
            source, feed = subprocess.PIPE, stdin[1]
        else:
            in_file.write(stdin)
            in_file.seek(0)
            source, feed = in_file, None
        target = subprocess.PIPE if stdout_to_pipe else out_file
        process = subprocess.Popen(["wine", paths.exe], stdin=source, stdout=target, stderr=subprocess.DEVNULL,
                                   env=env)
        out, _ = process.communicate(feed, timeout=60)
        if not stdout_to_pipe:
            out_file.seek(0)
            out = out_file.read()
    return process.returncode, out


# A byte for every wait, one code each when not typed.
KEYS = (b"\x1b[A\x03\x00\xe4q\r " * WAITS)[:WAITS]

# name, what the native build reads, how invite.exe is run
REDIRECTED = [
    ("a key for every wait from a file, output to a file", KEYS, lambda p: wine_redirected(p, KEYS)),
    ("a key for every wait from a pipe, output to a pipe", KEYS,
     lambda p: wine_redirected(p, ("pipe", KEYS), stdout_to_pipe=True)),
    ("input at its end from the start", b"", lambda p: wine_redirected(p, None)),
    ("input ending after 4 keys", KEYS[:4], lambda p: wine_redirected(p, KEYS[:4])),
    ("more keys than the run reads", KEYS * 3, lambda p: wine_redirected(p, KEYS * 3)),
]


# Output to a device that takes nothing: the run must fail as the other
# builds do, on standard error and with status 1, however its input comes.
FULL_DEVICE = [
    ("output to /dev/full, keys from a file", KEYS),
    ("output to /dev/full, input at its end", b""),
]
WRITE_FAILED = b"invite: cannot write the output: disk full"


def wine_to_full_device(paths, keys):
    """invite.exe with `keys` as its input and /dev/full as its output;
    returns (exit code, standard error)."""
    with tempfile.TemporaryFile() as in_file, open("/dev/full", "wb") as full:
        in_file.write(keys)
        in_file.seek(0)
        result = subprocess.run(["wine", paths.exe], stdin=in_file, stdout=full, stderr=subprocess.PIPE,
                                env=wine_env(paths), timeout=60)
    return result.returncode, result.stderr


# A closed standard output is the null device, as on the terminal build:
# the run goes through, and nothing is said.
CLOSED_OUTPUT = [
    ("output closed, keys from a file", KEYS),
    ("output closed, input at its end", b""),
]


def wine_output_closed(paths, keys):
    """invite.exe with `keys` as its input and standard output closed;
    returns (exit code, standard error)."""
    with tempfile.TemporaryFile() as in_file:
        in_file.write(keys)
        in_file.seek(0)
        result = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", "wine", paths.exe], stdin=in_file,
                                stderr=subprocess.PIPE, env=wine_env(paths), timeout=60)
    return result.returncode, result.stderr


def first_difference(a, b):
    return next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


def group_redirected(paths):
    outputs = []
    for name, given, run in REDIRECTED:
        code, out = run(paths)
        native_code, native_out = run_native(paths, given)
        outputs.append(out)
        check(code == 0 and native_code == 0, f"{name}: both end with status 0", f"wine {code}, native {native_code}")
        check(out == native_out, f"{name}: byte for byte the native build's output",
              f"{len(out)} bytes against {len(native_out)}; first difference at {first_difference(out, native_out)}")
    for name, keys in FULL_DEVICE:
        code, errors = wine_to_full_device(paths, keys)
        check(code == 1, f"{name}: the run ends with status 1", f"status {code}")
        said = [line for line in errors.split(b"\r\n") if line.startswith(b"invite:")]
        check(said == [WRITE_FAILED], f"{name}: standard error says {WRITE_FAILED.decode()!r}, once",
              repr(errors[-300:]))
    for name, keys in CLOSED_OUTPUT:
        code, errors = wine_output_closed(paths, keys)
        check(code == 0 and errors == b"", f"{name}: the run ends with status 0 and says nothing",
              f"status {code}, {errors[-300:]!r}")
    out = outputs[0]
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


A = key(0x41, 0x1E, ord("a"))
CTRL_C = [down(0x11, 0x1D, 0, NUM | LCTRL), key(0x43, 0x2E, 3, NUM | LCTRL), up(0x11, 0x1D)]
A_UMLAUT = key(0xDE, 0x28, 0xE4)  # Finnish layout
START = "start"  # in a case's steps: where the program starts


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
        for target in processes_named(program, session=pid):
            os.kill(target, signal.SIGINT)
            state["sent"] = True
    return watch


def harness(paths, steps, timeout=90, interrupt_at=None, program=None):
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "harness.log")
        argv = ["wine", paths.harness, "log=" + win_path(log)] + steps
        watch = interrupter(log, interrupt_at, os.path.basename(program)) if interrupt_at else None
        status, _, _, _, _ = run_in_pty(argv, wine_env(paths), timeout, wait_for_output=False, watch=watch)
        lines = open(log, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(log) else []
    check(status is not None and os.WIFEXITED(status), "the harness ends in time", f"status {status}")
    return lines


class Run:
    """What one case left: the harness's log, the file the program wrote
    (when its output went to one), and the clock's seconds around the run."""

    def __init__(self, log, output, started, ended):
        self.log, self.output, self.started, self.ended = log, output, started, ended

    def states(self):
        return [line for line in self.log if line.startswith("state ")]

    def exits(self):
        return [line.split()[1] for line in self.log if line.startswith("exit ")]

    def left(self):
        return [line.split()[1] for line in self.log if line.startswith("left ")]

    def screens(self):
        """Each 'screen' step: rows (list of text), cursor (x, y), colours set."""
        found, rows, cursor = [], [], None
        for line in self.log:
            if line.startswith("row "):
                rows.append(line.split(" ", 2)[2] if line.count(" ") >= 2 else "")
            elif line.startswith("cursor "):
                cursor = tuple(int(v) for v in line.split()[1:3])
            elif line.startswith("colours"):
                found.append({"rows": rows, "cursor": cursor, "colours": set(line.split()[1:])})
                rows = []
        return found

    def cells(self):
        """Each 'cells' step: per row (text, attributes), and the cursor."""
        found, rows = [], []
        for line in self.log:
            if line.startswith("cells "):
                _, _, attributes, text = line.split(" ", 3)
                rows.append((text, [int(attributes[i:i + 2], 16) for i in range(0, len(attributes), 2)]))
            elif line.startswith("cursor ") and rows:
                found.append({"rows": rows, "cursor": tuple(int(v) for v in line.split()[1:3])})
                rows = []
        return found


class Case:
    """One run of the program in the harness's console: the steps (START
    where the program starts), which program, whether its output goes to a
    file, a note at which it is interrupted from outside, and what must hold
    afterwards (each a function of the case's name, the run and the facts)."""

    def __init__(self, name, steps, expect, program="exe", to_file=False, interrupt_at=None):
        self.name, self.steps, self.expect = name, steps, expect
        self.program, self.to_file, self.interrupt_at = program, to_file, interrupt_at


def run_case(paths, case):
    program = getattr(paths, case.program)
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.ans")
        steps = []
        for step in case.steps:
            if step == START:
                steps += (["out=" + win_path(out)] if case.to_file else []) + ["start=" + win_path(program)]
            else:
                steps.append(step)
        started = int(time.time())
        log = harness(paths, steps, interrupt_at=case.interrupt_at, program=program)
        ended = int(time.time())
        output = open(out, "rb").read() if os.path.exists(out) else None
    return Run(log, output, started, ended)


# --- what must hold after a case ---------------------------------------------

class Facts:
    """What the cases are held to: the native build's output, the program's
    facts and the screen layout."""

    def __init__(self, paths):
        self.paths = paths
        code, self.reference = run_native(paths, bytes(ord("1") + i % 9 for i in range(WAITS)))
        check(code == 0, "the native build runs")
        self.reference_lines = self.reference.split(b"\r\n")
        self.screens = facts(paths, "screens")
        with open(paths.layout, encoding="utf-8") as f:
            self.layout = json.load(f)

    def lines_before_interlude(self):
        return self.screens["pre_prompt_lines"] + sum(self.screens["screen_lines"][:self.screens["interlude_after_screens"]])

    def pre_prompt(self):
        """The pre-prompt as the console shows it: its glyphs, bells take no cell."""
        lines = self.reference_lines[:self.screens["pre_prompt_lines"]]
        return [line.decode("cp437").replace("\a", "") for line in lines]


def exits(code):
    def expect(name, run, known):
        check(run.exits() == [code], f"{name}: the run ends with status {code}", f"{run.log[-5:]}")
    return expect


def still_running_before_the_last_code(name, run, known):
    check("running" in run.log, f"{name}: with a code for every wait but the last the run still waits", f"{run.log}")


def restored(before=0, after=-1):
    def expect(name, run, known):
        s = run.states()
        check(len(s) >= 2 and s[before] == s[after], f"{name}: console modes, code pages and colours as before",
              f"{s[before] if s else None} -> {s[after] if s else None}")
    return expect


def mode_of(state, which):
    words = state.split()
    return int(words[words.index(which) + 1], 16)


def modes_while_running(escapes):
    """The second state was logged while the program ran. Escape processing
    is on only where the console interprets escapes; wine's keeps them as
    characters, so there it is left off, except in the build that trusts it."""
    def expect(name, run, known):
        s = run.states()
        if not check(len(s) >= 3, f"{name}: the console's modes were seen while it ran", f"{s}"):
            return
        check(mode_of(s[1], "input") & 0x7 == 0, f"{name}: while running, console input has no echo, line editing "
              "or Ctrl-C", s[1])
        check(mode_of(s[1], "output") & 0x1 == 0x1, f"{name}: while running, console output is processed", s[1])
        check(bool(mode_of(s[1], "output") & 0x4) == escapes,
              f"{name}: while running, the console processes escape sequences: {escapes}", s[1])
    return expect


def blank_at_end(colours):
    def expect(name, run, known):
        sc = run.screens()
        if not check(sc, f"{name}: the screen was read"):
            return
        screen = sc[-1]
        check(all(row == "" for row in screen["rows"]) and screen["cursor"] == (0, 0),
              f"{name}: the window is blank and the cursor home",
              f"{[r for r in screen['rows'] if r][:3]} {screen['cursor']}")
        check(screen["colours"] == colours, f"{name}: blanked in the console's colours at start",
              f"{screen['colours']}")
    return expect


def keys_waiting_before(name, run, known):
    left = run.left()
    check(left and left[0] != "0", f"{name}: the keys typed ahead wait in the console before the start", f"{left}")


def nothing_left(name, run, known):
    left = run.left()
    check(left and left[-1] == "0", f"{name}: no key is left in the console for the next reader", f"{left}")


def file_holds(what, expected_of):
    def expect(name, run, known):
        got, expected = run.output or b"", expected_of(known)
        check(got == expected, f"{name}: the file holds {what}",
              f"{len(got)} bytes, expected {len(expected)}; first difference at {first_difference(got, expected)}")
    return expect


def streams_from_the_clock(name, run, known):
    got = run.output or b""
    stream = re.findall(rb"vau (\d+)\r\n", got)
    check(len(stream) > 10, f"{name}: the interlude streams while no key is waiting", f"{len(stream)} lines")
    check(re.sub(rb"vau \d+\r\n", b"", got) == known.reference, f"{name}: the rest of the file is the native output")
    values = [int(v) for v in stream[:30]]
    seeds = [t for t in range(run.started - 2, run.ended + 3)
             if values and facts(known.paths, "stream", t, len(values)) == values]
    check(bool(seeds), f"{name}: the stream is the generator seeded from the clock's seconds", f"{values[:8]}")


def file_is_the_output(name, run, known):
    got = run.output or b""
    check(re.sub(rb"vau \d+\r\n", b"", got) == known.reference,
          f"{name}: the file holds the native output, the stream's lines aside",
          f"{len(got)} bytes; first difference at {first_difference(got, known.reference)}")


def told_at_each_wait(name, run, known):
    shown = run.screens()[:WAITS]
    wanted = told_lines(known.screens)
    if not check(len(shown) == WAITS, f"{name}: the window was read at every wait", f"{len(shown)} reads"):
        return
    for wait, (screen, lines) in enumerate(zip(shown, wanted)):
        have = [row.rstrip() for row in screen["rows"] if row.startswith("invite:")]
        check(have == lines, f"{name}: at wait {wait + 1} the console says {lines[-1]!r}", f"{have}")


def translated(paths, dos_bytes):
    result = subprocess.run([paths.filter], input=dos_bytes, capture_output=True, timeout=30)
    return result.stdout.decode("utf-8")


def shows_escape_translation(name, run, known):
    """What the escape path sends, read back from wine's cells (which keep
    the escapes as characters): the pre-prompt's glyphs, and screen 1 as the
    ANSI driver's translation makes it for a terminal."""
    sc = run.screens()
    if not check(len(sc) == 2, f"{name}: both screens were read", f"{run.log[-3:]}"):
        return
    pre_prompt = known.pre_prompt()
    check(sc[0]["rows"][:len(pre_prompt)] == pre_prompt and sc[0]["cursor"] == (0, len(pre_prompt)),
          f"{name}: the pre-prompt shows its glyphs, the bell takes no cell", f"{sc[0]['rows'][0]!r}")
    first = known.screens["pre_prompt_lines"]
    before = b"\n".join(known.reference_lines[:first]) + b"\n"
    screen_1 = b"\n".join(known.reference_lines[first:first + known.screens["screen_lines"][0]]) + b"\n"
    shown = translated(known.paths, before + screen_1)[len(translated(known.paths, before)):]
    want = "".join(c for c in shown if c not in " \r\n")
    have = "".join("".join(sc[1]["rows"]).split(" "))
    check(have == want, f"{name}: screen 1 reaches the console as the terminal translation of its lines",
          f"{have[:120]!r}\n    {want[:120]!r}")


def cells_of_body(body):
    """A quoted body as the cells it fills: each a character, or None for one
    that a cursor forward skips; colour switches and bells take none."""
    cells, at = [], 0
    while at < len(body):
        sequence = re.match(r"\x1b\[([0-9;]*)([@-~])", body[at:])
        if sequence:
            if sequence.group(2) == "C":
                cells += [None] * int(sequence.group(1))
            at += sequence.end()
            continue
        if body[at] != "\a":
            cells.append(body[at])
        at += 1
    return cells


def console_attribute(colour, bright, start, colours):
    """The console's attribute for a driver colour, on a console whose colours
    were `start`: the console orders its colour bits blue, green, red, where
    the driver's numbers order them red, green, blue; the driver's default
    light grey is the console's own foreground; the background is always the
    console's."""
    index = colours.index(colour)
    foreground = start & 0x0F if index == 7 else (index & 1) << 2 | index & 2 | (index & 4) >> 2
    return (start & 0xF0) | foreground | (0x08 if bright else 0)


def layout_and_colours(start):
    """The fallback's screens, read back cell by cell: each screen's rows as
    the layout has them (widths, indents and cursor-forward gaps as cells
    left in the clear's colours, quoted bodies), nothing below them, no
    escape shown, and every point of the colour table in its colour."""
    def expect(name, run, known):
        shown = run.cells()
        rows_per_screen = known.screens["screen_lines"]
        if not check(len(shown) == 1 + len(rows_per_screen), f"{name}: every screen was read",
                     f"{len(shown)} reads"):
            return
        layout, colours = known.layout, known.layout["colours"]
        check(layout["rows_per_screen"] == rows_per_screen, f"{name}: the layout and the program agree on the rows")

        pre_prompt = known.pre_prompt()
        text, attributes = shown[0]["rows"][0]
        check(text.rstrip() == pre_prompt[0] and set(attributes[:len(pre_prompt[0])]) == {start},
              f"{name}: the pre-prompt shows its glyphs in the console's colours, the bell takes no cell",
              f"{text.rstrip()!r} {set(attributes[:len(pre_prompt[0])])}")

        for s, screen in enumerate(shown[1:]):
            rows = layout["screens"][s]
            label = f"{name}: screen {s + 1}"
            check(screen["cursor"] == (0, len(rows)), f"{label}: the cursor ends below its last row",
                  f"{screen['cursor']}")
            check(not any("\x1b" in text or "\u2190" in text for text, _ in screen["rows"]),
                  f"{label}: no escape is shown")
            gaps = {}
            for r, (text, attributes) in enumerate(screen["rows"]):
                def blank(c):
                    return text[c] == " " and attributes[c] == start
                row = rows[r] if r < len(rows) else {"kind": "empty", "indent": -1, "width": 0}
                width = next((c + 1 for c in reversed(range(len(text))) if not blank(c)), 0)
                indent = max(row["indent"], 0)
                where = f"{label} row {r + 1}"
                check(width == row["width"], f"{where}: {row['width']} columns wide", f"{width}: {text.rstrip()!r}")
                check(all(blank(c) for c in range(min(indent, len(text)))), f"{where}: the indent is skipped, not written")
                if row["kind"] == "prose":
                    check(not any(blank(c) for c in range(indent, row["width"])), f"{where}: no cell left unwritten")
                    gaps[r] = set()
                elif row["kind"] == "quoted":
                    want = cells_of_body(row["body"])
                    have = ["·" if want[k] is None and blank(indent + k) else text[indent + k]
                            for k in range(min(len(want), len(text) - indent))]
                    check("".join(have) == "".join("·" if c is None else c for c in want),
                          f"{where}: the body, its gaps skipped in the clear's colours", "".join(have))
                    gaps[r] = {indent + k for k, c in enumerate(want) if c is None}

            for point in layout["colour_points"]:
                if point["screen"] != s + 1:
                    continue
                r = point["row"] - 1
                text, attributes = screen["rows"][r]
                last = rows[r]["width"] - 1 if point["last"] < 0 else point["last"]
                # Cells a cursor forward skipped (the indent, the gaps) keep
                # the clear's colours; in a banner row any blank cell may be one.
                skipped = gaps.get(r)
                indent = range(max(rows[r]["indent"], 0))
                columns = [c for c in range(point["first"], last + 1) if c not in indent and
                           not (c in skipped if skipped is not None else text[c] == " " and attributes[c] == start)]
                wanted = console_attribute(point["colour"], point["bright"], start, colours)
                wrong = sorted({f"{attributes[c]:02x}" for c in columns if attributes[c] != wanted})
                colour = ("bright " if point["bright"] else "") + point["colour"]
                check(columns and not wrong, f"{label} row {point['row']} from column {point['first']}: {colour} "
                      f"({wanted:02x})", f"also {wrong}")
                written = "".join(text[c] for c in columns)
                if point["text"]:
                    check(written.startswith(point["text"]), f"{label} row {point['row']}: reads {point['text']!r}",
                          f"{written!r}")
    return expect


# Keys typed ahead, before the program starts, each with the events a
# keyboard makes around it, and events that are not keys in between: 9
# codes, and an "a" for each wait more.
TYPED_AHEAD = [
    down(0x10, 0x2A, 0, NUM | SHIFT), key(0x41, 0x1E, ord("A"), NUM | SHIFT), up(0x10, 0x2A), "mouse",
    A_UMLAUT, "focus", key(0x0D, 0x1C, 13), "menu", key(0x1B, 0x01, 27), "resize",
    key(0x20, 0x39, 32), key(0x26, 0x48, 0, NUM | ENH), key(0x70, 0x3B),  # Up and F1: two codes each
] + [A] * (WAITS - 9)
# Two-code keys count twice, releases and modifiers not at all: two codes a
# key up to the last wait (an "a" where one wait is left over).
TWO_CODE_KEY_ROUND = [
    [down(0x11, 0x1D, 0, NUM | LCTRL), key(0x25, 0x4B, 0, NUM | ENH | LCTRL), up(0x11, 0x1D)],  # Ctrl-Left
    [key(0x7A, 0x57)],  # F11
    [down(0x12, 0x38, 0, NUM | LALT), key(0x7B, 0x58, 0, NUM | LALT), up(0x12, 0x38)],  # Alt-F12
    ["mouse", key(0x2E, 0x53, 0, NUM | ENH)],  # Delete
]
TWO_CODE_KEYS = [step for k in range((WAITS - 1) // 2) for step in TWO_CODE_KEY_ROUND[k % len(TWO_CODE_KEY_ROUND)]] + \
    [A] * ((WAITS - 1) % 2)
# Keys to the interlude's stream: one at every wait before the stop wait
# (the pre-prompt, the screens before the interlude, its blank screen).
WALK_TO_STREAM = [A] * STOP_WAIT + ["settle", "sleep=700"]


# The cells read at every wait for a key but the interlude's: the pre-prompt
# and each screen; the stream runs a while before its stopping key, and the
# closing remark's read follows that key.
def read_each_screen():
    steps = ["ready", "settle", "cells"]
    for wait in range(1, WAITS):
        steps.append(A)
        if wait in SHAPE["screen_waits"]:
            steps += ["settle", "cells"]
        elif wait == STOP_WAIT:
            steps += ["settle", "sleep=700"]
        elif wait != STOP_WAIT + 1:
            steps.append("settle")
    return steps


READ_EACH_SCREEN = read_each_screen()

# The visible window at every wait (in the stream, while it runs), then
# the wait's key.
TELLING_STEPS = [step for wait in range(WAITS)
                 for step in (["settle", "sleep=700", "screen"] if wait == STOP_WAIT else ["settle", "screen"]) + [A]]

CONSOLE = [
    # The release of the last key is left unread: it goes with the run.
    Case("typed-ahead keys with releases, modifiers and other events",
         ["attr=9e", "state", "mark=MARK"] + TYPED_AHEAD + ["left", START, "ready", "state", "wait=30000",
                                                             "state", "screen", "left"],
         [exits("0"), modes_while_running(escapes=False), restored(0, 2), blank_at_end({"9e"}),
          keys_waiting_before, nothing_left]),
    Case("more keys typed ahead than the run reads",
         ["state"] + TYPED_AHEAD + [A] * 3 + ["left", START, "wait=30000", "state", "left"],
         [exits("0"), restored(), keys_waiting_before, nothing_left]),
    Case("two-code keys are two codes each: the last wait's code ends the run",
         ["state", START, "ready"] + TWO_CODE_KEYS + ["running=2000", A_UMLAUT, "wait=30000", "state"],
         [exits("0"), still_running_before_the_last_code, restored()]),
    # Ctrl-C at a key read is a key, code 3; only at the interlude's
    # key-pending test does it break.
    Case("Ctrl-C at each key read is an ordinary key",
         ["state", START, "ready"] + CTRL_C * STOP_WAIT + [A] + CTRL_C * (WAITS - STOP_WAIT - 1) +
         ["wait=30000", "state"],
         [exits("0"), restored()]),
    # The console's colours, changed meanwhile (as the program changes them),
    # come back too, and the keys typed after the Ctrl-C go with the run.
    Case("Ctrl-C at the interlude's key test ends it as interrupted",
         ["attr=9e", "state", START, "ready", "attr=0c"] + [A] * STOP_WAIT + CTRL_C +
         [A, A, "wait=30000", "state", "left"],
         [exits("c000013a"), restored(), nothing_left]),
    # With output redirected the break flushes what is buffered.
    Case("redirected: Ctrl-C at the key test ends it as interrupted",
         ["state", START, "ready"] + [A] * STOP_WAIT + CTRL_C + ["wait=30000", "state"],
         [exits("c000013a"), restored(),
          file_holds("all the output before the interlude",
                     lambda known: b"\r\n".join(known.reference_lines[:known.lines_before_interlude()]) + b"\r\n")],
         to_file=True),
    # A Ctrl-C event from outside (wine delivers an interrupt to a process
    # as the console's Ctrl-C event, as it does the interrupt character of
    # the terminal it runs on): at a key read it is one key, in the stream
    # it breaks.
    Case("a Ctrl-C event at a key read is one key, output to a file",
         ["state", START, "ready", "settle", "note=interrupt", "sleep=1500", "settle"] + [A] * (WAITS - 2) +
         ["running=2000", A, "wait=30000", "state"],
         [exits("0"), still_running_before_the_last_code, restored(), file_is_the_output],
         to_file=True, interrupt_at="interrupt"),
    Case("a Ctrl-C event at a key read is one key, output to the console",
         ["state", START, "ready", "settle", "attr=0c", "note=interrupt", "sleep=1500", "settle"] +
         [A] * (WAITS - 2) + ["running=2000", A, "wait=30000", "state"],
         [exits("0"), still_running_before_the_last_code, restored()], interrupt_at="interrupt"),
    Case("a Ctrl-C event in the stream ends it as interrupted",
         ["state", START, "ready"] + WALK_TO_STREAM + ["attr=0c", "note=interrupt", "wait=30000", "state", "left"],
         [exits("c000013a"), restored(), nothing_left], interrupt_at="interrupt"),
    # Output to a file, keys from the console: at each wait the console
    # says where the run is, a line the next clear wipes.
    Case("redirected output: the console is told where the run is",
         ["attr=9e", "state", START, "ready"] + TELLING_STEPS + ["wait=30000", "state", "screen"],
         [exits("0"), told_at_each_wait, file_is_the_output, restored(), blank_at_end({"9e"})], to_file=True),
    # Output redirected, keys from the console, typed slowly so that the
    # interlude streams; the console is still cleared.
    Case("redirected output, console keys",
         ["attr=9e", "state", "mark=MARK", START, "ready"] + WALK_TO_STREAM + [A] * (WAITS - STOP_WAIT) +
         ["wait=30000", "state", "screen"],
         [exits("0"), streams_from_the_clock, restored(), blank_at_end({"9e"})], to_file=True),
    Case("the escape path",
         ["state", START, "ready", "state", "settle", "screen", A, "settle", "screen"] + [A] * (WAITS - 1) +
         ["wait=30000", "state"],
         [exits("0"), modes_while_running(escapes=True), restored(), shows_escape_translation],
         program="escapes_exe"),
    # Wine's console keeps escapes as characters, as a console without
    # escape processing does, so the program colours it by calls.
    Case("colours by calls on the DOS defaults",
         ["attr=07", "state", START] + READ_EACH_SCREEN + [A, "wait=30000", "state"],
         [exits("0"), restored(), layout_and_colours(0x07)]),
    Case("colours by calls on yellow on blue",
         ["attr=1e", "state", START] + READ_EACH_SCREEN + [A, "wait=30000", "state"],
         [exits("0"), restored(), layout_and_colours(0x1E)]),
]


def group_console(paths):
    known = Facts(paths)
    for case in CONSOLE:
        run = run_case(paths, case)
        for expect in case.expect:
            expect(case.name, run, known)


# --- typing in a pseudo-terminal --------------------------------------------

def ends_with_status(code):
    def expect(name, status, output, terminal, alive):
        check(status is not None and os.WIFEXITED(status) and os.WEXITSTATUS(status) == code,
              f"{name}: the run ends with status {code}", f"status {status}")
    return expect


ends_with_status_0 = ends_with_status(0)
# STATUS_CONTROL_C_EXIT, 0xC000013A, as a Unix status keeps it: its low byte.
ends_as_interrupted = ends_with_status(0xC000013A & 0xFF)


def waits_before_the_last_code(name, status, output, terminal, alive):
    check(alive == [True], f"{name}: with a code typed for every wait but the last the run still waits", f"{alive}")


def terminal_as_before(name, status, output, terminal, alive):
    check(terminal[0] == terminal[1], f"{name}: the terminal's settings are as before")


def pre_prompt_in_utf8(name, status, output, terminal, alive):
    check(WORDS.pre_prompt.split("\a")[0].encode() in output,
          f"{name}: the terminal was shown the pre-prompt in UTF-8")


def cmd_reads_only_what_came_after(name, status, output, terminal, alive):
    answer = re.findall(rb"answer\[([^\]\r\n]*)\]", output)
    check(answer == [b"after"], f"{name}: cmd reads only the line typed after the run", f"{answer}")


# Each typing is a list of (pause before it, bytes typed); None looks whether
# the run is still going.
TYPING = [
    # a, ä (UTF-8), Up, F1, Ctrl-Left are 8 codes, an "a" for each wait
    # more but the last; b is the last wait's.
    ("keys as a terminal sends them", lambda p: ["wine", p.exe],
     [(0.2, b"a"), (0.2, "ä".encode()), (0.2, b"\x1b[A"), (0.2, b"\x1bOP"), (0.2, b"\x1b[1;5D")] +
     [(0.2, b"a")] * (WAITS - 9) + [(1.5, None), (0.2, b"b")],
     [waits_before_the_last_code, ends_with_status_0, terminal_as_before, pre_prompt_in_utf8]),
    # The last wait's key comes with a line typed ahead, which the run drops:
    # cmd, reading the next line, gets only what is typed after the run.
    # Wine on a terminal turns the interrupt character into the console's
    # Ctrl-C event: at a wait it is still one key. The key that stops the
    # stream is a letter, and the last wait's Ctrl-C ends the run.
    ("Ctrl-C typed at every wait is one key", lambda p: ["wine", p.exe],
     [(0.3, b"a" if wait == STOP_WAIT else b"\x03") for wait in range(WAITS - 1)] + [(1.5, None), (0.3, b"\x03")],
     [waits_before_the_last_code, ends_with_status_0, terminal_as_before]),
    ("Ctrl-C typed in the stream ends the run as interrupted", lambda p: ["wine", p.exe],
     [(0.3, b"a")] * STOP_WAIT + [(1.0, b"\x03")],
     [ends_as_interrupted, terminal_as_before]),
    ("under cmd, a line typed with the last wait's key",
     lambda p: ["wine", "cmd", "/c", win_path(p.exe) + " & set /p ANSWER=& echo answer[%ANSWER%]"],
     [(0.2, b"a")] * (WAITS - 1) + [(0.3, b"bxyz\r"), ("invite.exe", b"after\r")],
     [ends_with_status_0, terminal_as_before, cmd_reads_only_what_came_after]),
]


def group_typing(paths):
    for name, argv, typing, expect in TYPING:
        status, output, before, after, alive = run_in_pty(argv(paths), wine_env(paths), 60, typing)
        for check_one in expect:
            check_one(name, status, output, (before, after), alive)
    told_in_the_terminal(paths)


def told_in_the_terminal(paths):
    """Output to a file from a terminal, a key typed at each wait: the
    terminal is told where the run is, wait by wait, and the file is the
    native build's output, the stream's lines aside."""
    name = "output to a file, keys typed"
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.ans")
        argv = ["sh", "-c", 'exec wine "$0" > "$1"', paths.exe, out]
        status, output, before, after, _ = run_in_pty(argv, wine_env(paths), 60, [(0.5, b"a")] * WAITS)
        written = open(out, "rb").read() if os.path.exists(out) else b""
    ends_with_status_0(name, status, output, (before, after), None)
    wanted = [lines[-1] for lines in told_lines(facts(paths, "screens"))]
    told = [line.decode() for line in re.findall(rb"invite: [^\r\n\x1b]*", output)]
    check(told == wanted, f"{name}: the terminal is told where the run is at each wait, in order", f"{told}")
    _, native = run_native(paths, b"a" * WAITS)
    check(re.sub(rb"vau \d+\r\n", b"", written) == native, f"{name}: the file is the native output, the stream aside",
          f"{len(written)} bytes; first difference at {first_difference(written, native)}")


# --- a full disk -------------------------------------------------------------

def file_on_full_disk(folder, free):
    """A file open for writing on a tmpfs of its own with room for `free`
    bytes more (whole pages), or None when this machine allows no user
    namespace. A helper in a user and mount namespace of its own (which any
    user may make) mounts the tmpfs on a folder here, fills it and opens the
    file; the file is opened here again through the helper's descriptor, and
    the file system, seen by nothing else, lives while it is open."""
    page = os.sysconf("SC_PAGE_SIZE")
    mount_point = os.path.join(folder, "disk")
    os.mkdir(mount_point)
    helper = subprocess.Popen(
        ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
         'mount -t tmpfs -o size="$1" tmpfs "$0" && head -c "$2" /dev/zero > "$0/filler" && exec 3> "$0/out" '
         '&& echo ready && read _', mount_point, str(page + free), str(page)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        ready = helper.stdout.readline() == b"ready\n"
        return os.open(f"/proc/{helper.pid}/fd/3", os.O_RDWR) if ready else None
    finally:
        helper.stdin.close()
        helper.wait(timeout=30)
        helper.stdout.close()


# Bytes left on the disk, and how many of the run's stages fit in them
# before one does not: a key is typed at each of those stages' waits, and
# the next one's wait says the failure, with no key typed.
FULL_DISK = [
    ("a full disk: the failure is said at the first wait", 0, 0),
    ("a disk with room up to screen 3: the failure at screen 4's wait", os.sysconf("SC_PAGE_SIZE"), 4),
]


def group_full(paths):
    shape = facts(paths, "screens")
    wanted = [lines[-1] for lines in told_lines(shape)]
    _, native = run_native(paths, b"a" * WAITS)
    lines = native.split(b"\r\n")
    stages = [shape["pre_prompt_lines"]] + shape["screen_lines"]
    for name, free, fitting in FULL_DISK:
        fits, next_stage = (len(b"\r\n".join(lines[:sum(stages[:count])])) + 2 if count else 0
                            for count in (fitting, fitting + 1))
        if not check(fits <= free < next_stage, f"{name}: {free} bytes hold the first {fitting} stages only",
                     f"{fits} and {next_stage} bytes"):
            continue
        with tempfile.TemporaryDirectory() as folder:
            disk = file_on_full_disk(folder, free)
            if not check(disk is not None, f"{name}: a full disk made in a namespace of its own"):
                continue
            try:
                argv = ["sh", "-c", f'exec wine "$0" > /dev/fd/{disk}', paths.exe]
                os.set_inheritable(disk, True)
                status, output, before, after, _ = run_in_pty(argv, wine_env(paths), 60, [(0.5, b"a")] * fitting)
                written = os.pread(disk, next_stage, 0)
            finally:
                os.close(disk)
        ends_with_status(1)(name, status, output, (before, after), None)
        told = [line for line in re.findall(rb"invite: [^\r\n\x1b]*", output)]
        check(told == [line.encode() for line in wanted[:fitting]] + [WRITE_FAILED],
              f"{name}: the terminal is told the stages that went out, then the failure", f"{told}")
        check(written == native[:free], f"{name}: the file is the output's first {free} bytes", f"{len(written)} bytes")
        terminal_as_before(name, status, output, (before, after), None)


def group_done(paths):
    """After the last group: the prefix's server ended, and its socket's
    folder, which wine makes under /tmp (wine_env), taken away with it; the
    user's wine folder there too once no other prefix's server (another
    run's, the user's own) has a folder in it."""
    subprocess.run(["wineserver", "-k"], env=wine_env(paths), capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], env=wine_env(paths), capture_output=True, timeout=60)
    prefix = os.stat(paths.prefix)
    server = f"server-{prefix.st_dev:x}-{prefix.st_ino:x}"
    for folder in glob.glob(os.path.join("/tmp", "wine-*")):
        ours = os.path.join(folder, server)
        if os.path.isdir(ours) and os.stat(folder).st_uid == os.getuid():
            shutil.rmtree(ours, ignore_errors=True)
            check(not os.path.exists(ours), "the server's folder under /tmp is gone", ours)
            try:
                os.rmdir(folder)
            except OSError:
                pass  # another server's folder is in it


def main():
    parser = argparse.ArgumentParser()
    groups = {"prefix": group_prefix, "table": group_table, "redirected": group_redirected,
              "console": group_console, "typing": group_typing, "full": group_full, "done": group_done}
    parser.add_argument("group", choices=groups)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    groups[args.group](Paths(args.build))
    finish()


if __name__ == "__main__":
    main()
