#!/usr/bin/env python3
"""The Debian packages under a real booted systemd, as a sysop has them.

A Debian root made by mmdebstrap (the fixture's tarball) is booted with
systemd-nspawn in a network namespace of the test's own. In it: both
packages install with the door not enabled and not started, and a
reinstall leaves it so; enabled, the door serves a caller on 2323 a whole
run; the package installed over itself leaves the door listening and
serving; under the real unit 70 callers from 70 addresses get 64 doors
(MaxConnections) and an idle caller is let go at INVITE_IDLE_SECONDS; a
remove with the door on closes it, and the purge leaves nothing of
invite listening, loaded or enabled. The container is shut down and its root removed.
Usage: booted_test.py --build DIR --debs DIR --root-tarball FILE --work DIR
(as root; as anyone else it skips)
"""
import argparse
import ctypes
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "posix", "door"))
from checks import check, fail, finish  # noqa: E402
import callers  # noqa: E402

PORT = 2323
SOCKET = "invite-door.socket"
PACKAGES = ["invite", "invite-dos-web"]
CLONE_NEWNET = 0x40000000
# The idle limit the test sets for its caller, in a drop-in of its own.
IDLE_SECONDS = 3


class Machine:
    """The booted root: its init's PID, commands run in all its namespaces."""

    def __init__(self, root):
        self.root = root
        # nspawn shares the network namespace it is started in: one of the
        # test's own, with its loopback up, so port 2323 is the test's.
        self.process = subprocess.Popen(
            ["unshare", "--net", "--fork", "--kill-child", "sh", "-c",
             "ip link set lo up && exec systemd-nspawn --quiet --boot --register=no --keep-unit "
             "--console=passive --private-users=no --machine=invite-test -D \"$0\"", root],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        self.init = None
        deadline = time.monotonic() + callers.PATIENCE
        while self.init is None and time.monotonic() < deadline and self.process.poll() is None:
            self.init = self.find_init()
            time.sleep(0.1)

    def find_init(self):
        """The container's PID 1: nspawn's child in a PID namespace of its
        own (nspawn is unshare's child)."""
        for nspawn in callers.children_of(self.process.pid):
            for pid in callers.children_of(nspawn):
                try:
                    with open(f"/proc/{pid}/status") as f:
                        nspid = [line.split()[1:] for line in f if line.startswith("NSpid:")]
                except OSError:
                    continue
                if nspid and nspid[0][-1:] == ["1"] and len(nspid[0]) > 1:
                    return pid
        return None

    def run(self, *command, timeout=300):
        return subprocess.run(["nsenter", "-t", str(self.init), "-a", "env", "-i",
                               "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", "HOME=/root", "TERM=dumb",
                               *command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout)

    def out(self, *command):
        return self.run(*command).stdout.decode(errors="replace").strip()

    def enter_network(self):
        """This process's sockets from now on are the container's."""
        with open(f"/proc/{self.init}/ns/net") as ns:
            if ctypes.CDLL(None, use_errno=True).setns(ns.fileno(), CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")

    def shut_down(self):
        # nspawn turns SIGTERM into the container's orderly shutdown.
        nspawn = callers.children_of(self.process.pid) if self.process.poll() is None else []
        for pid in nspawn:
            os.kill(pid, signal.SIGTERM)
        try:
            self.process.wait(120)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def door_state(machine):
    return machine.out("systemctl", "is-enabled", SOCKET), machine.out("systemctl", "is-active", SOCKET)


def whole_run(machine, facts, what):
    """A caller on 2323 through a whole run, against the program's own run."""
    expected = machine.run("setsid", "-w", "invite").stdout
    try:
        caller = callers.Caller.connect(PORT)
    except OSError as error:
        fail(f"{what}: a caller connects to {PORT}", str(error))
        return
    facts.walk(caller, [b"\r\n", b"x"], what=what)
    check(caller.wait_closed(), f"{what}: the door closes the connection at the end")
    callers.check_whole_run(what, caller.bytes(), expected, facts)
    caller.hang_up()


def connect_from(address):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((address, 0))
    sock.settimeout(callers.PATIENCE)
    sock.connect(("127.0.0.1", PORT))
    sock.settimeout(None)
    return callers.Caller(sock)


def crowd(machine):
    """70 callers at once, each from an address of its own (the socket
    allows 4 a source): 64 get a door, the rest are let go."""
    crowd = [connect_from(f"127.0.1.{n}") for n in range(1, 71)]
    pre_prompt = machine.run("setsid", "-w", "invite").stdout.split(b"\n", 1)[0]
    for caller in crowd:
        caller.wait(lambda c=caller: pre_prompt in c.received or c.closed)
    served = sum(1 for c in crowd if pre_prompt in c.bytes())
    refused = sum(1 for c in crowd if c.closed and pre_prompt not in c.bytes())
    check((served, refused) == (64, 6), "70 callers at once: 64 served, 6 let go (MaxConnections=64)",
          f"{served} served, {refused} let go")
    for caller in crowd:
        caller.hang_up()


def idle_caller(machine, facts):
    """A caller who sends nothing is let go at the unit's idle limit."""
    dropin = os.path.join(machine.root, "etc/systemd/system/invite-door@.service.d")
    os.makedirs(dropin)
    with open(os.path.join(dropin, "idle.conf"), "w") as f:
        f.write(f"[Service]\nEnvironment=INVITE_IDLE_SECONDS={IDLE_SECONDS}\n")
    machine.run("systemctl", "daemon-reload")
    try:
        caller = callers.Caller.connect(PORT)
        start = time.monotonic()
        check(caller.wait(lambda: facts.words.start.encode() in caller.received or len(caller.received) > 8),
              "the idle caller gets the pre-prompt")
        closed = caller.wait_closed(IDLE_SECONDS + callers.PATIENCE)
        waited = time.monotonic() - start
        check(closed and waited >= IDLE_SECONDS - 0.5,
              f"an idle caller is let go at INVITE_IDLE_SECONDS={IDLE_SECONDS}, not before",
              f"closed {closed} after {waited:.1f} s")
        caller.hang_up()
    finally:
        shutil.rmtree(dropin)
        machine.run("systemctl", "daemon-reload")


def life(machine, args):
    facts = callers.Facts(args.build)
    machine.enter_network()
    state = machine.run("systemctl", "is-system-running", "--wait", timeout=180)
    check(state.stdout.strip() in (b"running", b"degraded"), "the root boots", state.stdout.decode(errors="replace"))
    debs = os.path.join(machine.root, "root/debs")
    shutil.copytree(args.debs, debs)
    ours = sorted("/root/debs/" + os.path.basename(p) for p in glob.glob(os.path.join(debs, "invite*.deb"))
                  if "-dbgsym_" not in p)
    main_deb = [p for p in ours if os.path.basename(p).startswith("invite_")]
    done = machine.run("dpkg", "--install", *ours)
    if not check(done.returncode == 0 and len(ours) == 2, "dpkg installs both packages", done.stdout.decode()):
        return
    check(door_state(machine) == ("disabled", "inactive"), "installed, the door is neither enabled nor started",
          str(door_state(machine)))
    machine.run("dpkg", "--install", *main_deb)
    check(door_state(machine) == ("disabled", "inactive"), "reinstalled, a disabled door stays disabled and stopped",
          str(door_state(machine)))

    machine.run("systemctl", "enable", "--now", SOCKET)
    check(door_state(machine) == ("enabled", "active"), "enabled, the door listens", str(door_state(machine)))
    whole_run(machine, facts, "the enabled door")
    done = machine.run("dpkg", "--install", *main_deb)
    check(done.returncode == 0, "the package installs over itself", done.stdout.decode())
    check(door_state(machine) == ("enabled", "active"), "installed over itself, the enabled door still listens",
          str(door_state(machine)))
    whole_run(machine, facts, "the door after the reinstall")
    crowd(machine)
    idle_caller(machine, facts)

    done = machine.run("dpkg", "--remove", *PACKAGES)
    check(done.returncode == 0, "dpkg removes both packages with the door on", done.stdout.decode())
    check(machine.out("systemctl", "is-active", SOCKET) == "inactive", "removed, the door is closed")
    listening = machine.out("ss", "-Hltn", f"sport = :{PORT}")
    check(listening == "", f"removed, nothing listens on {PORT}", listening)
    done = machine.run("dpkg", "--purge", *PACKAGES)
    check(done.returncode == 0, "dpkg purges both packages", done.stdout.decode())
    units = machine.out("systemctl", "list-units", "--all", "--no-legend", "invite*")
    check(units == "", "after the purge no invite unit is loaded", units)
    files = machine.out("systemctl", "list-unit-files", "--no-legend", "invite*")
    check(files == "", "after the purge systemd knows no invite unit file", files)
    links = [p for p in glob.glob(os.path.join(machine.root, "etc/systemd/system/**/invite*"), recursive=True)]
    check(links == [], "after the purge no invite unit is enabled", str(links))
    listening = machine.out("ss", "-Hltn", f"sport = :{PORT}")
    check(listening == "", f"after the purge nothing listens on {PORT}", listening)


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "debs", "root-tarball", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("package-booted: skipped, needs root (systemd-nspawn boots a root)")
        sys.exit(77)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "root")
    os.makedirs(root)
    machine = None
    try:
        subprocess.run(["tar", "-C", root, "-xf", args.root_tarball], check=True)
        machine = Machine(root)
        if check(machine.init is not None, "systemd-nspawn boots the root",
                 machine.process.stderr.read().decode(errors="replace") if machine.process.poll() is not None
                 else "no init found"):
            life(machine, args)
    finally:
        if machine:
            machine.shut_down()
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
