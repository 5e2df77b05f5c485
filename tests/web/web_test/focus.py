"""The page says when it has lost the keyboard, and how to leave the
console by keyboard."""

from browser import Browser
from checks import check

from .common import enter_and_wait, screen_mismatches


def run(args, layout):
    with Browser(args.page) as browser:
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
