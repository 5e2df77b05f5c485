"""Callers arriving all at once, each its own door started per connection
on the loopback by one of the README's recipes, run as written (its port
and the program's path this run's): every caller is taken, walks a whole
run and gets the exact bytes and a stream of its own (the values of the
generator from one seed, unbroken); while all of them wait at a screen
the memory of each door is read from /proc; when they have hung up no
process of the program and no descriptor of the engine's is left. Bounded
in count and time, it stops by itself.

The recipes: "socat", the README's socat line; "activate", its
systemd-socket-activate line; "units", the command line and environment
of docs/serving's systemd units under systemd-socket-activate.

usage: many_callers_test.py BUILD RECIPE [CALLERS]
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callers import (CLEAR, NEGOTIATION, PATIENCE, SOURCE, STREAM_LINE, Caller, Facts, check_whole_run,  # noqa: E402
                     free_port, open_descriptors, readme_command, redirected_bytes, unit_settings, wait_for_port)
from checks import check, fail, finish, processes_running  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
RECIPE = sys.argv[2]
CALLERS = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
FACTS = Facts(BUILD)
EXPECTED = redirected_bytes(os.path.join(BUILD, "invite"))
WORK = tempfile.mkdtemp(prefix="invite-many-")
# A copy of the program of this run's own, so that its processes are told
# by their executable from those of other tests running at the same time.
BINARY = os.path.join(WORK, "invite")
shutil.copy2(os.path.join(BUILD, "invite"), BINARY)
BOUND = 240  # seconds for the whole test


def doors():
    return processes_running(BINARY)


def memory_of(pid):
    """(Rss, Pss, private) of a process in kB, from smaps_rollup."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    values[parts[0][:-1]] = int(parts[1])
    except OSError:
        return None
    return values.get("Rss", 0), values.get("Pss", 0), values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)


def stream_values(received):
    piece = received.split(CLEAR)[6] if received.count(CLEAR) >= 6 else b""
    return [int(value) for value in STREAM_LINE.findall(piece)]


def generator_values(seed, count):
    out = subprocess.run([os.path.join(BUILD, "invite-facts"), "stream", str(seed), str(count)],
                         stdout=subprocess.PIPE, check=True, timeout=PATIENCE).stdout
    return [int(line) for line in out.split()]


def retransmissions(sock):
    """The segments a connection has sent again (TCP_INFO's tcpi_total_retrans)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
    return struct.unpack_from("I", info, 100)[0]


def recipe_command(port):
    """The recipe's engine command line on 127.0.0.1:port, and its environment."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if RECIPE == "socat":
        words = readme_command("socat TCP-LISTEN:")
        return [word.replace("TCP-LISTEN:2323,", f"TCP-LISTEN:{port},bind=127.0.0.1,")
                .replace("/usr/local/bin/invite", BINARY) for word in words], env
    if RECIPE == "activate":
        words = readme_command("systemd-socket-activate -l 0.0.0.0:2323 ")
        return [f"127.0.0.1:{port}" if word == "0.0.0.0:2323" else BINARY if word == "/usr/local/bin/invite" else word
                for word in words], env
    service = unit_settings(os.path.join(SOURCE, "docs", "serving", "invite-door@.service"))
    socket_unit = unit_settings(os.path.join(SOURCE, "docs", "serving", "invite-door.socket"))
    check(socket_unit.get("Accept") == ["yes"], "the socket unit starts a door per connection")
    check(service.get("StandardInput") == ["socket"] and service.get("StandardOutput") == ["socket"],
          "the service's standard input and output are the connection")
    program, *arguments = service["ExecStart"][0].split()
    check(os.path.basename(program) == "invite", "the service runs the program", program)
    settings = [f"-E{value}" for line in service.get("Environment", []) for value in line.split()]
    check(any(value.startswith("-EINVITE_IDLE_SECONDS=") for value in settings), "the service sets the idle limit")
    return ["systemd-socket-activate", "-l", f"127.0.0.1:{port}", "--accept", "--inetd", *settings,
            BINARY, *arguments], env


def main():
    if RECIPE == "units" and not os.path.exists(os.path.join(SOURCE, "docs", "serving", "invite-door@.service")):
        print("skipped: no systemd units in docs/serving", flush=True)
        sys.exit(77)
    for attempt in range(5):
        port = free_port()
        command, env = recipe_command(port)
        engine = subprocess.Popen(command, start_new_session=True, stderr=subprocess.DEVNULL, env=env)
        if wait_for_port(port, 10):
            break
        engine.kill()
        engine.wait()
    else:
        fail(f"{RECIPE} starts", " ".join(command))
        finish()
    print(f"{RECIPE}: {' '.join(command)}", flush=True)
    deadline = time.monotonic() + BOUND
    try:
        # The connection that found the port is gone: its door ends.
        while doors() and time.monotonic() < deadline:
            time.sleep(0.05)
        engine_descriptors = open_descriptors(engine.pid)
        seeded_from = int(time.time()) - 1

        # Every caller connects at the same moment, as a crowd arrives.
        callers = [None] * CALLERS
        connect_times = [None] * CALLERS
        start_line = threading.Barrier(CALLERS, timeout=BOUND)

        def arrive(number):
            try:
                start_line.wait()
                began = time.monotonic()
                sock = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
                connect_times[number] = time.monotonic() - began
                sock.settimeout(None)
                callers[number] = Caller(sock)
            except (OSError, threading.BrokenBarrierError) as error:
                fail(f"caller {number} is taken", str(error))

        arriving = [threading.Thread(target=arrive, args=(n,), daemon=True) for n in range(CALLERS)]
        arrived_from = time.monotonic()
        for thread in arriving:
            thread.start()
        for thread in arriving:
            thread.join(max(1, deadline - time.monotonic()))
        taken_in = time.monotonic() - arrived_from
        connected = sum(caller is not None for caller in callers)
        check(connected == CALLERS, f"all {CALLERS} callers arriving at once are taken", f"{connected}")
        times = sorted(t for t in connect_times if t is not None)
        print(f"{CALLERS} callers connected at once in {taken_in:.2f} s; connect median "
              f"{times[len(times) // 2] * 1000:.0f} ms, longest {times[-1] * 1000:.0f} ms", flush=True)
        if connected < CALLERS:
            finish()
        at_screen_2 = threading.Barrier(CALLERS + 1, timeout=BOUND)
        measured = threading.Barrier(CALLERS + 1, timeout=BOUND)  # all wait while the doors are looked at
        results = [False] * CALLERS

        def call(number):
            caller = callers[number]
            caller.send(NEGOTIATION)
            ok = FACTS.walk(caller, [b"\r\n"], upto=2, what=f"caller {number}")
            try:
                at_screen_2.wait()
                measured.wait()
            except threading.BrokenBarrierError:
                return
            ok = ok and FACTS.walk(caller, [b"\r\n", b"a", b"\r\x00"], start=2, what=f"caller {number}")
            results[number] = ok and caller.wait_closed()

        threads = [threading.Thread(target=call, args=(n,), daemon=True) for n in range(CALLERS)]
        for thread in threads:
            thread.start()
        try:
            at_screen_2.wait()
        except threading.BrokenBarrierError:
            fail("every caller reaches screen 2")
        running = doors()
        check(len(running) == CALLERS, f"{CALLERS} doors at once", f"{len(running)}")
        memory = [m for m in (memory_of(pid) for pid in running) if m]
        if memory:
            rss = sum(m[0] for m in memory) / len(memory)
            pss = sum(m[1] for m in memory) / len(memory)
            private = sum(m[2] for m in memory) / len(memory)
            print(f"memory per caller, {len(memory)} doors waiting at screen 2: Rss {rss:.0f} kB, "
                  f"Pss {pss:.0f} kB, private {private:.0f} kB", flush=True)
        try:
            measured.wait()
        except threading.BrokenBarrierError:
            fail("the callers go on after the look at their doors")
        for thread in threads:
            thread.join(max(1, deadline - time.monotonic()))
        seeded_to = int(time.time()) + 1
        check(all(results), "every caller walks a whole run", f"{results.count(False)} did not")

        sequences = {}
        longest = max((len(stream_values(c.bytes())) for c in callers), default=0)
        for seed in range(seeded_from, seeded_to + 1):
            sequences[seed] = generator_values(seed & 0xFFFF, longest)
        # A connection the listen queue had no room for is taken only when the
        # caller's system sends its SYN again, a second later (or its first
        # bytes, when the queue dropped the handshake's last ACK): on the
        # loopback nothing else makes a connection send anything twice.
        sent_again = [retransmissions(caller.sock) for caller in callers]
        print(f"connections that had to send anything again: {sum(n > 0 for n in sent_again)}", flush=True)
        check(sum(sent_again) == 0, f"{RECIPE}: the listen queue took every caller the first time",
              f"{sum(n > 0 for n in sent_again)} connections sent {sum(sent_again)} segments again")
        exact = own = 0
        for number, caller in enumerate(callers):
            received = caller.bytes()
            if check_whole_run(f"caller {number}", received, EXPECTED, FACTS):
                exact += 1
            values = stream_values(received)
            if any(values == sequence[:len(values)] for sequence in sequences.values()):
                own += 1
            else:
                fail(f"caller {number}: its stream is one generator's, unbroken", str(values[:20]))
            caller.hang_up()
        check(exact == CALLERS, f"all {CALLERS} callers get the exact bytes", f"{exact}")
        check(own == CALLERS, f"all {CALLERS} callers get a stream of their own", f"{own}")

        while doors() and time.monotonic() < deadline:
            time.sleep(0.05)
        check(doors() == [], "no door left after the callers hung up", str(doors()[:10]))
        after = open_descriptors(engine.pid)
        while (after is None or after > engine_descriptors) and time.monotonic() < deadline:
            time.sleep(0.05)  # the engine closes its side of each connection as it sees the door end
            after = open_descriptors(engine.pid)
        check(after is not None and after <= engine_descriptors, f"{RECIPE}: the engine holds no more descriptors than before",
              f"{after} against {engine_descriptors}")
        check(time.monotonic() < deadline, f"within {BOUND} s")
    finally:
        os.killpg(engine.pid, signal.SIGTERM)
        engine.wait(PATIENCE)
        for pid in doors():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(WORK, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
