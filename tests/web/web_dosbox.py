#!/usr/bin/python3
"""The page's look against DOSBox's: INVITE.COM runs in DOSBox under Xvfb,
a key typed by xdotool brings screen 1, and DOSBox's window (its 80 x 25
text mode, 8 pixels a character) is held pixel by pixel against the page's
720 x 400 picture of the same screen in headless Chromium with each cell's
ninth column left out (VGA's 9-dot characters are the 8 of the font and a
ninth that is the background, or the eighth again for C0-DF).

    web_dosbox.py --page invite.html --com INVITE.COM
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "dos"))
sys.path.insert(0, os.path.join(here, "..", "..", "tools"))
from checks import check, fail, finish  # noqa: E402
from dos_drive import dosbox_config  # noqa: E402
# dosbox_keys reads a command line of its own when imported: not ours.
own_arguments, sys.argv = sys.argv, sys.argv[:1]
from dosbox_keys import Display, end_group  # noqa: E402
sys.argv = own_arguments
from browser import Browser, Keys  # noqa: E402

DOSBOX_SECONDS = 120  # only a bound


def dosbox_screen_1(com):
    """DOSBox's window on screen 1: (width, height, rows of (r, g, b))."""
    display = Display()
    drive = tempfile.mkdtemp(prefix="invite-dosbox-look-")
    process = None
    try:
        shutil.copy(com, os.path.join(drive, "INVITE.COM"))
        config = os.path.join(drive, "dosbox.conf")
        with open(config, "w") as out:
            out.write(dosbox_config(drive, ["cls", "INVITE.COM"]))
        env = dict(os.environ, DISPLAY=display.name, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", HOME=drive)
        env.pop("XAUTHORITY", None)
        process = subprocess.Popen(["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf", config, "-exit"],
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)

        def xdotool(*arguments):
            result = subprocess.run(["timeout", "-k", "2", "30", "xdotool", *arguments], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return result.stdout.decode() if result.returncode == 0 else None

        def shot(window):
            geometry = xdotool("getwindowgeometry", window) or ""
            size = next((line.split()[-1] for line in geometry.splitlines() if "Geometry" in line), "0x0")
            width, height = (int(v) for v in size.split("x"))
            raw = subprocess.run(["timeout", "-k", "2", "20", "import", "-display", display.name, "-window", window,
                                  "-depth", "8", "rgb:-"], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            if len(raw) != width * height * 3:
                return None
            return width, height, [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                                   for y in range(height)]

        window = (xdotool("search", "--sync", "--name", "DOSBox") or "").split()
        if not window:
            raise RuntimeError("no DOSBox window appeared")
        window = window[0]
        xdotool("windowfocus", window)
        # After the clear, the command line and the pre-prompt stand in the
        # top rows; screen 1 fills the screen. A key when the pre-prompt is
        # there, and then until screen 1 shows.
        deadline = time.monotonic() + 60
        pressed = False
        while time.monotonic() < deadline:
            picture = shot(window)
            if picture:
                top = sum(1 for line in picture[2][:48] for p in line if p != (0, 0, 0))
                below = sum(1 for line in picture[2][48:] for p in line if p != (0, 0, 0))
                if pressed and below > 1000:
                    time.sleep(1)  # drawn whole
                    return shot(window)
                if not pressed and top > 0 and below == 0:
                    time.sleep(0.5)
                    xdotool("key", "Return")
                    pressed = True
            time.sleep(0.3)
        raise RuntimeError("DOSBox never showed screen 1")
    finally:
        if process:
            end_group(process)
        display.close()
        shutil.rmtree(drive, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--com", required=True)
    args = parser.parse_args()
    browser = Browser(args.page)
    try:
        browser.open()
        browser.press(Keys.ENTER)
        browser.wait_for_key_wait(2)
        facts = browser.facts
        picture = browser.canvas_pixels()
        _, cursor, _ = browser.cells()
    finally:
        browser.close()
    try:
        width, height, dosbox = dosbox_screen_1(args.com)
    except RuntimeError as error:
        fail(str(error))
        finish()
    columns, rows, cell_w, cell_h = facts["columns"], facts["rows"], facts["cellWidth"], facts["cellHeight"]
    glyph_w = cell_w - 1
    check((width, height) == (columns * glyph_w, rows * cell_h), "DOSBox shows 80 x 25 characters of 8 x 16",
          f"{width} x {height}")
    if (width, height) == (columns * glyph_w, rows * cell_h):
        differ = []
        for y in range(height):
            for x in range(width):
                column, row = x // glyph_w, y // cell_h
                if (column, row) == cursor:
                    continue  # the cursor blinks in both
                page_pixel = picture[y][column * cell_w + x % glyph_w]
                if dosbox[y][x] != page_pixel:
                    differ.append((x, y, dosbox[y][x], page_pixel))
        check(not differ, "screen 1 in the page is DOSBox's screen 1, pixel for pixel (the ninth columns aside)",
              f"{len(differ)} pixels differ, e.g. {differ[:3]}")
    finish()


if __name__ == "__main__":
    main()
