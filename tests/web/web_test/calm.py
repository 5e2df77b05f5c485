"""Reduced motion: the stream painted at most three times a second, and a
steady cursor at a wait."""

import time

from browser import Browser, Keys, row_text
from checks import check

from .common import WATCH_STOP, go_to_stream_from, lines_written, masked, pre_prompt_and_remark
from .facts import remark_wait
from .rest import check_cursor_on


def most_in_a_second(times):
    """The most of `times` (ms) within any one second."""
    most = 0
    for i, start in enumerate(times):
        most = max(most, sum(1 for t in times[i:] if t < start + 1000))
    return most


def stream_paints(browser, seconds):
    """The paints of the console over `seconds` of stream, and the lines
    written meanwhile."""
    start_lines = lines_written(browser)
    start = browser.js("return performance.now()")
    time.sleep(seconds)
    paints = [t for t in browser.js("return window.__observed.paints") if t >= start]
    return paints, lines_written(browser) - start_lines


def run(args, layout):
    # Reduced motion asked for: the stream at most three paints a second.
    with Browser(args.page, reduced_motion=True, headed=args.headed) as browser:
        browser.open()
        check(browser.js("return matchMedia('(prefers-reduced-motion: reduce)').matches"),
              "the browser asks for reduced motion")
        time.sleep(0.3)  # what the wait's first drawing painted
        start = browser.js("return performance.now()")
        time.sleep(1.5)
        paints = [t for t in browser.js("return window.__observed.paints") if t >= start]
        check(not paints, "with reduced motion the cursor does not blink at a wait: no paint",
              f"{len(paints)} paints in 1.5 s")
        check_cursor_on(browser, "with reduced motion")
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

    # Without the setting the stream is painted every frame or so.
    with Browser(args.page, headed=args.headed) as browser:
        browser.open()
        go_to_stream_from(browser, 1)
        paints, _ = stream_paints(browser, 2)
        check(most_in_a_second(paints) > 10, "without reduced motion the stream is painted many times a second",
              f"{len(paints)} paints in 2 s")
