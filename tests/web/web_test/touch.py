"""A tap is a key; a touch scroll and the wheel are none; the words speak
of taps."""

import re

from browser import Browser
from checks import check

from .common import check_no_network, enter_and_wait, live_text, screen_mismatches


def run(args, layout):
    # A phone, upright: touch events only.
    with Browser(args.page, width=390, height=844, touch=True) as browser:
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

    # A mouse wheel and a touchpad over the console do nothing.
    with Browser(args.page) as browser:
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
