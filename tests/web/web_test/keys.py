"""A table of key cases at the waits and in the stream, the browser's own
keys, Tab, and copying a selection."""

import re

from browser import Browser, Keys, row_text
from checks import check

from . import facts
from .common import (STREAM_LINE, check_no_network, enter_and_wait, go_to_stream, screen_mismatches, stream_rows,
    wait_for_stream_on_screen, waits_with_no_key_left, written_span)
from .facts import interlude_screen, page_wait, pause_wait, waits_from_the_stop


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
    last_before = page_wait(facts.SHAPE["screen_waits"][facts.SHAPE["interlude_after_screens"] - 1])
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
     in_stream(lambda browser: browser.press(*("xyz" * facts.SHAPE["key_reads"])[:waits_from_the_stop()]), ends_normally)),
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


def run(args, layout):
    with Browser(args.page) as browser:
        for name, case in KEY_CASES:
            browser.open()
            try:
                problems = case(browser, layout)
            except TimeoutError as error:
                problems = [str(error)]
            check(not problems, name, "\n    ".join(problems))

        check_no_network(browser, "the key cases")

    # Text selected with the mouse: Ctrl+C copies it and is no key.
    with Browser(args.page) as browser:
        browser.open()
        enter_and_wait(browser, 2)
        browser.js("window.__copied = null;"
                   "document.addEventListener('copy', () => window.__copied = String(getSelection()));")
        left, top, width, height, _ = browser.console_box()
        cell_w, cell_h = width / facts.COLUMNS, height / facts.ROWS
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
