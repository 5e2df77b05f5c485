"""Callers who try to hold a door, and telnet clients of every manner,
against the program as a stdio door: callers who send anything but keys
without a pause (IAC NOP, negotiation), a client that answers every answer,
one that sends the same request thousands of times, a timing mark and Are
You There at a wait, and clients that name their terminal (or do not).

usage: hostile_caller_test.py BUILD [--floods | --manners]
  --floods: only the callers who never stop sending (the longest part)
  --manners: only the telnet clients' manners and terminal types
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callers import (CLEAR, DO, DONT, IAC, PATIENCE, SB, SE, TERMINAL_TYPE, TIMING_MARK, WILL, WONT,  # noqa: E402
                     Caller, Facts, check_whole_run, ended, redirected_bytes, socket_pair_for_door,
                     start_door_on, telnet_split)
from checks import check, finish  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
BINARY = os.path.join(BUILD, "invite")
FACTS = Facts(BUILD)
EXPECTED = redirected_bytes(BINARY)
NOP = IAC + b"\xf1"
AYT = IAC + b"\xf6"
IDLE = 2
PRE_PROMPT = FACTS.words.pre_prompt.split("\a")[0]
STARTED = FACTS.words.start.encode()  # what a caller gets first


def start_door(kind, env=None):
    """The program as a stdio door on a fresh connection of the kind ("tcp",
    its telnet server; "unix" and "pipes", as behind a board); (process, caller)."""
    return start_door_on(BINARY, kind, {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **(env or {})},
                         stderr=subprocess.DEVNULL)


class Flood:
    """Sends `chunk` again and again from a thread of its own, never
    pausing, until the door's end stops taking it or stop() is called."""

    def __init__(self, caller, chunk):
        self.caller = caller
        self.chunk = chunk * (65536 // len(chunk))
        self.running = True
        self.thread = threading.Thread(target=self._send, daemon=True)
        self.thread.start()

    def _send(self):
        while self.running and self.caller.send(self.chunk):
            pass

    def stop(self):
        self.running = False
        self.thread.join(PATIENCE)


# What a caller who never presses a key may send without a pause: telnet's
# no-operation, or negotiation that never ends (offers and requests and their
# withdrawals, a timing mark, a subnegotiation).
FLOODS = [("IAC NOP", NOP),
          ("negotiation", IAC + bytes([WILL, 31]) + IAC + bytes([DO, 32]) + IAC + bytes([WONT, 31]) +
           IAC + bytes([DONT, 32]) + IAC + bytes([DO, TIMING_MARK]) + IAC + bytes([SB, 31, 0, 80, 0, 25]) + IAC +
           bytes([SE]))]


def test_floods_end_at_the_idle_limit():
    """A caller that sends anything but keys without a pause is gone within
    the idle limit and a second of its last key: at a screen ten times on
    each kind of connection, and in the stream."""
    for kind in ("tcp", "unix", "pipes"):
        for name, chunk in FLOODS:
            for stage, runs in (("screen 1", 10), ("the stream", 2)):
                worst = 0.0
                for run in range(runs):
                    what = f"{name} flood at {stage}, {kind}, run {run + 1}"
                    process, caller = start_door(kind, {"INVITE_IDLE_SECONDS": str(IDLE)})
                    upto = 1 if stage == "screen 1" else FACTS.stop_wait
                    if not FACTS.walk(caller, [b"\r"], upto=upto, what=what):
                        ended(process, 0)
                        caller.hang_up()
                        continue
                    last_key = time.monotonic()
                    flood = Flood(caller, chunk)
                    status = ended(process, IDLE + PATIENCE)
                    took = time.monotonic() - last_key
                    flood.stop()
                    worst = max(worst, took)
                    check(status == 0, f"{what}: the run ends as at the end of input", f"status {status}")
                    check(took <= IDLE + 1, f"{what}: within {IDLE + 1} s of the last key", f"{took:.2f} s")
                    caller.wait_closed()
                    check(caller.clears() == FACTS.clears, f"{what}: every wait passed", f"{caller.clears()} clears")
                    caller.hang_up()
                print(f"{name} flood at {stage}, {kind}: gone at worst {worst:.2f} s after the last key "
                      f"(idle limit {IDLE} s)", flush=True)


# ---- Telnet's manners, the program the telnet server

def negotiations(received):
    """The option negotiations among what the door sent, as bytes."""
    return [command for command in telnet_split(received)[1] if len(command) == 3 and WILL <= command[1] <= DONT]


FLIP = {WILL: DO, DO: WILL, WONT: DONT, DONT: WONT}


def test_flip_every_answer_client():
    """A client that, after a burst of every request for options 0-39 and
    255, answers each of the door's negotiations the other way round (WILL
    with DO, DO with WILL, WONT with DONT, DONT with WONT): the talk dies
    out, fewer than 50 negotiations once the burst's own answers are in,
    and the door still takes keys."""
    process, caller = start_door("tcp")
    burst = b"".join(IAC + bytes([verb, option]) for option in [*range(40), 255] for verb in (WILL, DO, WONT, DONT))
    caller.send(burst)
    answered = 0
    quiet_since = time.monotonic()
    settled_at = None
    deadline = time.monotonic() + 2 + 3
    after_settling = 0
    while time.monotonic() < deadline:
        time.sleep(0.01)
        found = negotiations(caller.bytes())
        fresh = found[answered:]
        answered = len(found)
        if fresh:
            quiet_since = time.monotonic()
            caller.send(b"".join(IAC + bytes([FLIP[command[1]], command[2]]) for command in fresh))
        if settled_at is None and (time.monotonic() - quiet_since > 0.5 or time.monotonic() > deadline - 3):
            settled_at = time.monotonic()
            before_counting = answered
        if settled_at is not None:
            after_settling = answered - before_counting
    print(f"flip-every-answer client: {answered} negotiations from the door in all, "
          f"{after_settling} once the burst's answers were in", flush=True)
    check(after_settling < 50, "flip-every-answer client: fewer than 50 negotiations after its burst",
          f"{after_settling}")
    check(len(telnet_split(caller.bytes())[1]) < 400, "flip-every-answer client: a few hundred answers in all",
          f"{len(telnet_split(caller.bytes())[1])}")
    FACTS.walk(caller, [b"\r"], upto=2, what="flip-every-answer client")
    caller.hang_up()
    ended(process)


def test_same_request_thousands_of_times():
    """The same request five thousand times over, again and again for three
    seconds: the door answers a few hundred bytes a second at most, nothing
    once the client stops, and still takes the next key."""
    for name, request in (("DO NAWS", IAC + bytes([DO, 31])), ("WILL LINEMODE", IAC + bytes([WILL, 34])),
                          ("Are You There", AYT), ("a NOP and a timing mark", NOP + IAC + bytes([DO, TIMING_MARK]))):
        what = f"{name} thousands of times"
        process, caller = start_door("tcp")
        check(caller.wait(lambda: STARTED in caller.received), f"{what}: the pre-prompt arrives")
        before = len(caller.bytes())
        started = time.monotonic()
        while time.monotonic() - started < 3:
            caller.send(request * 5000)
            time.sleep(0.05)
        took = time.monotonic() - started
        caller.settle(0.5)
        answered = len(caller.bytes()) - before
        check(answered <= 600 + 300 * took, f"{what}: a few hundred bytes a second at most",
              f"{answered} bytes in {took:.1f} s")
        check(answered > 0, f"{what}: answered at all")
        check(caller.quiet_for(1.5), f"{what}: nothing once the client stops")
        FACTS.walk(caller, [b"\r"], upto=2, what=what)
        caller.hang_up()
        ended(process)


def test_answers_at_a_wait():
    """A timing mark asked for at the pre-prompt is answered at once, no key
    pressed (the best of five within 0.1 s); Are You There is answered with
    a short line; neither is a key."""
    mark_answer = IAC + bytes([WILL, TIMING_MARK])
    best = None
    for _ in range(5):
        process, caller = start_door("tcp")
        check(caller.wait(lambda: STARTED in caller.received), "timing mark: the pre-prompt arrives")
        caller.settle(0.2)
        asked = time.monotonic()
        caller.send(IAC + bytes([DO, TIMING_MARK]))
        answered = caller.wait(lambda: mark_answer in caller.received, 5)
        took = time.monotonic() - asked
        check(answered, "timing mark at the pre-prompt: answered with no key pressed")
        best = took if best is None else min(best, took)
        caller.send(AYT)
        check(caller.wait(lambda: b"\r\n[Yes]\r\n" in caller.received, 5), "Are You There: a short line")
        caller.settle(0.2)
        check(caller.clears() == 0, "a timing mark and Are You There are no keys", f"{caller.clears()} clears")
        caller.hang_up()
        ended(process)
    print(f"timing mark at the pre-prompt: answered in {best * 1000:.1f} ms at best of 5", flush=True)
    check(best is not None and best < 0.1, "timing mark at the pre-prompt: within 0.1 s", f"{best}")


class TerminalClient(Caller):
    """A telnet client that agrees to give its terminal type and names it
    `name` when asked; name None: refuses (WONT TERMINAL-TYPE)."""

    def __init__(self, sock, name):
        self.name = name
        self.answered = False
        super().__init__(sock)

    def _read(self):
        answer = threading.Thread(target=self._answer, daemon=True)
        answer.start()
        super()._read()

    def _answer(self):
        ask = IAC + bytes([DO, TERMINAL_TYPE])
        send = IAC + bytes([SB, TERMINAL_TYPE, 1]) + IAC + bytes([SE])
        if not self.wait(lambda: ask in self.received):
            return
        if self.name is None:
            self.send(IAC + bytes([WONT, TERMINAL_TYPE]))
            return
        self.send(IAC + bytes([WILL, TERMINAL_TYPE]))
        if self.wait(lambda: send in self.received):
            self.send(IAC + bytes([SB, TERMINAL_TYPE, 0]) + self.name.upper().encode() + IAC + bytes([SE]))
            self.answered = True


def test_terminal_types():
    """A client that names a terminal of today gets UTF-8, translated as the
    terminal build translates (the block glyph and the letters as UTF-8),
    and its keys decoded as there; a PC ANSI name, a refusal or no answer
    at all the DOS bytes, exactly, and a key a byte."""
    block = "█".encode()
    cases = [("xterm-256color", "utf-8"), ("tmux-256color", "utf-8"), ("linux", "utf-8"),
             ("ansi-bbs", "dos"), ("syncterm", "dos"), ("ansi", "dos"), (None, "dos"), ("no answer", "dos")]
    for name, speaks in cases:
        what = f"terminal type {name or 'refused'}"
        client, server = socket_pair_for_door()
        process = subprocess.Popen([BINARY], stdin=server, stdout=server, stderr=subprocess.DEVNULL,
                                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, start_new_session=True)
        server.close()
        caller = Caller(client) if name == "no answer" else TerminalClient(client, name)
        check(caller.wait(lambda: STARTED in caller.received), f"{what}: the pre-prompt arrives")
        # An arrow key and a letter: decoded as a terminal's (two codes and
        # one, three waits), or each of their five bytes a key.
        waits = 3 if speaks == "utf-8" else 5
        caller.send(b"\x1b[B" + "ä".encode())
        caller.wait_clears(FACTS.clears_after(waits - 1))
        caller.settle()
        check(caller.clears() == FACTS.clears_after(waits - 1), f"{what}: an arrow key and a letter pass {waits} waits",
              f"{caller.clears()} clears")
        received = telnet_split(caller.bytes())[0]
        if speaks == "utf-8":
            check(PRE_PROMPT.encode() in received and block in received and PRE_PROMPT.encode("cp437") not in received,
                  f"{what}: UTF-8, the letters and the block glyph", repr(received[:120]))
            check(b"\r\n" in received and b"\r\r" not in received, f"{what}: one CR a line")
        else:
            check(PRE_PROMPT.encode("cp437") in received and block not in received, f"{what}: code page 437",
                  repr(received[:120]))
        FACTS.walk(caller, [b"\r"], start=waits, what=what)
        check(ended(process) == 0, f"{what}: ends with status 0")
        caller.wait_closed()
        if speaks == "dos":
            check_whole_run(what, caller.bytes(), EXPECTED, FACTS)
        else:
            check(telnet_split(caller.bytes())[0].count(CLEAR) == FACTS.clears, f"{what}: every clear")
        caller.hang_up()


def main():
    floods = "--manners" not in sys.argv[2:]
    manners = "--floods" not in sys.argv[2:]
    if manners:
        test_answers_at_a_wait()
        test_terminal_types()
        test_flip_every_answer_client()
        test_same_request_thousands_of_times()
    if floods:
        test_floods_end_at_the_idle_limit()
    finish()


if __name__ == "__main__":
    main()
