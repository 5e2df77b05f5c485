#!/usr/bin/python3
"""The page's stream rate in headless Chromium: lines per second the
program gets onto the page's screen, against the screen's own limit, the
same page and console layer fed the same "vau N" lines in large writes by
a program of the bench's own (bench/web_screen_limit.cpp). Rounds
alternate, each on a freshly loaded page; the medians are compared. Then
the time and frames from a key to the stopped stream.

The lines are counted from the program's screen in its memory (its count
of writes: one a line in the stream, one per 32 lines in the limit's
program), read as the tests read it.

    web_stream_rate.py --page build/web/invite.html --limit-page build/web/bench-screen-limit.html
                       [--rounds 5] [--seconds 3]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from browser import Browser, Keys, blocking_wait, run_shape  # noqa: E402

LIMIT_LINES_PER_WRITE = 32  # bench/web_screen_limit.cpp


def writes(browser):
    return browser.cells()[2]


def count_for(browser, seconds, lines_per_write):
    time.sleep(0.5)  # run-in
    start_writes, start = writes(browser), time.monotonic()
    time.sleep(seconds)
    end_writes, end = writes(browser), time.monotonic()
    return (end_writes - start_writes) * lines_per_write / (end - start)


# From a key to the stopped stream: the console saying the program waits
# again (aria-busy "false"), in milliseconds and frames.
WATCH_STOP = r"""
const seen = window.__observed; seen.countFrames(); seen.atKey = null; seen.atStop = null;
window.addEventListener("keydown", () => { seen.atKey = [performance.now(), seen.frames]; }, {once: true, capture: true});
new MutationObserver(() => {
  if (seen.atKey && seen.atStop === null
      && document.getElementById("console").getAttribute("aria-busy") === "false")
    seen.atStop = [performance.now(), seen.frames];
}).observe(document.getElementById("console"), {attributes: true, attributeFilter: ["aria-busy"]});
"""


def program_round(browser, seconds, shape):
    browser.open()
    # A key a wait up to the interlude's blank pause; the next starts the stream.
    for waits in range(2, blocking_wait(shape, shape["interlude_waits"][0]) + 1):
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(waits)
    browser.press(Keys.ENTER)
    rate = count_for(browser, seconds, 1)
    browser.js(WATCH_STOP)
    browser.press(Keys.ENTER)
    browser.wait_for_key_wait(blocking_wait(shape, shape["interlude_waits"][-1]))
    seen = browser.wait_until(lambda: (lambda o: o if o.get("atStop") else None)(browser.observed()), "the stop")
    return rate, seen["atStop"][0] - seen["atKey"][0], seen["atStop"][1] - seen["atKey"][1]


def limit_round(browser, seconds):
    browser.open(first_wait=False)
    rate = count_for(browser, seconds, LIMIT_LINES_PER_WRITE)
    browser.press(Keys.ENTER)
    return rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--limit-page", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    shape = run_shape(os.path.join(os.path.dirname(os.path.abspath(args.page)), "..", "invite"))
    program_browser, limit_browser = Browser(args.page), Browser(args.limit_page)
    programs, limits, stops = [], [], []
    try:
        print(f"Stream in the page (headless Chromium), {args.rounds} rounds of {args.seconds} s each")
        for round_number in range(1, args.rounds + 1):
            rate, stop_ms, stop_frames = program_round(program_browser, args.seconds, shape)
            limit = limit_round(limit_browser, args.seconds)
            programs.append(rate)
            limits.append(limit)
            stops.append((stop_ms, stop_frames))
            print(f"  round {round_number}: invitation {rate:10.0f} lines/s   screen's limit {limit:10.0f} lines/s"
                  f"   key to stop {stop_ms:5.1f} ms, {stop_frames} frames", flush=True)
    finally:
        program_browser.close()
        limit_browser.close()
    program, limit = statistics.median(programs), statistics.median(limits)
    print(f"page stream, median: invitation {program:.0f} lines/s, screen's own limit {limit:.0f} lines/s, "
          f"ratio {program / limit:.3f} (aim: at least 0.8)")
    print(f"key to stopped stream, median: {statistics.median(s[0] for s in stops):.1f} ms, "
          f"{statistics.median(s[1] for s in stops)} frames (aim: at most 2; a frame is 16.7 ms at 60 Hz)")
    print(f"page size: {os.path.getsize(args.page)} bytes")


if __name__ == "__main__":
    main()
