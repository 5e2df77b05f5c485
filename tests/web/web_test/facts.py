"""What the web tests know of the page and the run, each from its one home:
the text mode's facts from the page's build (page-facts.json), the glyphs
from the font the build put into the page (font.ttf beside it, drawn by
FreeType as the browser draws it), and the run's shape from invite-facts.
Set by load() before any group runs."""

import os

from browser import blocking_wait, page_facts

COLUMNS = ROWS = CELL_WIDTH = CELL_HEIGHT = WIDTH = HEIGHT = CURSOR_SCANLINES = None
SHAPE = None
# One mask of CELL_WIDTH x CELL_HEIGHT rows of 0 and 1 (1: foreground) per
# code-page byte, from the page's font.
GLYPHS = None
BYTE_OF = None  # a character's byte in the code page


def glyph_masks(font_path, characters):
    """Each byte's glyph, drawn from the font at the cell's height with its
    baseline at the font's ascent, as the page draws it; a pixel half
    covered or more is foreground."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(font_path, CELL_HEIGHT)
    ascent = font.getmetrics()[0]
    masks = []
    for code_point in characters:
        image = Image.new("L", (CELL_WIDTH, CELL_HEIGHT), 0)
        ImageDraw.Draw(image).text((0, ascent), chr(code_point), font=font, fill=255, anchor="ls")
        pixels = image.load()
        masks.append([[1 if pixels[x, y] >= 128 else 0 for x in range(CELL_WIDTH)] for y in range(CELL_HEIGHT)])
    return masks


def load(page, shape):
    global COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT, WIDTH, HEIGHT, CURSOR_SCANLINES, SHAPE, GLYPHS, BYTE_OF
    SHAPE = shape
    facts = page_facts(page)
    COLUMNS, ROWS, CELL_WIDTH, CELL_HEIGHT = facts["columns"], facts["rows"], facts["cellWidth"], facts["cellHeight"]
    WIDTH, HEIGHT = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT
    CURSOR_SCANLINES = tuple(range(facts["cursorScanlines"][0], facts["cursorScanlines"][1] + 1))
    BYTE_OF = {chr(code_point): byte for byte, code_point in reversed(list(enumerate(facts["characters"])))}
    GLYPHS = glyph_masks(os.path.join(os.path.dirname(os.path.abspath(page)), "font.ttf"), facts["characters"])


def page_wait(read):
    """The page's number for the program's key read `read`."""
    return blocking_wait(SHAPE, read)


def pause_wait():
    """The interlude's blank pause, after which the stream runs."""
    return page_wait(SHAPE["interlude_waits"][0])


def remark_wait():
    return page_wait(SHAPE["interlude_waits"][-1])


def waits_from_the_stop():
    """The waits from the one that takes the key the stream stopped at to the end."""
    return SHAPE["key_reads"] - SHAPE["interlude_stop_wait"]


def interlude_screen():
    """The screen after the interlude."""
    return SHAPE["interlude_after_screens"] + 1
