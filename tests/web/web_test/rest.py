"""At a wait no frame asked for, no paint but the cursor's blink, which
stops within five seconds (WCAG 2.2.2), and nothing once it stops."""

import time

from browser import Browser, Keys
from checks import check

from . import facts
from .common import enter_and_wait, go_to_stream_from
from .facts import remark_wait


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


# The longest a blink the visitor cannot stop may last (WCAG 2.2.2).
BLINK_LIMIT_MS = 5000


def check_cursor_on(browser, where):
    cells, cursor, _ = browser.cells()
    picture = browser.canvas_pixels()
    fg = browser.palette()[cells[cursor[1]][cursor[0]][1] & 15]
    check(all(picture[cursor[1] * facts.CELL_HEIGHT + y][cursor[0] * facts.CELL_WIDTH + x] == fg
              for y in facts.CURSOR_SCANLINES for x in range(facts.CELL_WIDTH)), f"{where}: the cursor stays on")


def run(args, layout):
    with Browser(args.page, headed=args.headed) as browser:
        browser.open()
        check_at_rest(browser, "the pre-prompt")
        enter_and_wait(browser, 2)
        began = browser.js("return performance.now()")  # the wait began a moment before
        check_at_rest(browser, "screen 1")
        # The blink ends within its limit, then nothing at all.
        time.sleep(max(0, (began + BLINK_LIMIT_MS - browser.js("return performance.now()")) / 1000 + 0.5))
        paints_before, asked_before = paints_and_frame_requests(browser)
        time.sleep(2)
        paints, asked = paints_and_frame_requests(browser)
        # The last paint turns the cursor on for good: at the limit, but for
        # a timer's lateness (at most one blink's time).
        last = max(t for t in paints_before if t >= began)
        check(last <= began + BLINK_LIMIT_MS + BLINK_MS, "the cursor blinks for no more than five seconds",
              f"the last blink {last - began:.0f} ms into the wait")
        check(len(paints) == len(paints_before) and asked == asked_before,
              "after its blinking time the cursor stays: no paint, no frame asked for",
              f"{len(paints) - len(paints_before)} paints, {asked - asked_before} frames in 2 s")
        check_cursor_on(browser, "after its blinking time")
        go_to_stream_from(browser, 2)
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(remark_wait())
        check_at_rest(browser, "the remark after the stream")
