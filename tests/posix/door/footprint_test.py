"""What the program costs, as exact figures: it links the C library alone,
a whole run takes at most 1.1 times the instructions of cat writing the
same bytes (callgrind), and a door waiting for its caller's key holds at
most 150 kB of memory of its own (/proc/PID/smaps_rollup).

usage: footprint_test.py BUILD SOURCE
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from checks import check, finish  # noqa: E402
from words import Words  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
BINARY = os.path.join(BUILD, "invite")
STARTED = Words(os.path.join(BUILD, "invite-facts")).start.encode()  # what a caller gets first
PATIENCE = 300
LARGEST_RATIO = 1.1
LARGEST_PRIVATE_KB = 150


def test_the_c_library_alone():
    """The ELF's NEEDED entries: libc, nothing else (no C++ runtime, no libm,
    no libgcc_s)."""
    dynamic = subprocess.run(["readelf", "--dynamic", BINARY], stdout=subprocess.PIPE, text=True, check=True,
                             timeout=PATIENCE).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
    print(f"libraries linked: {', '.join(needed)}", flush=True)
    check(len(needed) == 1 and needed[0].startswith("libc.so"), "the program links the C library alone", str(needed))


def test_instructions_against_cat():
    """bench/instruction_count.sh's whole run against cat."""
    work = tempfile.mkdtemp(prefix="invite-footprint-")
    try:
        done = subprocess.run(["sh", os.path.join(SOURCE, "bench", "instruction_count.sh"), BINARY, work],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=PATIENCE)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(done.stdout, end="", flush=True)
    found = re.search(r"invitation (\d+), cat (\d+)", done.stdout)
    if not check(done.returncode == 0 and found, "callgrind counts both runs", done.stderr[-500:]):
        return
    program, cat = int(found.group(1)), int(found.group(2))
    check(program <= LARGEST_RATIO * cat, f"a whole run at most {LARGEST_RATIO} times cat's instructions",
          f"{program} against {cat}: {program / cat:.3f}")


def private_kb(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                values[parts[0].rstrip(":")] = int(parts[1])
    return values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)


def read_until(caller, what):
    received = b""
    while what not in received:
        chunk = caller.recv(65536)
        if not chunk:
            return
        received += chunk


def test_memory_of_a_waiting_door():
    """A door at its first screen's wait, beside another (whose program's
    own pages they share, as every door on a board does): what it holds of
    its own, on a Unix socket and as the telnet server of a TCP connection."""
    doors = []
    try:
        for kind in ("unix", "unix", "tcp"):
            if kind == "unix":
                caller, door_end = socket.socketpair()
            else:
                with socket.socket() as listener:
                    listener.bind(("127.0.0.1", 0))
                    listener.listen(1)
                    caller = socket.create_connection(listener.getsockname(), timeout=PATIENCE)
                    door_end, _ = listener.accept()
            process = subprocess.Popen([BINARY], stdin=door_end, stdout=door_end, stderr=subprocess.DEVNULL,
                                       env={"PATH": "/usr/bin:/bin"}, start_new_session=True)
            door_end.close()
            doors.append((kind, process, caller))
        for kind, process, caller in doors:
            caller.settimeout(PATIENCE)
            read_until(caller, STARTED)
            caller.sendall(b"\r")  # the pre-prompt's key: screen 1 waits
            read_until(caller, b"\x1b[2J")
            caller.settimeout(0.3)
            try:
                while caller.recv(65536):
                    pass
            except socket.timeout:
                pass
        for kind, process, caller in doors[1:]:
            held = private_kb(process.pid)
            print(f"a door waiting at screen 1 ({kind}): {held} kB of its own", flush=True)
            check(held <= LARGEST_PRIVATE_KB, f"a waiting door ({kind}) holds at most {LARGEST_PRIVATE_KB} kB of its own",
                  f"{held} kB")
    finally:
        for kind, process, caller in doors:
            caller.close()
            process.wait(PATIENCE)


def main():
    test_the_c_library_alone()
    test_instructions_against_cat()
    test_memory_of_a_waiting_door()
    finish()


if __name__ == "__main__":
    main()
