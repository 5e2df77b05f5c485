"""Served on the loopback with the README's policy header; with policies
that block it, the page's own message."""

import os
import re

from browser import Browser
from checks import check

from .common import enter_and_wait, screen_mismatches


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "README.md")


# A strict policy of a server's own that does not know the page's hashes.
FOREIGN_POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; font-src 'self' data:"


# What a browser's own error says of a refused module.
BROWSERS_WORDS = ["compile()", "violates", "directive", "Refused", "CompileError", "EvalError"]
# What a page that cannot start does not have: the console, its keys and
# its controls.
THINGS_NOT_THERE = ["F6", "Ctrl", "Tab", "tap", "Modem speed", "English caption", "console"]


def readme_policy():
    """The policy the README gives a web server, as a header line."""
    with open(README, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip().startswith("Content-Security-Policy: ")]
    return lines[0][len("Content-Security-Policy: "):] if len(lines) == 1 else None


def page_policy(page):
    with open(page, encoding="utf-8") as f:
        return re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', f.read()).group(1)


class PageServer:
    """The page's folder served on the loopback, each response with the
    header `policy`."""

    def __init__(self, page, policy):
        import functools
        import http.server
        import threading

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                self.send_header("Content-Security-Policy", policy)
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, *args):
                pass

        folder = os.path.dirname(os.path.abspath(page))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/{os.path.basename(page)}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def policy_violations(browser):
    return [entry["message"] for entry in browser.driver.get_log("browser")
            if "Content Security Policy" in entry["message"] or "Content-Security-Policy" in entry["message"]]


def run(args, layout):
    stated = page_policy(args.page)
    check("'unsafe-inline'" not in stated and "'unsafe-eval'" not in stated and stated.count("'sha256-") == 2,
          "the page's policy names its script and style by hash, nothing inline", stated)
    hashes = iter(re.findall(r"'sha256-[^']+'", stated))
    given = readme_policy()
    check(given and re.sub(r"'sha256-…'", lambda _: next(hashes), given) == stated,
          "the README gives the page's own policy, hashes aside", f"{given!r} against {stated!r}")
    with open(os.path.join(os.path.dirname(os.path.abspath(args.page)), "invite-csp.txt"), encoding="utf-8") as f:
        header = f.read().strip()
    check(header == "Content-Security-Policy: " + stated, "the build writes the policy as a header line", header)

    server = PageServer(args.page, stated)
    try:
        with Browser(args.page, url=server.url, headed=args.headed) as browser:
            browser.open()
            enter_and_wait(browser, 2)
            problems = screen_mismatches(layout, 1, browser.screen()[0])
            check(not problems, "served with the README's policy as a header the page works: screen 1",
                  "\n    ".join(problems))
            violations = policy_violations(browser)
            check(not violations, "and the browser reports no violation of the policy", f"{violations[:3]}")
    finally:
        server.close()

    # A policy that blocks the script, and one that blocks the WebAssembly:
    # the page says so.
    script_ok = " ".join(h for h in re.findall(r"'sha256-[^']+'", stated))
    for what, policy, words in [
            ("a server's policy that blocks the script", FOREIGN_POLICY, "script did not run"),
            ("a policy without 'wasm-unsafe-eval'",
             f"default-src 'none'; script-src {script_ok}; style-src {script_ok}", "could not start")]:
        server = PageServer(args.page, policy)
        try:
            with Browser(args.page, url=server.url, headed=args.headed) as browser:
                browser.driver.get(browser.url)
                status = browser.driver.find_element("css selector", "#status")
                shown = browser.wait_until(lambda: words in status.text and status.is_displayed(),
                                           f"the page says {words!r}", patience=20)
                check(shown, f"{what}: the page says it cannot start", status.text)
                box = browser.js("const r = document.getElementById('status').getBoundingClientRect();"
                                 "return [r.top, r.bottom, innerHeight]")
                check(box[0] >= 0 and box[1] <= box[2], f"{what}: the message is in view", f"{box}")
                check(not browser.driver.find_element("css selector", "#speed").is_displayed(),
                      f"{what}: no speed control, which would do nothing")
                browsers_words = [w for w in BROWSERS_WORDS if w.lower() in status.text.lower()]
                check(not browsers_words, f"{what}: the message is the page's own, not the browser's error",
                      f"{status.text!r} has {browsers_words}")
                shown_text = browser.js("return document.body.innerText")
                absent = [w for w in THINGS_NOT_THERE if w in shown_text]
                check(not absent, f"{what}: the page speaks only of what is there: no keys, console or controls",
                      f"{absent} in {shown_text!r}")
        finally:
            server.close()
