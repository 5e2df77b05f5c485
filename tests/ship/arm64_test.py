#!/usr/bin/env python3
"""The program on another architecture: the sources configured with
Debian's aarch64 cross compiler, as a buildd of arm64 builds them, leave
INVITE.COM out with the DOS build's one line (its -m16 is x86 code) and
build the program and its facts; run under qemu-user they write exactly
what this machine's build writes: the whole run with input ended, the
screens, the interlude's values and a stream from a seed.
Usage: arm64_test.py --source DIR --build DIR --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, finish  # noqa: E402

COMPILER = "aarch64-linux-gnu-g++"
QEMU = ["qemu-aarch64-static", "-L", "/usr/aarch64-linux-gnu"]
FACTS = (["screens"], ["interlude"], ["console"], ["stream", "1996", "200"])


def output(command):
    return subprocess.run(["setsid", "-w", *command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


def main():
    parser = argparse.ArgumentParser()
    for name in ("source", "build", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    missing = [tool for tool in (COMPILER, QEMU[0]) if not shutil.which(tool)]
    if missing:
        print(f"arm64: skipped, no {' '.join(missing)} (apt-get install g++-aarch64-linux-gnu qemu-user-static)")
        sys.exit(77)
    shutil.rmtree(args.work, ignore_errors=True)
    try:
        configure = subprocess.run(
            ["cmake", "-S", args.source, "-B", args.work, f"-DCMAKE_CXX_COMPILER={COMPILER}",
             "-DCMAKE_SYSTEM_NAME=Linux", "-DCMAKE_SYSTEM_PROCESSOR=aarch64", "-DINVITE_WEB=OFF",
             "-DINVITE_WINDOWS=OFF"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True)
        refusal = [line for line in configure.stdout.splitlines() if "INVITE.COM" in line]
        check(configure.returncode == 0 and len(refusal) == 1 and "x86" in refusal[0],
              "the arm64 configure leaves INVITE.COM out with one line", configure.stdout[-3000:])
        built = subprocess.run(["cmake", "--build", args.work, "-j4", "--target", "invite", "invite-facts"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not check(built.returncode == 0, "the program builds for arm64", built.stdout[-3000:]):
            finish()
        machine = subprocess.run(["file", "-b", os.path.join(args.work, "invite")], stdout=subprocess.PIPE,
                                 text=True).stdout
        check("aarch64" in machine, "the program is arm64 code", machine)
        check(not os.path.exists(os.path.join(args.work, "dos")) or
              not any(n.endswith(".COM") for n in os.listdir(os.path.join(args.work, "dos"))),
              "no INVITE.COM is built")
        ours, theirs = output([os.path.join(args.build, "invite")]), output([*QEMU, os.path.join(args.work, "invite")])
        check(theirs.returncode == 0 and theirs.stdout == ours.stdout and len(ours.stdout) > 2000,
              "under qemu the arm64 program writes this machine's run byte for byte",
              f"status {theirs.returncode}, {len(theirs.stdout)} / {len(ours.stdout)} bytes, "
              f"{theirs.stderr[-300:]!r}")
        for facts in FACTS:
            ours = output([os.path.join(args.build, "invite-facts"), *facts]).stdout
            theirs = output([*QEMU, os.path.join(args.work, "invite-facts"), *facts]).stdout
            check(theirs == ours and ours, f"arm64's facts {' '.join(facts)} are this machine's")
    finally:
        shutil.rmtree(args.work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
