"""The invitation's web page in a real browser: headless Chromium opens
build/web/invite.html from file:// with the network off; keys, wheel and
touch are the browser's own input events (Selenium's key actions and CDP's
Input.dispatch*Event, the path real input takes into the page). One module
a group; with --headed the browser has a window (run under xvfb-run).

    python3 tests/web/web_test GROUP --page invite.html --layout screen-layout.json --native invite
"""
import argparse
import importlib
import json
import os
import sys

sys.dont_write_bytecode = True  # nothing left beside the tests
HERE = os.path.dirname(os.path.abspath(__file__))
# The package from its folder's parent, the tests' shared checks, the tools'
# browser driving.
sys.path[0] = os.path.dirname(HERE)
sys.path.insert(1, os.path.join(HERE, "..", ".."))
sys.path.insert(2, os.path.join(HERE, "..", "..", "..", "tools"))
from browser import run_shape  # noqa: E402
from checks import fail, finish  # noqa: E402

GROUPS = ["screens", "keys", "stream", "touch", "focus", "scales", "access", "rest", "calm", "policy", "modem",
          "captions"]


def main():
    parser = argparse.ArgumentParser(prog="web_test")
    parser.add_argument("group", choices=GROUPS)
    parser.add_argument("--page", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--native", required=True, help="the terminal build, for the texts the layout has not")
    parser.add_argument("--headed", action="store_true", help="a browser with a window (under xvfb-run)")
    args = parser.parse_args()
    with open(args.layout, encoding="utf-8") as f:
        layout = json.load(f)
    facts = importlib.import_module("web_test.facts")
    facts.load(args.page, run_shape(args.native))
    group = importlib.import_module(f"web_test.{args.group}")
    try:
        group.run(args, layout)
    except TimeoutError as error:
        fail(str(error))
    finish()


main()
