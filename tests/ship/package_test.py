#!/usr/bin/env python3
"""The Debian packages installed, used and purged in a throwaway root.

The root is this system's own files under an overlay in a mount, PID and
network namespace of the test's own (unshare): what the packages change
goes to the overlay's upper folder, never to the system. In it: dpkg
installs invite and invite-dos-web; invite runs, `man invite` shows the
page; the door's socket is started as its units say (no init runs in the
root, so by systemd-socket-activate with the units' listen address and
command line) and a caller on 127.0.0.1 goes through a whole run; dpkg
removes and purges both. Afterwards the upper folder shows what is left:
nothing but dpkg's and man-db's own logs and caches, and dpkg's database as
it was.
Usage: package_test.py --build DIR --debs DIR --work DIR --version V
(as root; as anyone else it skips)
"""
import argparse
import configparser
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "posix", "door"))
from checks import check, fail, finish  # noqa: E402
import callers  # noqa: E402

PACKAGES = ["invite", "invite-dos-web"]
# What a package's install and purge may leave changed in the root: dpkg's
# bookkeeping (its status is checked on its own), logs, man-db's index.
ALLOWED = ("var/lib/dpkg/", "var/log/", "var/cache/man/", "var/cache/debconf/", "tmp/", "run/")


def in_root(root, command, **kwargs):
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "HOME": "/root", "TERM": "dumb"}
    return subprocess.run(["chroot", root, *command], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **kwargs)


def unit(path):
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return parser


def door(root, build):
    """The socket of the units started as they say, a caller's whole run."""
    units = os.path.join(root, "lib/systemd/system")
    socket_unit = unit(os.path.join(units, "invite-door.socket"))
    service = unit(os.path.join(units, "invite-door@.service"))
    port = socket_unit["Socket"]["ListenStream"]
    check(socket_unit["Socket"]["Accept"] == "yes", "the socket accepts a connection per instance")
    check(service["Service"]["StandardInput"] == "socket", "the service's input is the connection")
    environment = [f"-E{setting}" for setting in service["Service"]["Environment"].split()]
    command = service["Service"]["ExecStart"].split()
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    activator = subprocess.Popen(["chroot", root, "systemd-socket-activate", "-l", f"127.0.0.1:{port}", "--accept",
                                  "--inetd", *environment, *command], stdin=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
    try:
        if not check(callers.wait_for_port(int(port)), f"the door listens on 127.0.0.1:{port}"):
            return
        expected = in_root(root, ["setsid", "-w", command[0]]).stdout
        facts = callers.Facts(build)
        caller = callers.Caller.connect(int(port))
        facts.walk(caller, [b"\r\n", b"x"], what="the packaged door")
        check(caller.wait_closed(), "the door closes the connection at the end")
        callers.check_whole_run("the packaged door", caller.bytes(), expected, facts)
        caller.hang_up()
    finally:
        activator.send_signal(signal.SIGTERM)
        try:
            activator.wait(30)
        except subprocess.TimeoutExpired:
            activator.kill()
            activator.wait()


def package_entries(status):
    """The entries of dpkg's status file that are the packages'."""
    with open(status, "rb") as f:
        entries = f.read().split(b"\n\n")
    return sorted(e for e in entries if any(e.startswith(b"Package: %s\n" % p.encode()) for p in PACKAGES))


def left_behind(upper, lower="/"):
    """What the upper folder holds that the system does not: new files and
    folders, changed files, files taken away (whiteouts)."""
    found = []
    for folder, folders, files in os.walk(upper):
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, upper)
            if relative.startswith(ALLOWED):
                continue
            info = os.lstat(path)
            original = os.path.join(lower, relative)
            if stat.S_ISCHR(info.st_mode) and info.st_rdev == 0:
                found.append(f"taken away: /{relative}")
            elif not os.path.lexists(original):
                found.append(f"left: /{relative}")
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as a, open(original, "rb") as b:
                    if a.read() != b.read():
                        found.append(f"changed: /{relative}")
    return found


def inside(args):
    """In the namespaces: the overlay, the root, the packages' life."""
    work = args.work
    upper, scratch, root = (os.path.join(work, name) for name in ("upper", "overlay-work", "root"))
    for folder in (upper, scratch, root):
        os.makedirs(folder)
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o", f"lowerdir=/,upperdir={upper},workdir={scratch}", root],
                   check=True)
    subprocess.run(["mount", "-t", "proc", "proc", os.path.join(root, "proc")], check=True)
    subprocess.run(["mount", "--bind", "/dev", os.path.join(root, "dev")], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", os.path.join(root, "run")], check=True)
    subprocess.run(["mount", "--bind", "-o", "ro", args.debs, os.path.join(root, "mnt")], check=True)
    # The root's own copy of dpkg's status, taken up into the overlay now:
    # what this system's dpkg does meanwhile is not the packages' doing.
    status = os.path.join(root, "var/lib/dpkg/status")
    os.utime(status)
    with open(status, "rb") as f:
        status_before = f.read()

    arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    debs = sorted("/mnt/" + name for name in os.listdir(args.debs)
                  if name.endswith((f"_{arch}.deb", "_all.deb")) and name.startswith(tuple(p + "_" for p in PACKAGES)))
    done = in_root(root, ["dpkg", "--install", *debs])
    if not check(done.returncode == 0 and len(debs) == 2, "dpkg installs both packages",
                 f"{debs}: " + done.stderr.decode(errors="replace")):
        return
    for path in ("usr/bin/invite", "usr/share/man/man1/invite.1.gz", "usr/share/doc/invite/README.md.gz",
                 "usr/share/doc/invite/examples/sshd-invite.conf", "lib/systemd/system/invite-door.socket",
                 "lib/systemd/system/invite-door@.service", "usr/share/invite/INVITE.COM",
                 "usr/share/invite/invite.html"):
        check(os.path.exists(os.path.join(root, path)), f"installed: /{path}")
    enabled = [os.path.join(d, n) for d, _, names in os.walk(os.path.join(root, "etc/systemd")) for n in names
               if n.startswith("invite-door")]
    check(enabled == [], "the door's units are installed but not enabled", str(enabled))

    ran = in_root(root, ["setsid", "-w", "invite"])
    pre_prompt = callers.Facts(args.build).words.pre_prompt_in("cp437")
    check(ran.returncode == 0 and ran.stdout.startswith(pre_prompt) and len(ran.stdout) > 2000,
          "invite runs to its end with input ended", f"status {ran.returncode}, {ran.stdout[:60]!r}")
    page = in_root(root, ["env", "MANWIDTH=80", "man", "-P", "cat", "invite"])
    text = page.stdout.decode(errors="replace")
    check(page.returncode == 0 and "NAME" in text and "invite - a 1996 bulletin-board invitation" in text,
          "man invite shows the page", page.stderr.decode(errors="replace"))
    check(text.rstrip().splitlines()[-1].startswith(f"invite {args.version} ") if text.strip() else False,
          f"the page's footer names invite {args.version}")
    door(root, args.build)

    done = in_root(root, ["dpkg", "--remove", *PACKAGES])
    check(done.returncode == 0, "dpkg removes the packages", done.stderr.decode(errors="replace"))
    check(not os.path.exists(os.path.join(root, "usr/bin/invite")), "removed: /usr/bin/invite")
    done = in_root(root, ["dpkg", "--purge", *PACKAGES])
    check(done.returncode == 0, "dpkg purges the packages", done.stderr.decode(errors="replace"))
    query = in_root(root, ["dpkg-query", "-W", "-f", "${db:Status-Status}\\n", *PACKAGES])
    check(query.stdout.split() in ([], [b"not-installed"] * 2), "dpkg knows the packages no more",
          query.stdout.decode())
    with open(os.path.join(root, "var/lib/dpkg/status"), "rb") as f:
        check(f.read() == status_before, "dpkg's status is as it was")
    check(not any(n.startswith("invite") for n in os.listdir(os.path.join(root, "var/lib/dpkg/info"))),
          "dpkg keeps no scripts or lists of the packages")
    for mount in ("mnt", "run", "dev", "proc"):
        subprocess.run(["umount", os.path.join(root, mount)], check=True)
    subprocess.run(["umount", root], check=True)
    found = left_behind(upper)
    check(found == [], "the root is as it was after the purge", "\n    ".join(found[:30]))


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "debs", "work", "version"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--inside", action="store_true")
    args = parser.parse_args()
    args.build, args.debs, args.work = (os.path.abspath(p) for p in (args.build, args.debs, args.work))
    if args.inside:
        inside(args)
        finish()
    if os.geteuid() != 0:
        print("package-install: skipped, needs root (a mount namespace, an overlay, chroot)")
        sys.exit(77)

    host_status = package_entries("/var/lib/dpkg/status")
    installed = [os.path.exists(p) for p in ("/usr/bin/invite", "/usr/share/invite")]
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    try:
        # --kill-child: nothing started in the namespaces outlives the test.
        done = subprocess.run(["unshare", "--mount", "--net", "--pid", "--fork", "--kill-child",
                               sys.executable, os.path.abspath(__file__), "--inside",
                               "--build", args.build, "--debs", args.debs, "--work", args.work,
                               "--version", args.version], timeout=1200)
        check(done.returncode == 0, "the packages' life in the throwaway root")
    finally:
        shutil.rmtree(args.work, ignore_errors=True)
    check(package_entries("/var/lib/dpkg/status") == host_status,
          "this system's dpkg knows the packages as it did before")
    check([os.path.exists(p) for p in ("/usr/bin/invite", "/usr/share/invite")] == installed,
          "this system's /usr/bin/invite and /usr/share/invite are as they were")
    finish()


if __name__ == "__main__":
    main()
