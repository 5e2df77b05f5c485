"""How fast the interlude's stream reaches real terminal emulators on a
virtual display, against `cat` of the same lines into the same emulator,
and how soon a key stops it there.

Each emulator (xterm, rxvt-unicode, alacritty) runs on an Xvfb of its own,
at 80x25 and at 200x60, a fresh window for every run. The invitation is
walked to its stream by keys typed into the window (xdotool, six at once,
kept one per wait); its lines over the counted seconds are the bytes it
has written to its terminal (/proc/PID/io, wchar) over the bytes a line
has on the wire. `cat` writes a file of the program's own stream lines,
taken from it in a pseudo-terminal beforehand, so both send the same bytes.
Runs take turns, so a change in the machine's load falls on both; the
medians are compared.

The stop: the time from the key (pressed and released through the X
server's XTEST extension, the moment it is flushed to the server) to the
program's last write before it rests at the remark's wait, one per run.

usage: emulator_stream_rate.py INVITE [--rounds N] [--seconds S] [--emulators xterm,urxvt,alacritty]
"""
import argparse
import ctypes
import os
import platform
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from checks import end_group as end  # noqa: E402
from words import Words  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("invite")
parser.add_argument("--rounds", type=int, default=3)
parser.add_argument("--seconds", type=float, default=2.0)
parser.add_argument("--emulators", default="xterm,urxvt,alacritty")
options = parser.parse_args()

INVITE = os.path.abspath(options.invite)
STARTED = Words(os.path.join(os.path.dirname(INVITE), "invite-facts")).start.encode()
SIZES = [(80, 25), (200, 60)]
KEYS_TO_THE_STREAM = 6
WARM_UP = 0.5
PATIENCE = 30
WORK = tempfile.mkdtemp(prefix="invite-emulator-bench-")
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")
ENVIRONMENT.pop("TMUX", None)


def wait_for(done, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def written(pid):
    try:
        with open(f"/proc/{pid}/io") as io:
            for line in io:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_seconds(pid):
    """Seconds the process has run on a processor, from the scheduler's own count."""
    try:
        with open(f"/proc/{pid}/schedstat") as schedstat:
            return int(schedstat.read().split()[0]) / 1e9
    except OSError:
        return 0.0


def state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def descendant_named(pid, name):
    """The first process named `name` under pid."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            found = [int(child) for child in children.read().split()]
    except OSError:
        return None
    for child in found:
        try:
            with open(f"/proc/{child}/comm") as comm:
                if comm.read().strip() == name:
                    return child
        except OSError:
            continue
        deeper = descendant_named(child, name)
        if deeper:
            return deeper
    return None


def stream_lines_file():
    """The program's own stream lines, as it writes them to a terminal."""
    pid, master = pty.fork()
    if pid == 0:
        os.execve(INVITE, [INVITE], dict(ENVIRONMENT, TERM="xterm"))
    received = b""
    keys_sent = False
    while len(received) < 4_000_000:
        ready, _, _ = select.select([master], [], [], PATIENCE)
        if not ready:
            break
        received += os.read(master, 65536)
        if not keys_sent and STARTED in received:
            os.write(master, b"x" * KEYS_TO_THE_STREAM)
            keys_sent = True
    os.kill(pid, signal.SIGTERM)
    os.close(master)
    os.waitpid(pid, 0)
    start = received.index(b"vau ")
    lines = received[start:received.rindex(b"\n") + 1]
    # Whole lines only: the first 1,000 skipped, as the stream's start.
    lines = lines.split(b"\n", 1000)[-1]
    path = os.path.join(WORK, "lines")
    with open(path, "wb") as out:
        out.write(lines)
    return path, lines.count(b"\n"), len(lines)


X11 = ctypes.CDLL("libX11.so.6")
XTST = ctypes.CDLL("libXtst.so.6")
X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XStringToKeysym.restype = ctypes.c_ulong
X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
X11.XKeysymToKeycode.restype = ctypes.c_ubyte
X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class Display:
    def press_x(self):
        """A key x pressed and released on the focused window; the time it went to the server."""
        XTST.XTestFakeKeyEvent(self.connection, self.x_key, 1, 0)
        XTST.XTestFakeKeyEvent(self.connection, self.x_key, 0, 0)
        X11.XFlush(self.connection)
        return time.monotonic()

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2560x1600x24",
                                        "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        os.close(write)
        with os.fdopen(read) as said:
            self.name = ":" + said.readline().strip()
        self.environment = dict(ENVIRONMENT, DISPLAY=self.name)
        self.connection = X11.XOpenDisplay(self.name.encode())
        self.x_key = X11.XKeysymToKeycode(self.connection, X11.XStringToKeysym(b"x"))

    def close(self):
        X11.XCloseDisplay(self.connection)
        end(self.server)




def emulator_command(emulator, columns, rows, command):
    if emulator == "xterm":
        return ["xterm", "-geometry", f"{columns}x{rows}+0+0", "-fa", "DejaVu Sans Mono", "-fs", "9", "-e", *command]
    if emulator == "urxvt":
        return ["urxvt", "-geometry", f"{columns}x{rows}+0+0", "-fn", "xft:DejaVu Sans Mono:size=9", "-e", *command]
    # No IPC socket: a window the bench ends would leave it in /tmp.
    return ["alacritty", "-o", "ipc_socket=false", "-o", f"window.dimensions.columns={columns}", "-o", f"window.dimensions.lines={rows}",
            "-o", "font.size=9", "-o", "font.normal.family=DejaVu Sans Mono", "-e", *command]


def xdotool(display, *arguments):
    subprocess.run(["xdotool", *arguments], env=display.environment, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=PATIENCE)


def focus(display, terminal):
    def found():
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(terminal.pid)],
                                 env=display.environment, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout.split()
        return windows[-1].decode() if windows else None
    window = None
    if wait_for(lambda: (window := found()) is not None):
        window = found()
        xdotool(display, "windowfocus", "--sync", window)
    return window


busy = {}  # the program's share of a processor over each counted time, by program


def one_run(display, emulator, size, invitation, lines_file):
    """(lines per second over the counted time, or None; the stop in ms, or None)."""
    columns, rows = size
    command = [INVITE] if invitation else ["cat"] + [lines_file] * 200
    name = "invite" if invitation else "cat"
    terminal = subprocess.Popen(emulator_command(emulator, columns, rows, command), env=display.environment,
                                cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    try:
        program = None
        if not wait_for(lambda: (program := descendant_named(terminal.pid, name)) is not None):
            return None, None
        program = descendant_named(terminal.pid, name)
        if invitation:
            if not focus(display, terminal):
                return None, None
            # The pre-prompt written, the program waiting for its key.
            if not wait_for(lambda: (written(program) or 0) > 0 and state(program) == "S"):
                return None, None
            xdotool(display, "type", "--delay", "0", "x" * KEYS_TO_THE_STREAM)
            time.sleep(WARM_UP)
        else:
            time.sleep(WARM_UP)
        start_bytes, start, start_cpu = written(program), time.monotonic(), cpu_seconds(program)
        time.sleep(options.seconds)
        end_bytes, finish, end_cpu = written(program), time.monotonic(), cpu_seconds(program)
        if start_bytes is None or end_bytes is None:
            return None, None
        rate = (end_bytes - start_bytes) / (finish - start)
        busy.setdefault(name, []).append((end_cpu - start_cpu) / (finish - start))
        stop_ms = None
        if invitation:
            pressed = display.press_x()
            last, last_change = written(program), time.monotonic()
            while time.monotonic() - last_change < 0.3 and time.monotonic() - pressed < PATIENCE:
                now = written(program)
                if now != last:
                    last, last_change = now, time.monotonic()
                time.sleep(0.0005)
            stop_ms = (last_change - pressed) * 1000
        return rate, stop_ms
    finally:
        end(terminal)


def main():
    lines_file, lines, size = stream_lines_file()
    bytes_per_line = size / lines
    print(f"emulators: {platform.node()}, {os.cpu_count()} processors, "
          f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; {options.rounds} rounds of "
          f"{options.seconds:g} s; {bytes_per_line:.2f} bytes a line", flush=True)
    print(f"{'terminal':<20} {'invite lines/s':>15} {'cat lines/s':>12} {'ratio':>6} "
          f"{'stop median':>12} {'stop worst':>11} {'invite cpu':>10} {'cat cpu':>8}", flush=True)
    for emulator in options.emulators.split(","):
        if not shutil.which(emulator):
            print(f"{emulator}: not installed", flush=True)
            continue
        display = Display()
        try:
            for size in SIZES:
                ours, theirs, stops = [], [], []
                for _ in range(options.rounds):
                    rate, stop = one_run(display, emulator, size, True, lines_file)
                    if rate is not None:
                        ours.append(rate / bytes_per_line)
                    if stop is not None:
                        stops.append(stop)
                    rate, _ = one_run(display, emulator, size, False, lines_file)
                    if rate is not None:
                        theirs.append(rate / bytes_per_line)
                what = f"{emulator} {size[0]}x{size[1]}"
                if not ours or not theirs:
                    print(f"{what:<20} no figures: the runs did not start", flush=True)
                    continue
                a, b = statistics.median(ours), statistics.median(theirs)
                print(f"{what:<20} {a:>15,.0f} {b:>12,.0f} {a / b:>6.2f} "
                      f"{statistics.median(stops):>9.1f} ms {max(stops):>8.1f} ms "
                      f"{statistics.median(busy['invite'][-len(ours):]):>9.2f} "
                      f"{statistics.median(busy['cat'][-len(theirs):]):>8.2f}", flush=True)
        finally:
            display.close()


signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
try:
    main()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
