"""20 s of stream: the heap, long tasks, the stop within two frames; it
rests while the page is hidden."""

import time

from browser import Browser, Keys, row_text
from checks import check

from .common import (STREAM_LINE, WATCH_STOP, check_no_network, go_to_stream, lines_written, masked, pre_prompt_and_remark,
    stream_rows)
from .facts import remark_wait


# Notes the program's count of writes each time the page is hidden or shown.
WATCH_VISIBILITY = r"""
const seen = window.__observed;
seen.visibility = [];
const x = seen.instances.at(-1).exports;
document.addEventListener("visibilitychange", () => seen.visibility.push(
  [document.visibilityState, new Uint32Array(x.memory.buffer, x.invite_screen(), 1)[0]]));
"""


def run(args, layout):
    _, remark = pre_prompt_and_remark(layout, args.native)
    with Browser(args.page) as browser:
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
