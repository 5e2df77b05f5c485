#!/usr/bin/python3
"""The invitation's web page in a real browser: headless Chromium opens
build/web/invite.html from file:// with the network off, and the keys are
the browser's own key events (Selenium's key actions, which the driver
sends as CDP Input.dispatchKeyEvent).

    web_test.py GROUP --page invite.html --layout screen-layout.json --native invite

Groups: screens (every screen's cells against the shared layout, the bell,
the network log), keys (a table of key cases at the waits and in the
stream), stream (20 s of stream: the heap, long tasks, the stop within a
frame), touch (a tap is a key), focus (the page says when it has lost the
keyboard).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, fail, finish  # noqa: E402
from browser import Browser, Keys, blocking_wait, row_text, run_shape  # noqa: E402

STREAM_LINE = re.compile(r"^vau (\d|[1-9]\d)$")

SHAPE = None  # the run's shape, from invite-facts (set in main)


def page_wait(read):
    """The page's number for the program's key read `read`."""
    return blocking_wait(SHAPE, read)


def pause_wait():
    """The interlude's blank pause, after which the stream runs."""
    return page_wait(SHAPE["interlude_waits"][0])


def remark_wait():
    return page_wait(SHAPE["interlude_waits"][-1])


def waits_from_the_stop():
    """The waits from the one that takes the key the stream stopped at to the end."""
    return SHAPE["key_reads"] - SHAPE["interlude_stop_wait"]


# ---------------------------------------------------------------------------
# What the screens must show, from the shared layout

def expected_cells(row, columns):
    """The cells a quoted row writes: its indent and body, cursor-forward
    gaps left unwritten (""), escapes and bells taking no cell."""
    cells = [""] * columns
    column = max(row["indent"], 0)
    body = row["body"]
    at = 0
    while at < len(body):
        if body[at] == "\x1b":
            sequence = re.match(r"\x1b\[([0-9;]*)([@-~])", body[at:])
            if sequence.group(2) == "C":
                column += int(sequence.group(1))
            at += sequence.end()
            continue
        if body[at] != "\a":
            cells[column] = body[at]
            column += 1
        at += 1
    return cells


def written_span(cells):
    """First and last written column of a row, or None when it is blank."""
    written = [c for c, (chars, _) in enumerate(cells) if chars]
    return (written[0], written[-1]) if written else None


def screen_mismatches(layout, number, rows, quoted_only=False):
    """What on the terminal's screen differs from screen `number` (from 1)."""
    problems = []
    screen = layout["screens"][number - 1]
    columns = len(rows[0])
    for r, row in enumerate(rows):
        where = f"screen {number} row {r + 1}"
        if r >= len(screen) or screen[r]["kind"] == "empty":
            if not quoted_only and written_span(row):
                problems.append(f"{where}: should be blank, shows {row_text(row)!r}")
            continue
        wanted = screen[r]
        if wanted["kind"] == "quoted":
            cells = [chars for chars, _ in row]
            if cells != expected_cells(wanted, columns):
                problems.append(f"{where}: shows {row_text(row)!r}, wanted {wanted['body']!r}")
        elif not quoted_only:
            span = written_span(row)
            first = max(wanted["indent"], 0)
            if not span or span[0] != first or span[1] + 1 != wanted["width"]:
                problems.append(f"{where}: written over columns {span}, wanted {first}..{wanted['width'] - 1}")
    return problems


def colour_mismatches(layout, number, rows):
    problems = []
    for point in layout["colour_points"]:
        if point["screen"] != number:
            continue
        row = rows[point["row"] - 1]
        last = len(row) - 1 if point["last"] < 0 else point["last"]
        wanted = (point["colour"], point["bright"])
        written = ""
        for column in range(point["first"], last + 1):
            chars, colour = row[column]
            if not chars:
                continue  # a cursor-forward gap
            written += chars
            if colour != wanted:
                problems.append(f"screen {number} row {point['row']} column {column}: {colour}, wanted {wanted}")
                break
        if not written:
            problems.append(f"screen {number} row {point['row']} from column {point['first']}: nothing written")
        if point["text"] and not written.startswith(point["text"]):
            problems.append(f"screen {number} row {point['row']}: reads {written!r}, wanted {point['text']!r}")
    return problems


def drawing_mismatches(layout, number, rows, pixels, palette):
    """What the screenshot shows against the cells: only the terminal's
    palette (whole pixels, nothing blurred), and every glyph of a colour
    point drawn in its colour."""
    problems = []
    height, width = len(pixels), len(pixels[0])
    cell_width, cell_height = width // len(rows[0]), height // len(rows)
    if (cell_width * len(rows[0]), cell_height * len(rows)) != (width, height):
        return [f"the console is {width} x {height} pixels, no whole number of cells"]
    allowed = set(palette.values())
    stray = {pixel for line in pixels for pixel in line} - allowed
    if stray:
        problems.append(f"screen {number}: {len(stray)} colours outside the palette, e.g. {sorted(stray)[:4]}")
    for point in layout["colour_points"]:
        if point["screen"] != number:
            continue
        name = point["colour"] if not point["bright"] else "bright" + point["colour"].capitalize()
        wanted = palette[name]
        row = rows[point["row"] - 1]
        last = len(row) - 1 if point["last"] < 0 else point["last"]
        for column in range(point["first"], last + 1):
            if row[column][0] in ("", " "):
                continue
            top, left = (point["row"] - 1) * cell_height, column * cell_width
            cell = {pixels[y][x] for y in range(top, top + cell_height) for x in range(left, left + cell_width)}
            if wanted not in cell:
                problems.append(f"screen {number} row {point['row']} column {column}: no pixel in {name}")
                break
    return problems


def masked(text):
    """Text with everything but printable ASCII as '?': enough to compare
    the page with the native program's CP437 bytes without a second table."""
    return "".join(c if " " <= c <= "~" else "?" for c in text)


def native_lines(native):
    """The lines the terminal build writes with no keyboard (input at its
    end, so every wait passes and the stream stops before its first line)."""
    out = subprocess.run([native], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    return [masked(line.replace(b"\a", b"").decode("latin-1")) for line in out.split(b"\r\n")]


def pre_prompt_and_remark(layout, native):
    lines = native_lines(native)
    # The pre-prompt, the rows of the screens before the interlude, then the
    # remark, which has no line feed of its own and shares one with the next
    # screen's first row.
    before = SHAPE["interlude_after_screens"]
    return lines[0], lines[SHAPE["pre_prompt_lines"] + sum(layout["rows_per_screen"][:before])]


# ---------------------------------------------------------------------------
# Getting about

def enter_and_wait(browser, waits):
    browser.press(Keys.ENTER)
    browser.wait_for_key_wait(waits)


def go_to_stream(browser):
    """From the pre-prompt to a running stream: a key a wait to the blank
    pause, one more to start it, then until the screen fills."""
    for waits in range(2, pause_wait() + 1):
        enter_and_wait(browser, waits)
    browser.press(Keys.ENTER)
    wait_for_stream_on_screen(browser)


def stream_rows(rows):
    return [row_text(row) for row in rows if row_text(row)]


def wait_for_stream_on_screen(browser):
    browser.wait_until(lambda: len([t for t in stream_rows(browser.screen()[0]) if STREAM_LINE.match(t)]) >= 20,
                       "the stream fills the screen")


def check_no_network(browser, what):
    requests = browser.network_requests()
    check(requests == [], f"{what}: the page made no network request", f"requests: {requests[:5]}")


# ---------------------------------------------------------------------------
# Groups

def test_screens(args, layout):
    pre_prompt, _ = pre_prompt_and_remark(layout, args.native)
    browser = Browser(args.page)
    try:
        browser.open()
        check(browser.js("return location.protocol") == "file:", "the page runs from file://")
        rows, cursor, size = browser.screen()
        check(size == (80, 25), "the console is 80 x 25", f"{size}")
        check(masked(row_text(rows[0])) == pre_prompt, "the pre-prompt is the terminal build's",
              f"{row_text(rows[0])!r} against {pre_prompt!r}")
        check(all(not written_span(row) for row in rows[1:]), "nothing below the pre-prompt")
        check(cursor == (0, 1), "the pre-prompt leaves the cursor at the start of the next line", f"{cursor}")
        check(browser.observed()["beeps"] == 0, "no beep before the first key (the browser allows none)")

        for number, read in enumerate(SHAPE["screen_waits"], start=1):
            waits = page_wait(read)
            if number == SHAPE["interlude_after_screens"] + 1:
                # The blank pause, the stream stopped at its first key, the remark.
                enter_and_wait(browser, pause_wait())
                browser.press(Keys.ENTER)
                wait_for_stream_on_screen(browser)
                browser.press(Keys.SPACE)
                browser.wait_for_key_wait(remark_wait())
            beeps_before = browser.observed()["beeps"]
            enter_and_wait(browser, waits)
            rows, cursor, _ = browser.screen()
            problems = screen_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: every row's cells as the layout has them", "\n    ".join(problems))
            problems = colour_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: the colours of the layout", "\n    ".join(problems))
            problems = drawing_mismatches(layout, number, rows, browser.console_pixels(), browser.palette())
            check(not problems, f"screen {number}: drawn crisp in the palette, each glyph in its colour",
                  "\n    ".join(problems))
            rows_of_screen = layout["rows_per_screen"][number - 1]
            check(cursor == (0, rows_of_screen), f"screen {number}: the cursor below its last row", f"{cursor}")
            beeps = browser.observed()["beeps"] - beeps_before
            check(beeps == (12 if number == 4 else 0), f"screen {number}: the bell beeps {12 if number == 4 else 0} times",
                  f"{beeps} beeps")

        browser.press(Keys.ENTER)
        browser.wait_for_phase("ended")
        rows, cursor, _ = browser.screen()
        check(all(not written_span(row) for row in rows) and cursor == (0, 0),
              "the run ends on a cleared screen, cursor home")
        state = browser.page_state()
        check("ended" in state["status"], "the page says the run has ended", state["status"])
        browser.press("a")
        browser.wait_for_key_wait(1)
        rows, _, _ = browser.screen()
        check(browser.page_state()["runs"] == 2 and masked(row_text(rows[0])) == pre_prompt,
              "a key starts a new run at its pre-prompt")

        check(browser.js("return performance.getEntriesByType('resource').length") == 0,
              "the page fetched no resource")
        check_no_network(browser, "a whole run")
    finally:
        browser.close()


def case_from_pre_prompt(keys, landing):
    def run(browser, layout):
        keys(browser)
        browser.wait_until(lambda: (lambda s: s["phase"] == "waiting" and s["queued"] == 0)(queued_state(browser)),
                           "the program waits with no key left")
        rows = browser.screen()[0]
        return screen_mismatches(layout, landing, rows, quoted_only=True)
    return run


def queued_state(browser):
    state = browser.page_state()
    state["queued"] = browser.js("return window.invitePage.keys.presses.length")
    return state


def in_stream(keys, outcome):
    def run(browser, layout):
        go_to_stream(browser)
        keys(browser)
        return outcome(browser, layout)
    return run


def lands_on(number):
    """The outcome that the program waits at screen `number`, or, given a
    function, at the screen it names from the run's shape."""
    def outcome(browser, layout):
        screen = number() if callable(number) else number
        browser.wait_until(lambda: (lambda s: s["phase"] == "waiting" and s["queued"] == 0)(queued_state(browser)),
                           "the program waits with no key left")
        return screen_mismatches(layout, screen, browser.screen()[0], quoted_only=True)
    return outcome


def ends_by_break(browser, layout):
    browser.wait_for_phase("break")
    problems = []
    lines = stream_rows(browser.screen()[0])
    if len(lines) < 20 or not all(STREAM_LINE.match(line) for line in lines):
        problems.append(f"the stream's lines should stay on the screen, it shows {lines[-3:]}")
    status = browser.page_state()["status"]
    if "break" not in status:
        problems.append(f"the page should say the run ended by break: {status!r}")
    browser.press(Keys.ENTER)
    browser.wait_for_key_wait(1)
    if browser.page_state()["runs"] != 2:
        problems.append("a key after the break should start a new run")
    return problems


def ends_normally(browser, layout):
    browser.wait_for_phase("ended")
    rows, cursor, _ = browser.screen()
    return [] if all(not written_span(row) for row in rows) else ["the screen should be cleared at the end"]


def stream_starts_without_a_key(browser, layout):
    last_before = page_wait(SHAPE["screen_waits"][SHAPE["interlude_after_screens"] - 1])
    for waits in range(2, last_before + 1):
        enter_and_wait(browser, waits)
    browser.press(Keys.ARROW_DOWN)
    wait_for_stream_on_screen(browser)
    state = browser.page_state()
    return [] if state["waits"] == last_before else [f"the blank pause blocked: {state}"]


def stream_after(key):
    def run(browser, layout):
        for waits in range(2, pause_wait() + 1):
            enter_and_wait(browser, waits)
        key(browser)
        wait_for_stream_on_screen(browser)
        state = browser.page_state()
        return [] if state["phase"] == "running" else [f"the stream should run: {state}"]
    return run


def press(*keys):
    return lambda browser: browser.press(*keys)


def ctrl_c(browser):
    browser.ctrl("c")


KEY_CASES = [
    ("an arrow key at the pre-prompt counts twice: screen 1 is skipped", case_from_pre_prompt(press(Keys.ARROW_DOWN), 2)),
    ("a function key at the pre-prompt counts twice", case_from_pre_prompt(press(Keys.F1), 2)),
    ("ä is one key", case_from_pre_prompt(press("ä"), 1)),
    ("Esc is one key", case_from_pre_prompt(press(Keys.ESCAPE), 1)),
    ("Ctrl-C at a wait is one key", case_from_pre_prompt(ctrl_c, 1)),
    ("three keys typed at once go to three waits", case_from_pre_prompt(press(Keys.ENTER, "x", Keys.SPACE), 3)),
    ("an arrow key at the screen before the interlude skips the blank pause", stream_starts_without_a_key),
    ("Ctrl-C at the blank pause is an ordinary key", stream_after(ctrl_c)),
    ("Ctrl-C in the stream ends the run by break", in_stream(ctrl_c, ends_by_break)),
    ("an arrow key in the stream passes the remark: the screen after it",
     in_stream(press(Keys.ARROW_UP), lands_on(lambda: SHAPE["interlude_after_screens"] + 1))),
    ("keys typed ahead in the stream are kept: one for each wait left ends the run",
     in_stream(lambda browser: browser.press(*("xyz" * SHAPE["key_reads"])[:waits_from_the_stop()]), ends_normally)),
]


def test_keys(args, layout):
    browser = Browser(args.page)
    try:
        for name, case in KEY_CASES:
            browser.open()
            try:
                problems = case(browser, layout)
            except TimeoutError as error:
                problems = [str(error)]
            check(not problems, name, "\n    ".join(problems))
        check_no_network(browser, "the key cases")
    finally:
        browser.close()


# Notes, at the first key press and when the stream has stopped (the
# program waiting, its output all in the terminal), the frame, the lines
# the terminal has taken, and at the key the output still on its way.
WATCH_STOP = r"""
const seen = window.__observed;
seen.atKey = null; seen.atStop = null;
const now = () => ({frames: seen.frames, lineFeeds: seen.lineFeeds, pending: window.invitePage.feed.pending});
window.addEventListener("keydown", () => { if (seen.atKey === null) seen.atKey = now(); }, true);
const watch = () => {
  if (seen.atKey !== null && seen.atStop === null && window.invitePage.phase === "waiting") seen.atStop = now();
  if (seen.atStop === null) requestAnimationFrame(watch);
};
requestAnimationFrame(watch);
"""

# The shortest stream line as the terminal gets it: "vau 0", CR, LF.
SHORTEST_STREAM_LINE = len("vau 0\r\n")


def test_stream(args, layout):
    _, remark = pre_prompt_and_remark(layout, args.native)
    browser = Browser(args.page)
    try:
        browser.open()
        go_to_stream(browser)
        browser.js("window.invitePage.terminal.onLineFeed(() => window.__observed.lineFeeds++)")
        long_tasks_before = len(browser.observed()["longTasks"])
        heaps = [browser.js_heap()]
        feeds = [browser.observed()["lineFeeds"]]
        for _ in range(5):
            time.sleep(4)
            heaps.append(browser.js_heap())
            feeds.append(browser.observed()["lineFeeds"])
        steps = [after - before for before, after in zip(feeds, feeds[1:])]
        check(all(step > 0 for step in steps), "the stream runs on through 20 seconds", f"lines per 4 s: {steps}")
        growth = max(heaps) - heaps[0]
        check(growth < 4 * 1024 * 1024, "the JavaScript heap stays bounded over 20 s of stream",
              f"heap after collection, bytes: {heaps}")
        print(f"heap after collection over the stream (bytes): {heaps}; lines per 4 s: {steps}")
        long_tasks = browser.observed()["longTasks"][long_tasks_before:]
        check(all(duration <= 100 for duration in long_tasks), "no task of the stream blocks the page over 100 ms",
              f"long tasks (ms): {long_tasks}")
        print(f"long tasks during the stream (ms, over 50 each): {long_tasks}")

        lines = stream_rows(browser.screen()[0])
        check(len(lines) >= 24 and all(STREAM_LINE.match(line) for line in lines),
              "the screen is full of stream lines, 'vau' and 0 to 99", f"{lines[-3:]}")

        browser.js(WATCH_STOP)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        seen = browser.observed()
        at_key, at_stop = seen["atKey"], seen["atStop"]
        feed = browser.js("const f = window.invitePage.feed; return [f.highMark, f.largestWrite]")
        high_mark, largest_write = feed
        # The program sees the key at its next turn, so after the key the
        # terminal gets only what was on its way: the backlog the flow
        # control allows and the program's last unsent piece.
        # Below the high mark a whole piece may go; above it, before the
        # pause, what is gathered of the next one.
        check(at_key["pending"] <= high_mark + 2 * largest_write, "the backlog at the key is the flow control's at most",
              f"{at_key['pending']} bytes on their way, high mark {high_mark}, pieces up to {largest_write}")
        lines_after = at_stop["lineFeeds"] - at_key["lineFeeds"]
        check(lines_after * SHORTEST_STREAM_LINE <= at_key["pending"] + largest_write,
              "a key stops the stream at once: no line after it but those on their way",
              f"{lines_after} lines after the key, {at_key['pending']} bytes were on their way")
        print(f"from the key to the stop: {at_stop['frames'] - at_key['frames']} frames, {lines_after} lines")
        rows, cursor, _ = browser.screen()
        texts = [row_text(row) for row in rows]
        remark_row = cursor[1]
        check(masked(texts[remark_row]) == remark and cursor[0] == len(texts[remark_row]),
              "the remark follows the last stream line, the cursor after it",
              f"{texts[remark_row]!r} at {cursor}, wanted {remark!r}")
        check(all(STREAM_LINE.match(t) for t in texts[:remark_row]), "stream lines above the remark")
        check_no_network(browser, "the stream")
    finally:
        browser.close()


def test_touch(args, layout):
    browser = Browser(args.page, width=390, height=844, touch=True)
    try:
        browser.open()
        left, top, width, height = browser.console_box()
        check(left >= 0 and left + width <= 390 + 1 and width >= 390 * 0.9,
              "the console fills the width of a phone-sized window, no more", f"{width} px wide from {left}")
        browser.tap(left + width / 2, top + height / 2)
        browser.wait_for_key_wait(2)
        problems = screen_mismatches(layout, 1, browser.screen()[0], quoted_only=True)
        check(not problems, "a tap on the console is a key: screen 1", "\n    ".join(problems))
        check_no_network(browser, "the tap")
    finally:
        browser.close()


def test_focus(args, layout):
    browser = Browser(args.page)
    try:
        browser.open()
        status = browser.page_state()["status"]
        check("Click" not in status, "the keyboard goes to the console when the page loads", status)
        # Headless Chromium keeps its window focused whatever happens, so the
        # keyboard is taken from the console the one way left: its element
        # loses focus. A click on the console must bring it back.
        browser.js("document.activeElement.blur()")
        status = browser.wait_until(lambda: (lambda s: s if "Click" in s else None)(browser.page_state()["status"]),
                                    "the page says it lost the keyboard")
        check("Click" in status, "without the keyboard the page says to click", status)
        browser.driver.find_element("css selector", "#console").click()
        browser.wait_until(lambda: "Click" not in browser.page_state()["status"], "the click brings the keyboard back")
        enter_and_wait(browser, 2)
        problems = screen_mismatches(layout, 1, browser.screen()[0], quoted_only=True)
        check(not problems, "after the click a key reaches the program: screen 1", "\n    ".join(problems))
    finally:
        browser.close()


GROUPS = {"screens": test_screens, "keys": test_keys, "stream": test_stream, "touch": test_touch, "focus": test_focus}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--page", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--native", required=True, help="the terminal build, for the texts the layout has not")
    args = parser.parse_args()
    global SHAPE
    SHAPE = run_shape(args.native)
    with open(args.layout, encoding="utf-8") as f:
        layout = json.load(f)
    try:
        GROUPS[args.group](args, layout)
    except TimeoutError as error:
        fail(str(error))
    finish()


if __name__ == "__main__":
    main()
