"""Every screen's cells against the shared layout, the drawing (each cell
in its two colours, every glyph the font's own), the bell, a whole run and
the network log."""

from browser import Browser, Keys, row_text
from checks import check

from . import facts
from .common import (check_no_network, colour_mismatches, enter_and_wait, masked, pre_prompt_and_remark, screen_mismatches,
    wait_for_stream_on_screen, written_span)
from .facts import interlude_screen, page_wait, pause_wait, remark_wait


def vga_index(colour, bright):
    return ["black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"].index(colour) + (8 if bright else 0)


def drawing_mismatches(number, cells, pixels, palette, cursor):
    """The 720 x 400 picture against the cells: every cell its glyph from the
    page's font, pixel for pixel, in its foreground on its background (no
    seam between blocks, no half-covered edge, nothing outside the
    palette)."""
    problems = []
    if (len(pixels[0]), len(pixels)) != (facts.WIDTH, facts.HEIGHT):
        return [f"the picture is {len(pixels[0])} x {len(pixels)}, not {facts.WIDTH} x {facts.HEIGHT}"]
    for r, row in enumerate(cells):
        for c, (chars, attribute) in enumerate(row):
            if (c, r) == cursor:
                continue  # the cursor blinks over it
            colours = (palette[(attribute >> 4) & 7], palette[attribute & 15])
            glyph = facts.GLYPHS[facts.BYTE_OF[chars]]
            wrong = next(((x, y) for y in range(facts.CELL_HEIGHT) for x in range(facts.CELL_WIDTH)
                          if pixels[r * facts.CELL_HEIGHT + y][c * facts.CELL_WIDTH + x] != colours[glyph[y][x]]), None)
            if wrong:
                x, y = wrong
                problems.append(f"screen {number} row {r + 1} column {c + 1} ({chars}): pixel {x},{y} is "
                                f"{pixels[r * facts.CELL_HEIGHT + y][c * facts.CELL_WIDTH + x]}, "
                                f"wanted {colours[glyph[y][x]]}")
                if len(problems) > 5:
                    return problems
    return problems


def glyph_colour_mismatches(layout, number, cells, pixels, palette):
    """Every glyph of a colour point shows a pixel of its colour."""
    problems = []
    for point in layout["colour_points"]:
        if point["screen"] != number:
            continue
        wanted = palette[vga_index(point["colour"], point["bright"])]
        row = cells[point["row"] - 1]
        last = len(row) - 1 if point["last"] < 0 else point["last"]
        for column in range(point["first"], last + 1):
            if not row[column][0].strip():
                continue
            top, left = (point["row"] - 1) * facts.CELL_HEIGHT, column * facts.CELL_WIDTH
            cell = {pixels[y][x] for y in range(top, top + facts.CELL_HEIGHT) for x in range(left, left + facts.CELL_WIDTH)}
            if wanted not in cell:
                problems.append(f"screen {number} row {point['row']} column {column}: no pixel in {point['colour']}")
                break
    return problems


def run(args, layout):
    pre_prompt, _ = pre_prompt_and_remark(layout, args.native)
    with Browser(args.page) as browser:
        palette = browser.palette()
        browser.open()
        check(browser.js("return location.protocol") == "file:", "the page runs from file://")
        rows, cursor = browser.screen()
        check(len(rows) == facts.ROWS and len(rows[0]) == facts.COLUMNS, "the console is 80 x 25", f"{len(rows)} rows")
        check(masked(row_text(rows[0])) == pre_prompt, "the pre-prompt is the terminal build's",
              f"{row_text(rows[0])!r} against {pre_prompt!r}")
        check(all(not written_span(row) for row in rows[1:]), "nothing below the pre-prompt")
        check(cursor == (0, 1), "the pre-prompt leaves the cursor at the start of the next line", f"{cursor}")
        check(browser.observed()["beeps"] == 0, "no beep before the first key (the browser allows none)")

        for number, read in enumerate(facts.SHAPE["screen_waits"], start=1):
            waits = page_wait(read)
            if number == interlude_screen():
                # The blank pause, the stream stopped at its first key, the remark.
                enter_and_wait(browser, pause_wait())
                browser.press(Keys.ENTER)
                wait_for_stream_on_screen(browser)
                browser.press(Keys.SPACE)
                browser.wait_for_key_wait(remark_wait())
            beeps_before = browser.observed()["beeps"]
            enter_and_wait(browser, waits)
            rows, cursor = browser.screen()
            problems = screen_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: every row's cells as the layout has them", "\n    ".join(problems))
            problems = colour_mismatches(layout, number, rows)
            check(not problems, f"screen {number}: the colours of the layout", "\n    ".join(problems))
            cells = browser.cells()[0]
            pixels = browser.canvas_pixels()
            problems = drawing_mismatches(number, cells, pixels, palette, cursor)
            check(not problems, f"screen {number}: each cell its glyph from the page's font, in its two colours",
                  "\n    ".join(problems))
            problems = glyph_colour_mismatches(layout, number, cells, pixels, palette)
            check(not problems, f"screen {number}: each glyph drawn in its colour", "\n    ".join(problems))
            rows_of_screen = layout["rows_per_screen"][number - 1]
            check(cursor == (0, rows_of_screen), f"screen {number}: the cursor below its last row", f"{cursor}")
            beeps = browser.observed()["beeps"] - beeps_before
            check(beeps == (12 if number == 4 else 0), f"screen {number}: the bell beeps {12 if number == 4 else 0} times",
                  f"{beeps} beeps")

        browser.press(Keys.ENTER)
        state = browser.wait_for_status("ended")
        rows, cursor = browser.screen()
        check(all(not written_span(row) for row in rows) and cursor == (0, 0),
              "the run ends on a cleared screen, cursor home")
        check("ended" in state["status"], "the page says the run has ended", state["status"])
        browser.new_run()
        browser.press("a")
        browser.wait_for_key_wait(1)
        rows, _ = browser.screen()
        check(masked(row_text(rows[0])) == pre_prompt and "ended" not in browser.page_state()["status"],
              "a key starts a new run at its pre-prompt")

        check(browser.js("return performance.getEntriesByType('resource').length") == 0,
              "the page fetched no resource")
        check_no_network(browser, "a whole run")
