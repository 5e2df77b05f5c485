"""What the door tests share: callers on sockets, and what a caller must get.

A caller is a client socket that reads everything the door sends into
`received`, in a thread of its own, so that the door is never held back
by the test. What a door sends is the redirected output's DOS bytes with
the clears in the stream; `check_whole_run` holds a caller's bytes to
that.
"""
import json
import os
import re
import select
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from checks import check, process_stat  # noqa: E402
from words import Words  # noqa: E402

CLEAR = b"\x1b[H\x1b[2J"
STREAM_LINE = re.compile(rb"vau (\d{1,2})\r\n")
IAC = b"\xff"
# What a telnet client sends first: IAC DO ECHO, IAC WILL SGA.
NEGOTIATION = IAC + b"\xfd\x01" + IAC + b"\xfb\x03"
# What the door offers first as a telnet server: IAC WILL ECHO, IAC WILL SGA,
# IAC DO TERMINAL-TYPE.
OFFER = IAC + b"\xfb\x01" + IAC + b"\xfb\x03" + IAC + b"\xfd\x18"
WILL, WONT, DO, DONT, SB, SE = 251, 252, 253, 254, 250, 240
TIMING_MARK = 6
TERMINAL_TYPE = 24
# A generous bound for anything to happen: the machine may be busy.
PATIENCE = 30


SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def readme_command(start_of_line):
    """A recipe's command line as the README has it: the words of the line
    that starts so, its environment variables left out. None if there is none."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        for line in f:
            words = line.split()
            while words and "=" in words[0] and not words[0].startswith("-"):
                words = words[1:]
            if " ".join(words).startswith(start_of_line):
                return words
    return None


def unit_settings(path):
    """The settings of a systemd unit file: name -> list of values."""
    settings = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(("#", ";", "[")) and "=" in line:
                name, value = line.split("=", 1)
                settings.setdefault(name.strip(), []).append(value.strip())
    return settings


def free_port():
    """A port free on 127.0.0.1 now; whoever binds it next may still lose
    it to another program, and says so."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, bound=PATIENCE):
    """Until something listens on 127.0.0.1:port. False if nothing does."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        with socket.socket() as probe:
            probe.settimeout(1)
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.05)
    return False


def port_listened(port):
    """Whether a listening socket on the port is there (from /proc, no connection made)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A" and int(fields[1].split(":")[1], 16) == port:
                        return True
        except OSError:
            pass
    return False


class Facts:
    """The run's shape, from invite-facts: the waits of a whole run (key
    reads, numbered from 0), what each is, and what shows a caller that the
    key pressed at it was taken."""

    def __init__(self, build):
        tool = os.path.join(build, "invite-facts")

        def ask(what):
            return json.loads(subprocess.run([tool, what], stdout=subprocess.PIPE, check=True,
                                             timeout=PATIENCE).stdout)
        screens = ask("screens")
        self.pre_prompt_lines = screens["pre_prompt_lines"]
        self.screen_lines = screens["screen_lines"]
        self.clears = screens["clears"]
        self.key_reads = screens["key_reads"]
        self.clears_before_waits = screens["clears_before_waits"]
        self.interlude_after_screens = screens["interlude_after_screens"]
        # The interlude's waits: its blank pause, the stream's stop, the
        # remark's.
        self.pause_wait = screens["interlude_waits"][0]
        self.stop_wait = screens["interlude_stop_wait"]
        self.remark_bytes = ask("interlude")["remark_bytes"]
        names = {0: "pre-prompt", self.pause_wait: "the blank interlude", self.stop_wait: "the stream"}
        names.update({wait: f"screen {number}" for number, wait in enumerate(screens["screen_waits"], 1)})
        self.stages = [names.get(wait, "the remark") for wait in range(self.key_reads)]
        self.words = Words(tool)

    def piece_lines(self):
        """The lines of each piece of a whole run between its clears: the
        pre-prompt, the screens, the interlude's blank (0) and its stream
        and remark (None: any), the nothing after the last clear."""
        lines = [self.pre_prompt_lines]
        for number, count in enumerate(self.screen_lines):
            if number == self.interlude_after_screens:
                lines += [0, None]
            lines.append(count)
        if self.interlude_after_screens == len(self.screen_lines):
            lines += [0, None]
        return lines + [0]

    def clears_after(self, wait):
        """The clears a caller has once the key at `wait` is taken."""
        return self.clears_before_waits[wait + 1] if wait + 1 < self.key_reads else self.clears

    def taken(self, caller, wait):
        """Whether the key pressed at `wait` shows as taken: the clears
        after it; at the blank pause, the stream running; at the stream,
        the stream stopped with the remark after it."""
        if wait == self.pause_wait:
            return len(STREAM_LINE.findall(caller.received[-4000:])) >= 20
        if wait == self.stop_wait:
            tail = caller.received[caller.received.rfind(CLEAR) + len(CLEAR):]
            return (caller.received.count(CLEAR) >= self.clears_after(wait)
                    and len(STREAM_LINE.sub(b"", bytes(tail))) >= self.remark_bytes)
        return caller.received.count(CLEAR) >= self.clears_after(wait)

    def walk(self, caller, keys, upto=None, start=0, what="caller"):
        """Presses the keys of waits start..upto-1 (upto: the whole run),
        each once the one before shows as taken; key i is keys[i % len(keys)]."""
        for number in range(start, self.key_reads if upto is None else upto):
            caller.send(keys[number % len(keys)])
            if not check(caller.wait(lambda: self.taken(caller, number)),
                         f"{what}: the key at {self.stages[number]} is taken",
                         f"{caller.clears()} clears, {len(caller.received)} bytes"):
                return False
        return True


def redirected_bytes(binary):
    """The program's redirected output with input at its end: the DOS bytes
    of a whole run, no clears (no controlling terminal to clear), no stream."""
    done = subprocess.run(["setsid", "--wait", binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          timeout=PATIENCE, check=True)
    return done.stdout


def telnet_split(received):
    """(data, commands) of what a door sent: IAC IAC is the data byte 255,
    IAC and a verb and an option, a subnegotiation (IAC SB ... IAC SE), or
    IAC and a command byte a command, kept as bytes."""
    data = bytearray()
    commands = []
    at = 0
    while at < len(received):
        byte = received[at]
        if byte != 255:
            data.append(byte)
            at += 1
        elif at + 1 < len(received) and received[at + 1] == 255:
            data.append(255)
            at += 2
        elif at + 1 < len(received) and WILL <= received[at + 1] <= DONT:
            commands.append(bytes(received[at:at + 3]))
            at += 3
        elif at + 1 < len(received) and received[at + 1] == SB:
            end = received.find(IAC + bytes([SE]), at + 2)
            end = len(received) if end < 0 else end + 2
            commands.append(bytes(received[at:end]))
            at = end
        else:
            commands.append(bytes(received[at:at + 2]))
            at += 2
    return bytes(data), commands


def check_whole_run(what, received, expected, facts, stream_seen=True):
    """A caller's bytes of a whole run: the DOS bytes with the clears in
    their places, the stream's lines in the interlude, before its remark;
    any telnet commands of a door that is the telnet server left out."""
    received, _ = telnet_split(received)
    pieces = received.split(CLEAR)
    if not check(len(pieces) == facts.clears + 1, f"{what}: {facts.clears} clears",
                 f"{len(pieces) - 1} clears in {len(received)} bytes"):
        return False
    lines = facts.piece_lines()
    for number, (piece, count) in enumerate(zip(pieces, lines)):
        if count is not None:
            found = piece.count(b"\r\n")
            check(found == count, f"{what}: piece {number} has {count} lines", f"{found}: {piece[:80]!r}")
    stream = STREAM_LINE.findall(pieces[lines.index(None)])
    if stream_seen:
        check(len(stream) > 0, f"{what}: the stream ran")
    without_stream = STREAM_LINE.sub(b"", b"".join(pieces))
    return check(without_stream == expected, f"{what}: the DOS bytes exactly",
                 f"{len(without_stream)} bytes against {len(expected)}; first difference at "
                 f"{next((i for i, (a, b) in enumerate(zip(without_stream, expected)) if a != b), min(len(without_stream), len(expected)))}")


class Caller:
    """A caller's connection: what arrives is kept in `received`."""

    def __init__(self, sock, read_size=65536, pause=0.0):
        """`pause` seconds after each read of at most read_size bytes: a
        caller on a slower link."""
        self.sock = sock
        self.read_size = read_size
        self.pause = pause
        self.received = bytearray()
        self.closed = False  # the far end closed, or the connection failed
        self.reading = True  # False: the caller stops taking what comes
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    @classmethod
    def connect(cls, port):
        sock = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
        sock.settimeout(None)
        return cls(sock)

    def _read(self):
        while self.reading:
            try:
                data = self.sock.recv(self.read_size)
            except OSError:
                data = b""
            if self.pause:
                time.sleep(self.pause)
            with self.lock:
                if not data:
                    self.closed = True
                    self.lock.notify_all()
                    return
                self.received += data
                self.lock.notify_all()

    def clears(self):
        with self.lock:
            return self.received.count(CLEAR)

    def wait(self, condition, bound=PATIENCE):
        """Until condition() holds (or the connection ends); whether it holds."""
        deadline = time.monotonic() + bound
        with self.lock:
            while not condition() and not self.closed:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.lock.wait(left)
            return condition()

    def wait_clears(self, count, bound=PATIENCE):
        return self.wait(lambda: self.received.count(CLEAR) >= count, bound)

    def wait_stream(self, lines=20, bound=PATIENCE):
        return self.wait(lambda: len(STREAM_LINE.findall(self.received[-4000:])) >= lines, bound)

    def wait_closed(self, bound=PATIENCE):
        return self.wait(lambda: self.closed, bound)

    def stop_reading(self):
        """From the next read on, nothing more is taken, as from a terminal
        that stopped reading; the reader ends."""
        self.reading = False

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def quiet_for(self, seconds):
        """Whether nothing arrives for that long."""
        with self.lock:
            before = len(self.received)
        time.sleep(seconds)
        with self.lock:
            return len(self.received) == before

    def settle(self, quiet=0.3, bound=PATIENCE):
        """Until nothing has arrived for `quiet` seconds."""
        deadline = time.monotonic() + bound
        while not self.quiet_for(quiet) and time.monotonic() < deadline:
            pass

    def hang_up(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.reader.join(PATIENCE)

    def bytes(self):
        with self.lock:
            return bytes(self.received)


def ended(process, bound=PATIENCE):
    """The process's status once it ends; killed, "still running", if it
    has not within the bound."""
    try:
        return process.wait(bound)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return "still running"


def wait_gone(pid, bound=PATIENCE):
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        stat = process_stat(pid)
        if stat is None or stat[1] == "Z":
            return True
        time.sleep(0.02)
    return False


def open_descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = process_stat(int(entry))
            if stat and stat[2] == pid and stat[1] != "Z":
                found.append(int(entry))
    return found


class PipeEnds:
    """A caller's end of a door on two pipes, as a socket to Caller."""

    def __init__(self, from_door, to_door):
        self.from_door = from_door
        self.to_door = to_door

    def recv(self, size):
        """Read by the caller's reader alone, which closes its end at the end."""
        try:
            data = os.read(self.from_door, size)
        except OSError:
            data = b""
        if not data:
            self.close_reading_end()
        return data

    def close_reading_end(self):
        """Once the reader is done."""
        if self.from_door is not None:
            os.close(self.from_door)
            self.from_door = None

    def sendall(self, data):
        while data:
            data = data[os.write(self.to_door, data):]

    def shutdown(self, how):
        pass

    def close(self):
        """The keys' end; the door then ends and closes the other."""
        try:
            os.close(self.to_door)
        except OSError:
            pass


def start_door_on(binary, kind, env, caller=Caller, stderr=subprocess.PIPE):
    """The program as a stdio door on a connection of the kind: "tcp" (a
    loopback TCP connection), "unix" (a Unix socket pair, as socat without
    nofork or a board gives), "pipes" (one pipe each way, as a board that
    runs doors on pipes). (process, caller)."""
    if kind == "tcp":
        client, server = socket_pair_for_door()
        door_in = door_out = server
    elif kind == "unix":
        client, server = socket.socketpair()
        door_in = door_out = server
    else:
        keys_read, keys_written = os.pipe()
        screens_read, screens_written = os.pipe()
        client = PipeEnds(screens_read, keys_written)
        door_in, door_out = keys_read, screens_written
    process = subprocess.Popen([binary], stdin=door_in, stdout=door_out, stderr=stderr, env=env,
                               start_new_session=True)
    for end in {door_in, door_out}:
        end.close() if hasattr(end, "close") else os.close(end)
    return process, caller(client)


def socket_pair_for_door():
    """A loopback TCP connection: (the caller's end, the board's end)."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname(), timeout=PATIENCE)
        server, _ = listener.accept()
    client.settimeout(None)
    return client, server
