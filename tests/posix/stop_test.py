"""A stop and `fg` at every wait, as a user has them: the program started
from an interactive bash with job control, stopped from outside
(`kill -TSTP`, as at a wait the terminal's suspend key is a key), bash
reporting it stopped, `fg` typed. The screen then is the one that was
waiting, colours and all; at the pre-prompt its line comes again under
bash's lines; in the stream the stream goes on. In tmux, every wait; in
xterm and rxvt-unicode on a virtual display (Xvfb), a screen and the
remark, their windows' pictures before the stop and after `fg` the same.
Then the run goes on to its end, with status 0.

usage: stop_test.py BUILD [--emulators]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "door"))
from callers import PATIENCE, Facts  # noqa: E402
from checks import check, end_tmux_server, fail, finish, process_stat, process_state  # noqa: E402
from x_window import XWindow, settled, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
FACTS = Facts(BUILD)
WORK = tempfile.mkdtemp(prefix="invite-stop-")
BINARY = os.path.join(WORK, "invite")
shutil.copy2(os.path.join(BUILD, "invite"), BINARY)
PRE_PROMPT = FACTS.words.shown
# The wait the stream runs at: its key stops it.
STREAM_WAIT = 6


def child_of(pid, named=None):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            found = [int(child) for child in children.read().split()]
    except OSError:
        return None
    if named:
        found = [child for child in found if (process_stat(child) or ("",))[0] == named]
    return found[0] if found else None


# tmux outside any tmux of the user's, its pipe-pane command run by /bin/sh
# whatever the user's login shell (tmux takes its default shell from SHELL).
TMUX_ENVIRONMENT = {**{k: v for k, v in os.environ.items() if k != "TMUX"}, "SHELL": "/bin/sh"}


class TmuxShell:
    """bash -i in a tmux pane of a server of its own."""

    def __init__(self):
        self.socket = f"invite-stop-{os.getpid()}"
        self.output = os.path.join(WORK, "pane-output")
        # The shell as words, which tmux runs as they stand: one string it
        # would hand to the user's login shell ($SHELL -c), whose process
        # the pane's would then be.
        self.tmux("new-session", "-d", "-s", "shell", "-x", "80", "-y", "25", "-c", WORK,
                  "env", "PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i")
        self.tmux("pipe-pane", "-t", "shell", "-o", f"cat >> '{self.output}'")
        self.bash = int(self.tmux("display-message", "-p", "-t", "shell", "#{pane_pid}").strip())

    def tmux(self, *arguments):
        done = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *arguments], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=TMUX_ENVIRONMENT,
                              timeout=PATIENCE)
        return done.stdout.decode(errors="replace")

    def type(self, line):
        self.tmux("send-keys", "-t", "shell", "-l", line)
        self.tmux("send-keys", "-t", "shell", "Enter")

    def key(self):
        self.tmux("send-keys", "-t", "shell", "x")

    def screen(self, colours=True):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "shell")

    def count(self, what):
        try:
            with open(self.output, "rb") as output:
                return output.read().count(what.encode())
        except OSError:
            return 0

    def close(self):
        end_tmux_server(self.socket)


def last_line(screen):
    lines = [line for line in screen.split("\n") if line.strip()]
    return lines[-1] if lines else ""


def stop_and_fg(shell, program):
    os.kill(program, signal.SIGTSTP)
    return (check(wait_for(lambda: process_state(program) == "T"), "the program stops") and
            check(wait_for(lambda: "Stopped" in shell.screen(False)), "bash reports it stopped",
                  shell.screen(False)))


def tmux_at_every_wait():
    shell = TmuxShell()
    try:
        shell.type(BINARY)
        program = None
        check(wait_for(lambda: (program := child_of(shell.bash)) and PRE_PROMPT in shell.screen(False)),
              "tmux: the pre-prompt")
        program = child_of(shell.bash)
        if not program:
            fail("tmux: the program runs under bash")
            return
        for wait in range(FACTS.key_reads):
            what = f"tmux, wait {wait + 1} of {FACTS.key_reads}"
            if wait == STREAM_WAIT:
                check(wait_for(lambda: shell.count("vau ") > 200), f"{what}: the stream runs")
            else:
                settled(shell.screen)
            before = shell.screen()
            if not stop_and_fg(shell, program):
                return
            lines_stopped = shell.count("vau ")
            shell.type("fg")
            if wait == 0:
                # The user's own screen: bash's lines, then the pre-prompt again.
                check(wait_for(lambda: last_line(shell.screen()) == last_line(before)),
                      f"{what}: the pre-prompt comes again", shell.screen())
                below_fg = shell.screen(False).split("$ fg\n", 1)
                check(len(below_fg) == 2 and PRE_PROMPT in below_fg[1], f"{what}: under fg", shell.screen(False))
            elif wait == STREAM_WAIT:
                check(wait_for(lambda: shell.count("vau ") > lines_stopped + 2000), f"{what}: the stream goes on")
                shown = shell.screen(False)
                check("vau " in shown and "Stopped" not in shown, f"{what}: on the screens' own screen", shown)
            else:
                check(wait_for(lambda: shell.screen() == before), f"{what}: the screen as it was",
                      f"before:\n{before}\nafter:\n{shell.screen()}")
            shell.key()
        check(wait_for(lambda: process_state(program) in (None, "Z")), "tmux: the program ends")
        shell.type("echo status=$? > status")
        status = os.path.join(WORK, "status")
        check(wait_for(lambda: os.path.exists(status) and os.path.getsize(status) > 0), "tmux: bash gives the status")
        with open(status) as given:
            check(given.read() == "status=0\n", "tmux: status 0")
    finally:
        shell.close()


class XSession(XWindow):
    """Xvfb on a display of its own, an emulator on it running bash -i."""

    def __init__(self, emulator):
        shell = ["env", "PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i"]
        commands = {
            "xterm": ["xterm", "-geometry", "80x25+0+0", "-fa", "DejaVu Sans Mono", "-fs", "10", "+bc", "-e"],
            "urxvt": ["urxvt", "-geometry", "80x25+0+0", "-fn", "xft:DejaVu Sans Mono:size=10", "-e"],
        }
        super().__init__(commands[emulator] + shell, WORK)

    def bash(self):
        return child_of(self.terminal.pid, "bash")


def in_emulator(emulator, stopped_at):
    session = XSession(emulator)
    try:
        if not check(session.window, f"{emulator}: its window"):
            return
        bash = None
        check(wait_for(lambda: (bash := session.bash())), f"{emulator}: bash runs")
        bash = session.bash()
        settled(session.picture)
        session.type(BINARY)
        check(wait_for(lambda: child_of(bash)), f"{emulator}: the program runs")
        program = child_of(bash)
        for wait in range(FACTS.key_reads):
            if wait in stopped_at:
                what = f"{emulator}, wait {wait + 1}"
                before = settled(session.picture)
                os.kill(program, signal.SIGTSTP)
                check(wait_for(lambda: process_state(program) == "T"), f"{what}: the program stops")
                check(wait_for(lambda: session.picture() != before), f"{what}: the user's own screen while stopped")
                settled(session.picture)
                session.type("fg")
                check(wait_for(lambda: session.picture() == before), f"{what}: the screen as it was")
            elif wait != STREAM_WAIT:
                settled(session.picture, 0.15)
            session.key()
        check(wait_for(lambda: process_state(program) in (None, "Z")), f"{emulator}: the program ends")
    finally:
        session.close()


# Ended from outside (a test run's timeout): everything started here ends too.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
try:
    tmux_at_every_wait()
    if "--emulators" in sys.argv:
        # A screen, the blank pause and the remark.
        for emulator in ("xterm", "urxvt"):
            in_emulator(emulator, {2, STREAM_WAIT - 1, STREAM_WAIT + 1})
finally:
    shutil.rmtree(WORK, ignore_errors=True)
finish()
