#!/usr/bin/env python3
"""Writes the Content-Security-Policy that invite.html states for itself as
the header line a web server sends, after checking that its hashes are
those of the page's script and style:

    page_policy.py invite.html invite-csp.txt
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_page import element_text, source_hash  # noqa: E402


def main():
    page_path, out = sys.argv[1], sys.argv[2]
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    stated = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page)
    if not stated:
        sys.exit("page_policy: the page states no policy")
    policy = stated.group(1)
    for tag in ("script", "style"):
        if source_hash(element_text(page, tag)) not in policy:
            sys.exit(f"page_policy: the policy does not name the page's {tag} by its hash")
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"Content-Security-Policy: {policy}\n")


if __name__ == "__main__":
    main()
