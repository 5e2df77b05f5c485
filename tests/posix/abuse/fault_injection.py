#!/usr/bin/python3
"""Fault injection against the real invite binary in pseudo-terminals.

Each run starts the program in a fresh pseudo-terminal, as a job of a small
job-control "shell" (a session leader that makes the program's process group
the terminal's foreground group, as a login shell does), drives it with keys
and, at a planned stage and moment, does one harmful thing to it: a signal
from outside, a stop and continue, break in the number stream, the terminal
closing, its output pipe closing, its output going to /dev/full, its input
ending. Then it checks the promises: the program ends (or, after a stop,
goes on and finishes) within a bound, with the exit that fault calls for and
only the standard error it calls for; the terminal's settings equal those
before the run, compared field by field on a slave descriptor this process
keeps open; nothing of the run's session is left running. The kinds of
fault are one table, CASES; run_plan carries out any of them.

Runs are planned from a seed: a fixed one unless --seed gives another, so
that one commit gives one result; --only runs one plan of it again. --soak
runs rounds with fresh seeds, each printed, for as long as asked (make soak).
The timing of the real program of course still varies.

    fault_injection.py BINARY [--runs N] [--workers N] [--seed S] [--only I]
    fault_injection.py BINARY --soak SECONDS [--runs N]
    fault_injection.py BINARY --sizes
"""

import argparse
import fcntl
import json
import os
import random
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from checks import check, describe_process, finish, processes_in_session  # noqa: E402

# The run's shape, from invite-facts beside the binary (set by use_shape):
KEYS_PER_RUN = None      # the program's waits
STREAM_AFTER_KEY = None  # the number stream runs between this key (counted from 1) and the next
QUIET = 0.03           # output silent this long: the program is waiting for a key
END_BOUND = 10.0       # seconds a program may take to end after its fault or its last key
SIZES = [(80, 24), (40, 12), (200, 60)]

# Under `make test` one commit gives one result: the plans come from this
# seed unless another is asked for; `make soak` draws fresh ones.
FIXED_SEED = 19960719

SIGNAL_KINDS = {
    "SIGINT": signal.SIGINT,
    "SIGTERM": signal.SIGTERM,
    "SIGHUP": signal.SIGHUP,
    "SIGQUIT": signal.SIGQUIT,
    "SIGPIPE": signal.SIGPIPE,
    "SIGPWR": signal.SIGPWR,
    "SIGRTMIN": signal.SIGRTMIN,
}


class Case:
    """One kind of fault: where the program's input and output go, at which
    stage it may strike (drawn from the run's own random numbers), what the
    test does then, and what must follow."""

    def __init__(self, act, expected=("exit 0",), stdin="tty", stdout="tty", stage=None,
                 check_mode=True, stderr=b""):
        self.act = act              # act(run, plan): the fault, and the keys after it
        self.expected = list(expected)
        self.stdin = stdin
        self.stdout = stdout
        self.stage = stage or (lambda rng: rng.randrange(0, KEYS_PER_RUN))
        self.check_mode = check_mode  # a hung-up terminal has no settings to read
        self.stderr = stderr


def send_signal(number):
    def act(run, plan):
        os.kill(run.pid, number)
    return act


def send_break(run, plan):
    run.send_key(b"\x03")


def close_terminal(run, plan):
    run.close_terminal()


def close_pipe_and_go_on(run, plan):
    run.close_output_pipe()
    drive(run, plan["stage"], plan["key"].encode())


def go_on(run, plan):
    drive(run, plan["stage"], plan["key"].encode(), delay=plan["delay_ms"] / 1000.0)


def close_input(run, plan):
    run.close_input()


def as_key_mode(mode):
    """The program's two modes as one: the stream's is the keys' mode with the
    terminal's interrupt on (ISIG, NOFLSH, the interrupt, quit and suspend
    characters), and a stop may come just as one gives way to the other."""
    if mode is None:
        return None
    lflag = mode[3] & ~(termios.ISIG | termios.NOFLSH)
    cc = list(mode[6])
    for index in (termios.VINTR, termios.VQUIT, termios.VSUSP):
        cc[index] = None
    return mode[:3] + [lflag] + mode[4:6] + [cc]


def stop_and_continue(run, plan):
    mode_in_program = run.mode()
    os.kill(run.pid, signal.SIGTSTP)
    if not run.wait_for(lambda: run.stops > 0 or run.status is not None, END_BOUND):
        run.faults.append("did not stop on SIGTSTP")
        return
    if run.status is not None:
        return
    if run.mode() != run.before:
        run.faults.append("terminal settings not restored while stopped")
    os.kill(run.pid, signal.SIGCONT)
    if not run.wait_for(lambda: run.continues > 0, END_BOUND):
        run.faults.append("did not continue on SIGCONT")
    if mode_in_program != run.before and not run.wait_for(
            lambda: as_key_mode(run.mode()) == as_key_mode(mode_in_program) or run.status is not None, 5.0):
        run.faults.append("program's terminal mode not entered again after SIGCONT")
    go_on(run, plan)


CASES = {
    **{name: Case(send_signal(number), [f"killed by {name}"]) for name, number in SIGNAL_KINDS.items()},
    "SIGTSTP+SIGCONT": Case(stop_and_continue),
    # Break is only break in the stream.
    "break": Case(send_break, ["killed by SIGINT"], stage=lambda rng: STREAM_AFTER_KEY),
    "terminal-closed": Case(close_terminal, ["exit 0", "killed by SIGHUP"], check_mode=False),
    # A screen is still to be written after the pipe closes.
    "closed-pipe": Case(close_pipe_and_go_on, ["killed by SIGPIPE"], stdout="pipe",
                        stage=lambda rng: rng.randrange(0, 8)),
    # /dev/full from the start: the first block fails, the program says so.
    "dev-full": Case(go_on, ["exit 1"], stdout="dev-full", stage=lambda rng: 0,
                     stderr=b"invite: cannot write the output: No space left on device\n"),
    "input-end": Case(close_input, stdin="pipe"),
}
KINDS = list(CASES)


def plan_run(seed, index):
    """What run `index` of a seed does; the same for the same seed."""
    rng = random.Random(f"{seed}:{index}")
    kind = KINDS[index % len(KINDS)]  # each kind equally often; the rest is drawn
    return {
        "index": index,
        "kind": kind,
        "stage": CASES[kind].stage(rng),       # keys sent before the fault
        "moment": rng.choice(["writing", "waiting"]),
        "delay_ms": rng.randrange(0, 25),
        "size": rng.choice(SIZES),
        "key": rng.choice([b"x", b" ", b"\r", b"q", b"7"]).decode(),
        "forward_hangup": rng.random() < 0.5,  # the shell passes SIGHUP on, as bash does
    }


def describe_status(status):
    if status is None:
        return "running"
    if os.WIFSIGNALED(status):
        return f"killed by {signal.Signals(os.WTERMSIG(status)).name}"
    if os.WIFEXITED(status):
        return f"exit {os.WEXITSTATUS(status)}"
    return f"status {status}"


def forward_hangup_to(group):
    def handler(*_):
        try:
            os.killpg(group, signal.SIGHUP)
        except OSError:
            pass
    return handler


def shell_and_program(binary, slave, parents_fds, events_w, stdin_fd, stdout_fd, stderr_fd,
                      forward_hangup):
    """In the forked child: become a session leader owning the terminal, start
    the program as a foreground job, report what happens to it, then leave."""
    try:
        # The test's own ends of the terminal and pipes: a pipe whose other
        # end is held here would never be seen to close.
        for fd in parents_fds:
            os.close(fd)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        # Closed by the exec: the program is reported only once it is the
        # program, so no fault ever lands on this Python child instead.
        exec_r, exec_w = os.pipe()
        program = os.fork()
        if program == 0:
            os.close(exec_r)
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_IGN)
            os.tcsetpgrp(slave, os.getpid())
            os.dup2(stdin_fd, 0)
            os.dup2(stdout_fd, 1)
            os.dup2(stderr_fd, 2)
            os.closerange(3, exec_w)
            os.closerange(exec_w + 1, 1024)
            for number in range(1, signal.NSIG):
                try:
                    signal.signal(number, signal.SIG_DFL)
                except (OSError, ValueError):
                    pass
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT leaves no core
            os.execv(binary, [binary])
        for fd in {stdin_fd, stdout_fd, stderr_fd} - {slave}:
            os.close(fd)
        try:
            os.setpgid(program, program)
        except OSError:
            pass
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        try:
            os.tcsetpgrp(slave, program)
        except OSError:
            pass
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGTERM):
            signal.signal(number, signal.SIG_IGN)
        if forward_hangup:
            signal.signal(signal.SIGHUP, forward_hangup_to(program))
        else:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        os.close(exec_w)
        while os.read(exec_r, 1):
            pass
        os.close(exec_r)
        os.write(events_w, f"pid {program}\n".encode())
        while True:
            try:
                _, status = os.waitpid(program, os.WUNTRACED | os.WCONTINUED)
            except InterruptedError:
                continue
            if os.WIFSTOPPED(status):
                os.write(events_w, b"stopped\n")
            elif os.WIFCONTINUED(status):
                os.write(events_w, b"continued\n")
            else:
                os.write(events_w, f"exit {status}\n".encode())
                os._exit(0)
    except BaseException as error:  # noqa: BLE001 - report anything, then leave
        try:
            os.write(events_w, f"error {error!r}\n".encode())
        finally:
            os._exit(127)


class Run:
    """One start of the program in a fresh pseudo-terminal, and the means to
    drive it."""

    def __init__(self, binary, size, stdin_kind="tty", stdout_kind="tty", forward_hangup=False):
        self.master, self.slave = os.openpty()
        cols, rows = size
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.screen = bytearray()      # what reached the terminal
        self.piped = bytearray()       # what reached the output pipe
        self.status = None
        self.pid = None
        self.stops = 0
        self.continues = 0
        self.shell_error = None
        self.closing = []
        self.faults = []
        self.stderr = tempfile.TemporaryFile()
        self.input_w = None
        self.output_r = None
        events_r, events_w = os.pipe()
        stdin_fd = stdout_fd = self.slave
        if stdin_kind == "pipe":
            stdin_fd, self.input_w = os.pipe()
            self.closing.append(stdin_fd)
        if stdout_kind == "pipe":
            self.output_r, stdout_fd = os.pipe()
            self.closing.append(stdout_fd)
        elif stdout_kind == "dev-full":
            stdout_fd = os.open("/dev/full", os.O_WRONLY)
            self.closing.append(stdout_fd)
        self.shell = os.fork()
        if self.shell == 0:
            parents_fds = [fd for fd in (events_r, self.master, self.input_w, self.output_r)
                           if fd is not None]
            shell_and_program(binary, self.slave, parents_fds, events_w, stdin_fd, stdout_fd,
                              self.stderr.fileno(), forward_hangup)
        os.close(events_w)
        for fd in self.closing:
            os.close(fd)
        self.events = events_r
        self.pending_events = b""
        self.started = time.monotonic()
        self.wait_for(lambda: self.pid is not None or self.shell_error, 10.0)
        if self.pid is None:
            raise RuntimeError(f"the program did not start: {self.shell_error}")

    # -- pumping -----------------------------------------------------------

    def _sources(self):
        sources = [self.events] if self.events is not None else []
        if self.master is not None:
            sources.append(self.master)
        if self.output_r is not None:
            sources.append(self.output_r)
        return sources

    def pump(self, timeout):
        """Takes in whatever arrives within timeout; True if anything came
        from the program's output."""
        sources = self._sources()
        if not sources:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select(sources, [], [], timeout)
        output = False
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == self.events:
                if not data:
                    os.close(self.events)
                    self.events = None
                    continue
                self.pending_events += data
                while b"\n" in self.pending_events:
                    line, self.pending_events = self.pending_events.split(b"\n", 1)
                    self._event(line.decode())
            elif fd == self.master:
                if not data:   # hung up: nobody has the slave open... but we do
                    continue
                self.screen += data
                output = True
            elif fd == self.output_r:
                if not data:
                    os.close(self.output_r)
                    self.output_r = None
                    continue
                self.piped += data
                output = True
        return output

    def _event(self, line):
        word, _, rest = line.partition(" ")
        if word == "pid":
            self.pid = int(rest)
        elif word == "stopped":
            self.stops += 1
        elif word == "continued":
            self.continues += 1
        elif word == "exit":
            self.status = int(rest)
        elif word == "error":
            self.shell_error = rest

    def wait_for(self, condition, bound):
        end = time.monotonic() + bound
        while not condition():
            left = end - time.monotonic()
            if left <= 0:
                return False
            self.pump(min(left, 0.05))
        return True

    def settle(self, bound=3.0):
        """Pumps until the output has been quiet for a moment (the program
        waits for a key) or the program has ended."""
        end = time.monotonic() + bound
        while self.status is None and time.monotonic() < end:
            if not self.pump(QUIET):
                return

    def stream_seen(self):
        return b"vau " in self.screen[-4096:] or b"vau " in self.piped[-4096:]

    # -- acting ------------------------------------------------------------

    def send_key(self, key):
        if self.input_w is not None:
            try:
                os.write(self.input_w, key)
            except OSError:
                pass
        elif self.master is not None:
            try:
                os.write(self.master, key)
            except OSError:
                pass

    def close_input(self):
        if self.input_w is not None:
            os.close(self.input_w)
            self.input_w = None

    def close_terminal(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def close_output_pipe(self):
        if self.output_r is not None:
            os.close(self.output_r)
            self.output_r = None

    def mode(self):
        try:
            return termios.tcgetattr(self.slave)
        except termios.error:
            return None

    # -- ending ------------------------------------------------------------

    def finish(self):
        """Waits for the shell, kills whatever of the session is still there,
        and returns the pids found still running."""
        self.wait_for(lambda: self.events is None, 5.0)
        # A moment's grace for what is already on its way out (the sanitizer
        # runtime's leak checker outlives a program killed during its check
        # by a few milliseconds); anything still alive after it is left over.
        deadline = time.monotonic() + 2.0
        while True:
            # A zombie has ended; one the sanitizer runtime's leak checker
            # leaves when the program is killed during its exit check
            # belongs to init, which reaps it.
            leftovers = [pid for pid in processes_in_session(self.shell) if pid != self.shell]
            if not leftovers or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        described = [describe_process(pid) for pid in leftovers]
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.pid is not None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            if os.waitpid(self.shell, os.WNOHANG)[0] == 0:
                os.kill(self.shell, signal.SIGKILL)
                os.waitpid(self.shell, 0)
        except ChildProcessError:
            pass
        for fd in (self.master, self.output_r, self.input_w, self.events, self.slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.output_r = self.input_w = self.events = self.slave = None
        self.stderr.seek(0)
        errors = self.stderr.read()
        self.stderr.close()
        return described, errors


def drive(run, keys_from, key, until_key=None, delay=0.0):
    """Sends keys number keys_from+1 .. until_key, one per wait, letting each
    screen settle; the stream is left running for `delay` before the key that
    stops it."""
    if until_key is None:
        until_key = KEYS_PER_RUN
    for number in range(keys_from + 1, until_key + 1):
        if run.status is not None:
            return
        run.send_key(key)
        if number == STREAM_AFTER_KEY:
            run.wait_for(lambda: run.stream_seen() or run.status is not None, 0.5)
            run.wait_for(lambda: False, max(delay, 0.005))
        else:
            run.settle()


def run_plan(binary, plan):
    """Carries out one planned fault; returns the findings (empty: passed)."""
    case = CASES[plan["kind"]]
    stage = plan["stage"]
    key = plan["key"].encode()
    delay = plan["delay_ms"] / 1000.0
    run = Run(binary, plan["size"], case.stdin, case.stdout, plan["forward_hangup"])
    try:
        if stage > 0 or plan["moment"] == "waiting":
            run.settle()
        # Up to the planned stage: `stage` keys, each screen written in full,
        # except that a "writing" moment strikes right after the last key.
        if stage > 0:
            drive(run, 0, key, stage - 1)
            run.send_key(key)
            if stage == STREAM_AFTER_KEY:
                run.wait_for(lambda: run.stream_seen() or run.status is not None, 0.5)
                run.wait_for(lambda: False, delay)
            elif plan["moment"] == "waiting":
                run.settle()
                run.wait_for(lambda: False, delay)
            else:
                run.wait_for(lambda: False, delay / 10)
        if run.status is not None:
            run.faults.append(f"ended before its fault: {describe_status(run.status)}")
            return run.faults
        case.act(run, plan)
        if not run.wait_for(lambda: run.status is not None, END_BOUND):
            run.faults.append(f"still running {END_BOUND:.0f} s after its fault")
        outcome = describe_status(run.status)
        if run.status is not None and outcome not in case.expected:
            run.faults.append(f"{outcome}, expected {' or '.join(case.expected)}")
        if case.check_mode:
            after = run.mode()
            if after != run.before:
                run.faults.append("terminal settings changed: " + mode_difference(run.before, after))
        return run.faults
    finally:
        leftovers, errors = run.finish()
        if leftovers:
            run.faults.append(f"left running in its session: {leftovers}")
        if errors != case.stderr:
            run.faults.append(f"standard error {errors[:300]!r}, expected {case.stderr!r}")
        if run.shell_error:
            run.faults.append(f"test shell: {run.shell_error}")


def mode_difference(before, after):
    if after is None:
        return "cannot read them"
    names = ["iflag", "oflag", "cflag", "lflag", "ispeed", "ospeed"]
    changed = [f"{name} {b:#o}->{a:#o}" for name, b, a in zip(names, before, after) if a != b]
    changed += [f"cc[{i}] {b!r}->{a!r}" for i, (b, a) in enumerate(zip(before[6], after[6])) if a != b]
    return ", ".join(changed)


STREAM_LINE = re.compile(rb"vau \d{1,2}\r\n")


def around_the_stream(screen):
    """What the terminal got before the interlude's stream and after it, and
    whether the stream between is made of whole stream lines."""
    first = screen.find(b"vau ")
    last = screen.rfind(b"vau ")
    if first < 0:
        return bytes(screen), b"", False
    end = screen.find(b"\r\n", last) + 2
    lines = bytes(screen[first:end]).split(b"\r\n")
    whole = lines[-1] == b"" and all(STREAM_LINE.fullmatch(line + b"\r\n") for line in lines[:-1])
    return bytes(screen[:first]), bytes(screen[end:]), whole


def set_size(run, size):
    cols, rows = size
    fcntl.ioctl(run.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))  # SIGWINCH to the job


# Whole runs at other sizes: the program reads no window size, so whatever
# the size, and however often it changes, the terminal gets the same bytes
# (the stream's values aside, which come from the clock) and the run goes
# through. (size, sizes set at each wait, sizes set while the stream runs)
SIZE_CASES = [
    ("80x25, as on DOS", (80, 25), [], []),
    ("80x24", (80, 24), [], []),
    ("40x12", (40, 12), [], []),
    ("200x60", (200, 60), [], []),
    ("1x1", (1, 1), [], []),
    ("resized at every wait", (80, 25), [(40, 12), (200, 60), (80, 24), (132, 43)], []),
    ("resized over and over in the stream", (80, 25), [], [(40, 12), (200, 60)] * 25),
]


def run_sizes(binary):
    baseline = None
    for label, size, at_waits, in_stream in SIZE_CASES:
        run = Run(binary, size)
        try:
            run.settle()
            for number in range(1, KEYS_PER_RUN + 1):
                if at_waits:
                    set_size(run, at_waits[number % len(at_waits)])
                run.send_key(b"x")
                if number == STREAM_AFTER_KEY:
                    run.wait_for(lambda: run.stream_seen() or run.status is not None, 2.0)
                    for other in in_stream:
                        set_size(run, other)
                        run.pump(0)
                    run.wait_for(lambda: False, 0.05)
                else:
                    run.settle()
            ended = run.wait_for(lambda: run.status is not None, END_BOUND)
            check(ended and run.status == 0, f"{label}: the run ends with status 0",
                  describe_status(run.status))
            check(run.mode() == run.before, f"{label}: the terminal's settings as found",
                  mode_difference(run.before, run.mode()))
            before, after, whole = around_the_stream(run.screen)
            check(whole and b"vau " in run.screen, f"{label}: the stream is whole stream lines")
            if baseline is None:
                baseline = (before, after)
                check(len(before) > 1000 and len(after) > 100, f"{label}: the screens reached the terminal")
            else:
                check(before == baseline[0], f"{label}: the bytes before the stream are those at 80x25",
                      f"{len(before)} bytes against {len(baseline[0])}")
                check(after == baseline[1], f"{label}: the bytes after the stream are those at 80x25",
                      f"{len(after)} bytes against {len(baseline[1])}")
        finally:
            leftovers, errors = run.finish()
            check(not leftovers, f"{label}: nothing left running", str(leftovers))
            check(not errors, f"{label}: nothing on standard error", repr(errors[:300]))


def worker(binary, seed, indices):
    for index in indices:
        plan = plan_run(seed, index)
        started = time.monotonic()
        try:
            faults = run_plan(binary, plan)
        except Exception as error:  # noqa: BLE001 - a broken run is a finding too
            faults = [f"test error: {error!r}"]
        plan["faults"] = faults
        plan["seconds"] = round(time.monotonic() - started, 3)
        print(json.dumps(plan), flush=True)


def run_plans(binary, seed, indices, workers):
    """The plans of a seed, shared out among worker processes; their results."""
    workers = min(workers, len(indices))
    print(f"seed {seed} (--seed {seed} repeats these plans), {len(indices)} runs, "
          f"{workers} workers", flush=True)
    started = time.monotonic()
    children = []
    for number in range(workers):
        share = ",".join(str(i) for i in indices[number::workers])
        children.append(subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), binary, "--seed", str(seed),
             "--worker", share], stdout=subprocess.PIPE, text=True))
    results = []

    def collect(child):
        for line in child.stdout:
            results.append(json.loads(line))

    readers = [threading.Thread(target=collect, args=(child,)) for child in children]
    for reader in readers:
        reader.start()
    for reader, child in zip(readers, children):
        reader.join()
        check(child.wait() == 0, "a worker ends cleanly", f"status {child.returncode}")
    elapsed = time.monotonic() - started

    per_kind = {}
    for result in sorted(results, key=lambda r: r["index"]):
        counts = per_kind.setdefault(result["kind"], [0, 0])
        counts[0] += 1
        counts[1] += bool(result["faults"])
        check(not result["faults"],
              f"seed {seed} run {result['index']} {result['kind']} after {result['stage']} keys "
              f"({result['moment']}, {result['delay_ms']} ms, {result['size'][0]}x{result['size'][1]})",
              "; ".join(result["faults"]))
    print("kind               runs  failures")
    for kind in KINDS:
        runs, failed = per_kind.get(kind, [0, 0])
        print(f"{kind:<18} {runs:>4}  {failed:>8}")
    mid_stream = sum(1 for r in results if r["stage"] == STREAM_AFTER_KEY and r["kind"] != "dev-full")
    writing = sum(1 for r in results if r["moment"] == "writing" and r["stage"] != STREAM_AFTER_KEY
                  and r["kind"] != "dev-full")
    from_start = sum(1 for r in results if r["kind"] == "dev-full")
    print(f"faults in the number stream: {mid_stream}, right after a key while the program "
          f"writes (or starts): {writing}, at a wait: "
          f"{len(results) - mid_stream - writing - from_start}, from the start (/dev/full): {from_start}")
    slowest = max((r["seconds"] for r in results), default=0)
    failures = sum(1 for r in results if r["faults"])
    print(f"runs: {len(results)}, kinds: {len(per_kind)}, failures: {failures}, "
          f"seed {seed}, {elapsed:.1f} s with {workers} workers, slowest run {slowest:.1f} s", flush=True)
    check(len(results) == len(indices), f"seed {seed}: every planned run reports",
          f"{len(indices) - len(results)} did not")


def use_shape(binary):
    """Takes the run's shape from invite-facts in the binary's folder."""
    global KEYS_PER_RUN, STREAM_AFTER_KEY
    facts = os.path.join(os.path.dirname(binary), "invite-facts")
    shape = json.loads(subprocess.run([facts, "screens"], stdout=subprocess.PIPE, timeout=30, check=True).stdout)
    KEYS_PER_RUN = shape["key_reads"]
    STREAM_AFTER_KEY = shape["interlude_waits"][0] + 1  # the blank pause's key


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=880)
    parser.add_argument("--workers", type=int, default=0)
    parser.add_argument("--seed", type=int, default=FIXED_SEED)
    parser.add_argument("--only", type=int, default=None, help="run just this plan")
    parser.add_argument("--sizes", action="store_true", help="the terminal-size runs")
    parser.add_argument("--soak", type=float, default=None, metavar="SECONDS",
                        help="rounds of --runs plans with fresh seeds, for as long as this")
    parser.add_argument("--worker", dest="worker_indices", default=None, help=argparse.SUPPRESS)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    use_shape(binary)

    if args.worker_indices is not None:
        worker(binary, args.seed, [int(i) for i in args.worker_indices.split(",") if i])
        return 0
    if args.sizes:
        run_sizes(binary)
        finish()

    workers = args.workers or max(2, min(8, 2 * len(os.sched_getaffinity(0))))
    if args.soak is None:
        indices = [args.only] if args.only is not None else list(range(args.runs))
        run_plans(binary, args.seed, indices, workers)
        finish()
    end = time.monotonic() + args.soak
    rounds = 0
    while time.monotonic() < end:
        rounds += 1
        seed = random.SystemRandom().randrange(1, 2**31)
        print(f"soak round {rounds}: seed {seed}", flush=True)
        run_plans(binary, seed, list(range(args.runs)), workers)
    print(f"soak: {rounds} rounds in {args.soak:.0f} s", flush=True)
    finish()


if __name__ == "__main__":
    main()
