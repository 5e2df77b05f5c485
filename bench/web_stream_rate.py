#!/usr/bin/python3
"""The page's stream rate in headless Chromium: lines per second the
program gets into the page's terminal, against a plain script in the same
page writing the same lines to the same terminal through the same flow
control (the page's own Feed: its high mark, its pauses). Rounds alternate,
each on a freshly loaded page; the medians are compared. Then the time and
frames from a key to the stopped stream.

    web_stream_rate.py --page build/web/invite.html [--rounds 5] [--seconds 3]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, Keys, blocking_wait, run_shape  # noqa: E402

# The plain script: "vau N" lines from the same generator formula, gathered
# into pieces of the program's size and handed to the page's Feed, which is
# asked every 64 lines, as the program asks it, whether to pause.
BASELINE = r"""
const page = window.invitePage;
const feed = page.feed;
const encoder = new TextEncoder();
page.terminal.reset();
let state = 1;
window.__baselineRunning = true;
(async () => {
  let piece = "";
  let lines = 0;
  while (window.__baselineRunning) {
    state = (Math.imul(state, 22695477) + 1) >>> 0;
    const value = Math.floor(((state >>> 16) & 0x7FFF) * 100 / 32768);
    piece += "vau " + value + "\r\n";
    if (piece.length > 16000) { feed.write(encoder.encode(piece)); piece = ""; }
    if (++lines % 64 === 0 && feed.due()) {
      if (piece) { feed.write(encoder.encode(piece)); piece = ""; }
      await feed.pause();
    }
  }
})();
"""

COUNT_LINES = "window.invitePage.terminal.onLineFeed(() => window.__observed.lineFeeds++)"


def count_for(browser, seconds):
    time.sleep(0.5)  # run-in
    start_lines, start = browser.observed()["lineFeeds"], time.monotonic()
    time.sleep(seconds)
    end_lines, end = browser.observed()["lineFeeds"], time.monotonic()
    return (end_lines - start_lines) / (end - start)


def program_round(browser, seconds, shape):
    browser.open()
    browser.js(COUNT_LINES)
    # A key a wait up to the interlude's blank pause; the next starts the stream.
    for waits in range(2, blocking_wait(shape, shape["interlude_waits"][0]) + 1):
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(waits)
    browser.press(Keys.ENTER)
    rate = count_for(browser, seconds)
    # From a key to the stopped stream: the program waiting again with all
    # it wrote parsed, looked for between every two tasks.
    browser.js("""
      const seen = window.__observed; seen.atKey = null; seen.stop = null;
      window.addEventListener("keydown", () => { seen.atKey = [performance.now(), seen.frames]; }, {once: true, capture: true});
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        if (seen.atKey && window.invitePage.phase === "waiting") { seen.stop = [performance.now(), seen.frames]; return; }
        channel.port2.postMessage(null);
      };
      channel.port2.postMessage(null);""")
    browser.press(Keys.ENTER)
    browser.wait_for_key_wait(blocking_wait(shape, shape["interlude_waits"][-1]))
    seen = browser.wait_until(lambda: (lambda o: o if o.get("stop") else None)(browser.observed()), "the stop")
    return rate, seen["stop"][0] - seen["atKey"][0], seen["stop"][1] - seen["atKey"][1]


def baseline_round(browser, seconds):
    browser.open()
    browser.js(COUNT_LINES)
    browser.js(BASELINE)
    rate = count_for(browser, seconds)
    browser.js("window.__baselineRunning = false")
    return rate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    shape = run_shape(os.path.join(os.path.dirname(os.path.abspath(args.page)), "..", "invite"))
    browser = Browser(args.page)
    programs, baselines, stops = [], [], []
    try:
        print(f"Stream in the page (headless Chromium), {args.rounds} rounds of {args.seconds} s each")
        for round_number in range(1, args.rounds + 1):
            rate, stop_ms, stop_frames = program_round(browser, args.seconds, shape)
            base = baseline_round(browser, args.seconds)
            programs.append(rate)
            baselines.append(base)
            stops.append((stop_ms, stop_frames))
            print(f"  round {round_number}: invitation {rate:10.0f} lines/s   plain script {base:10.0f} lines/s"
                  f"   key to stop {stop_ms:5.1f} ms, {stop_frames} frames", flush=True)
    finally:
        browser.close()
    program, baseline = statistics.median(programs), statistics.median(baselines)
    print(f"page stream, median: invitation {program:.0f} lines/s, plain script {baseline:.0f} lines/s, "
          f"ratio {program / baseline:.3f} (aim: at least 0.8)")
    print(f"key to stopped stream, median: {statistics.median(s[0] for s in stops):.1f} ms, "
          f"{statistics.median(s[1] for s in stops)} frames (a frame is 16.7 ms at 60 Hz)")
    print(f"page size: {os.path.getsize(args.page)} bytes")


if __name__ == "__main__":
    main()
