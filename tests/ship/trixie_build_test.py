#!/usr/bin/env python3
"""`make deb` on Debian 13, from the release tarball, as a packager there
runs it: in a Debian 13 root (the fixture's tarball, unpacked and entered
with chroot in a mount and PID namespace of the test's own), the tarball
unpacked, `make deb` installs what it needs with apt and builds packages
that lintian passes, with the door's units where that release's debhelper
puts them; they install, the program runs, and they purge. The root is
removed afterwards.
Usage: trixie_build_test.py --tarball FILE --root-tarball FILE --work DIR
(as root; as anyone else it skips)
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, finish  # noqa: E402


def inside(args):
    root = os.path.join(args.work, "root")
    for what, source, options in (("proc", "proc", ["-t", "proc"]), ("dev", "/dev", ["--rbind"]),
                                  ("sys", "/sys", ["--rbind"])):
        subprocess.run(["mount", *options, source, os.path.join(root, what)], check=True)
    shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
    shutil.copy(args.tarball, os.path.join(root, "root"))
    name = os.path.basename(args.tarball)
    script = (f"set -e; cd /root; tar -xzf {name}; cd {name[:-len('.tar.gz')]}; "
              "apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null; make deb JOBS=4")
    done = subprocess.run(["chroot", root, "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                           "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive", "sh", "-c", script],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1500)
    output = done.stdout.decode(errors="replace")
    check(done.returncode == 0, "make deb passes on Debian 13 from the release tarball", output[-4000:])
    tree = os.path.join(root, "root", name[:-len(".tar.gz")])
    debs = os.path.join(tree, "build", "deb")
    made = sorted(os.listdir(debs)) if os.path.isdir(debs) else []
    main = [n for n in made if n.startswith("invite_") and n.endswith(".deb")]
    check(len(main) == 1 and any(n.startswith("invite-dos-web_") for n in made),
          "it makes both packages", str(made))
    if main:
        listing = subprocess.run(["dpkg-deb", "-c", os.path.join(debs, main[0])], stdout=subprocess.PIPE,
                                 text=True).stdout
        check("./usr/lib/systemd/system/invite-door.socket" in listing and " ./lib/" not in listing,
              "the units are in /usr/lib/systemd/system, nothing in /lib", listing)
        # Debian 13's dpkg and deb-systemd-helper take the packages in and
        # out again (no systemd runs in the root).
        relative = os.path.relpath(debs, root)
        script = (f"set -e; cd /{relative}; dpkg --install {main[0]} invite-dos-web_*_all.deb; "
                  "setsid -w invite </dev/null >/root/run.out; dpkg --purge invite invite-dos-web; "
                  "! ls /usr/bin/invite /etc/systemd/system/*/invite* 2>/dev/null")
        done = subprocess.run(["chroot", root, "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                               "LANG=C.UTF-8", "sh", "-c", script], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
        ran = b""
        if done.returncode == 0:
            with open(os.path.join(root, "root", "run.out"), "rb") as f:
                ran = f.read()
        check(done.returncode == 0 and len(ran) > 2000,
              "on Debian 13 the packages install, the program runs, and the purge leaves no trace",
              done.stdout.decode(errors="replace")[-2000:])


def main():
    parser = argparse.ArgumentParser()
    for name in ("tarball", "root-tarball", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--inside", action="store_true")
    args = parser.parse_args()
    args.tarball, args.work = os.path.abspath(args.tarball), os.path.abspath(args.work)
    if args.inside:
        inside(args)
        finish()
    if os.geteuid() != 0:
        print("package-trixie: skipped, needs root (chroot into a Debian 13 root)")
        sys.exit(77)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "root"))
    try:
        subprocess.run(["tar", "-C", os.path.join(args.work, "root"), "-xf", args.root_tarball], check=True)
        # --kill-child: nothing started in the root outlives the test; the
        # mounts go with the namespace.
        done = subprocess.run(["unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation", "private",
                               sys.executable, os.path.abspath(__file__), "--inside", "--tarball", args.tarball,
                               "--root-tarball", args.root_tarball, "--work", args.work], timeout=1800)
        check(done.returncode == 0, "the packages' build in the Debian 13 root")
    finally:
        shutil.rmtree(args.work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
