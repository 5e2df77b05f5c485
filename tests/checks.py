"""What the Python tests share: counting checks, and reading /proc.

    sys.path.insert(0, <the tests folder>)
    from checks import check, fail, finish

check() and fail() report a failure at once and go on, so that one run
shows every failure; finish() prints the tally and exits 1 on any failure.
"""
import os
import signal
import subprocess
import sys

passes = 0
failures = []


def check(condition, what, detail=""):
    """Counts `what` as passed when condition holds, else reports it."""
    global passes
    if condition:
        passes += 1
    else:
        fail(what, detail)
    return bool(condition)


def fail(what, detail=""):
    failures.append(what)
    print(f"FAILED: {what}" + (f"\n    {detail}" if detail else ""), flush=True)


def finish():
    print(f"{passes} passed, {len(failures)} failed", flush=True)
    sys.exit(1 if failures else 0)


def process_stat(pid):
    """(name, state, ppid, pgrp, session) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode(errors="replace")
        # The name is in parentheses and may hold anything, ')' included.
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        return name, fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    except (OSError, ValueError, IndexError):
        return None


def process_state(pid):
    """The one-letter state of a process (R, S, T, Z, ...), or None once it is gone."""
    stat = process_stat(pid)
    return stat[1] if stat else None


def all_pids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def processes_in_session(sid, zombies=False):
    """Pids of the processes of session sid; a zombie has ended and counts
    only when asked for."""
    found = []
    for pid in all_pids():
        stat = process_stat(pid)
        if stat and stat[4] == sid and (zombies or stat[1] != "Z"):
            found.append(pid)
    return found


def processes_named(name, session=None):
    """Pids of the live processes whose command line holds `name`, in the
    given session when one is given."""
    found = []
    for pid in all_pids():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
        except OSError:
            continue
        if name.encode() not in command:
            continue
        stat = process_stat(pid)
        if stat and stat[1] != "Z" and (session is None or stat[4] == session):
            found.append(pid)
    return found


def processes_running(executable):
    """Pids of the live processes running the file `executable` (by /proc's
    exe link: an engine's command line that names it does not count)."""
    found = []
    for pid in all_pids():
        try:
            if os.readlink(f"/proc/{pid}/exe") != executable:
                continue
        except OSError:
            continue
        if process_state(pid) not in (None, "Z"):
            found.append(pid)
    return found


def describe_process(pid):
    """A process in a few words, for a failure message."""
    stat = process_stat(pid)
    if not stat:
        return str(pid)
    name, state, ppid, pgrp, _ = stat
    return f"{pid} ({name}, state {state}, parent {ppid}, group {pgrp})"


def end_group(process, patience=10):
    """Ends a process started in a session of its own, with everything in
    its group: SIGTERM, then SIGKILL when it is still there after
    `patience` seconds."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except OSError:
        pass
    try:
        process.wait(patience)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def end_tmux_server(socket):
    """Ends the tmux server on `socket` (tmux -L) and removes the socket file
    it leaves, and the folder tmux made for its sockets once none is left."""
    subprocess.run(["tmux", "-f", "/dev/null", "-L", socket, "kill-server"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env={k: v for k, v in os.environ.items() if k != "TMUX"})
    folder = os.path.join(os.environ.get("TMUX_TMPDIR") or "/tmp", f"tmux-{os.getuid()}")
    for remove, path in ((os.unlink, os.path.join(folder, socket)), (os.rmdir, folder)):
        try:
            remove(path)
        except OSError:
            pass
