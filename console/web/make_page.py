#!/usr/bin/env python3
"""Puts invite.html together: the template with the page's script, the
compiled program, one object (VGA) of what the page knows of the text
mode: the facts the C++ headers hold (written by invite-page-facts) and the
font with its family, the run's shape (written by invite-facts) and the
English captions of its stages, so that the page needs nothing from
anywhere else. The page's script is its rooms (console/web/page/*.js),
joined in the order the build lists them. The font must draw the text mode's cell at the cell's height
in pixels, the size the page draws it at: any other stops the build here. The page's
Content-Security-Policy names its one script and one style by their SHA-256
hashes, computed here from the finished elements."""
import argparse
import base64
import hashlib
import json
import re
import struct
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from vga_font import Font, FontError  # noqa: E402


# Nothing but the page's own script and style, and the compiling of its
# WebAssembly; no address for a form or a base.
POLICY = ("default-src 'none'; script-src @SCRIPT_HASH@ 'wasm-unsafe-eval'; style-src @STYLE_HASH@; "
          "base-uri 'none'; form-action 'none'")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def base64_of(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def source_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def element_text(page, tag):
    """The text of the page's one element `tag`, as the browser hashes it."""
    found = re.findall(rf"<{tag}[^>]*>(.*?)</{tag}>", page, re.S | re.I)
    if len(found) != 1:
        sys.exit(f"make_page: the page should hold one <{tag}>, it holds {len(found)}")
    return found[0]


def with_policy(page):
    """The page with its policy's hashes filled in."""
    script, style = source_hash(element_text(page, "script")), source_hash(element_text(page, "style"))
    return page.replace("@SCRIPT_HASH@", script).replace("@STYLE_HASH@", style)


def main():
    parser = argparse.ArgumentParser()
    for name in ("template", "wasm", "font", "version", "facts", "run-shape", "captions", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--script", action="append", required=True, help="a room of the script, in order")
    args = parser.parse_args()

    with open(args.facts, encoding="utf-8") as f:
        vga = json.load(f)
    try:
        font = Font(args.font)
    except (OSError, FontError, struct.error, UnicodeDecodeError) as error:
        sys.exit(f"make_page: {args.font} is not a TrueType font the page can use: {error}")
    width, height = font.cell(vga["cellHeight"])
    if (width, height) != (vga["cellWidth"], vga["cellHeight"]):
        drawn = f"{width:g} x {height:g}" if width is not None else f"glyphs of several widths, {height:g} high"
        sys.exit(f"make_page: the font {font.family} draws {drawn} pixels at {vga['cellHeight']} px; "
                 f"the text mode's cell is {vga['cellWidth']} x {vga['cellHeight']}: set INVITE_WEB_FONT to a font "
                 f"with that cell")
    # The family goes into the page's style and words as it stands.
    if not re.fullmatch(r"[A-Za-z0-9 ._+-]+", font.family):
        sys.exit(f"make_page: the font {args.font} names its family {font.family!r}, which the page cannot quote")
    vga["font"] = base64_of(args.font)
    vga["fontFamily"] = font.family
    pieces = {
        "VGA": json.dumps(vga, separators=(",", ":")),
        "RUN": json.dumps(read_json(args.run_shape), separators=(",", ":")),
        "CAPTIONS": json.dumps(read_json(args.captions), ensure_ascii=False, separators=(",", ":")),
        "PAGE_JS": "\n".join(read_text(room) for room in args.script),
        "WASM_BASE64": base64_of(args.wasm),
    }
    for name, text in pieces.items():
        if re.search(r"</(script|style)", text, re.I):
            sys.exit(f"make_page: {name} would end its element early")

    # The font's family, wherever the page's style and words name it, and
    # the release's version.
    page = read_text(args.template).replace("@FONT_FAMILY@", font.family)
    page = page.replace("@POLICY@", POLICY)
    page = page.replace("@VERSION@", args.version)
    for name, text in pieces.items():
        marker = "@" + name + "@"
        if page.count(marker) != 1:
            sys.exit(f"make_page: the template should hold {marker} once")
        page = page.replace(marker, text)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(with_policy(page))


if __name__ == "__main__":
    main()
