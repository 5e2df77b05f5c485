"""Screenshots at device pixel ratios, zooms and a phone, pixel by pixel
against the 720 x 400 picture; the cursor."""

import time

from browser import Browser
from checks import check

from . import facts
from .common import enter_and_wait, shown_console


# (what, window in CSS pixels, device scale factor, zoom, touch)
SCALES = [
    ("DPR 1", (1000, 800), 1, None, False),
    ("DPR 1.25", (1000, 800), 1.25, None, False),
    ("DPR 1.5", (1000, 800), 1.5, None, False),
    ("DPR 2", (1100, 700), 2, None, False),
    ("DPR 2 in a small window (a fraction)", (800, 600), 2, None, False),
    ("1920 x 1080 at DPR 1 (scale 2)", (1920, 1080), 1, None, False),
    ("1600 x 900 at DPR 1.2", (1600, 900), 1.2, None, False),
    ("a small window, 777 x 555 at DPR 1.5", (777, 555), 1.5, None, False),
    ("zoom 90 %", (1000, 800), None, 0.9, False),
    ("zoom 110 %", (1000, 800), None, 1.1, False),
    ("zoom 150 %", (1300, 900), None, 1.5, False),
    ("a phone in landscape, 844 x 390 at DPR 3", (844, 390), None, None, True),
    ("a phone upright, 390 x 844 at DPR 3 (a fraction)", (390, 844), None, None, True),
]


def scale_mismatches(shown, picture, cursor):
    """A drawing against the 720 x 400 picture: at a whole scale every
    picture pixel a square of device pixels, exactly; at a fraction every
    device pixel one of the picture pixels it covers (nearest neighbour).
    The cursor's cell is left out: it blinks."""
    height, width = len(shown), len(shown[0])
    problems = []
    whole = width % facts.WIDTH == 0 and height % facts.HEIGHT == 0 and width // facts.WIDTH == height // facts.HEIGHT
    for y in range(height):
        for x in range(width):
            column, row = x * facts.WIDTH // width, y * facts.HEIGHT // height
            if (column // facts.CELL_WIDTH, row // facts.CELL_HEIGHT) == cursor:
                continue
            if whole:
                wanted = {picture[row][column]}
            else:
                wanted = {picture[r][c] for r in (max(row - 1, 0), row, min(row + 1, facts.HEIGHT - 1))
                          for c in (max(column - 1, 0), column, min(column + 1, facts.WIDTH - 1))}
            if shown[y][x] not in wanted:
                problems.append(f"device pixel {x},{y} is {shown[y][x]}, wanted one of {sorted(wanted)}")
                if len(problems) >= 5:
                    return whole, problems
    return whole, problems


def same_pixels(shown, canvas, cursor_box):
    """The screenshot against the canvas, one to one, but the cursor's box."""
    if (len(shown), len(shown[0])) != (len(canvas), len(canvas[0])):
        return [f"the console is {len(shown[0])} x {len(shown)} device pixels, its canvas "
                f"{len(canvas[0])} x {len(canvas)}"]
    problems = []
    for y, (line, wanted) in enumerate(zip(shown, canvas)):
        if line != wanted:
            for x, (a, b) in enumerate(zip(line, wanted)):
                if a != b and not (cursor_box[0] <= x < cursor_box[2] and cursor_box[1] <= y < cursor_box[3]):
                    problems.append(f"device pixel {x},{y}: shown {a}, the canvas has {b}")
                    break
            if len(problems) >= 5:
                break
    return problems


# Where the page's own words and controls stand, and whether the help is
# folded (its summary shown, the text not).
PAGE_AROUND = r"""
const box = (element) => { const r = element.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const help = document.getElementById("help-box");
return {console: box(document.getElementById("console")), controls: box(document.getElementById("controls")),
        folded: !help.open && help.querySelector("summary").getClientRects().length > 0,
        helpShown: document.getElementById("help").getClientRects().length > 0 && help.open,
        viewport: [innerWidth, innerHeight]};
"""


def check_page_around(browser, what):
    """The help whole and the controls under the console where the console
    has its whole pixels with them; in a window too small for that, the
    help folded and the controls beside the console, none of it over the
    console or out of the window."""
    at = browser.js(PAGE_AROUND)
    console, controls, viewport = at["console"], at["controls"], at["viewport"]
    below = controls[1] >= console[3] - 0.5
    beside = controls[0] >= console[2] - 0.5 and controls[1] < console[3] and controls[3] > console[1]
    inside = controls[2] <= viewport[0] + 0.5 and controls[3] <= viewport[1] + 0.5
    if at["helpShown"]:
        check(below and inside, f"{what}: the help open, the controls under the console", f"{at}")
    else:
        check(at["folded"] and beside and inside, f"{what}: the help folded, the controls beside the console",
              f"{at}")
    return at["folded"]


def check_small_window(args):
    """777 x 555 at DPR 1.5: the page's own text gives way, the console keeps
    whole pixels (the table above), and the folded help opens on a click."""
    with Browser(args.page, width=777, height=555, device_scale=1.5) as browser:
        browser.open()
        check(check_page_around(browser, "a small window"), "a small window: the page folds its help")
        browser.driver.find_element("css selector", "#help-box summary").click()
        time.sleep(0.5)  # for the page to place the console again
        browser.drawn()
        shown = browser.js("return document.getElementById('help').getClientRects().length > 0")
        check(shown, "a small window: a click on the folded help shows it, and it stays open")


def run(args, layout):
    check_small_window(args)
    picture = None
    for what, (width, height), device_scale, zoom, touch in SCALES:
        with Browser(args.page, width=width, height=height, device_scale=device_scale, zoom=zoom, touch=touch) as browser:
            browser.open()
            if touch:
                browser.tap(*[v / 2 for v in (width, height)])
                browser.wait_for_key_wait(2)
            else:
                enter_and_wait(browser, 2)
            _, cursor = browser.screen()
            shown, box, ratio = shown_console(browser)
            canvas = browser.canvas_pixels()
            # The picture fills the canvas's top left; a box CSS cannot
            # state exactly is a little larger, black beyond it.
            size = [round(v * ratio) for v in browser.js(
                "const r = document.getElementById('text').getBoundingClientRect(); return [r.width, r.height]")]
            drawn = [line[:size[0]] for line in canvas[:size[1]]]
            margin = {p for line in canvas for p in line[size[0]:]} | {p for line in canvas[size[1]:] for p in line}
            check(margin <= {(0, 0, 0)} and size[0] <= box[2] <= size[0] + 64 and size[1] <= box[3] <= size[1] + 64,
                  f"{what}: nothing beside the picture but black", f"picture {size}, box {box[2:]}")
            if picture is None:
                # At a device pixel ratio of 1 the canvas is the 720 x 400
                # picture itself; every other scale is held against it.
                check((len(canvas[0]), len(canvas)) == (facts.WIDTH, facts.HEIGHT), f"{what}: the canvas is 720 x 400")
                picture = drawn
            scale = size[0] / facts.WIDTH
            print(f"{what}: device pixel ratio {ratio:g}, console {box[2]} x {box[3]} device pixels at "
                  f"{box[0]},{box[1]}, scale {scale:g}")
            check(abs(size[0] * facts.HEIGHT - size[1] * facts.WIDTH) <= facts.WIDTH, f"{what}: the console keeps 720:400",
                  f"{size[0]} x {size[1]} device pixels")
            cursor_box = [int(v) for v in (cursor[0] * facts.CELL_WIDTH * scale - 1, cursor[1] * facts.CELL_HEIGHT * scale - 1,
                                           (cursor[0] + 1) * facts.CELL_WIDTH * scale + 2, (cursor[1] + 1) * facts.CELL_HEIGHT * scale + 2)]
            problems = same_pixels(shown, canvas, cursor_box)
            check(not problems, f"{what}: the browser shows the canvas one to one", "\n    ".join(problems))
            whole, problems = scale_mismatches(drawn, picture, cursor)
            check(not problems, f"{what}: the console is the 720 x 400 picture scaled pixel for pixel "
                  f"({'whole' if whole else 'nearest neighbour'})", "\n    ".join(problems))
            if not touch and (device_scale or 1) * (zoom or 1) < 2:
                check(whole, f"{what}: a whole number of device pixels per picture pixel", f"scale {scale}")
            if not touch:
                check_page_around(browser, what)

    # The cursor: VGA's, scanlines 13 and 14 of its cell in the cell's
    # foreground, blinking.
    with Browser(args.page) as browser:
        browser.open()
        cells, cursor, _ = browser.cells()
        palette = browser.palette()
        character, attribute = cells[cursor[1]][cursor[0]]
        states = set()
        deadline = time.monotonic() + 10
        while len(states) < 2 and time.monotonic() < deadline:
            picture = browser.canvas_pixels()
            lines = tuple(tuple(picture[cursor[1] * facts.CELL_HEIGHT + y][cursor[0] * facts.CELL_WIDTH:cursor[0] * facts.CELL_WIDTH + facts.CELL_WIDTH]) for y in range(facts.CELL_HEIGHT))
            states.add(lines)
            time.sleep(0.05)
        fg, bg = palette[attribute & 15], palette[(attribute >> 4) & 7]
        on = [s for s in states if all(p == fg for y in facts.CURSOR_SCANLINES for p in s[y])]
        off = [s for s in states if s not in on]
        check(on and all(p == bg for y in range(facts.CELL_HEIGHT) if y not in facts.CURSOR_SCANLINES for p in on[0][y]),
              "the cursor is scanlines 13 and 14 of its cell, in its foreground", f"{len(states)} states seen")
        check(off and all(p == bg for line in off[0] for p in line), "the cursor blinks", f"{len(states)} states seen")
