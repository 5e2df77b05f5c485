"""The program as a door, the way a board runs it: the caller's connection
as standard input and output (a stdio door, with or without a DOOR.SYS
drop file), or a socket named in a DOOR32.SYS drop file. The test plays the board (it accepts the caller's
connection on the loopback and hands it over) and the caller (a raw
socket that sends what a telnet client sends).

usage: door_test.py BUILD [--time-left]
  --time-left: only the one-minute runs of the drop files' time left
"""
import atexit
import os
import pty
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import callers  # noqa: E402
from callers import (CLEAR, DO, IAC, NEGOTIATION, OFFER, PATIENCE, STREAM_LINE, TIMING_MARK, WILL,  # noqa: E402
                     Caller, Facts, check_whole_run, ended, redirected_bytes, socket_pair_for_door,
                     telnet_split, wait_gone)
from checks import check, finish  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
BINARY = os.path.join(BUILD, "invite")
FACTS = Facts(BUILD)
# What a caller gets first: the sign that the program has started.
STARTED = FACTS.words.start.encode()
EXPECTED = redirected_bytes(BINARY)
WORK = tempfile.mkdtemp(prefix="invite-door-")
atexit.register(shutil.rmtree, WORK, True)  # finish() exits through sys.exit


def environment(**extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(extra)
    return env


def start_stdio_door(env=None, arguments=()):
    """The program with a fresh loopback connection as its standard input
    and output; (process, caller)."""
    client, server = socket_pair_for_door()
    process = subprocess.Popen([BINARY, *arguments], stdin=server, stdout=server, stderr=subprocess.PIPE,
                               env=env or environment(), start_new_session=True)
    server.close()
    return process, Caller(client)


def start_door_on(kind, env=None, caller=Caller):
    """callers.start_door_on with this run's program; (process, caller)."""
    return callers.start_door_on(BINARY, kind, env or environment(), caller)


KINDS = ("tcp", "unix", "pipes")


def write_drop_file(name, comm_type, handle, minutes_left, line_end="\r\n", mark=""):
    """`mark`: what comes before line 1 (a byte-order mark)."""
    path = os.path.join(WORK, name)
    lines = [str(comm_type), str(handle), "38400", "Mystic 1.12 A48", "17", "Aino Caller", "aino",
             "20", str(minutes_left), "1", "3"]
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(mark + line_end.join(lines) + line_end)
    return path


def write_door_sys(name, port, minutes_left, lines=52, line_end="\r\n"):
    """A DOOR.SYS laid out as its published description has it: 52 lines
    (the newer form) or the original 31; line 1 the comm port, line 19 the
    minutes left."""
    fields = [port, "38400", "8", "1", "19200", "Y", "Y", "Y", "Y", "Aino Caller", "Lahti, Finland", "03 555-0100",
              "03 555-0101", "PASSWORD", "110", "17", "06/19/96", "3540", str(minutes_left), "GR", "25", "N", "1,2,3", "1", "01/01/99", "17", "Z", "0", "3", "0", "9999",
              "01/01/70", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Sysop", "aino", "00:00", "Y", "N", "Y", "7", "0", "06/19/96",
              "12:00", "11:00", "9999", "0", "0", "0", "", "3", "0"]
    path = os.path.join(WORK, name)
    with open(path, "w", newline="") as f:
        f.write(line_end.join(fields[:lines]) + line_end)
    return path


def start_door_sys(minutes_left=60, env=None, caller=Caller, lines=52, line_end="\r\n"):
    """The program from a DOOR.SYS (COM1:), the caller's fresh loopback
    connection as its standard input and output. (process, caller)."""
    client, server = socket_pair_for_door()
    path = write_door_sys(f"DOOR-{server.fileno()}-{time.monotonic_ns()}.SYS", "COM1:", minutes_left, lines, line_end)
    process = subprocess.Popen([BINARY, "--doorsys", path], stdin=server, stdout=server, stderr=subprocess.PIPE,
                               env=env or environment(), start_new_session=True)
    server.close()
    return process, caller(client)


def start_door32(minutes_left=60, env=None, arguments_before=(), arguments_after=(), caller=Caller, line_end="\r\n",
                 mark=""):
    """The program from a DOOR32.SYS whose comm handle is the board's end
    of a fresh loopback connection; standard input and output are not the
    caller's. (process, caller, stdout file)."""
    client, server = socket_pair_for_door()
    handle = os.dup(server.fileno())  # a number of its own, above the standard three
    server.close()
    path = write_drop_file(f"DOOR32-{handle}.SYS", 2, handle, minutes_left, line_end, mark)
    out = tempfile.TemporaryFile(dir=WORK)
    process = subprocess.Popen([BINARY, *arguments_before, "--door32", path, *arguments_after],
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                               env=env or environment(), pass_fds=[handle], start_new_session=True)
    os.close(handle)
    return process, caller(client), out


# ---- Keys from a telnet client

def test_telnet_client_keys():
    """A telnet client's negotiation is no key; CR LF and CR NUL are one
    Enter each; IAC IAC is one key; a whole run gives the exact bytes."""
    process, caller = start_stdio_door()
    check(caller.wait(lambda: STARTED in caller.received), "stdio door: the pre-prompt arrives")
    caller.send(NEGOTIATION)
    caller.settle()
    check(caller.clears() == 0, "stdio door: a telnet negotiation is no key",
          f"{caller.clears()} clears")
    keys = [b"\r\n", b"\r\x00", IAC + IAC, IAC + b"\xfb\x18" + b"a", b"\r\n", b" ", b"\r" + IAC + b"\xfd\x01" + b"\n",
            b"x", b"\r\x00"]
    FACTS.walk(caller, keys, what="stdio door")
    check(ended(process) == 0, "stdio door: ends with status 0 after the last key")
    check(caller.wait_closed(), "stdio door: the connection is closed at the end")
    check_whole_run("stdio door", caller.bytes(), EXPECTED, FACTS)
    check(process.stderr.read() == b"", "stdio door: nothing on standard error")


def test_nothing_to_the_local_terminal():
    """A door started from a terminal (its controlling terminal, as a
    sysop's board in a terminal window has one) clears the caller's
    screen, never that terminal's."""
    master, slave = pty.openpty()
    slave_name = os.ttyname(slave)
    client, server = socket_pair_for_door()

    def take_terminal():
        os.setsid()
        os.close(os.open(slave_name, os.O_RDWR))  # the controlling terminal now

    process = subprocess.Popen([BINARY], stdin=server, stdout=server, stderr=slave, env=environment(),
                               preexec_fn=take_terminal)
    server.close()
    os.close(slave)
    caller = Caller(client)
    FACTS.walk(caller, [b"\r\n"], what="door with a terminal")
    check(ended(process) == 0, "door with a terminal: ends with status 0")
    os.set_blocking(master, False)
    try:
        shown = os.read(master, 4096)
    except OSError:
        shown = b""
    check(shown == b"", "door with a terminal: nothing written to the terminal", repr(shown[:80]))
    check(caller.clears() == FACTS.clears, "door with a terminal: the clears go to the caller")
    os.close(master)
    caller.hang_up()


def test_key_counts():
    """Enter counted once: an Enter a wait ends a run, however they are sent,
    and a key typed ahead is kept for the next wait."""
    for enter in (b"\r\n", b"\r\x00", b"\r"):
        process, caller = start_stdio_door()
        caller.send(NEGOTIATION + enter * 4)
        check(caller.wait_clears(4), f"{enter!r} typed ahead four times: four waits pass")
        caller.settle()
        check(caller.clears() == 4, f"{enter!r} four times: no more than four", f"{caller.clears()}")
        FACTS.walk(caller, [enter], start=4, what=f"Enter as {enter!r}")
        check(ended(process) == 0, f"Enter as {enter!r}: ends after {FACTS.key_reads}")
        caller.hang_up()


def test_ctrl_c_in_the_stream():
    """Ctrl-C while the numbers stream ends the program as break did on DOS."""
    process, caller = start_stdio_door()
    FACTS.walk(caller, [b"k"], upto=FACTS.stop_wait, what="Ctrl-C")
    caller.send(b"\x03")
    check(ended(process) == -signal.SIGINT, "Ctrl-C in the stream ends the door by SIGINT")
    check(caller.wait_closed(), "Ctrl-C: the connection closes")
    caller.hang_up()


# ---- A hang-up, at every stage

def test_hang_up_at_every_stage():
    for number, stage in enumerate(FACTS.stages):
        for kind in ("stdio", "door32", "unix", "pipes"):
            if kind == "stdio":
                process, caller = start_stdio_door()
            elif kind == "door32":
                process, caller, _ = start_door32()
            else:
                process, caller = start_door_on(kind)
            what = f"{kind} door, hang-up at {stage}"
            FACTS.walk(caller, [b"q"], upto=number, what=what)
            if number == FACTS.stop_wait:
                caller.wait_stream()
            else:
                caller.wait(lambda: FACTS.taken(caller, number - 1) if number else STARTED in caller.received)
            started = time.monotonic()
            caller.hang_up()
            status = ended(process)
            took = time.monotonic() - started
            check(status in (0, -signal.SIGPIPE), f"{what}: the program ends", f"status {status}")
            check(took < 5, f"{what}: at once", f"{took:.1f} s")
            check(wait_gone(process.pid), f"{what}: no process left")


# ---- The caller's time

def test_idle_limit():
    """A caller who presses nothing for the idle limit: the program ends as
    at the end of input, every wait passing, with status 0."""
    process, caller = start_stdio_door(environment(INVITE_IDLE_SECONDS="2"))
    FACTS.walk(caller, [b"\r\n"], upto=2, what="idle")
    started = time.monotonic()
    status = ended(process)
    took = time.monotonic() - started
    check(status == 0, "idle: ends with status 0", f"status {status}")
    check(1.8 <= took < 2 + 10, "idle: after the idle limit of the wait", f"{took:.1f} s")
    check(caller.wait_closed(), "idle: the connection is closed")
    check(caller.clears() == FACTS.clears, "idle: every wait passes: all the clears", f"{caller.clears()}")
    check_whole_run("idle", caller.bytes(), EXPECTED, FACTS, stream_seen=False)


def test_idle_setting():
    """INVITE_IDLE_SECONDS in a door (input and output pipes): a whole
    number of seconds from 1 to a day, empty as not set; anything else is
    one line on standard error and status 2, with nothing written."""
    said = "invite: INVITE_IDLE_SECONDS must be a whole number of seconds from 1 to 86400, not \"{}\"\n"
    cases = [("empty, as not set", "", 0), ("one second", "1", 0), ("a day", "86400", 0),
             ("zero", "0", 2), ("a day and a second", "86401", 2), ("minutes", "5m", 2), ("a sign", "+5", 2),
             ("a space before", " 5", 2)]
    for what, value, status in cases:
        done = subprocess.run([BINARY], input=b"", capture_output=True, timeout=PATIENCE,
                              env=environment(INVITE_IDLE_SECONDS=value))
        name = f"idle setting {what} ({value!r})"
        check(done.returncode == status, f"{name}: status {status}", f"status {done.returncode}")
        if status == 0:
            check(done.stderr == b"" and done.stdout.count(CLEAR) == FACTS.clears,
                  f"{name}: the whole run, nothing said", repr(done.stderr[:200]))
        else:
            check(done.stderr.decode(errors="replace") == said.format(value) and done.stdout == b"",
                  f"{name}: one line on standard error, nothing written", repr(done.stderr[:200]))


def test_caller_who_takes_nothing():
    """A caller whose link takes nothing more (its terminal stopped reading)
    while the stream fills the queue: after the idle limit the door ends,
    as at a hang-up."""
    client, server = socket_pair_for_door()
    client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    process = subprocess.Popen([BINARY], stdin=server, stdout=server, stderr=subprocess.DEVNULL,
                               env=environment(INVITE_IDLE_SECONDS="2"), start_new_session=True)
    server.close()
    for _ in range(6):  # to the stream, without reading
        client.sendall(b"\r\n")
        time.sleep(0.2)
    started = time.monotonic()
    status = ended(process)
    took = time.monotonic() - started
    check(status == -signal.SIGHUP, "a caller who takes nothing: the door ends as at a hang-up", f"status {status}")
    check(took < 2 + 10, "a caller who takes nothing: after about the idle limit", f"{took:.1f} s")
    client.close()


def test_caller_who_walks_away_in_the_stream():
    """A caller who reads on but presses nothing once the stream runs is
    gone within the idle limit and a second: the stream stops, the rest
    passes as at the end of input, status 0, on every kind of connection."""
    for kind in KINDS:
        what = f"walked away in the stream, {kind}"
        # A caller that takes some 1.6 MB/s, so that three seconds' stream stays small.
        process, caller = start_door_on(kind, environment(INVITE_IDLE_SECONDS="3"),
                                        caller=lambda sock: Caller(sock, 16384, 0.01))
        FACTS.walk(caller, [b"\r"], upto=FACTS.stop_wait, what=what)
        last_key = time.monotonic()
        check(caller.wait_stream(), f"{what}: the stream runs")
        status = ended(process, 3 + PATIENCE)
        took = time.monotonic() - last_key
        check(status == 0, f"{what}: the run ends as at the end of input", f"status {status}")
        check(2.9 <= took <= 3 + 1, f"{what}: within the idle limit of 3 s and a second", f"{took:.1f} s")
        check(caller.wait_closed(), f"{what}: the connection is closed")
        check_whole_run(what, caller.bytes(), EXPECTED, FACTS)
        caller.hang_up()


def test_caller_who_stops_reading():
    """A caller who stops taking the output in the stream (a terminal that
    stopped reading, a link gone silent) is gone within the idle limit and
    a second, on every kind of connection: no write waits longer."""
    for kind in KINDS:
        what = f"stopped reading in the stream, {kind}"
        process, caller = start_door_on(kind, environment(INVITE_IDLE_SECONDS="3"))
        FACTS.walk(caller, [b"\r"], upto=FACTS.stop_wait, what=what)
        last_key = time.monotonic()
        caller.stop_reading()
        status = ended(process, 3 + PATIENCE)
        took = time.monotonic() - last_key
        check(status in (0, -signal.SIGHUP), f"{what}: the door ends", f"status {status}")
        check(took <= 3 + 1, f"{what}: within the idle limit of 3 s and a second", f"{took:.1f} s")
        caller.reader.join(PATIENCE)
        caller.sock.close()
        if kind == "pipes":
            caller.sock.close_reading_end()


def test_telnet_server_or_not():
    """On a TCP connection of its own the door is the telnet server: it
    offers WILL ECHO and WILL SGA before anything else. Behind a board (a
    Unix socket, pipes, a drop file's socket) it sends no telnet command at
    all, whatever the caller sends; INVITE_TELNET says otherwise."""
    cases = [("tcp", {}, True), ("unix", {}, False), ("pipes", {}, False), ("door32", {}, False),
             ("tcp", {"INVITE_TELNET": "board"}, False), ("pipes", {"INVITE_TELNET": "server"}, True),
             ("door32", {"INVITE_TELNET": "server"}, True)]
    for kind, env, server in cases:
        what = f"{kind} door" + "".join(f", {k}={v}" for k, v in env.items())
        if kind == "door32":
            process, caller, _ = start_door32(env=environment(**env))
        else:
            process, caller = start_door_on(kind, environment(**env))
        check(caller.wait(lambda: STARTED in caller.received), f"{what}: the pre-prompt arrives")
        received = caller.bytes()
        if server:
            check(received.startswith(OFFER + STARTED), f"{what}: offers WILL ECHO and WILL SGA first",
                  repr(received[:20]))
        else:
            check(received.startswith(STARTED), f"{what}: sends no offer", repr(received[:20]))
        # What a client asks for: the server answers, a door behind a board never.
        caller.send(NEGOTIATION + IAC + bytes([DO, TIMING_MARK]) + IAC + b"\xfb\x20" + IAC + b"\xfd\x22")
        FACTS.walk(caller, [b"\r\n"], upto=2, what=what)
        caller.settle()
        _, commands = telnet_split(caller.bytes())
        if server:
            expected = [OFFER[:3], OFFER[3:6], OFFER[6:], IAC + bytes([DO, 3]), IAC + bytes([WILL, TIMING_MARK]),
                        IAC + b"\xfe\x20", IAC + b"\xfc\x22"]
            check(commands == expected, f"{what}: the offer, then an answer to each request, once",
                  repr(commands))
        else:
            check(IAC not in caller.bytes(), f"{what}: not one telnet byte", repr(commands))
        caller.hang_up()
        ended(process)


def test_interrupt_from_a_telnet_client():
    """What a telnet client in line mode sends for Ctrl-C, IAC IP and IAC DO
    TIMING-MARK: at a wait a key, whose screen comes after the timing mark's
    answer (the client shows nothing before it); in the stream break, the
    answer still sent before the connection closes. IAC BRK is Ctrl-C too."""
    interrupt = IAC + b"\xf4" + IAC + bytes([DO, TIMING_MARK])
    mark_answer = IAC + bytes([WILL, TIMING_MARK])
    process, caller = start_door_on("tcp")
    caller.send(NEGOTIATION)
    FACTS.walk(caller, [interrupt, b"\r\n"], upto=2, what="IP at a wait")
    received = caller.bytes()
    check(received.count(mark_answer) == 1 and received.index(mark_answer) < received.index(CLEAR),
          "IP at a wait: a key, and the mark answered before the next screen")
    FACTS.walk(caller, [b"\r\n"], start=2, upto=FACTS.stop_wait, what="IP in the stream")
    caller.wait_stream()
    caller.send(interrupt)
    check(ended(process) == -signal.SIGINT, "IP in the stream: break, as Ctrl-C")
    check(caller.wait_closed(), "IP in the stream: the connection closes")
    check(caller.bytes().count(mark_answer) == 2, "IP in the stream: the mark answered before the end")
    caller.hang_up()

    process, caller = start_door_on("unix")
    FACTS.walk(caller, [b"\r\n"], upto=FACTS.stop_wait, what="BRK in the stream")
    caller.wait_stream()
    caller.send(IAC + b"\xf3")
    check(ended(process) == -signal.SIGINT, "BRK in the stream, behind a board: break, as Ctrl-C")
    caller.hang_up()


def test_key_behind_a_flood_of_telnet_commands():
    """3 MB of IAC NOP in the stream, then a key: it stops the stream at
    once, as any key does, on a connection of each kind."""
    for kind in ("tcp", "pipes"):
        what = f"a key after a flood of NOPs, {kind}"
        process, caller = start_door_on(kind)
        FACTS.walk(caller, [b"\r\n"], upto=FACTS.stop_wait, what=what)
        caller.wait_stream()
        caller.send((IAC + b"\xf1") * 1_500_000)
        sent = time.monotonic()
        caller.send(b"k")
        stopped = caller.wait(lambda: FACTS.taken(caller, FACTS.stop_wait), 10)
        took = time.monotonic() - sent
        check(stopped, f"{what}: the key stops the stream", f"{caller.clears()} clears")
        check(took < 2, f"{what}: within a moment", f"{took:.1f} s")
        caller.hang_up()
        ended(process)


def test_time_left_zero():
    """A drop file whose caller has no time left: the run passes at once."""
    for kind in ("DOOR32.SYS", "DOOR.SYS"):
        what = f"{kind}, no time left"
        if kind == "DOOR32.SYS":
            process, caller, _ = start_door32(minutes_left=0)
        else:
            process, caller = start_door_sys(minutes_left=0)
        status = ended(process, 10)
        check(status == 0, f"{what}: the door runs through at once", f"status {status}")
        caller.wait_closed()
        check_whole_run(what, caller.bytes(), EXPECTED, FACTS, stream_seen=False)


def test_time_left_one_minute():
    """One minute left, the idle limit longer: the run ends after a minute,
    also in the middle of the stream; from each drop file, at the same time."""
    # A caller that takes some 300 KB/s, so that a minute's stream stays small.
    slow = lambda sock: Caller(sock, 16384, 0.05)  # noqa: E731
    env = environment(INVITE_IDLE_SECONDS="600")
    started = time.monotonic()
    doors = [("DOOR32.SYS", *start_door32(minutes_left=1, env=env, caller=slow)[:2]),
             ("DOOR.SYS", *start_door_sys(minutes_left=1, env=env, caller=slow))]
    for kind, _, caller in doors:
        FACTS.walk(caller, [b"z"], upto=FACTS.stop_wait, what=f"{kind}, one minute left")
    for kind, process, caller in doors:
        what = f"{kind}, one minute left"
        status = ended(process, 60 + PATIENCE)
        took = time.monotonic() - started
        check(status == 0, f"{what}: ends with status 0", f"status {status}")
        check(59 <= took < 60 + PATIENCE, f"{what}: after a minute, the stream stopped by it", f"{took:.1f} s")
        caller.wait_closed()
        check_whole_run(what, caller.bytes(), EXPECTED, FACTS)


# ---- DOOR32.SYS

def test_door32_run():
    """A whole run on the drop file's socket; other arguments are ignored;
    nothing goes to standard output; the caller's name is nowhere."""
    process, caller, out = start_door32(arguments_before=("-x", "NODE1"), arguments_after=("--door32-ignored", "7"))
    FACTS.walk(caller, [b"\r\n", b"a", IAC + IAC], what="DOOR32.SYS")
    check(ended(process) == 0, "DOOR32.SYS: ends with status 0")
    caller.wait_closed()
    received = caller.bytes()
    check_whole_run("DOOR32.SYS", received, EXPECTED, FACTS)
    out.seek(0)
    check(out.read() == b"", "DOOR32.SYS: nothing on standard output")
    check(process.stderr.read() == b"", "DOOR32.SYS: nothing on standard error")
    check(b"Aino" not in received and b"aino" not in received, "DOOR32.SYS: the caller's name is not shown")


def test_door_sys_run():
    """A whole run from a DOOR.SYS as boards write it (52 lines or the
    original 31, CR LF or LF): the caller on standard input and output, the
    DOS bytes exactly, no telnet command (the board has negotiated), the
    caller's name nowhere."""
    for lines, line_end in ((52, "\r\n"), (31, "\r\n"), (52, "\n")):
        what = f"DOOR.SYS of {lines} lines ending {line_end!r}"
        process, caller = start_door_sys(lines=lines, line_end=line_end)
        FACTS.walk(caller, [b"\r\n", b"a", IAC + IAC], what=what)
        check(ended(process) == 0, f"{what}: ends with status 0")
        caller.wait_closed()
        received = caller.bytes()
        check(received.startswith(STARTED), f"{what}: no telnet command", repr(received[:20]))
        check_whole_run(what, received, EXPECTED, FACTS)
        check(process.stderr.read() == b"", f"{what}: nothing on standard error")
        check(b"Aino" not in received and b"aino" not in received, f"{what}: the caller's name is not shown")


def test_drop_files_as_editors_write_them():
    """A drop file with a UTF-8 byte-order mark, or lines ended by CR, LF
    or CR LF, is read: the caller gets the pre-prompt and the key works."""
    for mark, line_end in (("\ufeff", "\r\n"), ("", "\r"), ("\ufeff", "\n"), ("\ufeff", "\r")):
        what = f"DOOR32.SYS with {'a byte-order mark and ' if mark else ''}line ends {line_end!r}"
        process, caller, _ = start_door32(line_end=line_end, mark=mark)
        check(caller.wait(lambda: STARTED in caller.received), f"{what}: the pre-prompt arrives",
              process.stderr.read1().decode(errors="replace") if process.poll() is not None else "")
        FACTS.walk(caller, [b"\r\n"], upto=2, what=what)
        caller.hang_up()
        ended(process)


def test_bad_drop_files():
    """A missing or malformed drop file, a handle that is no socket: a line
    on standard error, status 2, and nothing touched: the terminal the
    program was started in keeps its settings and gets nothing, the
    caller's socket gets nothing."""
    plain_file = open(os.path.join(WORK, "not-a-socket"), "w")
    listening = socket.socket()
    listening.bind(("127.0.0.1", 0))
    listening.listen(1)
    unconnected = socket.socket()
    datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    handles = [plain_file.fileno(), listening.fileno(), unconnected.fileno(), datagrams.fileno()]
    fifo = os.path.join(WORK, "door32.fifo")
    os.mkfifo(fifo)
    short_door_sys = write_door_sys("DOOR-short.SYS", "COM1:", 30, lines=30)
    cases = [
        ("a FIFO with no writer", ["--door32", fifo], {}, f"{fifo}: is not a regular file (a FIFO)"),
        ("a device", ["--door32", "/dev/zero"], {}, "/dev/zero: is not a regular file (a character device)"),
        ("INVITE_TELNET neither server nor board", None, {"env": {"INVITE_TELNET": "yes"}}, 'INVITE_TELNET must be "server"'),
        ("a missing file", ["--door32", os.path.join(WORK, "missing.sys")], {}, "cannot read the drop file"),
        ("no path after --door32", ["--door32"], {}, "needs the path"),
        ("ten lines", None, {"lines": 10}, "it has 10 lines, and one needs at least 11"),
        ("comm type 7", None, {"comm": "7"}, "the comm type"),
        ("comm type 1, serial", None, {"comm": "1"}, "serial"),
        ("a handle that is a file", None, {"handle": plain_file.fileno()},
         f"comm handle {plain_file.fileno()} is not a socket but a regular file"),
        ("a handle not open", None, {"handle": 900}, "comm handle 900 is not open in this program"),
        ("a handle that is a listening socket", None, {"handle": listening.fileno()},
         f"comm handle {listening.fileno()} is a listening socket, not a caller's connection"),
        ("a handle that is an unconnected socket", None, {"handle": unconnected.fileno()},
         f"comm handle {unconnected.fileno()} is a socket connected to no one"),
        ("a handle that is a socket of datagrams", None, {"handle": datagrams.fileno()}, "is a socket of datagrams"),
        ("a handle of 2^40", None, {"handle": 2 ** 40}, 'the comm handle, is "1099511627776", larger than any descriptor'),
        ("a DOOR.SYS of 30 lines", ["--doorsys", short_door_sys], {}, "it has 30 lines, and one needs at least 31"),
        ("a DOOR.SYS whose port is none", ["--doorsys", write_door_sys("DOOR-port.SYS", "LPT1:", 30)], {},
         'line 1, the comm port, is "LPT1:"'),
        ("a DOOR.SYS whose minutes are none", ["--doorsys", write_door_sys("DOOR-minutes.SYS", "COM1:", "soon")], {},
         'line 19, the minutes left, is "soon"'),
        ("a DOOR32.SYS given as a DOOR.SYS", ["--doorsys", write_drop_file("DOOR32-as.SYS", 2, 5, 30)], {},
         "not a DOOR.SYS drop file: it has 11 lines"),
        ("no path after --doorsys", ["--doorsys"], {}, "--doorsys needs the path of a DOOR.SYS drop file"),
        ("time left not a number", None, {"minutes": "soon"}, "the time left"),
        ("an idle limit that is no number", None, {"env": {"INVITE_IDLE_SECONDS": "5m"}}, "INVITE_IDLE_SECONDS"),
    ]
    for what, arguments, change, said in cases:
        client, server = socket_pair_for_door()
        handle = os.dup(server.fileno())
        server.close()
        if arguments is None:
            lines = [change.get("comm", "2"), str(change.get("handle", handle)), "38400", "BBS", "1", "Aino Caller",
                     "aino", "20", change.get("minutes", "30"), "1", "1"][:change.get("lines", 11)]
            path = os.path.join(WORK, f"bad-{handle}.sys")
            with open(path, "w") as f:
                f.write("\r\n".join(lines) + "\r\n")
            arguments = ["--door32", path]
        master, slave = pty.openpty()
        settings = termios.tcgetattr(slave)
        env = environment(**change.get("env", {}))
        process = subprocess.Popen([BINARY, *arguments], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                                   pass_fds=[handle, *handles], start_new_session=True)
        os.close(handle)
        status = ended(process, 10)
        error = process.stderr.read().decode(errors="replace")
        check(status == 2, f"{what}: status 2", f"status {status}")
        check(error.startswith("invite: ") and said in error and error.count("\n") == 1,
              f"{what}: one clear line on standard error", repr(error))
        check(termios.tcgetattr(slave) == settings, f"{what}: the terminal's settings untouched")
        os.set_blocking(master, False)
        try:
            shown = os.read(master, 4096)
        except OSError:
            shown = b""
        check(shown == b"", f"{what}: nothing written to the terminal", repr(shown[:80]))
        client.settimeout(5)
        try:
            sent = client.recv(4096)
        except OSError:
            sent = b""
        check(sent == b"", f"{what}: nothing sent to the caller", repr(sent[:80]))
        client.close()
        os.close(master)
        os.close(slave)
    for opened in (plain_file, listening, unconnected, datagrams):
        opened.close()


def test_local_caller_time():
    """A drop file's local caller (DOOR32.SYS's comm type 0, DOOR.SYS's COM0:)
    is on the program's own terminal, timed: with no time left the run
    passes at once there."""
    for arguments in (["--door32", write_drop_file("DOOR32-local.SYS", 0, 0, 0)],
                      ["--doorsys", write_door_sys("DOOR-local.SYS", "COM0:", 0)]):
        local_caller_time(arguments)


def local_caller_time(arguments):
    what = f"local caller of {arguments[0]}"
    master, slave = pty.openpty()
    process = subprocess.Popen([BINARY, *arguments], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                               env=environment(TERM="xterm", LANG="C.UTF-8"), start_new_session=True)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    status = ended(process, 10)
    os.close(master)
    check(status == 0, f"{what}, no time left: ends with status 0", f"status {status}")
    check(shown.count(CLEAR) == FACTS.clears, f"{what}, no time left: every wait passes on its terminal",
          f"{shown.count(CLEAR)} clears")
    check("tässä".encode() in shown, f"{what}: the terminal gets its own set (UTF-8)")


def test_no_door_without_a_connection():
    """Input from a file and output to a pipe stay a redirection: no clears
    in the output, no caller's time."""
    done = subprocess.run(["setsid", "--wait", BINARY], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          env=environment(INVITE_IDLE_SECONDS="nonsense"), timeout=PATIENCE)
    check(done.returncode == 0 and CLEAR not in done.stdout and done.stdout == EXPECTED,
          "not a door: the redirected bytes as before, the idle limit not read", f"status {done.returncode}")


def main():
    try:
        run_tests()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    finish()


def run_tests():
    if "--time-left" in sys.argv:
        test_time_left_one_minute()
    else:
        test_telnet_client_keys()
        test_key_counts()
        test_nothing_to_the_local_terminal()
        test_ctrl_c_in_the_stream()
        test_door32_run()
        test_door_sys_run()
        test_drop_files_as_editors_write_them()
        test_bad_drop_files()
        test_no_door_without_a_connection()
        test_local_caller_time()
        test_idle_limit()
        test_idle_setting()
        test_time_left_zero()
        test_caller_who_takes_nothing()
        test_caller_who_walks_away_in_the_stream()
        test_caller_who_stops_reading()
        test_telnet_server_or_not()
        test_interrupt_from_a_telnet_client()
        test_key_behind_a_flood_of_telnet_commands()
        test_hang_up_at_every_stage()


if __name__ == "__main__":
    main()
