#!/usr/bin/python3
"""The committed pictures are today's: `make pictures` run into a scratch
folder gives every picture in docs/, pixel for pixel.

    pictures_test.py --source DIR --build DIR

The pictures are made by the same tools `make pictures` runs, from the
build's own program and page, and compared by ImageMagick's `compare`
(the number of pixels that differ), so that nothing but the picture counts.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, finish  # noqa: E402


def differing_pixels(made, committed):
    """Pixels that differ, or None when the pictures cannot be compared
    (another size)."""
    done = subprocess.run(["compare", "-metric", "AE", made, committed, "null:"], capture_output=True, text=True,
                          timeout=60)
    try:
        return int(float(done.stderr.split()[0]))
    except (ValueError, IndexError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    tools, docs = os.path.join(source, "tools"), os.path.join(source, "docs")
    program = os.path.join(build, "invite")

    with tempfile.TemporaryDirectory(prefix="invite-pictures-") as out:
        work = os.path.join(out, "work")
        for command in ([os.path.join(tools, "make-pictures"), program, out, work],
                        [os.path.join(tools, "make-latin1-picture"), program,
                         os.path.join(out, "latin1-screen-1.png"), "1"],
                        [os.path.join(tools, "make-web-pictures"), os.path.join(build, "web", "invite.html"), out]):
            done = subprocess.run(["/usr/bin/python3", *command], capture_output=True, text=True, timeout=600)
            check(done.returncode == 0, f"{os.path.basename(command[0])} runs", done.stderr[-2000:])

        made = sorted(os.path.basename(p) for p in glob.glob(os.path.join(out, "*.png")))
        committed = sorted(os.path.basename(p) for p in glob.glob(os.path.join(docs, "*.png")))
        check(made == committed, "make pictures makes every committed picture and no other",
              f"made {made}, committed {committed}")
        for name in sorted(set(made) & set(committed)):
            pixels = differing_pixels(os.path.join(out, name), os.path.join(docs, name))
            check(pixels == 0, f"docs/{name} is what make pictures makes",
                  "another size" if pixels is None else f"{pixels} pixels differ: run make pictures")
    finish()


if __name__ == "__main__":
    main()
