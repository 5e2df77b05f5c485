#!/usr/bin/python3
"""The bytes the program writes for a screen, as DOS writes them (a line
feed as CR LF): the terminal build's redirected output, cut by the run's
shape (invite-facts beside it) and the screens' layout. What a modem line
carries for the screen, for the web tests of the modem speed.

    screen_bytes.py build/invite build/tests/screen-layout.json NUMBER
"""
import json
import os
import subprocess
import sys


def screen_bytes(native, layout, number):
    facts = os.path.join(os.path.dirname(os.path.abspath(native)), "invite-facts")
    shape = json.loads(subprocess.run([facts, "screens"], stdout=subprocess.PIPE, timeout=30, check=True).stdout)
    out = subprocess.run([native], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=30, check=True).stdout
    lines = out.split(b"\r\n")
    first = shape["pre_prompt_lines"] + sum(layout["rows_per_screen"][:number - 1])
    return sum(len(line) + 2 for line in lines[first:first + layout["rows_per_screen"][number - 1]])


if __name__ == "__main__":
    with open(sys.argv[2], encoding="utf-8") as f:
        print(screen_bytes(sys.argv[1], json.load(f), int(sys.argv[3])))
