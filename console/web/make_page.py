#!/usr/bin/env python3
"""Puts invite.html together: the template with the page's script, the
compiled program, one object (VGA) of what the page knows of the text
mode: the facts the C++ headers hold (written by invite-page-facts) and the
font with its family, the run's shape (written by invite-facts) and the
English captions of its stages, so that the page needs nothing from
anywhere else."""
import argparse
import base64
import json
import re
import sys


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def base64_of(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def main():
    parser = argparse.ArgumentParser()
    for name in ("template", "page-js", "wasm", "font", "font-family", "version", "facts", "run-shape", "captions", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    with open(args.facts, encoding="utf-8") as f:
        vga = json.load(f)
    vga["font"] = base64_of(args.font)
    vga["fontFamily"] = args.font_family
    pieces = {
        "VGA": json.dumps(vga, separators=(",", ":")),
        "RUN": json.dumps(read_json(args.run_shape), separators=(",", ":")),
        "CAPTIONS": json.dumps(read_json(args.captions), ensure_ascii=False, separators=(",", ":")),
        "PAGE_JS": read_text(args.page_js),
        "WASM_BASE64": base64_of(args.wasm),
    }
    for name, text in pieces.items():
        if re.search(r"</(script|style)", text, re.I):
            sys.exit(f"make_page: {name} would end its element early")

    # The font's family, wherever the page's style and words name it, and
    # the release's version.
    page = read_text(args.template).replace("@FONT_FAMILY@", args.font_family)
    page = page.replace("@VERSION@", args.version)
    for name, text in pieces.items():
        marker = "@" + name + "@"
        if page.count(marker) != 1:
            sys.exit(f"make_page: the template should hold {marker} once")
        page = page.replace(marker, text)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
