"""The screens on black on a light terminal, as DOS drew them: the real
program in xterm and rxvt-unicode started with a white background and
black text, on a virtual display (Xvfb) of the test's own, the keys typed
by xdotool, also through GNU screen, whose erase keeps its own background.
At screen 5 at least 80 % of the window is dark; before the
run and after its end the window is the user's light one again (the
alternate screen left, the colours reset). With NO_COLOR the program sends
no colour, and the screens stay on the terminal's own white.

usage: light_background_test.py BUILD
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "door"))
from callers import PATIENCE, Facts  # noqa: E402
from checks import check, end_group, finish  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
FACTS = Facts(BUILD)
SCREEN_5 = FACTS.stages.index("screen 5")
DARK_AT_SCREEN_5 = 0.80
# A pixel is dark when its brightest channel is below this (of 255).
DARK_BELOW = 96


def wait_for(done, patience=PATIENCE):
    deadline = time.monotonic() + patience
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Window:
    """Xvfb on a display of its own, and on it a terminal emulator, white
    with black text, running the program between two marks of the shell's."""

    def __init__(self, work, emulator, environment, inside_screen=False):
        self.processes = []
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                                "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL,
                                               start_new_session=True))
        os.close(write)
        with os.fdopen(read) as said:
            display = ":" + said.readline().strip()
        self.env = dict(os.environ, DISPLAY=display, **environment)
        self.env.pop("TMUX", None)
        self.ended = os.path.join(work, f"{emulator}.ended")
        binary = os.path.join(BUILD, "invite")
        run = f"'{binary}'; echo $? > '{self.ended}'; exec sleep {PATIENCE * 4}"
        common = ["-geometry", "80x25+0+0", "-bg", "white", "-fg", "black"]
        commands = {
            "xterm": ["xterm", *common, "-fa", "DejaVu Sans Mono", "-fs", "10", "+sb", "-e"],
            "urxvt": ["urxvt", *common, "-fn", "xft:DejaVu Sans Mono:size=10", "+sb", "-e"],
        }
        # GNU screen erases in its window's own background (its entry has no
        # bce): the program paints the cleared screen black itself.
        # Its alternate screen on, so that the user's window comes back.
        screenrc = os.path.join(work, "screenrc")
        screen = ["screen", "-c", screenrc, "-q"] if inside_screen else []
        if inside_screen:
            with open(screenrc, "w") as settings:
                settings.write("altscreen on\n")
            self.env["SCREENDIR"] = os.path.join(work, "screens")
            os.makedirs(self.env["SCREENDIR"], mode=0o700, exist_ok=True)
        self.terminal = subprocess.Popen(commands[emulator] + screen + ["sh", "-c", run], env=self.env, cwd=work,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(self.terminal)
        self.window = None
        if wait_for(self.find_window):
            subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                           stderr=subprocess.DEVNULL, timeout=PATIENCE)

    def find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.terminal.pid)], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
        self.window = found[-1].decode() if found else None
        return self.window

    def key(self):
        subprocess.run(["xdotool", "key", "x"], env=self.env, stderr=subprocess.DEVNULL, timeout=PATIENCE)

    def picture(self):
        return subprocess.run(["import", "-window", self.window, "rgb:-"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=PATIENCE).stdout

    def settled(self, quiet=0.4):
        last = self.picture()
        since = time.monotonic()
        deadline = since + PATIENCE
        while time.monotonic() - since < quiet and time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.picture()
            if now != last:
                last, since = now, time.monotonic()
        return last

    def close(self):
        for process in reversed(self.processes):
            end_group(process)


def dark_share(rgb):
    pixels = len(rgb) // 3
    dark = sum(1 for at in range(0, pixels * 3, 3) if max(rgb[at], rgb[at + 1], rgb[at + 2]) < DARK_BELOW)
    return dark / pixels if pixels else 0.0


def walk(work, emulator, environment, inside_screen, dark_wanted):
    what = f"{emulator}{' with ' + ' '.join(f'{k}={v}' for k, v in environment.items()) if environment else ''}"
    what += " in GNU screen" if inside_screen else ""
    window = Window(work, emulator, environment, inside_screen)
    try:
        if not check(window.window, f"{what}: its window"):
            return
        # Before the first clear only the pre-prompt is there, on white.
        before = dark_share(window.settled())
        check(before < 0.2, f"{what}: the user's light window before the screens", f"{before:.0%} dark")
        for wait in range(SCREEN_5):
            if wait != FACTS.stop_wait:
                window.settled(0.2)
            window.key()
        at_screen_5 = dark_share(window.settled())
        print(f"{what}: {before:.0%} of the window dark before the screens, {at_screen_5:.0%} at screen 5", flush=True)
        if dark_wanted:
            check(at_screen_5 >= DARK_AT_SCREEN_5, f"{what}: screen 5 on black",
                  f"{at_screen_5:.0%} of the window dark, not {DARK_AT_SCREEN_5:.0%}")
        else:
            check(at_screen_5 < 0.2, f"{what}: screen 5 on the terminal's own white", f"{at_screen_5:.0%} dark")
        for _ in range(SCREEN_5, FACTS.key_reads):
            window.key()
            window.settled(0.2)
        ended = wait_for(lambda: os.path.exists(window.ended) and os.path.getsize(window.ended) > 0)
        check(ended and open(window.ended).read() == "0\n", f"{what}: the run ends with status 0")
        after = dark_share(window.settled())
        check(after < 0.2, f"{what}: the user's light window back after the run", f"{after:.0%} dark")
    finally:
        window.close()


work = tempfile.mkdtemp(prefix="invite-light-")
try:
    # (emulator, more of the environment, in GNU screen, screen 5 dark)
    cases = [
        ("xterm", {}, False, True),
        ("urxvt", {}, False, True),
        ("xterm", {}, True, True),
        ("xterm", {"NO_COLOR": "1"}, False, False),
    ]
    for emulator, environment, inside_screen, dark in cases:
        walk(work, emulator, environment, inside_screen, dark)
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
