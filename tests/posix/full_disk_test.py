"""A redirected run onto a disk that is full: the real program in a
pseudo-terminal, its output a file on a 4 KiB tmpfs of the test's own. The
failure is said at the first wait, with status 1, before any line tells the
terminal that a stage is in the output; with room on the disk the
pre-prompt's bytes are in the file by the time the line tells so.
Needs root (it mounts the tmpfs).

usage: full_disk_test.py BUILD
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "door"))
from callers import PATIENCE, redirected_bytes  # noqa: E402
from checks import check, finish  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
BINARY = os.path.join(BUILD, "invite")
IN_THE_OUTPUT = b"is in the output"
GO_ON = b"press a key to go on"
FAILED = b"invite: cannot write the output: No space left on device"


def run(output_path):
    """What the terminal got, the output file's bytes when the first line
    was told (None: none was), and the status. No key is pressed: a run
    that tells a line is then ended by SIGTERM."""
    pid, master = pty.fork()
    if pid == 0:
        fd = os.open(output_path, os.O_WRONLY | os.O_TRUNC)
        os.dup2(fd, 1)
        os.execve(BINARY, [BINARY], {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "TERM": "xterm"})
    received = b""
    written_when_told = None
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline and written_when_told is None:
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            continue
        try:
            got = os.read(master, 65536)
        except OSError:
            break
        if not got:
            break
        received += got
        if GO_ON in received:
            with open(output_path, "rb") as written:
                written_when_told = written.read()
    finished, status = os.waitpid(pid, os.WNOHANG)
    if not finished:
        os.kill(pid, signal.SIGTERM)
        _, status = os.waitpid(pid, 0)
    os.close(master)
    return received, written_when_told, os.waitstatus_to_exitcode(status)


work = tempfile.mkdtemp(prefix="invite-full-disk-")
mounted = False
try:
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k,mode=0700", "invite-full-disk", work],
                   check=True, timeout=PATIENCE)
    mounted = True
    filler = os.path.join(work, "filler")
    fill = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while os.write(fill, b"\0" * 512) > 0:
            pass
    except OSError:
        pass
    os.close(fill)
    output = os.path.join(work, "invite.ans")
    # A name takes no room of a tmpfs: the file is made on the full disk.
    open(output, "wb").close()
    probe = os.open(output, os.O_WRONLY)
    try:
        check(os.write(probe, b"x") == 0, "the tmpfs is full", "a byte could be written")
    except OSError:
        check(True, "the tmpfs is full")
    os.close(probe)
    os.truncate(output, 0)
    whole_run = redirected_bytes(BINARY)
    # (what, the disk full, status, failure said)
    cases = [
        ("a full disk", True, 1, True),
        ("room on the disk", False, -signal.SIGTERM, False),
    ]
    for what, full, status, failure in cases:
        if not full:
            os.unlink(filler)
        received, written_when_told, got_status = run(output)
        check(got_status == status, f"{what}: status {status}", f"status {got_status}")
        check((FAILED in received) == failure, f"{what}: the failure {'said' if failure else 'not said'}",
              repr(received[-300:]))
        if failure:
            check(IN_THE_OUTPUT not in received, f"{what}: no stage told to be in the output",
                  repr(received[-300:]))
        else:
            # The pre-prompt's bytes are in the file when the line says so.
            check(b"the pre-prompt " + IN_THE_OUTPUT in received, f"{what}: the pre-prompt told")
            check(written_when_told is not None and 0 < len(written_when_told) < len(whole_run)
                  and whole_run.startswith(written_when_told) and written_when_told.endswith(b"\r\n"),
                  f"{what}: the pre-prompt in the file when told", repr(written_when_told))
finally:
    if mounted:
        subprocess.run(["umount", work], timeout=PATIENCE)
    os.rmdir(work)
finish()
