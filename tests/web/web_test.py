#!/usr/bin/python3
"""The invitation's web page in a real browser: headless Chromium opens
build/web/invite.html from file:// with the network off; keys, wheel and
touch are the browser's own input events (Selenium's key actions and CDP's
Input.dispatch*Event, the path real input takes into the page).

    web_test.py GROUP --page invite.html --layout screen-layout.json --native invite

Groups: screens (every screen's cells against the shared layout, the
drawing, the bell, the network log), keys (a table of key cases at the
waits and in the stream, the browser's own keys, Tab, copying), stream
(20 s of stream: the heap, long tasks, the stop within two frames; it
rests while the page is hidden), touch (a tap is a key, a touch scroll and
the wheel are none), focus (the page says when it has lost the keyboard),
scales (screenshots at device pixel ratios, zooms and a phone, pixel by
pixel against the 720 x 400 picture; the cursor), access (the
accessibility tree: every screen's words without its art, the languages,
the end; the page without JavaScript), rest (no frame asked for at a wait,
no paint but the cursor's blink, nothing once it stops), calm (reduced
motion: the stream painted at most three times a second), policy (served
on the loopback with the README's policy header; with policies that block
it, the page's message), modem (?bps=2400: screen 1 in its bytes' time,
the control by keyboard and by name, the stream's stop), captions (in
headed Chromium on an Xvfb of its own: an English caption for every stage
the run can reach, off by default, one click away and in the address,
following the run and its skipped screens, read after the screen's own
words, beside or below the console, which keeps its pixels). With --headed
the browser has a window (run under xvfb-run).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing left beside the tests
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from checks import check, fail, finish  # noqa: E402
from browser import Browser, Keys, blocking_wait, page_facts, row_text, run_shape  # noqa: E402
from screen_bytes import screen_bytes  # noqa: E402

STREAM_LINE = re.compile(r"^vau (\d|[1-9]\d)$")

# The text mode's facts, from the page's build (page-facts.json): set in main.
COLUMNS = ROWS = CELL_WIDTH = CELL_HEIGHT = WIDTH = HEIGHT = CURSOR_SCANLINES = None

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


def interlude_screen():
    """The screen after the interlude."""
    return SHAPE["interlude_after_screens"] + 1


# ---------------------------------------------------------------------------
# What the screens must show, from the shared layout

def expected_cells(row, columns):
    """The cells a quoted row writes: its indent and body, cursor-forward
    gaps left as they were (blank), escapes and bells taking no cell."""
    cells = [" "] * columns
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
    """First and last column of a row that shows something, or None."""
    written = [c for c, (chars, _) in enumerate(cells) if chars.strip()]
    return (written[0], written[-1]) if written else None


def screen_mismatches(layout, number, rows, quoted_only=False):
    """What on the screen differs from screen `number` (1..5)."""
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
            if not span or span[0] < first or span[1] + 1 > wanted["width"]:
                problems.append(f"{where}: shows columns {span}, wanted within {first}..{wanted['width'] - 1}")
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
            written += chars
            if chars.strip() and colour != wanted:
                problems.append(f"screen {number} row {point['row']} column {column}: {colour}, wanted {wanted}")
                break
        if not written.strip():
            problems.append(f"screen {number} row {point['row']} from column {point['first']}: nothing written")
        if point["text"] and not written.lstrip().startswith(point["text"].lstrip()):
            problems.append(f"screen {number} row {point['row']}: reads {written!r}, wanted {point['text']!r}")
    return problems


# The block elements as the VGA adapter's ROM font draws them in a 9 x 16
# cell: which pixels are foreground. The lower half block is nine scanlines
# and the upper seven, as in the ROM; the box-drawing range C0-DF carries
# its eighth column into the ninth, so the blocks meet with no seam.
BLOCKS = {
    "█": lambda x, y: True,
    "▄": lambda x, y: y >= 7,
    "▀": lambda x, y: y < 7,
    "▌": lambda x, y: x < 4,
    "▐": lambda x, y: x >= 4,
}


def vga_index(colour, bright):
    return ["black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"].index(colour) + (8 if bright else 0)


def drawing_mismatches(number, cells, pixels, palette, cursor):
    """The 720 x 400 picture against the cells: each cell's pixels in its
    foreground and background only, every block element exactly its shape
    (no seam, no half-covered edge), nothing outside the palette."""
    problems = []
    if (len(pixels[0]), len(pixels)) != (WIDTH, HEIGHT):
        return [f"the picture is {len(pixels[0])} x {len(pixels)}, not {WIDTH} x {HEIGHT}"]
    for r, row in enumerate(cells):
        for c, (chars, attribute) in enumerate(row):
            if (c, r) == cursor:
                continue  # the cursor blinks over it
            fg, bg = palette[attribute & 15], palette[(attribute >> 4) & 7]
            block = BLOCKS.get(chars)
            for y in range(CELL_HEIGHT):
                for x in range(CELL_WIDTH):
                    pixel = pixels[r * CELL_HEIGHT + y][c * CELL_WIDTH + x]
                    if block:
                        wanted = fg if block(x, y) else bg
                        if pixel != wanted:
                            problems.append(f"screen {number} row {r + 1} column {c + 1} ({chars}): pixel {x},{y} "
                                            f"is {pixel}, wanted {wanted}")
                            break
                    elif pixel not in (fg, bg):
                        problems.append(f"screen {number} row {r + 1} column {c + 1}: {pixel} is neither colour")
                        break
                else:
                    continue
                break
            if len(problems) > 5:
                return problems
    return problems


def glyph_colour_mismatches(layout, number, cells, pixels, palette):
    """Every glyph of a colour point shows a pixel of its colour."""
    problems = []
    for point in layout["colour_points"]:
        if point["screen"] != number:
            continue
        wanted = palette[vga_index(point["colour"], point["bright"])]
        row = cells[point["row"] - 1]
        last = len(row) - 1 if point["last"] < 0 else point["last"]
        for column in range(point["first"], last + 1):
            if not row[column][0].strip():
                continue
            top, left = (point["row"] - 1) * CELL_HEIGHT, column * CELL_WIDTH
            cell = {pixels[y][x] for y in range(top, top + CELL_HEIGHT) for x in range(left, left + CELL_WIDTH)}
            if wanted not in cell:
                problems.append(f"screen {number} row {point['row']} column {column}: no pixel in {point['colour']}")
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


def stream_rows(rows):
    return [row_text(row) for row in rows if row_text(row)]


def lines_written(browser):
    return browser.cells()[2]


def wait_for_stream_on_screen(browser):
    """Until the stream has written a screenful since its key."""
    start = lines_written(browser)
    browser.wait_until(lambda: lines_written(browser) - start >= 25, "the stream fills the screen")


def go_to_stream(browser):
    """From the pre-prompt to a running stream: a key a wait to the blank
    pause, one more to start it, then until the screen fills."""
    for waits in range(2, pause_wait() + 1):
        enter_and_wait(browser, waits)
    browser.press(Keys.ENTER)
    wait_for_stream_on_screen(browser)


def check_no_network(browser, what):
    requests = browser.network_requests()
    check(requests == [], f"{what}: the page made no network request", f"requests: {requests[:5]}")


def waits_with_no_key_left(browser):
    browser.wait_until(lambda: browser.page_state()["busy"] == "false", "the program waits with no key left")


# ---------------------------------------------------------------------------
# Groups

def test_screens(args, layout):
    pre_prompt, _ = pre_prompt_and_remark(layout, args.native)
    browser = Browser(args.page)
    palette = browser.palette()
    try:
        browser.open()
        check(browser.js("return location.protocol") == "file:", "the page runs from file://")
        rows, cursor = browser.screen()
        check(len(rows) == ROWS and len(rows[0]) == COLUMNS, "the console is 80 x 25", f"{len(rows)} rows")
        check(masked(row_text(rows[0])) == pre_prompt, "the pre-prompt is the terminal build's",
              f"{row_text(rows[0])!r} against {pre_prompt!r}")
        check(all(not written_span(row) for row in rows[1:]), "nothing below the pre-prompt")
        check(cursor == (0, 1), "the pre-prompt leaves the cursor at the start of the next line", f"{cursor}")
        check(browser.observed()["beeps"] == 0, "no beep before the first key (the browser allows none)")

        for number, read in enumerate(SHAPE["screen_waits"], start=1):
            waits = page_wait(read)
            if number == interlude_screen():
                # The blank pause, the stream stopped at its first key, the remark.
                enter_and_wait(browser, pause_wait())
                browser.press(Keys.ENTER)
                wait_for_stream_on_screen(browser)
                browser.press(Keys.SPACE)
                browser.wait_for_key_wait(remark_wait())
            beeps_before = browser.observed()["beeps"]
            enter_and_wait(browser, waits)
            rows, cursor = browser.screen()
            problems = screen_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: every row's cells as the layout has them", "\n    ".join(problems))
            problems = colour_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: the colours of the layout", "\n    ".join(problems))
            cells = browser.cells()[0]
            pixels = browser.canvas_pixels()
            problems = drawing_mismatches(number, cells, pixels, palette, cursor)
            check(not problems, f"screen {number}: each cell drawn in its two colours, block glyphs whole",
                  "\n    ".join(problems))
            problems = glyph_colour_mismatches(layout, number, cells, pixels, palette)
            check(not problems, f"screen {number}: each glyph drawn in its colour", "\n    ".join(problems))
            rows_of_screen = layout["rows_per_screen"][number - 1]
            check(cursor == (0, rows_of_screen), f"screen {number}: the cursor below its last row", f"{cursor}")
            beeps = browser.observed()["beeps"] - beeps_before
            check(beeps == (12 if number == 4 else 0), f"screen {number}: the bell beeps {12 if number == 4 else 0} times",
                  f"{beeps} beeps")

        browser.press(Keys.ENTER)
        state = browser.wait_for_status("ended")
        rows, cursor = browser.screen()
        check(all(not written_span(row) for row in rows) and cursor == (0, 0),
              "the run ends on a cleared screen, cursor home")
        check("ended" in state["status"], "the page says the run has ended", state["status"])
        browser.new_run()
        browser.press("a")
        browser.wait_for_key_wait(1)
        rows, _ = browser.screen()
        check(masked(row_text(rows[0])) == pre_prompt and "ended" not in browser.page_state()["status"],
              "a key starts a new run at its pre-prompt")

        check(browser.js("return performance.getEntriesByType('resource').length") == 0,
              "the page fetched no resource")
        check_no_network(browser, "a whole run")
    finally:
        browser.close()


def case_from_pre_prompt(keys, landing):
    def run(browser, layout):
        keys(browser)
        waits_with_no_key_left(browser)
        return screen_mismatches(layout, landing, browser.screen()[0], quoted_only=True)
    return run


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
        waits_with_no_key_left(browser)
        return screen_mismatches(layout, screen, browser.screen()[0], quoted_only=True)
    return outcome


def ends_by_break(browser, layout):
    state = browser.wait_for_status("break")
    problems = []
    lines = stream_rows(browser.screen()[0])
    if len(lines) < 20 or not all(STREAM_LINE.match(line) for line in lines):
        problems.append(f"the stream's lines should stay on the screen, it shows {lines[-3:]}")
    if "break" not in state["status"]:
        problems.append(f"the page should say the run ended by break: {state['status']!r}")
    browser.new_run()
    browser.press(Keys.ENTER)
    browser.wait_for_key_wait(1)
    if "break" in browser.page_state()["status"]:
        problems.append("a key after the break should start a new run")
    return problems


def ends_normally(browser, layout):
    browser.wait_for_status("ended")
    rows, _ = browser.screen()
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
        return [] if state["busy"] == "true" else [f"the stream should run: {state}"]
    return run


def press(*keys):
    return lambda browser: browser.press(*keys)


def ctrl_c(browser):
    browser.ctrl("c")


KEY_CASES = [
    ("an arrow key at the pre-prompt counts twice: screen 1 is skipped", case_from_pre_prompt(press(Keys.ARROW_DOWN), 2)),
    ("a function key at the pre-prompt counts twice", case_from_pre_prompt(press(Keys.F1), 2)),
    ("F7 is the program's and counts twice", case_from_pre_prompt(press(Keys.F7), 2)),
    ("ä is one key", case_from_pre_prompt(press("ä"), 1)),
    ("Esc is one key", case_from_pre_prompt(press(Keys.ESCAPE), 1)),
    ("Tab is one key, the program's", case_from_pre_prompt(press(Keys.TAB), 1)),
    ("Ctrl-C at a wait (nothing selected) is one key", case_from_pre_prompt(ctrl_c, 1)),
    ("three keys typed at once go to three waits", case_from_pre_prompt(press(Keys.ENTER, "x", Keys.SPACE), 3)),
    ("an arrow key at the screen before the interlude skips the blank pause", stream_starts_without_a_key),
    ("Ctrl-C at the blank pause is an ordinary key", stream_after(ctrl_c)),
    ("Ctrl-C in the stream ends the run by break", in_stream(ctrl_c, ends_by_break)),
    ("an arrow key in the stream passes the remark: the screen after it",
     in_stream(press(Keys.ARROW_UP), lands_on(interlude_screen))),
    ("keys typed ahead in the stream are kept: one for each wait left ends the run",
     in_stream(lambda browser: browser.press(*("xyz" * SHAPE["key_reads"])[:waits_from_the_stop()]), ends_normally)),
]

# The browser's own keys, as CDP key events: (what, key, code, virtual key
# code, modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift).
BROWSER_KEYS = [
    ("reload, F5", "F5", "F5", 116, 0), ("reload, Ctrl+R", "r", "KeyR", 82, 2),
    ("full screen, F11", "F11", "F11", 122, 0), ("address bar, F6", "F6", "F6", 117, 0),
    ("developer tools, F12", "F12", "F12", 123, 0), ("developer tools, Ctrl+Shift+I", "I", "KeyI", 73, 10),
    ("address bar, Ctrl+L", "l", "KeyL", 76, 2), ("address bar, Alt+D", "d", "KeyD", 68, 1),
    ("menu, Alt+F", "f", "KeyF", 70, 1), ("find, Ctrl+F", "f", "KeyF", 70, 2),
    ("print, Ctrl+P", "p", "KeyP", 80, 2), ("save, Ctrl+S", "s", "KeyS", 83, 2),
    ("bookmark, Ctrl+D", "d", "KeyD", 68, 2), ("history, Ctrl+H", "h", "KeyH", 72, 2),
    ("downloads, Ctrl+J", "j", "KeyJ", 74, 2), ("view source, Ctrl+U", "u", "KeyU", 85, 2),
    ("back, Alt+Left", "ArrowLeft", "ArrowLeft", 37, 1), ("zoom in, Ctrl++", "+", "Equal", 187, 10),
]

# Notes what every key event came to after the page had seen it.
WATCH_DEFAULTS = r"""
window.__keys = [];
window.addEventListener("keydown", (event) => window.__keys.push([event.key, event.defaultPrevented]));
window.__marker = true;
"""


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

    # Text selected with the mouse: Ctrl+C copies it and is no key.
    browser = Browser(args.page)
    try:
        browser.open()
        enter_and_wait(browser, 2)
        browser.js("window.__copied = null;"
                   "document.addEventListener('copy', () => window.__copied = String(getSelection()));")
        left, top, width, height, _ = browser.console_box()
        cell_w, cell_h = width / COLUMNS, height / ROWS
        # Screen 1's first row of words, most of it.
        row = next(r for r, line in enumerate(browser.screen()[0]) if re.search(r"[a-z]{5}", row_text(line)))
        line = row_text(browser.screen()[0][row])
        first = len(line) - len(line.lstrip())
        # From just inside the first character's left edge to just inside
        # the last one's right edge.
        browser.mouse_drag(round(left + first * cell_w + 2), round(top + (row + 0.5) * cell_h),
                           round(left + len(line) * cell_w - 2), round(top + (row + 0.5) * cell_h))
        selected = browser.js("return String(getSelection())")
        check(selected == line.strip(), "a drag over the console selects its text",
              f"{selected!r} of {line!r}")
        browser.ctrl("c")
        copied = browser.wait_until(lambda: browser.js("return window.__copied"), "the copy")
        check(copied == selected, "Ctrl+C copies the selection", f"{copied!r}")
        browser.js("getSelection().removeAllRanges()")
        enter_and_wait(browser, 3)
        problems = screen_mismatches(layout, 2, browser.screen()[0], quoted_only=True)
        check(not problems, "Ctrl+C on a selection is no key: one Enter after it, screen 2", "\n    ".join(problems))

        # The browser's own keys at screen 1: not taken (the page leaves
        # their default to the browser, which acts on some even headless:
        # F5 reloads, F11 goes full screen) and no key for the program.
        browser.open()
        enter_and_wait(browser, 2)
        for what, key, code, key_code, modifiers in BROWSER_KEYS:
            browser.js(WATCH_DEFAULTS)
            browser.key_event(key, code, key_code, modifiers)
            if not browser.js("return !!window.__marker"):
                # The browser acted on it: the page was loaded again.
                check(True, f"the browser keeps {what}")
                browser.open()
                enter_and_wait(browser, 2)
                continue
            seen = browser.wait_until(lambda: browser.js("return window.__keys"), f"the page sees {what}")
            check(seen[0][1] is False, f"the browser keeps {what}", f"the page took it: {seen}")
        enter_and_wait(browser, 3)
        problems = screen_mismatches(layout, 2, browser.screen()[0], quoted_only=True)
        check(not problems, "none of the browser's keys reached the program: one Enter, screen 2",
              "\n    ".join(problems))
        check(browser.js("return document.activeElement.id") == "console", "the keyboard stays on the console")

        check_no_network(browser, "the key cases")
    finally:
        browser.close()


# Notes, at the first key press and when the stream has stopped (the
# program waiting again), the frame and the program's count of writes.
WATCH_STOP = r"""
const seen = window.__observed;
seen.countFrames();
seen.atKey = null; seen.atStop = null;
const x = seen.instances.at(-1).exports;
const now = () => ({frames: seen.frames, writes: new Uint32Array(x.memory.buffer, x.invite_screen(), 1)[0]});
window.addEventListener("keydown", () => { if (seen.atKey === null) seen.atKey = now(); }, true);
new MutationObserver(() => {
  if (seen.atKey !== null && seen.atStop === null
      && document.getElementById("console").getAttribute("aria-busy") === "false") seen.atStop = now();
}).observe(document.getElementById("console"), {attributes: true, attributeFilter: ["aria-busy"]});
"""

# Notes the program's count of writes each time the page is hidden or shown.
WATCH_VISIBILITY = r"""
const seen = window.__observed;
seen.visibility = [];
const x = seen.instances.at(-1).exports;
document.addEventListener("visibilitychange", () => seen.visibility.push(
  [document.visibilityState, new Uint32Array(x.memory.buffer, x.invite_screen(), 1)[0]]));
"""


def test_stream(args, layout):
    _, remark = pre_prompt_and_remark(layout, args.native)
    browser = Browser(args.page)
    try:
        browser.open()
        go_to_stream(browser)
        long_tasks_before = len(browser.observed()["longTasks"])
        heaps = [browser.js_heap()]
        writes = [lines_written(browser)]
        for _ in range(5):
            time.sleep(4)
            heaps.append(browser.js_heap())
            writes.append(lines_written(browser))
        steps = [after - before for before, after in zip(writes, writes[1:])]
        check(all(step > 0 for step in steps), "the stream runs on through 20 seconds", f"lines per 4 s: {steps}")
        growth = max(heaps) - heaps[0]
        check(growth < 4 * 1024 * 1024, "the JavaScript heap stays bounded over 20 s of stream",
              f"heap after collection, bytes: {heaps}")
        print(f"heap after collection over the stream (bytes): {heaps}; lines per 4 s: {steps}")
        long_tasks = browser.observed()["longTasks"][long_tasks_before:]
        # The page runs the stream in short slices and gives the browser its
        # turn after each. A slice that the machine's load stretches past
        # 50 ms is the load's, not the page's; a page that kept the browser
        # would spend the whole 20 s in long tasks.
        check(sum(long_tasks) < 5000, "the stream gives the browser its turn: under a quarter of 20 s in long tasks",
              f"long tasks (ms): {long_tasks}")
        print(f"long tasks during the stream (ms, over 50 each): {long_tasks}")

        # Hidden behind another tab, the stream rests; shown, it goes on.
        browser.js(WATCH_VISIBILITY)
        first = browser.driver.current_window_handle
        browser.driver.switch_to.new_window("tab")
        time.sleep(1)
        browser.driver.close()
        browser.driver.switch_to.window(first)
        browser.driver.execute_cdp_cmd("Page.bringToFront", {})
        changes = browser.wait_until(
            lambda: (lambda v: v if len(v) >= 2 else None)(browser.js("return window.__observed.visibility")),
            "the page is hidden and shown again")
        check(changes[0][0] == "hidden" and changes[1][0] == "visible" and changes[1][1] == changes[0][1],
              "the stream writes nothing while the page is hidden", f"{changes}")
        resumed = lines_written(browser)
        browser.wait_until(lambda: lines_written(browser) > resumed + 25, "the stream goes on when shown")

        rows = browser.screen()[0]
        lines = stream_rows(rows)
        check(len(lines) >= 24 and all(STREAM_LINE.match(line) for line in lines),
              "the screen is full of stream lines, 'vau' and 0 to 99", f"{lines[-3:]}")

        browser.js(WATCH_STOP)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        seen = browser.wait_until(lambda: (lambda o: o if o["atKey"] and o["atStop"] else None)(browser.observed()),
                                  "the page notes the key and the stop")
        at_key, at_stop = seen["atKey"], seen["atStop"]
        # The program sees a key at its next look, and a key can only come
        # while it has handed the browser control: after the key it writes
        # the remark and nothing else.
        check(at_stop["writes"] - at_key["writes"] == 1, "a key stops the stream at once: only the remark after it",
              f"{at_stop['writes'] - at_key['writes']} writes after the key")
        print(f"from the key to the stop: {at_stop['frames'] - at_key['frames']} frames")
        rows, cursor = browser.screen()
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
    # A phone, upright: touch events only.
    browser = Browser(args.page, width=390, height=844, touch=True)
    try:
        browser.open()
        left, top, width, height, _ = browser.console_box()
        check(left >= 0 and left + width <= 390 + 1 and width >= 390 * 0.9,
              "the console fills the width of a phone-sized window, no more", f"{width} px wide from {left}")
        middle = (left + width / 2, top + height / 2)
        browser.tap(*middle)
        browser.wait_for_key_wait(2)
        problems = screen_mismatches(layout, 1, browser.screen()[0], quoted_only=True)
        check(not problems, "a tap on the console is a key: screen 1", "\n    ".join(problems))
        # A scroll by touch, up and down across the console, is no key.
        browser.touch_drag(middle[0], top + height * 0.8, 0, -height * 0.6)
        browser.touch_drag(middle[0], top + height * 0.2, 0, height * 0.6)
        browser.tap(*middle)
        browser.wait_for_key_wait(3)
        problems = screen_mismatches(layout, 2, browser.screen()[0], quoted_only=True)
        check(not problems, "a touch scroll is no key: the next tap shows screen 2", "\n    ".join(problems))
        check(browser.js("return [scrollX, scrollY]") == [0, 0], "the page does not scroll")
        # The words speak of taps, and the help is short.
        help_text, help_height, window_height = browser.js(
            "const h = document.getElementById('help');"
            "return [h.textContent, h.getBoundingClientRect().height, innerHeight]")
        check("tap" in help_text.lower() and not re.search(r"F6|Ctrl|press", help_text),
              "on a touch screen the help speaks of taps, not keys", help_text)
        check(help_height <= window_height / 20, "and takes little of the screen",
              f"{help_height:.0f} of {window_height} px")
        told = live_text(browser)
        check("Tap the console to go on." in told and "Press a key" not in told, "the screen reader's hint speaks of taps", told)
        browser.js("document.activeElement.blur()")
        status = browser.wait_until(lambda: (lambda s: s if "Tap" in s else None)(browser.page_state()["status"]),
                                    "the page says it lost the taps")
        check("Click" not in status, "without the focus the page says to tap", status)
        check_no_network(browser, "the tap")
    finally:
        browser.close()

    # A mouse wheel and a touchpad over the console do nothing.
    browser = Browser(args.page)
    try:
        browser.open()
        enter_and_wait(browser, 2)
        left, top, width, height, _ = browser.console_box()
        x, y = left + width / 2, top + height / 2
        for _ in range(5):
            browser.wheel(x, y, 100)     # a wheel's notches, down
        browser.wheel(x, y, -100)
        for _ in range(50):
            browser.wheel(x, y, 4)       # a touchpad's gentle scroll, 200 px
        for _ in range(10):
            browser.wheel(x, y, 0, 20)   # and sideways
        enter_and_wait(browser, 3)
        problems = screen_mismatches(layout, 2, browser.screen()[0], quoted_only=True)
        check(not problems, "the wheel and the touchpad give no key: one Enter after them, screen 2",
              "\n    ".join(problems))
        check(browser.js("return [scrollX, scrollY]") == [0, 0], "the wheel scrolls nothing")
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
        # The way out by keyboard: the page's words and links come before
        # the console in the order Tab takes from the browser's address bar.
        order = browser.js("return [...document.querySelectorAll('a[href], [tabindex]')].map(e => e.id || e.tagName)")
        check(order[-1] == "console" and "A" in order, "the links come before the console for Tab", f"{order}")
        help_text = browser.js("return document.getElementById('help').textContent")
        check("F6" in help_text and "Ctrl+L" in help_text, "the page says how to leave the console by keyboard",
              help_text)
    finally:
        browser.close()


# ---------------------------------------------------------------------------
# Scales

# (what, window in CSS pixels, device scale factor, zoom, touch)
SCALES = [
    ("DPR 1", (1000, 800), 1, None, False),
    ("DPR 1.25", (1000, 800), 1.25, None, False),
    ("DPR 1.5", (1000, 800), 1.5, None, False),
    ("DPR 2", (1100, 700), 2, None, False),
    ("DPR 2 in a small window (a fraction)", (800, 600), 2, None, False),
    ("1920 x 1080 at DPR 1 (scale 2)", (1920, 1080), 1, None, False),
    ("1600 x 900 at DPR 1.2", (1600, 900), 1.2, None, False),
    ("zoom 90 %", (1000, 800), None, 0.9, False),
    ("zoom 110 %", (1000, 800), None, 1.1, False),
    ("zoom 150 %", (1300, 900), None, 1.5, False),
    ("a phone in landscape, 844 x 390 at DPR 3", (844, 390), None, None, True),
    ("a phone upright, 390 x 844 at DPR 3 (a fraction)", (390, 844), None, None, True),
]


def shown_console(browser):
    """The console's device pixels from a screenshot, and the box."""
    shot = browser.screenshot_pixels()
    left, top, width, height, ratio = browser.console_box()
    box = [round(v * ratio) for v in (left, top, width, height)]
    return [line[box[0]:box[0] + box[2]] for line in shot[box[1]:box[1] + box[3]]], box, ratio


def scale_mismatches(shown, picture, cursor):
    """A drawing against the 720 x 400 picture: at a whole scale every
    picture pixel a square of device pixels, exactly; at a fraction every
    device pixel one of the picture pixels it covers (nearest neighbour).
    The cursor's cell is left out: it blinks."""
    height, width = len(shown), len(shown[0])
    problems = []
    whole = width % WIDTH == 0 and height % HEIGHT == 0 and width // WIDTH == height // HEIGHT
    for y in range(height):
        for x in range(width):
            column, row = x * WIDTH // width, y * HEIGHT // height
            if (column // CELL_WIDTH, row // CELL_HEIGHT) == cursor:
                continue
            if whole:
                wanted = {picture[row][column]}
            else:
                wanted = {picture[r][c] for r in (max(row - 1, 0), row, min(row + 1, HEIGHT - 1))
                          for c in (max(column - 1, 0), column, min(column + 1, WIDTH - 1))}
            if shown[y][x] not in wanted:
                problems.append(f"device pixel {x},{y} is {shown[y][x]}, wanted one of {sorted(wanted)}")
                if len(problems) >= 5:
                    return whole, problems
    return whole, problems


def same_pixels(shown, canvas, cursor_box):
    """The screenshot against the canvas, one to one, but the cursor's box."""
    if (len(shown), len(shown[0])) != (len(canvas), len(canvas[0])):
        return [f"the console is {len(shown[0])} x {len(shown)} device pixels, its canvas "
                f"{len(canvas[0])} x {len(canvas)}"]
    problems = []
    for y, (line, wanted) in enumerate(zip(shown, canvas)):
        if line != wanted:
            for x, (a, b) in enumerate(zip(line, wanted)):
                if a != b and not (cursor_box[0] <= x < cursor_box[2] and cursor_box[1] <= y < cursor_box[3]):
                    problems.append(f"device pixel {x},{y}: shown {a}, the canvas has {b}")
                    break
            if len(problems) >= 5:
                break
    return problems


def test_scales(args, layout):
    picture = None
    for what, (width, height), device_scale, zoom, touch in SCALES:
        browser = Browser(args.page, width=width, height=height, device_scale=device_scale, zoom=zoom, touch=touch)
        try:
            browser.open()
            if touch:
                browser.tap(*[v / 2 for v in (width, height)])
                browser.wait_for_key_wait(2)
            else:
                enter_and_wait(browser, 2)
            _, cursor = browser.screen()
            shown, box, ratio = shown_console(browser)
            canvas = browser.canvas_pixels()
            # The picture fills the canvas's top left; a box CSS cannot
            # state exactly is a little larger, black beyond it.
            size = [round(v * ratio) for v in browser.js(
                "const r = document.getElementById('text').getBoundingClientRect(); return [r.width, r.height]")]
            drawn = [line[:size[0]] for line in canvas[:size[1]]]
            margin = {p for line in canvas for p in line[size[0]:]} | {p for line in canvas[size[1]:] for p in line}
            check(margin <= {(0, 0, 0)} and size[0] <= box[2] <= size[0] + 64 and size[1] <= box[3] <= size[1] + 64,
                  f"{what}: nothing beside the picture but black", f"picture {size}, box {box[2:]}")
            if picture is None:
                # At a device pixel ratio of 1 the canvas is the 720 x 400
                # picture itself; every other scale is held against it.
                check((len(canvas[0]), len(canvas)) == (WIDTH, HEIGHT), f"{what}: the canvas is 720 x 400")
                picture = drawn
            scale = size[0] / WIDTH
            print(f"{what}: device pixel ratio {ratio:g}, console {box[2]} x {box[3]} device pixels at "
                  f"{box[0]},{box[1]}, scale {scale:g}")
            check(abs(size[0] * HEIGHT - size[1] * WIDTH) <= WIDTH, f"{what}: the console keeps 720:400",
                  f"{size[0]} x {size[1]} device pixels")
            cursor_box = [int(v) for v in (cursor[0] * CELL_WIDTH * scale - 1, cursor[1] * CELL_HEIGHT * scale - 1,
                                           (cursor[0] + 1) * CELL_WIDTH * scale + 2, (cursor[1] + 1) * CELL_HEIGHT * scale + 2)]
            problems = same_pixels(shown, canvas, cursor_box)
            check(not problems, f"{what}: the browser shows the canvas one to one", "\n    ".join(problems))
            whole, problems = scale_mismatches(drawn, picture, cursor)
            check(not problems, f"{what}: the console is the 720 x 400 picture scaled pixel for pixel "
                  f"({'whole' if whole else 'nearest neighbour'})", "\n    ".join(problems))
            if not touch and (device_scale or 1) * (zoom or 1) < 2:
                check(whole, f"{what}: a whole number of device pixels per picture pixel", f"scale {scale}")
        finally:
            browser.close()

    # The cursor: VGA's, scanlines 13 and 14 of its cell in the cell's
    # foreground, blinking.
    browser = Browser(args.page)
    try:
        browser.open()
        cells, cursor, _ = browser.cells()
        palette = browser.palette()
        character, attribute = cells[cursor[1]][cursor[0]]
        states = set()
        deadline = time.monotonic() + 10
        while len(states) < 2 and time.monotonic() < deadline:
            picture = browser.canvas_pixels()
            lines = tuple(tuple(picture[cursor[1] * CELL_HEIGHT + y][cursor[0] * CELL_WIDTH:cursor[0] * CELL_WIDTH + CELL_WIDTH]) for y in range(CELL_HEIGHT))
            states.add(lines)
            time.sleep(0.05)
        fg, bg = palette[attribute & 15], palette[(attribute >> 4) & 7]
        on = [s for s in states if all(p == fg for y in CURSOR_SCANLINES for p in s[y])]
        off = [s for s in states if s not in on]
        check(on and all(p == bg for y in range(CELL_HEIGHT) if y not in CURSOR_SCANLINES for p in on[0][y]),
              "the cursor is scanlines 13 and 14 of its cell, in its foreground", f"{len(states)} states seen")
        check(off and all(p == bg for line in off[0] for p in line), "the cursor blinks", f"{len(states)} states seen")
    finally:
        browser.close()


# ---------------------------------------------------------------------------
# Assistive technology

def ax_texts(nodes):
    """Every node's role and name, and its text content's pieces."""
    found = []
    for node in nodes:
        role = (node.get("role") or {}).get("value", "")
        name = (node.get("name") or {}).get("value", "")
        found.append((role, name, node))
    return found


def live_text(browser):
    return browser.js("return document.getElementById('reader').innerText")


# Block art: the block elements, shades and box drawing glyphs.
ART = re.compile(r"[\u2500-\u259F]")


def words_of(text):
    """A row's words, its runs of art left out."""
    return " ".join(part.strip() for part in re.split(r"[\u2500-\u259F](?:\s*[\u2500-\u259F])*", text)
                    if part.strip())


def tree_text(browser):
    """Every name and value in the accessibility tree, joined."""
    texts = []
    for node in browser.accessibility_tree():
        for field in ("name", "value"):
            value = (node.get(field) or {}).get("value")
            if isinstance(value, str):
                texts.append(value)
    return "\n".join(texts)


def check_no_art(browser, where):
    text = tree_text(browser)
    found = ART.findall(text)
    check(not found, f"{where}: no block glyph in the accessibility tree", f"{len(found)} of them: {found[:8]}")


def check_words_told(browser, layout, number):
    """Screen `number`'s words are in the accessibility tree, marked
    Finnish, its art left out and said once, with the prompt."""
    texts = " ".join(name for role, name, _ in ax_texts(browser.accessibility_tree()) if role == "StaticText")
    rows = [row_text(row) for row in browser.screen()[0]]
    quoted = [words_of(rows[r]) for r, row in enumerate(layout["screens"][number - 1]) if row["kind"] == "quoted"]
    missing = [row for row in quoted if row and row not in texts]
    check(not missing, f"screen {number}: its words are in the accessibility tree", f"missing: {missing[:3]}")
    check_no_art(browser, f"screen {number}")
    has_art = any(ART.search(row) for row in rows)
    told = live_text(browser)
    check(told.count("block characters") == (1 if has_art else 0),
          f"screen {number}: {'its art said once' if has_art else 'no art, none said'}", told[:200])
    check("Press a key" in texts, f"screen {number}: with the prompt to press a key")
    finnish = browser.js("return [...document.querySelectorAll('#reader [lang=fi]')].map(e => e.textContent)")
    check(len(finnish) == 1 and all(row in finnish[0] for row in quoted if row),
          f"screen {number}: the screen's words are marked Finnish, the page's own words not", f"{finnish}")


def test_access(args, layout):
    browser = Browser(args.page)
    try:
        browser.open()
        check(browser.js("return document.documentElement.lang") == "en", "the page's interface is marked English")
        nodes = ax_texts(browser.accessibility_tree())
        consoles = [name for role, name, _ in nodes if role == "application"]
        check(consoles and "console" in consoles[0], "the console is an application with a name", f"{consoles}")
        live = [node for role, _, node in nodes
                if any(p.get("name") == "live" and p["value"]["value"] == "polite" for p in node.get("properties", []))]
        check(live, "there is a polite live region")
        check_no_art(browser, "the pre-prompt")
        for number, read in enumerate(SHAPE["screen_waits"][:SHAPE["interlude_after_screens"]], start=1):
            enter_and_wait(browser, page_wait(read))
            check_words_told(browser, layout, number)
        enter_and_wait(browser, pause_wait())
        check("blank" in live_text(browser), "the blank pause is told as blank", live_text(browser))
        browser.press(Keys.ENTER)
        browser.wait_until(lambda: "Random numbers" in live_text(browser), "the stream is told once")
        told = []
        for _ in range(5):
            told.append(live_text(browser))
            time.sleep(0.2)
        check(all(t == told[0] for t in told) and "vau" not in told[0], "the stream's lines are not read out",
              f"{told}")
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        _, remark = pre_prompt_and_remark(layout, args.native)
        text = live_text(browser)
        check(masked(text).startswith(remark) and "vau" not in text, "after the stream the remark alone is told", text)
        check_no_art(browser, "the remark")
        enter_and_wait(browser, page_wait(SHAPE["screen_waits"][-1]))
        check_words_told(browser, layout, len(SHAPE["screen_waits"]))
        browser.press(Keys.ENTER)
        browser.wait_for_status("ended")
        text = live_text(browser)
        check("ended" in text and "Press a key" in text, "at the end the live region says the run has ended and "
              "how to start again", text)
    finally:
        browser.close()

    # Without JavaScript the page says what it needs.
    browser = Browser(args.page)
    try:
        browser.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.driver.get(browser.url)
        text = browser.driver.find_element("css selector", "body").text
        check("JavaScript" in text, "without JavaScript the page says it needs it", text[:200])
        check(browser.driver.find_element("css selector", "#status").is_displayed(),
              "the message is shown on the page")
    finally:
        browser.close()



# ---------------------------------------------------------------------------
# At rest, a calm stream

# A frame at 60 Hz, the unit the stream's stop and the line's timing are held to.
FRAME_MS = 1000 / 60
# The cursor changes every 8 frames of the 70 Hz text mode.
BLINK_MS = 8 * 1000 / 70


def paints_and_frame_requests(browser):
    return browser.js("return [window.__observed.paints.slice(), window.__observed.frameRequests]")


def check_at_rest(browser, where, seconds=2.5):
    """At a wait: no animation frame asked for, no paint but the cursor's."""
    time.sleep(0.3)
    paints_before, asked_before = paints_and_frame_requests(browser)
    time.sleep(seconds)
    paints, asked = paints_and_frame_requests(browser)
    new = [t for t in paints if t > (paints_before[-1] if paints_before else -1)]
    blinks = seconds * 1000 / BLINK_MS
    check(asked == asked_before, f"{where}: no animation frame is asked for at the wait",
          f"{asked - asked_before} frames asked for in {seconds} s")
    check(0 < len(new) <= blinks + 2, f"{where}: the canvas is painted only for the cursor's blink",
          f"{len(new)} paints in {seconds} s, the blink {blinks:.0f}")


def most_in_a_second(times):
    """The most of `times` (ms) within any one second."""
    most = 0
    for i, start in enumerate(times):
        most = max(most, sum(1 for t in times[i:] if t < start + 1000))
    return most


# The cursor blinks this long at a wait, then stays on (console/web/page/paint.js).
BLINK_FOR_S = 10


def test_rest(args, layout):
    browser = Browser(args.page, headed=args.headed)
    try:
        browser.open()
        check_at_rest(browser, "the pre-prompt")
        enter_and_wait(browser, 2)
        began = time.monotonic()
        check_at_rest(browser, "screen 1")
        # Once the cursor has stopped blinking, nothing at all.
        time.sleep(max(0, began + BLINK_FOR_S + 0.5 - time.monotonic()))
        paints_before, asked_before = paints_and_frame_requests(browser)
        time.sleep(2)
        paints, asked = paints_and_frame_requests(browser)
        check(len(paints) == len(paints_before) and asked == asked_before,
              "after its blinking time the cursor stays: no paint, no frame asked for",
              f"{len(paints) - len(paints_before)} paints, {asked - asked_before} frames in 2 s")
        cells, cursor, _ = browser.cells()
        picture = browser.canvas_pixels()
        fg = browser.palette()[cells[cursor[1]][cursor[0]][1] & 15]
        check(all(picture[cursor[1] * CELL_HEIGHT + y][cursor[0] * CELL_WIDTH + x] == fg
                  for y in CURSOR_SCANLINES for x in range(CELL_WIDTH)), "and it stays on")
        go_to_stream_from(browser, 2)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        check_at_rest(browser, "the remark after the stream")
    finally:
        browser.close()


def go_to_stream_from(browser, waits):
    for wait in range(waits + 1, pause_wait() + 1):
        enter_and_wait(browser, wait)
    browser.press(Keys.ENTER)
    wait_for_stream_on_screen(browser)


def stream_paints(browser, seconds):
    """The paints of the console over `seconds` of stream, and the lines
    written meanwhile."""
    start_lines = lines_written(browser)
    start = browser.js("return performance.now()")
    time.sleep(seconds)
    paints = [t for t in browser.js("return window.__observed.paints") if t >= start]
    return paints, lines_written(browser) - start_lines


def test_calm(args, layout):
    # Reduced motion asked for: the stream at most three paints a second.
    browser = Browser(args.page, reduced_motion=True, headed=args.headed)
    try:
        browser.open()
        check(browser.js("return matchMedia('(prefers-reduced-motion: reduce)').matches"),
              "the browser asks for reduced motion")
        go_to_stream_from(browser, 1)
        paints, lines = stream_paints(browser, 4)
        most = most_in_a_second(paints)
        check(lines > 0 and most <= 3, "with reduced motion the stream is painted at most three times a second",
              f"{len(paints)} paints in 4 s, at most {most} in a second, {lines} lines written")
        check(len(paints) >= 8, "the calm stream is still shown, three times a second", f"{len(paints)} paints in 4 s")
        browser.js(WATCH_STOP)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        seen = browser.wait_until(lambda: (lambda o: o if o["atKey"] and o["atStop"] else None)(browser.observed()),
                                  "the page notes the key and the stop")
        check(seen["atStop"]["writes"] - seen["atKey"]["writes"] == 1,
              "with reduced motion a key still stops the stream at once: only the remark after it")
        _, remark = pre_prompt_and_remark(layout, args.native)
        rows, cursor = browser.screen()
        check(masked(row_text(rows[cursor[1]])) == remark, "the remark is shown at once after the calm stream")
    finally:
        browser.close()

    # Without the setting the stream is painted every frame or so.
    browser = Browser(args.page, headed=args.headed)
    try:
        browser.open()
        go_to_stream_from(browser, 1)
        paints, _ = stream_paints(browser, 2)
        check(most_in_a_second(paints) > 10, "without reduced motion the stream is painted many times a second",
              f"{len(paints)} paints in 2 s")
    finally:
        browser.close()


# ---------------------------------------------------------------------------
# Served with a policy

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
# A strict policy of a server's own that does not know the page's hashes.
FOREIGN_POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; font-src 'self' data:"


def readme_policy():
    """The policy the README gives a web server, as a header line."""
    with open(README, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip().startswith("Content-Security-Policy: ")]
    return lines[0][len("Content-Security-Policy: "):] if len(lines) == 1 else None


def page_policy(page):
    with open(page, encoding="utf-8") as f:
        return re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', f.read()).group(1)


class PageServer:
    """The page's folder served on the loopback, each response with the
    header `policy`."""

    def __init__(self, page, policy):
        import functools
        import http.server
        import threading

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                self.send_header("Content-Security-Policy", policy)
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        folder = os.path.dirname(os.path.abspath(page))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/{os.path.basename(page)}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def policy_violations(browser):
    return [entry["message"] for entry in browser.driver.get_log("browser")
            if "Content Security Policy" in entry["message"] or "Content-Security-Policy" in entry["message"]]


def test_policy(args, layout):
    stated = page_policy(args.page)
    check("'unsafe-inline'" not in stated and "'unsafe-eval'" not in stated and stated.count("'sha256-") == 2,
          "the page's policy names its script and style by hash, nothing inline", stated)
    hashes = iter(re.findall(r"'sha256-[^']+'", stated))
    given = readme_policy()
    check(given and re.sub(r"'sha256-…'", lambda _: next(hashes), given) == stated,
          "the README gives the page's own policy, hashes aside", f"{given!r} against {stated!r}")
    with open(os.path.join(os.path.dirname(os.path.abspath(args.page)), "invite-csp.txt"), encoding="utf-8") as f:
        header = f.read().strip()
    check(header == "Content-Security-Policy: " + stated, "the build writes the policy as a header line", header)

    server = PageServer(args.page, stated)
    try:
        browser = Browser(args.page, url=server.url, headed=args.headed)
        try:
            browser.open()
            enter_and_wait(browser, 2)
            problems = screen_mismatches(layout, 1, browser.screen()[0])
            check(not problems, "served with the README's policy as a header the page works: screen 1",
                  "\n    ".join(problems))
            violations = policy_violations(browser)
            check(not violations, "and the browser reports no violation of the policy", f"{violations[:3]}")
        finally:
            browser.close()
    finally:
        server.close()

    # A policy that blocks the script, and one that blocks the WebAssembly:
    # the page says so.
    script_ok = " ".join(h for h in re.findall(r"'sha256-[^']+'", stated))
    for what, policy, words in [
            ("a server's policy that blocks the script", FOREIGN_POLICY, "script did not run"),
            ("a policy without 'wasm-unsafe-eval'",
             f"default-src 'none'; script-src {script_ok}; style-src {script_ok}", "could not start")]:
        server = PageServer(args.page, policy)
        try:
            browser = Browser(args.page, url=server.url, headed=args.headed)
            try:
                browser.driver.get(browser.url)
                status = browser.driver.find_element("css selector", "#status")
                shown = browser.wait_until(lambda: words in status.text and status.is_displayed(),
                                           f"the page says {words!r}", patience=20)
                check(shown, f"{what}: the page says it cannot start", status.text)
                box = browser.js("const r = document.getElementById('status').getBoundingClientRect();"
                                 "return [r.top, r.bottom, innerHeight]")
                check(box[0] >= 0 and box[1] <= box[2], f"{what}: the message is in view", f"{box}")
                check(not browser.driver.find_element("css selector", "#speed").is_displayed(),
                      f"{what}: no speed control, which would do nothing")
            finally:
                browser.close()
        finally:
            server.close()


# ---------------------------------------------------------------------------
# The modem speed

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


def test_modem(args, layout):
    _, remark = pre_prompt_and_remark(layout, args.native)
    size = screen_bytes(args.native, layout, 1)
    browser = Browser(args.page, query="?bps=2400", headed=args.headed)
    try:
        browser.open()
        check(browser.js("return document.getElementById('speed').value") == "2400",
              "the address's ?bps=2400 sets the control")
        control = [(role, name, node) for role, name, node in ax_texts(browser.accessibility_tree())
                   if name == "Modem speed" and role in ("combobox", "ComboBoxSelect", "PopUpButton", "listbox")]
        check(control, "a screen reader finds the control by its name, 'Modem speed'",
              f"{[(r, n) for r, n, _ in ax_texts(browser.accessibility_tree()) if n][:12]}")
        options = browser.js("return [...document.querySelectorAll('#speed option')].map(o => o.textContent)")
        check(options == ["Full speed", "300 bit/s", "1200 bit/s", "2400 bit/s", "9600 bit/s", "14400 bit/s",
                          "28800 bit/s"], "the control offers full speed and the six modem speeds", f"{options}")
        expected = size * 1000 / 240
        browser.js(WATCH_DRAWING, expected)
        enter_and_wait(browser, 2)
        drawing = browser.js("return window.__observed.drawing")
        took = drawing["wait"] - drawing["key"]
        print(f"screen 1 at 2400 bit/s: {size} bytes in {took:.0f} ms, their time at 240 bytes/s {expected:.0f} ms")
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
    finally:
        browser.close()


# ---------------------------------------------------------------------------
# The English caption

CAPTIONS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "console", "web", "captions.json")

# What a caption change shows, each time: its first paragraph.
WATCH_CAPTIONS = r"""
window.__captions = [];
new MutationObserver(() => window.__captions.push(
  document.querySelector("#caption p")?.textContent ?? "")).observe(document.getElementById("caption"), {childList: true});
"""

CAPTION_STATE = r"""
const caption = document.getElementById("caption");
const toggle = document.getElementById("caption-toggle");
const reader = document.getElementById("reader");
return {shown: !caption.hidden && caption.getClientRects().length > 0, pressed: toggle.getAttribute("aria-pressed"),
        paragraphs: Array.from(caption.children, (p) => p.textContent), search: location.search,
        reader: Array.from(reader.children, (p) => [p.lang, p.textContent])};
"""


def reachable_stages():
    """Every stage the run can reach, by the names the captions go by: the
    pre-prompt, each screen and the interlude's pause, stream and remark as
    the run's shape has them, the end, and the end by break in the stream."""
    stages = ["pre-prompt"] + [f"screen-{n}" for n in range(1, len(SHAPE["screen_lines"]) + 1)]
    if SHAPE["interlude_waits"]:
        stages += ["pause", "stream", "remark"]
    return stages + ["end", "break"]


def caption_paragraphs(captions, stage):
    caption = captions["stages"].get(stage, {})
    return caption.get("says", []) + ([caption["note"]] if caption.get("note") else [])


def first_paragraph(captions, stage):
    return (caption_paragraphs(captions, stage) or [""])[0]


def box_of(browser, element_id):
    return browser.js(f"const r = document.getElementById('{element_id}').getBoundingClientRect();"
                      "return [r.left, r.top, r.width, r.height]")


def click_caption_toggle(browser):
    """A mouse click on the control, as the browser's own mouse events."""
    left, top, width, height = box_of(browser, "caption-toggle")
    x, y = left + width / 2, top + height / 2
    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
        event = {"type": kind, "x": x, "y": y}
        if kind != "mouseMoved":
            event.update(button="left", clickCount=1)
        browser.driver.execute_cdp_cmd("Input.dispatchMouseEvent", event)


def caption_mismatches(browser, captions, stage):
    """What the page shows and tells against the stage's caption."""
    wanted = caption_paragraphs(captions, stage)
    if not wanted:
        return [f"{stage}: no caption"]
    state = browser.js(CAPTION_STATE)
    problems = []
    if not state["shown"] or state["paragraphs"] != wanted:
        problems.append(f"{stage}: the caption shows {state['paragraphs'][:1]}, wanted {wanted[:1]}")
    told = state["reader"]
    english = [i for i, (lang, _) in enumerate(told) if lang == "en"]
    finnish = [i for i, (lang, _) in enumerate(told) if lang == "fi"]
    if len(english) != 1 or wanted[0] not in told[english[0]][1]:
        problems.append(f"{stage}: the live region should hold the caption once, in English: {told}")
    elif finnish and finnish[0] > english[0]:
        problems.append(f"{stage}: the caption should come after the screen's Finnish words: {told}")
    return problems


def ax_caption_mismatches(browser, captions, stage):
    """The accessibility tree: the caption once, after the screen's words."""
    if not caption_paragraphs(captions, stage):
        return [f"{stage}: no caption"]
    wanted = caption_paragraphs(captions, stage)[0]
    names = [name for role, name, _ in ax_texts(browser.accessibility_tree()) if role == "StaticText"]
    holding = [i for i, name in enumerate(names) if wanted in name]
    # The screen's words as the live region has them (after the stream, the remark alone).
    finnish = browser.js("return document.querySelector('#reader [lang=fi]')?.textContent.split('\\n')[0].trim()")
    screen_words = [i for i, name in enumerate(names) if finnish and finnish in name]
    if len(holding) != 1:
        return [f"{stage}: the caption is in the accessibility tree {len(holding)} times, not once"]
    if not finnish or not screen_words or screen_words[0] > holding[0]:
        return [f"{stage}: the caption should follow the screen's words in the accessibility tree"]
    return []


def test_captions(args, layout):
    with open(CAPTIONS_FILE, encoding="utf-8") as f:
        captions = json.load(f)
    stages = reachable_stages()
    missing = [stage for stage in stages if not caption_paragraphs(captions, stage)]
    check(not missing, "every stage the run can reach has an English caption", f"none for {missing}")
    extra = sorted(set(captions["stages"]) - set(stages))
    check(not extra, "every caption is for a stage the run reaches", f"no stage {extra}")

    # dosbox_keys reads a command line of its own when imported: not ours.
    own_arguments, sys.argv = sys.argv, sys.argv[:1]
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
    from dosbox_keys import Display
    sys.argv = own_arguments
    display = Display()
    try:
        caption_off_and_on(args, layout, captions, display)
        caption_follows_the_run(args, layout, captions, display)
        caption_places(args, display)
    finally:
        display.close()


def without_cursor(pixels, cursor):
    """Pixels at one device pixel a picture pixel with the blinking
    cursor's cell blanked, so that two moments compare."""
    column, row = cursor
    return [[(0, 0, 0) if column * CELL_WIDTH <= x < (column + 1) * CELL_WIDTH and
             row * CELL_HEIGHT <= y < (row + 1) * CELL_HEIGHT else pixel for x, pixel in enumerate(line)]
            for y, line in enumerate(pixels)]


def caption_off_and_on(args, layout, captions, display):
    browser = Browser(args.page, width=1400, height=900, display=display.name)
    try:
        browser.open()
        state = browser.js(CAPTION_STATE)
        check(not state["shown"] and state["pressed"] == "false" and not any(l == "en" for l, _ in state["reader"]),
              "the caption is off by default", f"{state}")
        cursor = browser.cells()[1]
        off_box, off_canvas = box_of(browser, "console"), without_cursor(browser.canvas_pixels(), cursor)
        off_shot = without_cursor(shown_console(browser)[0], cursor)
        click_caption_toggle(browser)
        state = browser.wait_until(lambda: (lambda s: s if s["shown"] else None)(browser.js(CAPTION_STATE)),
                                   "a click shows the caption")
        check(state["pressed"] == "true" and state["search"] == "?caption=en",
              "the control is pressed and the address holds the choice", f"{state['pressed']} {state['search']!r}")
        check(state["paragraphs"] == caption_paragraphs(captions, "pre-prompt"),
              "shown, the caption is the pre-prompt's", f"{state['paragraphs'][:1]}")
        check(box_of(browser, "console")[2:] == off_box[2:], "the console keeps its size with the caption",
              f"{box_of(browser, 'console')} against {off_box}")
        check(without_cursor(browser.canvas_pixels(), cursor) == off_canvas,
              "the console's canvas is the same pixels with the caption")
        check(without_cursor(shown_console(browser)[0], cursor) == off_shot,
              "the console shows the same pixels on the screen with the caption")
        check(browser.js("return document.activeElement.id") == "console", "a click leaves the keys with the console")
        enter_and_wait(browser, 2)
        check(not screen_mismatches(layout, 1, browser.screen()[0], quoted_only=True),
              "after the click a key is the program's: screen 1")
        check(caption_paragraphs(captions, "screen-1") == browser.js(CAPTION_STATE)["paragraphs"],
              "the caption follows to screen 1")
        click_caption_toggle(browser)
        state = browser.wait_until(lambda: (lambda s: s if not s["shown"] else None)(browser.js(CAPTION_STATE)),
                                   "a second click hides the caption")
        check(state["pressed"] == "false" and "caption" not in state["search"],
              "hidden, the control is not pressed and the address drops the choice", f"{state['search']!r}")
    finally:
        browser.close()


def caption_follows_the_run(args, layout, captions, display):
    browser = Browser(args.page, width=1400, height=900, display=display.name)
    try:
        browser.open(query="?caption=en")
        browser.js(WATCH_CAPTIONS)
        # One key a wait, through every stage, the stream stopped once it runs.
        problems = caption_mismatches(browser, captions, "pre-prompt")
        problems += ax_caption_mismatches(browser, captions, "pre-prompt")
        for number, read in enumerate(SHAPE["screen_waits"], start=1):
            if number == interlude_screen():
                enter_and_wait(browser, pause_wait())
                problems += caption_mismatches(browser, captions, "pause")
                browser.press(Keys.ENTER)
                wait_for_stream_on_screen(browser)
                problems += caption_mismatches(browser, captions, "stream")
                browser.press(Keys.SPACE)
                browser.wait_for_key_wait(remark_wait())
                problems += caption_mismatches(browser, captions, "remark")
                problems += ax_caption_mismatches(browser, captions, "remark")
            enter_and_wait(browser, page_wait(read))
            problems += caption_mismatches(browser, captions, f"screen-{number}")
            problems += ax_caption_mismatches(browser, captions, f"screen-{number}")
        browser.press(Keys.ENTER)
        browser.wait_for_status("ended")
        problems += caption_mismatches(browser, captions, "end")
        check(not problems, "with ?caption=en every stage shows and tells its caption", "; ".join(problems[:4]))
        seen = browser.js("return window.__captions")
        wanted_order = [first_paragraph(captions, stage) for stage in run_order()[1:] + ["end"]]
        check(seen == wanted_order, "the caption changed once a stage, in the run's order",
              f"seen {[t[:20] for t in seen]}")

        # A key that counts twice passes a stage unseen, and its caption: an
        # arrow at the pre-prompt passes screen 1, at the last screen before
        # the interlude its pause, in the stream the remark. The page's
        # waits are then one a screen.
        browser.new_run()
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(1)
        browser.js("window.__captions = []")
        browser.press(Keys.ARROW_DOWN)
        browser.wait_for_key_wait(2)
        problems = caption_mismatches(browser, captions, "screen-2")
        for number in range(3, interlude_screen()):
            enter_and_wait(browser, number)
            problems += caption_mismatches(browser, captions, f"screen-{number}")
        browser.press(Keys.ARROW_DOWN)
        wait_for_stream_on_screen(browser)
        problems += caption_mismatches(browser, captions, "stream")
        browser.press(Keys.ARROW_DOWN)
        browser.wait_for_key_wait(interlude_screen())
        problems += caption_mismatches(browser, captions, f"screen-{interlude_screen()}")
        seen = browser.js("return window.__captions")
        for skipped in ("screen-1", "pause", "remark"):
            if first_paragraph(captions, skipped) in seen:
                problems.append(f"the caption of {skipped}, passed by the key, was shown")
        check(not problems, "a key that passes a stage unseen passes its caption", "; ".join(problems[:4]))

        # Ctrl-C in the stream ends the run by break.
        for number in range(interlude_screen() + 1, len(SHAPE["screen_lines"]) + 1):
            enter_and_wait(browser, number)
        browser.press(Keys.ENTER)
        browser.wait_for_status("ended")
        browser.new_run()
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(1)
        go_to_stream(browser)
        browser.ctrl("c")
        browser.wait_for_status("break")
        problems = caption_mismatches(browser, captions, "break")
        check(not problems, "the end by break has its caption", "; ".join(problems))
    finally:
        browser.close()


def run_order():
    """The stages in the order a run shows them with one key a wait."""
    stages = ["pre-prompt"]
    for number in range(1, len(SHAPE["screen_lines"]) + 1):
        if number == interlude_screen():
            stages += ["pause", "stream", "remark"]
        stages.append(f"screen-{number}")
    return stages


def caption_places(args, display):
    """Beside the console on a wide window, below it on a narrow one; the
    console the same size and pixels as without it."""
    for width, height, where in ((1600, 800, "beside"), (480, 900, "below")):
        browser = Browser(args.page, width=width, height=height, display=display.name)
        try:
            browser.open()
            cursor = browser.cells()[1]
            off_box, off_canvas = box_of(browser, "console"), without_cursor(browser.canvas_pixels(), cursor)
            browser.open(query="?caption=en")
            console, caption = box_of(browser, "console"), box_of(browser, "caption")
            viewport = browser.js("return [innerWidth, document.getElementById('stage').getBoundingClientRect().bottom]")
            if where == "beside":
                placed = caption[0] >= console[0] + console[2] and caption[0] + caption[2] <= viewport[0]
            else:
                placed = caption[1] >= console[1] + console[3] and caption[3] > 0 and \
                    caption[1] + caption[3] <= viewport[1] + 0.5
            check(placed, f"a {width} x {height} window: the caption {where} the console",
                  f"console {console}, caption {caption}, viewport {viewport}")
            check(console[2:] == off_box[2:] and without_cursor(browser.canvas_pixels(), cursor) == off_canvas,
                  f"a {width} x {height} window: the console keeps its size and pixels",
                  f"{console} against {off_box}")
        finally:
            browser.close()


GROUPS = {"screens": test_screens, "keys": test_keys, "stream": test_stream, "touch": test_touch,
          "focus": test_focus, "scales": test_scales, "access": test_access, "rest": test_rest,
          "calm": test_calm, "policy": test_policy, "modem": test_modem, "captions": test_captions}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--page", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--native", required=True, help="the terminal build, for the texts the layout has not")
    parser.add_argument("--headed", action="store_true", help="a browser with a window (under xvfb-run)")
    args = parser.parse_args()
    with open(args.layout, encoding="utf-8") as f:
        layout = json.load(f)
    global COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT, WIDTH, HEIGHT, CURSOR_SCANLINES, SHAPE
    SHAPE = run_shape(args.native)
    facts = page_facts(args.page)
    COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = facts["columns"], facts["rows"], facts["cellWidth"], facts["cellHeight"]
    WIDTH, HEIGHT = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT
    CURSOR_SCANLINES = tuple(range(facts["cursorScanlines"][0], facts["cursorScanlines"][1] + 1))
    try:
        GROUPS[args.group](args, layout)
    except TimeoutError as error:
        fail(str(error))
    finish()


if __name__ == "__main__":
    main()
