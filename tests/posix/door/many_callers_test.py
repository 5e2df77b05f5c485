"""200 callers at once, each its own door started by socat per connection
on the loopback, as a board's engine serves them: every caller walks a
whole run and gets the exact bytes and a stream of its own (the values of
the generator from one seed, unbroken); while all of them wait at a screen
the memory of each door is read from /proc; when they have hung up no
process of the program and no descriptor of socat's is left. Bounded in
count and time, it stops by itself.

usage: many_callers_test.py BUILD [CALLERS]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callers import (CLEAR, NEGOTIATION, PATIENCE, STREAM_LINE, Caller, Facts, check_whole_run,  # noqa: E402
                     free_port, redirected_bytes, wait_for_port, open_descriptors)
from checks import check, fail, finish, processes_running  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
CALLERS = int(sys.argv[2]) if len(sys.argv) > 2 else 200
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


def main():
    for attempt in range(5):
        port = free_port()
        socat = subprocess.Popen(["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork,backlog=512",
                                  f"EXEC:{BINARY},nofork"], start_new_session=True, stderr=subprocess.DEVNULL)
        if wait_for_port(port, 10):
            break
        socat.kill()
        socat.wait()
    else:
        fail("socat starts")
        finish()
    deadline = time.monotonic() + BOUND
    try:
        # The connection that found the port is gone: its door ends.
        while doors() and time.monotonic() < deadline:
            time.sleep(0.05)
        socat_descriptors = open_descriptors(socat.pid)
        seeded_from = int(time.time()) - 1

        callers = [Caller.connect(port) for _ in range(CALLERS)]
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
        after = open_descriptors(socat.pid)
        while (after is None or after > socat_descriptors) and time.monotonic() < deadline:
            time.sleep(0.05)  # socat closes its side of each connection as it sees the child end
            after = open_descriptors(socat.pid)
        check(after is not None and after <= socat_descriptors, "socat holds no more descriptors than before",
              f"{after} against {socat_descriptors}")
        check(time.monotonic() < deadline, f"within {BOUND} s")
    finally:
        os.killpg(socat.pid, signal.SIGTERM)
        socat.wait(PATIENCE)
        for pid in doors():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(WORK, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
