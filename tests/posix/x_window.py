"""A terminal emulator in a window on an X display of the test's own
(Xvfb, which picks a free display and says which), and what the tests ask
of it: its window, keys typed by xdotool, a picture of the window by
ImageMagick's import; and waiting until a condition holds or a picture
stays the same.

    sys.path.insert(0, <this folder>); sys.path.insert(0, <this folder>/door)
    from x_window import XWindow, settled, wait_for
"""
import os
import subprocess
import time

from callers import PATIENCE
from checks import end_group


def wait_for(done, patience=PATIENCE):
    """Whether done() comes true within `patience` seconds."""
    deadline = time.monotonic() + patience
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def settled(take, quiet=0.3):
    """What take() gives once it has stayed the same for `quiet` seconds."""
    last = take()
    steady_since = time.monotonic()
    deadline = steady_since + PATIENCE
    while time.monotonic() - steady_since < quiet and time.monotonic() < deadline:
        time.sleep(0.05)
        now = take()
        if now != last:
            last, steady_since = now, time.monotonic()
    return last


class XWindow:
    """Xvfb, and on it `command` (an emulator and what it runs), started in
    `cwd` with the environment and `environment` over it; its window, once
    it shows, focused."""

    def __init__(self, command, cwd, environment=None):
        self.processes = []
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                                "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL,
                                               start_new_session=True))
        os.close(write)
        with os.fdopen(read) as said:
            self.display = ":" + said.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, **(environment or {}))
        self.env.pop("TMUX", None)
        self.terminal = subprocess.Popen(command, env=self.env, cwd=cwd, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        self.processes.append(self.terminal)
        self.window = None
        if wait_for(lambda: self.find_window()):
            self.xdotool("windowfocus", "--sync", self.window)

    def find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.terminal.pid)], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
        self.window = found[-1].decode() if found else None
        return self.window

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, stderr=subprocess.DEVNULL, timeout=PATIENCE)

    def type(self, line):
        self.xdotool("type", "--delay", "20", line)
        self.xdotool("key", "Return")

    def key(self):
        self.xdotool("key", "x")

    def picture(self):
        """The window's pixels, as RGB bytes."""
        done = subprocess.run(["import", "-window", self.window, "rgb:-"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=PATIENCE)
        return done.stdout

    def close(self):
        for process in reversed(self.processes):
            end_group(process)
