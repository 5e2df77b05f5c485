#!/usr/bin/python3
"""Runs BENCH.COM in DOSBox at a fixed speed (no window, no sound) and
prints its rounds and the ratio of the medians: the interlude's stream
through the DOS console layer against a plain loop of the same DOS calls,
both counted in BIOS timer ticks, so in emulated time.

    dos_stream_rate.py BENCH.COM ROUNDS TICKS CYCLES
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
from dos_drive import dosbox_config  # noqa: E402


TICKS_PER_SECOND = 1193182 / 65536


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bench, rounds, ticks, cycles = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    drive = tempfile.mkdtemp(prefix="invite-dos-bench-")
    try:
        shutil.copy(bench, os.path.join(drive, "BENCH.COM"))
        config = os.path.join(drive, "dosbox.conf")
        with open(config, "w") as out:
            out.write(dosbox_config(drive, [f"BENCH.COM {rounds} {ticks}"], f"fixed {cycles}"))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive)
        bound = 60 + 3 * rounds * ticks / TICKS_PER_SECOND
        subprocess.run(["timeout", "-k", "5", str(int(bound)), "dosbox", "-conf", config, "-exit"],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        report = None
        for entry in os.listdir(drive):
            if entry.upper() == "BENCH.TXT":
                with open(os.path.join(drive, entry)) as f:
                    report = f.read().split()
        if not report:
            sys.exit("BENCH.COM left no counts")
    finally:
        shutil.rmtree(drive, ignore_errors=True)

    counts = {"layer": [], "plain": [], "status": []}
    for kind, lines in zip(report[0::2], report[1::2]):
        counts[kind].append(int(lines) * TICKS_PER_SECOND / ticks)
    print(f"DOS stream in DOSBox 0.74 at fixed {cycles} cycles, {rounds} rounds of {ticks} "
          f"BIOS ticks ({ticks / TICKS_PER_SECOND:.2f} s emulated) each")
    for number, rates in enumerate(zip(counts["layer"], counts["plain"], counts["status"]), 1):
        print(f"  round {number}: layer {rates[0]:6.0f} lines/s   plain loop (0Bh) {rates[1]:6.0f}"
              f" lines/s   plain loop (4406h) {rates[2]:6.0f} lines/s")
    layer, plain, status = (statistics.median(counts[kind]) for kind in ("layer", "plain", "status"))
    print(f"DOS stream, median: layer {layer:.0f} lines/s, plain loop {plain:.0f} lines/s, "
          f"ratio {layer / plain:.3f} (aim: at least 0.9)")
    print(f"  against the plain loop with the layer's status call (4406h): {status:.0f} lines/s, "
          f"ratio {layer / status:.3f}")
    print(f"  DOSBox cycles a line (about one an instruction) at {cycles} a millisecond: layer {cycles * 1000 / layer:.0f}, "
          f"plain loop {cycles * 1000 / plain:.0f}, with 4406h {cycles * 1000 / status:.0f}")


if __name__ == "__main__":
    main()
