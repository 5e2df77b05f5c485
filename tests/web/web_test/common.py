"""What the web tests share: the screens against the shared layout, the
native program's texts, and the ways about a run (keys to a wait, to the
stream)."""

import re
import subprocess

from browser import Keys, row_text
from checks import check

from . import facts
from .facts import pause_wait


STREAM_LINE = re.compile(r"^vau (\d|[1-9]\d)$")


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
    """What on the screen differs from screen `number` of the layout (from 1)."""
    problems = []
    if number > len(layout["screens"]):
        return [f"screen {number} is shown, and the screen layout (tests/screen_layout.h) has "
                f"{len(layout['screens'])} screens"]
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
    before = facts.SHAPE["interlude_after_screens"]
    return lines[0], lines[facts.SHAPE["pre_prompt_lines"] + sum(layout["rows_per_screen"][:before])]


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


def go_to_stream_from(browser, waits):
    for wait in range(waits + 1, pause_wait() + 1):
        enter_and_wait(browser, wait)
    browser.press(Keys.ENTER)
    wait_for_stream_on_screen(browser)


def check_no_network(browser, what):
    requests = browser.network_requests()
    check(requests == [], f"{what}: the page made no network request", f"requests: {requests[:5]}")


def waits_with_no_key_left(browser):
    browser.wait_until(lambda: browser.page_state()["busy"] == "false", "the program waits with no key left")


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


def shown_console(browser):
    """The console's device pixels from a screenshot, and the box."""
    shot = browser.screenshot_pixels()
    left, top, width, height, ratio = browser.console_box()
    box = [round(v * ratio) for v in (left, top, width, height)]
    return [line[box[0]:box[0] + box[2]] for line in shot[box[1]:box[1] + box[3]]], box, ratio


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


# A frame at 60 Hz, the unit the stream's stop and the line's timing are held to.
FRAME_MS = 1000 / 60
