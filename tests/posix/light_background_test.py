"""The screens on black on a light terminal, as DOS drew them: the real
program in xterm and rxvt-unicode started with a white background and
black text, on a virtual display (Xvfb) of the test's own, the keys typed
by xdotool, also through GNU screen, whose erase keeps its own background.
At screen 5 at least 80 % of the window is dark; before the
run and after its end the window is the user's light one again (the
alternate screen left, the colours reset). With NO_COLOR the program sends
no colour, and the screens stay on the terminal's own white.

usage: light_background_test.py BUILD
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "door"))
from callers import PATIENCE, Facts  # noqa: E402
from checks import check, finish  # noqa: E402
from x_window import XWindow, settled, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
FACTS = Facts(BUILD)
SCREEN_5 = FACTS.stages.index("screen 5")
DARK_AT_SCREEN_5 = 0.80
# A pixel is dark when its brightest channel is below this (of 255).
DARK_BELOW = 96


def window_of(work, emulator, environment, inside_screen, ended):
    """Xvfb, and on it the emulator, white with black text, running the
    program and then writing its status to `ended`."""
    binary = os.path.join(BUILD, "invite")
    run = f"'{binary}'; echo $? > '{ended}'; exec sleep {PATIENCE * 4}"
    common = ["-geometry", "80x25+0+0", "-bg", "white", "-fg", "black"]
    commands = {
        "xterm": ["xterm", *common, "-fa", "DejaVu Sans Mono", "-fs", "10", "+sb", "-e"],
        "urxvt": ["urxvt", *common, "-fn", "xft:DejaVu Sans Mono:size=10", "+sb", "-e"],
    }
    # GNU screen erases in its window's own background (its entry has no
    # bce): the program paints the cleared screen black itself. Its
    # alternate screen on, so that the user's window comes back.
    screen = []
    if inside_screen:
        screenrc = os.path.join(work, "screenrc")
        with open(screenrc, "w") as settings:
            settings.write("altscreen on\n")
        environment = dict(environment, SCREENDIR=os.path.join(work, "screens"))
        os.makedirs(environment["SCREENDIR"], mode=0o700, exist_ok=True)
        screen = ["screen", "-c", screenrc, "-q"]
    return XWindow(commands[emulator] + screen + ["sh", "-c", run], work, environment)


def dark_share(rgb):
    pixels = len(rgb) // 3
    dark = sum(1 for at in range(0, pixels * 3, 3) if max(rgb[at], rgb[at + 1], rgb[at + 2]) < DARK_BELOW)
    return dark / pixels if pixels else 0.0


def walk(work, emulator, environment, inside_screen, dark_wanted):
    what = f"{emulator}{' with ' + ' '.join(f'{k}={v}' for k, v in environment.items()) if environment else ''}"
    what += " in GNU screen" if inside_screen else ""
    ended = os.path.join(work, f"{emulator}.ended")
    window = window_of(work, emulator, environment, inside_screen, ended)
    try:
        if not check(window.window, f"{what}: its window"):
            return
        # Before the first clear only the pre-prompt is there, on white.
        before = dark_share(settled(window.picture, 0.4))
        check(before < 0.2, f"{what}: the user's light window before the screens", f"{before:.0%} dark")
        for wait in range(SCREEN_5):
            if wait != FACTS.stop_wait:
                settled(window.picture, 0.2)
            window.key()
        at_screen_5 = dark_share(settled(window.picture, 0.4))
        print(f"{what}: {before:.0%} of the window dark before the screens, {at_screen_5:.0%} at screen 5", flush=True)
        if dark_wanted:
            check(at_screen_5 >= DARK_AT_SCREEN_5, f"{what}: screen 5 on black",
                  f"{at_screen_5:.0%} of the window dark, not {DARK_AT_SCREEN_5:.0%}")
        else:
            check(at_screen_5 < 0.2, f"{what}: screen 5 on the terminal's own white", f"{at_screen_5:.0%} dark")
        for _ in range(SCREEN_5, FACTS.key_reads):
            window.key()
            settled(window.picture, 0.2)
        done = wait_for(lambda: os.path.exists(ended) and os.path.getsize(ended) > 0)
        check(done and open(ended).read() == "0\n", f"{what}: the run ends with status 0")
        after = dark_share(settled(window.picture, 0.4))
        check(after < 0.2, f"{what}: the user's light window back after the run", f"{after:.0%} dark")
    finally:
        window.close()


work = tempfile.mkdtemp(prefix="invite-light-")
try:
    # (emulator, more of the environment, in GNU screen, screen 5 dark)
    cases = [
        ("xterm", {}, False, True),
        ("urxvt", {}, False, True),
        ("xterm", {}, True, True),
        ("xterm", {"NO_COLOR": "1"}, False, False),
    ]
    for emulator, environment, inside_screen, dark in cases:
        walk(work, emulator, environment, inside_screen, dark)
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
