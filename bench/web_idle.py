#!/usr/bin/python3
"""The page at rest: the processor time the browser's processes take while
the program waits for a key, against the same browser showing about:blank,
both open side by side and counted over the same seconds. At each wait
measured (screen 1, and the remark's wait after a stream) the page should
come within half a point of a core of the empty page once its cursor has
stopped blinking; the first seconds of the wait, while it blinks (a frame
for the browser to make at each change), are measured too.

Chromium, driven as the tests drive it; run headed on a virtual display
(xvfb-run) where there is one, so that the browser paints as on a desk.
The time is each process's user and system time from /proc, summed over
the driver's process and everything below it.

    web_idle.py --page build/web/invite.html [--rounds 3] [--seconds 10] [--headed]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from browser import Browser, Keys, blocking_wait, run_shape  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
AIM_POINTS = 0.5
# The cursor blinks for this long at a wait (console/web/page/paint.js), then stays on.
BLINK_S = 5


def children_of():
    """Every process's parent, and its processor time in seconds."""
    parents, seconds = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                text = f.read().decode(errors="replace")
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
        seconds[int(entry)] = (int(fields[11]) + int(fields[12])) / TICKS
    return parents, seconds


def tree_seconds(root, parents, seconds):
    """The processor time of `root` and all below it."""
    below = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in below and pid not in below:
                below.add(pid)
                grew = True
    return sum(seconds.get(pid, 0) for pid in below)


def side_by_side(page, blank, seconds):
    """Percent of a core for each browser over the same `seconds`."""
    roots = [page.driver.service.process.pid, blank.driver.service.process.pid]
    parents, before = children_of()
    start_trees = [tree_seconds(root, parents, before) for root in roots]
    start = time.monotonic()
    time.sleep(seconds)
    parents, after = children_of()
    elapsed = time.monotonic() - start
    # A process that ended meanwhile takes its time with it: none should.
    return [100 * (tree_seconds(root, parents, after) - begun) / elapsed for root, begun in zip(roots, start_trees)]


def to_wait(browser, wait, pause):
    while browser.page_state()["waits"] < wait:
        now = browser.page_state()["waits"]
        browser.press(Keys.ENTER)
        if now == pause:
            time.sleep(1)  # a second of stream
            browser.press(Keys.ENTER)
        browser.wait_for_key_wait(now + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--headed", action="store_true")
    args = parser.parse_args()
    shape = run_shape(os.path.join(os.path.dirname(os.path.abspath(args.page)), "..", "invite"))
    pause = blocking_wait(shape, shape["interlude_waits"][0])
    waits = [("screen 1", blocking_wait(shape, shape["screen_waits"][0])),
             ("the remark after the stream", blocking_wait(shape, shape["interlude_waits"][-1]))]
    kind = "headed, on a virtual display" if args.headed else "headless"
    print(f"The page at rest in Chromium ({kind}): percent of a core against about:blank, side by side, "
          f"{args.rounds} rounds of {args.seconds:g} s at each wait")
    results = {}
    for round_number in range(1, args.rounds + 1):
        page, blank = Browser(args.page, headed=args.headed), Browser(args.page, headed=args.headed)
        try:
            blank.driver.get("about:blank")
            page.open()
            for what, wait in waits:
                to_wait(page, wait, pause)
                began = time.monotonic()
                time.sleep(1)  # what the last key started settles
                for phase, seconds in (("blinking", BLINK_S - 2), ("at rest", args.seconds)):
                    if phase == "at rest":
                        time.sleep(max(0, began + BLINK_S + 0.5 - time.monotonic()))
                    page_cpu, blank_cpu = side_by_side(page, blank, seconds)
                    results.setdefault(f"{what}, {phase}", []).append((page_cpu, blank_cpu))
                    print(f"  round {round_number}, {what}, {phase}: page {page_cpu:5.2f} %, about:blank "
                          f"{blank_cpu:5.2f} %, difference {page_cpu - blank_cpu:+5.2f} points", flush=True)
        finally:
            page.close()
            blank.close()
    for what, pairs in results.items():
        difference = statistics.median(p - b for p, b in pairs)
        aim = f" (aim: at most {AIM_POINTS})" if "at rest" in what else ""
        print(f"idle at {what}, median: page {statistics.median(p for p, _ in pairs):.2f} % of a core, about:blank "
              f"{statistics.median(b for _, b in pairs):.2f} %, difference {difference:+.2f} points{aim}")


if __name__ == "__main__":
    main()
