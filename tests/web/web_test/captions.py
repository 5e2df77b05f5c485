"""The English caption in headed Chromium on an Xvfb of its own: a caption
for every stage the run can reach, off by default, one click away and in
the address, following the run and its skipped screens, read after the
screen's own words, beside or below the console, which keeps its pixels."""

import json
import os
import sys

from browser import Browser, Keys
from checks import check

from . import facts
from .common import ax_texts, enter_and_wait, go_to_stream, screen_mismatches, shown_console, wait_for_stream_on_screen
from .facts import interlude_screen, page_wait, pause_wait, remark_wait


CAPTIONS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "console", "web", "captions.json")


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
    stages = ["pre-prompt"] + [f"screen-{n}" for n in range(1, len(facts.SHAPE["screen_lines"]) + 1)]
    if facts.SHAPE["interlude_waits"]:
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


def run(args, layout):
    with open(CAPTIONS_FILE, encoding="utf-8") as f:
        captions = json.load(f)
    stages = reachable_stages()
    missing = [stage for stage in stages if not caption_paragraphs(captions, stage)]
    check(not missing, "every stage the run can reach has an English caption", f"none for {missing}")
    extra = sorted(set(captions["stages"]) - set(stages))
    check(not extra, "every caption is for a stage the run reaches", f"no stage {extra}")

    # dosbox_keys reads a command line of its own when imported: not ours.
    own_arguments, sys.argv = sys.argv, sys.argv[:1]
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dos"))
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
    return [[(0, 0, 0) if column * facts.CELL_WIDTH <= x < (column + 1) * facts.CELL_WIDTH and
             row * facts.CELL_HEIGHT <= y < (row + 1) * facts.CELL_HEIGHT else pixel for x, pixel in enumerate(line)]
            for y, line in enumerate(pixels)]


def caption_off_and_on(args, layout, captions, display):
    with Browser(args.page, width=1400, height=900, display=display.name) as browser:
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


def caption_follows_the_run(args, layout, captions, display):
    with Browser(args.page, width=1400, height=900, display=display.name) as browser:
        browser.open(query="?caption=en")
        browser.js(WATCH_CAPTIONS)
        # One key a wait, through every stage, the stream stopped once it runs.
        problems = caption_mismatches(browser, captions, "pre-prompt")
        problems += ax_caption_mismatches(browser, captions, "pre-prompt")
        for number, read in enumerate(facts.SHAPE["screen_waits"], start=1):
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
        for number in range(interlude_screen() + 1, len(facts.SHAPE["screen_lines"]) + 1):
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


def run_order():
    """The stages in the order a run shows them with one key a wait."""
    stages = ["pre-prompt"]
    for number in range(1, len(facts.SHAPE["screen_lines"]) + 1):
        if number == interlude_screen():
            stages += ["pause", "stream", "remark"]
        stages.append(f"screen-{number}")
    return stages


def caption_places(args, display):
    """Beside the console on a wide window, below it on a narrow one; the
    console the same size and pixels as without it."""
    for width, height, where in ((1600, 800, "beside"), (480, 900, "below")):
        with Browser(args.page, width=width, height=height, display=display.name) as browser:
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
