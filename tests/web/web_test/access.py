"""The accessibility tree: every screen's words without its art, the
languages, the end; the page without JavaScript."""

import re
import time

from browser import Browser, Keys, row_text
from checks import check

from . import facts
from .common import ax_texts, enter_and_wait, live_text, masked, pre_prompt_and_remark
from .facts import page_wait, pause_wait, remark_wait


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


def run(args, layout):
    with Browser(args.page) as browser:
        browser.open()
        check(browser.js("return document.documentElement.lang") == "en", "the page's interface is marked English")
        nodes = ax_texts(browser.accessibility_tree())
        consoles = [name for role, name, _ in nodes if role == "application"]
        check(consoles and "console" in consoles[0], "the console is an application with a name", f"{consoles}")
        live = [node for role, _, node in nodes
                if any(p.get("name") == "live" and p["value"]["value"] == "polite" for p in node.get("properties", []))]
        check(live, "there is a polite live region")
        check_no_art(browser, "the pre-prompt")
        for number, read in enumerate(facts.SHAPE["screen_waits"][:facts.SHAPE["interlude_after_screens"]], start=1):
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
        enter_and_wait(browser, page_wait(facts.SHAPE["screen_waits"][-1]))
        check_words_told(browser, layout, len(facts.SHAPE["screen_waits"]))
        browser.press(Keys.ENTER)
        browser.wait_for_status("ended")
        text = live_text(browser)
        check("ended" in text and "Press a key" in text, "at the end the live region says the run has ended and "
              "how to start again", text)

    # Without JavaScript the page says what it needs.
    with Browser(args.page) as browser:
        browser.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.driver.get(browser.url)
        text = browser.driver.find_element("css selector", "body").text
        check("JavaScript" in text, "without JavaScript the page says it needs it", text[:200])
        check(browser.driver.find_element("css selector", "#status").is_displayed(),
              "the message is shown on the page")
