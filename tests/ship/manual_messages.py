#!/usr/bin/python3
"""Every message the program can write, on every build, is in the manual
page's DIAGNOSTICS, and every exit status it sets is in its EXIT STATUS.

    manual_messages.py SOURCE-DIR MANUAL-PAGE

The messages are collected from the sources of the console layers
(console/posix, console/dos, console/windows, console/web and the pieces
they share): every string literal of words (two or more of them) in the
C++, header and assembler sources, outside static_assert; every string of
words the web page's script sets, and what the page shows without a
script (its status line before the script replaces it). A format's
conversions (%s, %d, ${...}) stand for any text. A message added without
an entry in the manual fails here.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import check, finish  # noqa: E402

BUILDS = ["posix", "dos", "windows", "web"]
WORDS = re.compile(r"[A-Za-z]{2,} [A-Za-z]{2,}")
C_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
JS_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\'|`((?:[^`\\]|\\.)*)`')
CONVERSION = re.compile(r"%[-+ #0]*(?:\d+|\*)?(?:\.\d+)?[a-z]|\$\{[^}]*\}")


def c_text(literal):
    """A C or assembler string literal's text, its line ends and DOS's
    end-of-string '$' left out."""
    text = literal.replace('\\"', '"').replace("\\r", "").replace("\\n", "").replace("\\\\", "\\")
    return text[:-1] if text.endswith("$") else text


def from_c_source(path):
    messages = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            code = line if path.endswith(".S") else line.split("//")[0]
            if "static_assert" in code or code.lstrip().startswith("#include"):
                continue
            messages += [c_text(m.group(1)) for m in C_STRING.finditer(code)]
    return messages


def from_script(path):
    with open(path, encoding="utf-8") as f:
        source = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    source = "\n".join(line.split("// ")[0] for line in source.splitlines())
    found = [next(g for g in m.groups() if g is not None) for m in JS_STRING.finditer(source)]
    return [text for text in found if text != "use strict"]


def from_page(path):
    with open(path, encoding="utf-8") as f:
        page = f.read()
    shown = re.findall(r"<noscript>(.*?)</noscript>", page, re.S) + re.findall(r'<p id="status"[^>]*>(.*?)</p>', page, re.S)
    return [re.sub(r"<[^>]*>", "", m) for m in shown]


def messages_of(source, build):
    """The messages of one build's folder ("shared": console/ itself)."""
    folder = os.path.join(source, "console", "" if build == "shared" else build)
    found = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith((".cpp", ".h", ".S")):
            found += from_c_source(path)
        elif name.endswith(".js"):
            found += from_script(path)
        elif name.endswith(".html.in"):
            found += from_page(path)
    return sorted({text.strip() for text in found if WORDS.search(text)})


def exit_statuses_of(source):
    """The exit statuses the builds set, as written in their sources."""
    statuses = set()
    for build in BUILDS:
        folder = os.path.join(source, "console", build)
        for name in os.listdir(folder):
            if not name.endswith((".cpp", ".h", ".S")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            statuses |= {int(n) for n in re.findall(r"\b(?:_exit|ExitProcess|dos_exit)\((\d+)\)", text)}
            statuses |= {int(n, 16) & 0xFF for n in re.findall(r"\$0x4C([0-9A-Fa-f]{2}), %ax", text)}
            statuses |= {int(n, 16) for n in re.findall(r"exit_code = (0x[0-9A-Fa-f]+)u?;", text)}
    return statuses


def sections(page):
    """The rendered page's sections, by heading, each as one line of text."""
    rendered = subprocess.run(["man", "-E", "ascii", "-l", page], capture_output=True, timeout=60, check=True,
                              env=dict(os.environ, MANWIDTH="1000", MAN_KEEP_FORMATTING="")).stdout.decode()
    found, heading = {}, None
    for line in rendered.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]+", line):
            heading = line
            found[heading] = ""
        elif heading:
            found[heading] += " " + line.strip()
    return {name: " ".join(text.split()) for name, text in found.items()}


def pattern_of(message):
    """A message as a pattern over the rendered text: its conversions stand
    for any text, its spaces for any run of them."""
    pattern = ""
    for token in re.findall(CONVERSION.pattern + r"|\s+|[^%$\s]+|.", message):
        if CONVERSION.fullmatch(token):
            pattern += r"\S.*?"
        elif token.isspace():
            pattern += r"\s+"
        else:
            pattern += re.escape(token)
    return re.compile(pattern)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, page = sys.argv[1:]
    found = sections(page)
    diagnostics, exit_status = found.get("DIAGNOSTICS", ""), found.get("EXIT STATUS", "")
    check(diagnostics and exit_status, "the page has DIAGNOSTICS and EXIT STATUS", f"{sorted(found)}")
    for build in BUILDS + ["shared"]:
        messages = messages_of(source, build)
        if build != "shared":
            check(messages, f"{build}: messages are found in its sources")
        for message in messages:
            check(pattern_of(message).search(diagnostics), f"{build}: DIAGNOSTICS has {message!r}")
    statuses = exit_statuses_of(source)
    check({0, 1, 2, 0xC000013A} <= statuses, "the exit statuses are found in the sources", f"{sorted(statuses)}")
    for status in sorted(statuses):
        shown = f"0x{status:X}" if status > 255 else str(status)
        check(re.search(rf"(status|errorlevel|code) {shown}\b", exit_status),
              f"EXIT STATUS has status {shown}")
    finish()


if __name__ == "__main__":
    main()
