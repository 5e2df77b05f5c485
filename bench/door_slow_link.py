"""A caller on a slow link: how long after its key the stream stops on the
caller's screen, and how many bytes still arrive, for the invitation as a
door on the caller's TCP connection against a plain stream that writes
each line with a blocking write as it goes (plain_stream.py: what any
program does that does not watch the queue, as the invitation did).

The link is the loopback of a network namespace of this run's own,
throttled by tc's token bucket to 100 KB/s with a queue of 15 KB (0.15 s
at that rate), packets of 1500 bytes. Each program gets the board's end of a fresh connection as its
standard input and output; the caller reads everything as it comes.

usage: door_slow_link.py INVITE PLAIN_STREAM.PY [--rounds N] [--seconds S]
       door_slow_link.py INVITE --check [--seconds S]
  --check: the invitation alone, one round; fails when more than
           CHECK_BOUND bytes arrive after the key
"""
import os
import pty
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from words import Words  # noqa: E402

RATE = "800kbit"  # 100 KB/s
QUEUE_BYTES = "15000"
CHECK_BOUND = 64 * 1024
CLEAR = b"\x1b[H\x1b[2J"
REMARK_WAIT = 60


def inside_namespace():
    return os.environ.get("INVITE_SLOW_LINK_INSIDE") == "1"


def enter_namespace():
    command = ["unshare", "--net"]
    if os.getuid() != 0:
        command.append("--map-root-user")
    # Inside, the mapped user is root in name only: whether the real one is
    # goes along.
    env = dict(os.environ, INVITE_SLOW_LINK_INSIDE="1", INVITE_SLOW_LINK_ROOT="1" if os.getuid() == 0 else "0")
    os.execvpe(command[0], command + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


def make_link():
    for command in (["ip", "link", "set", "lo", "mtu", "1500"], ["ip", "link", "set", "lo", "up"],
                    ["tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", RATE, "burst", "3000",
                     "limit", QUEUE_BYTES]):
        subprocess.run(command, check=True)


class Caller:
    """What a caller's end receives, with when each piece came; `receive`
    takes up to a number of bytes, b"" at the end (a socket's recv)."""

    def __init__(self, receive):
        self.receive = receive
        self.data = bytearray()
        self.times = []  # (time, total bytes) at each receive
        self.lock = threading.Condition()
        self.closed = False
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            try:
                chunk = self.receive(65536)
            except OSError:
                chunk = b""
            now = time.monotonic()
            with self.lock:
                if not chunk:
                    self.closed = True
                    self.lock.notify_all()
                    return
                self.data += chunk
                self.times.append((now, len(self.data)))
                self.lock.notify_all()

    def wait(self, condition, bound):
        deadline = time.monotonic() + bound
        with self.lock:
            while not condition() and not self.closed and time.monotonic() < deadline:
                self.lock.wait(0.1)
            return condition()

    def last_arrival_after(self, quiet):
        """Waits until nothing has come for `quiet` seconds; (time, bytes) of
        the last arrival."""
        while True:
            with self.lock:
                last = self.times[-1] if self.times else (time.monotonic(), 0)
            if time.monotonic() - last[0] >= quiet or self.closed:
                return last
            time.sleep(0.05)


def connection():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
    return client, server


def remark_of(program):
    """The interlude's remark, from invite-facts beside the program."""
    return Words(os.path.join(os.path.dirname(program), "invite-facts")).remark


def measure(program, is_invite, seconds):
    """(seconds from the key to the stream's last byte on the caller's side,
    bytes that arrived after the key)."""
    client, server = connection()
    command = [sys.executable, program] if program.endswith(".py") else [program]
    process = subprocess.Popen(command, stdin=server, stdout=server, stderr=subprocess.DEVNULL,
                               env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "INVITE_IDLE_SECONDS": "600"})
    server.close()
    caller = Caller(client.recv)
    try:
        if is_invite:
            for clears in (1, 2, 3, 4, 6):  # the pre-prompt and screens 1 to 4
                client.sendall(b"\r\n")
                if not caller.wait(lambda: caller.data.count(CLEAR) >= clears, 30):
                    raise RuntimeError(f"the invitation did not reach clear {clears}")
        else:
            caller.wait(lambda: CLEAR in caller.data, 30)
        start = len(caller.data)
        client.sendall(b"s")  # starts the stream
        caller.wait(lambda: len(caller.data) > start + 2000, 30)
        time.sleep(seconds)  # every buffer on the way fills
        with caller.lock:
            at_key = len(caller.data)
        key_time = time.monotonic()
        client.sendall(b"k")
        if is_invite:
            remark = remark_of(program).encode("cp437")
            if not caller.wait(lambda: remark in caller.data[at_key:], REMARK_WAIT):
                raise RuntimeError("the remark did not come")
            with caller.lock:
                stopped = next(t for t, total in caller.times if total >= at_key + caller.data[at_key:].index(remark))
                after = caller.data[at_key:].index(remark)
        else:
            stopped, total = caller.last_arrival_after(3.0)
            after = total - at_key
        return stopped - key_time, after
    finally:
        process.kill()
        process.wait()
        client.close()


class PtyCaller(Caller):
    """The same caller on the master side of a terminal (ssh's)."""

    def __init__(self, fd):
        super().__init__(lambda size: os.read(fd, size))


def measure_ssh(program, seconds):
    """The same through OpenSSH on the same link: the program as an
    account's forced command, `ssh -tt` on a terminal as the caller."""
    work = tempfile.mkdtemp(prefix="invite-slow-ssh-")
    try:
        for key in ("host_key", "caller_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", f"{work}/{key}"], check=True)
        shutil.copy(f"{work}/caller_key.pub", f"{work}/authorized_keys")
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        user = pwd.getpwuid(os.getuid()).pw_name
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        with open(f"{work}/sshd_config", "w") as f:
            f.write(f"Port {port}\nListenAddress 127.0.0.1\nHostKey {work}/host_key\nPidFile {work}/sshd.pid\n"
                    f"AuthorizedKeysFile {work}/authorized_keys\nStrictModes no\nUsePAM no\n"
                    f"PermitRootLogin prohibit-password\nForceCommand {program}\n")
        sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", f"{work}/sshd_config"], stderr=subprocess.DEVNULL)
        try:
            for _ in range(200):
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", port)) == 0:
                        break
                time.sleep(0.05)
            pid, fd = pty.fork()
            if pid == 0:
                os.execvpe("ssh", ["ssh", "-tt", "-q", "-F", "/dev/null", "-i", f"{work}/caller_key", "-p", str(port),
                                   "-o", "StrictHostKeyChecking=no", "-o", f"UserKnownHostsFile={work}/known",
                                   "-o", "BatchMode=yes", f"{user}@127.0.0.1"],
                           {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm"})
            caller = PtyCaller(fd)
            for clears in (1, 2, 3, 4, 6):
                os.write(fd, b"\r")
                if not caller.wait(lambda: caller.data.count(CLEAR) >= clears, 30):
                    raise RuntimeError(f"over ssh the invitation did not reach clear {clears}")
            start = len(caller.data)
            os.write(fd, b"s")
            caller.wait(lambda: len(caller.data) > start + 2000, 30)
            time.sleep(seconds)
            with caller.lock:
                at_key = len(caller.data)
            key_time = time.monotonic()
            os.write(fd, b"k")
            remark = remark_of(program).encode()
            if not caller.wait(lambda: remark in caller.data[at_key:], REMARK_WAIT):
                raise RuntimeError("over ssh the remark did not come")
            with caller.lock:
                after = caller.data[at_key:].index(remark)
                stopped = next(t for t, total in caller.times if total >= at_key + after)
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            return stopped - key_time, after
        finally:
            sshd.terminate()
            sshd.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def can_make_namespace():
    """Root can; anyone else where the kernel allows unprivileged user namespaces."""
    if os.getuid() == 0:
        return True
    return subprocess.run(["unshare", "--net", "--map-root-user", "tc", "qdisc", "show", "dev", "lo"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main():
    if not inside_namespace():
        if not can_make_namespace():
            print("Skipped, needs root: the slow-link benchmark shapes a link in a network namespace, "
                  "which a normal user cannot make here (no unprivileged user namespaces)", flush=True)
            return
        enter_namespace()
    make_link()
    invite = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 3
    seconds = float(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 5
    if "--check" in sys.argv:
        took, after = measure(invite, True, seconds)
        print(f"100 KB/s link: the stream stopped {took:.2f} s after the key, {after} bytes after it")
        if after > CHECK_BOUND:
            print(f"FAILED: more than {CHECK_BOUND} bytes reached the caller after its key")
            sys.exit(1)
        print("1 passed, 0 failed")
        return
    baseline = os.path.abspath(sys.argv[2])
    results = {"invite": [], "baseline": []}
    for number in range(rounds):
        results["invite"].append(measure(invite, True, seconds))
        results["baseline"].append(measure(baseline, False, seconds))
        print(f"round {number + 1}: invitation {results['invite'][-1][0]:.2f} s, {results['invite'][-1][1]} bytes; "
              f"plain stream {results['baseline'][-1][0]:.2f} s, {results['baseline'][-1][1]} bytes", flush=True)
    invite_s = median([r[0] for r in results["invite"]])
    invite_b = median([r[1] for r in results["invite"]])
    base_s = median([r[0] for r in results["baseline"]])
    base_b = median([r[1] for r in results["baseline"]])
    if os.environ.get("INVITE_SLOW_LINK_ROOT") == "1":
        took, after = measure_ssh(invite, seconds)
        print(f"through sshd and ssh -tt on the same link (the program on sshd's terminal, which it cannot pace): "
              f"the stream stops {took:.2f} s after the key ({after} bytes still arrive)", flush=True)
    else:
        print("Skipped, needs root: the key through sshd and ssh -tt (OpenSSH's sshd logs a caller in only when it "
              "runs as root)", flush=True)
    print(f"a key on a 100 KB/s link with a {QUEUE_BYTES}-byte queue, median of {rounds}: the invitation's stream stops "
          f"{invite_s:.2f} s after it ({invite_b} bytes still arrive), a plain stream's {base_s:.2f} s after it "
          f"({base_b} bytes): {base_s / invite_s:.0f} times sooner")


if __name__ == "__main__":
    main()
