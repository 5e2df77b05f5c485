"""The modem speed: screen 1 in its bytes' time, the control by keyboard
and by name, the stream's stop."""

import re

from browser import Browser, Keys, row_text
from checks import check
from screen_bytes import screen_bytes

from .common import (FRAME_MS, STREAM_LINE, ax_texts, enter_and_wait, lines_written, masked, pre_prompt_and_remark,
    screen_mismatches, stream_rows)
from .facts import pause_wait, remark_wait


# Notes the time of the first key and of the program's next wait, and how
# much of the screen is written halfway.
WATCH_DRAWING = r"""
const seen = window.__observed;
seen.drawing = {key: null, wait: null, halfway: null};
const halfway = arguments[0] / 2;
const x = seen.instances.at(-1).exports;
const written = () => Array.from(new Uint8Array(x.memory.buffer, x.invite_screen() + 12, 4000))
  .filter((byte, i) => i % 2 === 0 && byte !== 32).length;
window.addEventListener("keydown", () => {
  if (seen.drawing.key !== null) return;
  seen.drawing.key = performance.now();
  setTimeout(() => { seen.drawing.halfway = written(); }, halfway);
}, true);
new MutationObserver(() => {
  if (seen.drawing.key !== null && seen.drawing.wait === null
      && document.getElementById("console").getAttribute("aria-busy") === "false") {
    seen.drawing.wait = performance.now();
    seen.drawing.written = written();
  }
}).observe(document.getElementById("console"), {attributes: true, attributeFilter: ["aria-busy"]});
"""


# At the first key: the frame, the line the cursor is on (the stream's line
# in progress, or nothing between two lines) and the one above; then the
# frame at which the cursor's row is no stream line: blank, where the remark
# goes, or the remark.
WATCH_STREAM_STOP = r"""
const seen = window.__observed;
seen.countFrames();
seen.stop = {key: null, stopped: null};
const x = seen.instances.at(-1).exports;
const screen = () => {
  const words = new Uint32Array(x.memory.buffer, x.invite_screen(), 3);
  const cells = new Uint8Array(x.memory.buffer, x.invite_screen() + 12, 4000);
  const row = (r) => r < 0 ? "" : String.fromCharCode(...Array.from({length: 80}, (_, c) => cells[(r * 80 + c) * 2])).trimEnd();
  return {column: words[1], line: row(words[2]), above: row(words[2] - 1)};
};
window.addEventListener("keydown", () => {
  if (seen.stop.key !== null) return;
  seen.stop.key = seen.frames;
  Object.assign(seen.stop, {at: screen()});
  const look = () => {
    const now = screen();
    const streamLine = now.line.startsWith("vau") || (now.line !== "" && "vau".startsWith(now.line));
    if (!streamLine) seen.stop.stopped = seen.frames; else requestAnimationFrame(look);
  };
  look();
}, true);
"""


def select_speed_by_keyboard(browser, key, presses):
    """The speed control reached with Tab from the page's start, changed by
    its keys, and the console clicked again."""
    browser.js("document.activeElement.blur()")
    for _ in range(6):
        browser.press(Keys.TAB)
        if browser.js("return document.activeElement.id") == "speed":
            break
    reached = browser.js("return document.activeElement.id") == "speed"
    for _ in range(presses):
        browser.press(key)
    browser.driver.find_element("css selector", "#console").click()
    return reached


# The modems' common speeds, bit/s.
COMMON_SPEEDS = [300, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 33600, 57600]
# Addresses that ask for no speed there is: each corrected to full speed.
BAD_SPEEDS = ["garbage", "0", "-1", "2401", "19200x"]


def screen_one_time(browser, size, bits_per_second):
    """From the key at the pre-prompt to screen 1's wait, at a speed the
    address set, and its bytes' time at ten bits a byte (ms)."""
    expected = size * 10 * 1000 / bits_per_second
    browser.js(WATCH_DRAWING, expected)
    enter_and_wait(browser, 2)
    drawing = browser.js("return window.__observed.drawing")
    took = drawing["wait"] - drawing["key"]
    print(f"screen 1 at {bits_per_second} bit/s: {size} bytes in {took:.1f} ms, their time {expected:.1f} ms")
    return took, expected, drawing


def check_bad_speeds(args):
    """A speed the control does not have: full speed, the address corrected,
    the status line saying so once, until the first key."""
    for asked in BAD_SPEEDS:
        with Browser(args.page, query=f"?bps={asked}&caption=en", headed=args.headed) as browser:
            browser.open()
            state = browser.js("return [document.getElementById('speed').value, location.search,"
                               " document.getElementById('status').textContent,"
                               " document.getElementById('reader').textContent]")
            check(state[0] == "0" and state[1] == "?caption=en",
                  f"?bps={asked}: full speed, and the address corrected (its other choices kept)", f"{state[:2]}")
            check(state[2].count(asked) == 1 and "full speed" in state[2] and asked not in state[3],
                  f"?bps={asked}: said once, on the status line", f"status {state[2]!r}")
            enter_and_wait(browser, 2)
            status = browser.page_state()["status"]
            check(asked not in status, f"?bps={asked}: the word goes with the first key", status)


def run(args, layout):
    _, remark = pre_prompt_and_remark(layout, args.native)
    size = screen_bytes(args.native, layout, 1)
    check_bad_speeds(args)
    # A speed fast enough that a frame or a late timer would show: within 2 %.
    # A busy machine can make a run late, never early: no run may be early,
    # and the best of up to three is held to the bound.
    times = []
    while len(times) < 3:
        with Browser(args.page, query="?bps=19200", headed=args.headed) as browser:
            browser.open()
            took, expected, _ = screen_one_time(browser, size, 19200)
        times.append(took)
        if abs(took - expected) <= 0.02 * expected:
            break
    check(min(times) >= 0.98 * expected and min(times) <= 1.02 * expected,
          "at 19200 bit/s screen 1 takes its bytes' time, within 2 %",
          f"{', '.join(f'{t:.1f}' for t in times)} ms against {expected:.1f} ms")
    with Browser(args.page, query="?bps=2400", headed=args.headed) as browser:
        browser.open()
        check(browser.js("return document.getElementById('speed').value") == "2400",
              "the address's ?bps=2400 sets the control")
        control = [(role, name, node) for role, name, node in ax_texts(browser.accessibility_tree())
                   if name == "Modem speed" and role in ("combobox", "ComboBoxSelect", "PopUpButton", "listbox")]
        check(control, "a screen reader finds the control by its name, 'Modem speed'",
              f"{[(r, n) for r, n, _ in ax_texts(browser.accessibility_tree()) if n][:12]}")
        options = browser.js("return [...document.querySelectorAll('#speed option')].map(o => o.textContent)")
        check(options == ["Full speed"] + [f"{speed} bit/s" for speed in COMMON_SPEEDS],
              "the control offers full speed and every common modem speed", f"{options}")
        took, expected, drawing = screen_one_time(browser, size, 2400)
        check(expected - FRAME_MS / 2 <= took <= expected + 2 * FRAME_MS,
              "at 2400 bit/s screen 1 takes its bytes' time at 240 bytes a second, within two frames",
              f"{took:.0f} ms against {expected:.0f} ms")
        check(0 < drawing["halfway"] < drawing["written"], "halfway the screen is drawn in part",
              f"{drawing['halfway']} of {drawing['written']} cells")
        problems = screen_mismatches(layout, 1, browser.screen()[0])
        check(not problems, "at 2400 bit/s screen 1 comes out whole", "\n    ".join(problems))

        # Full speed by keyboard, through to the interlude; its address changes.
        reached = select_speed_by_keyboard(browser, Keys.HOME, 1)
        check(reached, "Tab from the page's start reaches the speed control")
        check(browser.js("return [document.getElementById('speed').value, location.search]") == ["0", ""],
              "the control's Home key chooses full speed, and the address says nothing of a speed")
        for wait in range(3, pause_wait() + 1):
            enter_and_wait(browser, wait)
        select_speed_by_keyboard(browser, Keys.ARROW_DOWN, 3)
        check(browser.js("return [document.getElementById('speed').value, location.search]") == ["2400", "?bps=2400"],
              "three steps down choose 2400 bit/s, and the address says ?bps=2400")
        browser.press(Keys.ENTER)
        # The stream at 2400 bit/s: a line of a few bytes at a time.
        start = lines_written(browser)
        browser.wait_until(lambda: lines_written(browser) - start >= 30, "the stream runs at 2400 bit/s")
        rows = stream_rows(browser.screen()[0])
        # The last row may be a line on its way: a start of one.
        check(rows and all(STREAM_LINE.match(row) for row in rows[:-1])
              and ("vau ".startswith(rows[-1]) or re.match(r"^vau \d{0,2}$", rows[-1])),
              "the slow stream is the stream's lines", f"{rows[-3:]}")
        browser.js(WATCH_STREAM_STOP)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        seen = browser.wait_until(lambda: (lambda r: r if r["stopped"] is not None else None)(
            browser.js("return window.__observed.stop")), "the stream stops")
        frames = seen["stopped"] - seen["key"]
        print(f"at 2400 bit/s, from the key to the stopped stream: {frames} frames (at the key: {seen['at']})")
        check(frames <= 2, "at 2400 bit/s a key stops the stream within two frames", f"{frames} frames")
        rows, cursor = browser.screen()
        texts = [row_text(row) for row in rows]
        last_line = texts[cursor[1] - 1]
        at_key = seen["at"]
        # Between two lines the next one's write may have begun, none of it shown.
        in_progress = last_line.startswith(at_key["line"]) if at_key["line"] else (
            last_line == at_key["above"] or texts[cursor[1] - 2] == at_key["above"])
        check(in_progress and STREAM_LINE.match(last_line), "no stream line after the key but the one it came in",
              f"{last_line!r}, at the key {at_key}")
        check(masked(texts[cursor[1]]) == remark, "the remark follows the stream, whole",
              f"{texts[cursor[1]]!r}")
