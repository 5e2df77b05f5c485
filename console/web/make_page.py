#!/usr/bin/env python3
"""Puts invite.html together: the template with the terminal's script and
style, the page's own script, the compiled program and the font inlined,
so that the page needs nothing from anywhere else."""
import argparse
import base64
import re
import sys


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def base64_of(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def main():
    parser = argparse.ArgumentParser()
    for name in ("template", "xterm-js", "xterm-css", "page-js", "wasm", "font", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    xterm = read_text(args.xterm_js)
    # The ES module's one export becomes a plain name in the page's module,
    # and the pointer to a source map that is not shipped goes.
    xterm, exports = re.subn(r"export\s*\{\s*([\w$]+)\s+as\s+Terminal\s*\}\s*;?", r"const Terminal=\1;", xterm)
    if exports != 1:
        sys.exit("make_page: xterm.mjs no longer ends with one export of Terminal")
    xterm = re.sub(r"^//# sourceMappingURL=.*$", "", xterm, flags=re.M)

    pieces = {
        "XTERM_CSS": read_text(args.xterm_css),
        "XTERM_JS": xterm,
        "PAGE_JS": read_text(args.page_js),
        "WASM_BASE64": base64_of(args.wasm),
        "FONT_BASE64": base64_of(args.font),
    }
    for name, text in pieces.items():
        if re.search(r"</(script|style)", text, re.I):
            sys.exit(f"make_page: {name} would end its element early")

    page = read_text(args.template)
    for name, text in pieces.items():
        marker = "@" + name + "@"
        if page.count(marker) != 1:
            sys.exit(f"make_page: the template should hold {marker} once")
        page = page.replace(marker, text)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
