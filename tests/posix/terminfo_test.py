"""The alternate screen only where the terminal's terminfo entry has one
(smcup): the real program in a pseudo-terminal, walked through a whole run
with TERM set, the entry found in the system's database or in one of the
places a user keeps their own (TERMINFO, TERMINFO_DIRS, ~/.terminfo),
compiled by tic in both of its formats. A TERM with no entry at all keeps
the alternate screen. Where the entry has one, its own strings switch to
it and back (an entry of the older mode 47 among them). Either way the run
shows every clear and ends with status 0.

usage: terminfo_test.py BUILD
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "door"))
from callers import PATIENCE, Facts  # noqa: E402
from checks import check, finish  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
FACTS = Facts(BUILD)
BINARY = os.path.join(BUILD, "invite")
ENTER_ALTERNATE = b"\x1b[?1049h"
LEAVE_ALTERNATE = b"\x1b[?1049l"
CLEAR = b"\x1b[H\x1b[2J"
STARTED = FACTS.words.start.encode()

# Entries of our own: the legacy format has 16-bit numbers; a number past
# them (colors#0x1000000, as in the direct-colour entries) makes tic write
# the format with 32-bit ones.
ENTRIES = """\
invite-plain|no alternate screen, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J, colors#8,
invite-plain-wide|no alternate screen in the 32-bit format, cup=\\E[%i%p1%d;%p2%dH, colors#0x1000000,
invite-alternate-wide|an alternate screen in the 32-bit format, cup=\\E[%i%p1%d;%p2%dH,
\tcolors#0x1000000, smcup=\\E[?1049h, rmcup=\\E[?1049l,
invite-alternate-47|the older alternate screen with padding, cup=\\E[%i%p1%d;%p2%dH, colors#8,
\tsmcup=\\E7\\E[?47h$<5>, rmcup=\\E[2J\\E[?47l\\E8,
"""
LEGACY_MAGIC, WIDE_MAGIC = 0o432, 0o1036


def whole_run(environment):
    """The bytes the terminal gets over a whole run, and its status."""
    pid, master = pty.fork()
    if pid == 0:
        os.execve(BINARY, [BINARY], environment)
    received = b""
    deadline = time.monotonic() + PATIENCE
    keys_sent = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                got = os.read(master, 65536)
            except OSError:
                break
            if not got:
                break
            received += got
        if not keys_sent and STARTED in received:
            os.write(master, b"x" * FACTS.key_reads)  # kept one for each wait
            keys_sent = True
    os.close(master)
    _, status = os.waitpid(pid, 0)
    return received, os.waitstatus_to_exitcode(status)


def magic(path):
    with open(path, "rb") as entry:
        head = entry.read(2)
    return head[0] | head[1] << 8


work = tempfile.mkdtemp(prefix="invite-terminfo-")
try:
    own = os.path.join(work, "own")
    source = os.path.join(work, "entries.src")
    with open(source, "w") as entries:
        entries.write(ENTRIES)
    subprocess.run(["tic", "-x", "-o", own, source], check=True, timeout=PATIENCE)
    formats = {name: magic(os.path.join(own, "i", name))
               for name in ("invite-plain", "invite-plain-wide", "invite-alternate-wide")}
    check(formats == {"invite-plain": LEGACY_MAGIC, "invite-plain-wide": WIDE_MAGIC,
                      "invite-alternate-wide": WIDE_MAGIC}, "tic wrote both formats", str(formats))
    home = os.path.join(work, "home")
    os.makedirs(home)
    shutil.copytree(own, os.path.join(home, ".terminfo"))

    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8", "HOME": work}
    cases = [
        # (what, TERM, more of the environment, alternate screen expected)
        ("vt100", "vt100", {}, False),
        ("the Linux console", "linux", {}, False),
        ("xterm", "xterm", {}, True),
        ("xterm-direct, in the 32-bit format", "xterm-direct", {}, True),
        ("a TERM with no entry", "invite-no-such-terminal", {}, True),
        ("TERMINFO, legacy format, no smcup", "invite-plain", {"TERMINFO": own}, False),
        ("TERMINFO, 32-bit format, no smcup", "invite-plain-wide", {"TERMINFO": own}, False),
        ("TERMINFO, 32-bit format, smcup", "invite-alternate-wide", {"TERMINFO": own}, True),
        ("TERMINFO, the older alternate screen", "invite-alternate-47", {"TERMINFO": own},
         (b"\x1b7\x1b[?47h", b"\x1b[2J\x1b[?47l\x1b8")),
        ("TERMINFO_DIRS", "invite-plain", {"TERMINFO_DIRS": "/nowhere:" + own}, False),
        ("~/.terminfo", "invite-plain", {"HOME": home}, False),
    ]
    for what, term, more, alternate in cases:
        received, status = whole_run(dict(base, TERM=term, **more))
        check(status == 0, f"{what}: status 0", f"status {status}")
        check(received.count(CLEAR) == FACTS.clears, f"{what}: every clear", f"{received.count(CLEAR)} clears")
        if isinstance(alternate, tuple):
            # The entry's own strings, its padding left out, once each way
            # a run; never the usual ones.
            enter, leave = alternate
            check(received.count(enter) == 1 and received.count(leave) == 1,
                  f"{what}: the entry's alternate screen", repr(received[:200]))
            check(ENTER_ALTERNATE not in received and LEAVE_ALTERNATE not in received and b"$<" not in received,
                  f"{what}: none but the entry's strings")
            continue
        check((ENTER_ALTERNATE in received) == alternate and (LEAVE_ALTERNATE in received) == alternate,
              f"{what}: {'the' if alternate else 'no'} alternate screen")
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
