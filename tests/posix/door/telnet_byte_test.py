"""Byte 255 to a door's caller: the program DOOR_BYTES (the POSIX console
with a run that writes "A", 255, "B", 255, 255, "C" and a line feed, then
reads a key) as a stdio door on a loopback connection sends each 255 twice,
as telnet data is sent; with its output redirected to a file the bytes stay
as they are.

usage: telnet_byte_test.py DOOR_BYTES
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callers import IAC, PATIENCE, Caller, socket_pair_for_door  # noqa: E402
from checks import check, finish  # noqa: E402

BINARY = os.path.abspath(sys.argv[1])
LINE = b"A" + IAC + b"B" + IAC + IAC + b"C\r\n"
DOUBLED = b"A" + IAC * 2 + b"B" + IAC * 4 + b"C\r\n"


def test_door_doubles_byte_255():
    client, server = socket_pair_for_door()
    process = subprocess.Popen([BINARY], stdin=server, stdout=server, stderr=subprocess.PIPE,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, start_new_session=True)
    server.close()
    caller = Caller(client)
    try:
        check(caller.wait(lambda: b"C\r\n" in caller.received), "door: the line arrives", repr(caller.bytes()))
        check(DOUBLED in caller.bytes(), "door: each 255 of the line doubled", repr(caller.bytes()))
        caller.send(b"x")
        check(process.wait(PATIENCE) == 0, "door: ends with status 0 after its key")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        caller.hang_up()


def test_file_keeps_byte_255():
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(["setsid", "--wait", BINARY], stdin=subprocess.DEVNULL, stdout=out, timeout=PATIENCE)
        out.seek(0)
        written = out.read()
    check(done.returncode == 0 and written == LINE, "redirected: the bytes as written, 255 once each", repr(written))


def main():
    test_door_doubles_byte_255()
    test_file_keeps_byte_255()
    finish()


if __name__ == "__main__":
    main()
