"""The accessibility tree: every screen's words without its art, as a
reader speaks them, the languages, the end said once; the page's own
colours at WCAG AA; the page without JavaScript."""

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


# A word spaced out letter by letter, as a screen's title may be.
SPACED_WORD = re.compile(r"(?<!\S)\w(?: \w){2,}(?!\S)")
# A word broken at a row's end with a hyphen, its rest in lower case at the
# start of the next row.
BROKEN_END = re.compile(r"(\S*\w)-$")
REST_START = re.compile(r"^([a-zåäö]\S*)")


def as_spoken(rows):
    """What a reader must say of the rows' words, and what it must not: each
    row's text, a spaced-out word as its word, a word broken across two
    rows whole ("valmiik-" and "si" as "valmiiksi")."""
    said, unsaid = [], []
    rows = [SPACED_WORD.sub(lambda m: (unsaid.append(m.group(0)), m.group(0).replace(" ", ""))[1], row)
            for row in rows]
    for at, row in enumerate(rows):
        broken = BROKEN_END.search(row)
        rest = REST_START.match(rows[at + 1]) if broken and at + 1 < len(rows) else None
        if rest:
            said.append(broken.group(1) + rest.group(1))
            unsaid.append(broken.group(1) + "-")
            rows[at] = row[:broken.start()]
            rows[at + 1] = rows[at + 1][rest.end():]
    return said + [row.strip() for row in rows if row.strip()], unsaid


def check_words_told(browser, layout, number):
    """Screen `number`'s words are in the accessibility tree as a reader
    speaks them, marked Finnish, its art left out and said once, with the
    prompt."""
    texts = " ".join(name for role, name, _ in ax_texts(browser.accessibility_tree()) if role == "StaticText")
    rows = [row_text(row) for row in browser.screen()[0]]
    # The rows of words (quoted and wrapped), as the program wrote them.
    worded = [words_of(rows[r]) for r, row in enumerate(layout["screens"][number - 1])
              if row["kind"] in ("quoted", "prose")]
    said, unsaid = as_spoken(worded)
    missing = [words for words in said if words not in texts]
    check(not missing, f"screen {number}: its words are in the accessibility tree", f"missing: {missing[:3]}")
    wrong = [words for words in unsaid if words in texts]
    check(not wrong, f"screen {number}: as a reader speaks them (a broken word whole, a spaced-out one as its word)",
          f"read as on the screen: {wrong}")
    check_no_art(browser, f"screen {number}")
    has_art = any(ART.search(row) for row in rows)
    told = live_text(browser)
    check(told.count("block characters") == (1 if has_art else 0),
          f"screen {number}: {'its art said once' if has_art else 'no art, none said'}", told[:200])
    check("Press a key" in texts, f"screen {number}: with the prompt to press a key")
    finnish = browser.js("return [...document.querySelectorAll('#reader [lang=fi]')].map(e => e.textContent)")
    check(len(finnish) == 1 and all(words in finnish[0] for words in said),
          f"screen {number}: the screen's words are marked Finnish, the page's own words not", f"{finnish}")
    return unsaid


# Every element a screen reader follows as it changes.
LIVE_REGIONS = "[aria-live]:not([aria-live=off]), [role=status], [role=alert], [role=log]"


def relative_luminance(rgb):
    def linear(channel):
        channel /= 255
        return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    lighter, darker = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


# The colours of the page's own words and controls, as the browser computes
# them: each element's text against the background it stands on, and its
# edge where it has one.
PAGE_COLOURS = r"""
const rgb = (css) => css.match(/\d+/g).slice(0, 3).map(Number);
const background = (element) => {
  for (let e = element; e; e = e.parentElement) {
    const colour = getComputedStyle(e).backgroundColor;
    if (!/rgba\(.*, 0\)$|transparent/.test(colour)) return rgb(colour);
  }
  return [255, 255, 255];
};
const found = [];
for (const element of document.querySelectorAll("a, #status, #help, footer, #controls label, #controls select, " +
                                                  "#controls button")) {
  const style = getComputedStyle(element);
  const under = background(element);
  found.push({what: element.id || element.tagName.toLowerCase(), kind: element.tagName === "A" ? "link" : "text",
              colour: rgb(style.color), under});
  if (parseFloat(style.borderTopWidth) > 0) {
    found.push({what: element.id || element.tagName.toLowerCase(), kind: "edge", colour: rgb(style.borderTopColor),
                under: background(element.parentElement)});
  }
}
return found;
"""


def check_page_colours(browser):
    """Text and links at 4.5:1 (WCAG 1.4.3), control edges at 3:1 (1.4.11)."""
    low = []
    for item in browser.js(PAGE_COLOURS):
        wanted = 3 if item["kind"] == "edge" else 4.5
        ratio = contrast(item["colour"], item["under"])
        if ratio < wanted:
            low.append(f"{item['what']} {item['kind']} {item['colour']} on {item['under']}: {ratio:.2f}:1")
    check(not low, "the page's own words and links at 4.5:1 and its controls' edges at 3:1 on their background",
          "; ".join(low))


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
        check_page_colours(browser)
        check_no_art(browser, "the pre-prompt")
        read_as_spoken = []
        for number, read in enumerate(facts.SHAPE["screen_waits"][:facts.SHAPE["interlude_after_screens"]], start=1):
            enter_and_wait(browser, page_wait(read))
            read_as_spoken += check_words_told(browser, layout, number)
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
        read_as_spoken += check_words_told(browser, layout, len(facts.SHAPE["screen_waits"]))
        # The screens have both: the checks above looked at something.
        check(any(" " in words for words in read_as_spoken) and any(words.endswith("-") for words in read_as_spoken),
              "the screens hold a spaced-out word and a word broken across rows", f"{read_as_spoken}")
        browser.press(Keys.ENTER)
        browser.wait_for_status("ended")
        saying = browser.js("return [...document.querySelectorAll(arguments[0])]"
                            ".filter((e) => e.textContent.includes('ended')).map((e) => [e.id, e.textContent])",
                            LIVE_REGIONS)
        check(len(saying) == 1 and "Press a key" in saying[0][1],
              "at the end one live region says the run has ended and how to start again", f"{saying}")

    # Without JavaScript the page says what it needs.
    with Browser(args.page) as browser:
        browser.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.driver.get(browser.url)
        text = browser.driver.find_element("css selector", "body").text
        check("JavaScript" in text, "without JavaScript the page says it needs it", text[:200])
        check(browser.driver.find_element("css selector", "#status").is_displayed(),
              "the message is shown on the page")
