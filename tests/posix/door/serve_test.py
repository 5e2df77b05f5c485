"""Serving the invitation to callers with the engines people already run,
as the README's recipes have it, on 127.0.0.1 with free ports, every
process started here ended here:

- OpenSSH's sshd giving one account the program as its forced command,
  with `ssh -tt` in tmux as the caller, the caller's TERM and LANG honoured,
  and callers who go idle or stop reading ended by the idle limit;
- inetutils' telnetd started per connection by systemd-socket-activate,
  with Debian's telnet client in tmux;
- the program as a stdio door per connection, by systemd-socket-activate
  --accept --inetd and by socat, with a raw socket and Debian's telnet in
  tmux as the caller;
- and, without any engine, a PC ANSI terminal in tmux.

What the caller's terminal receives is taken from tmux's pipe-pane: the
bytes on the wire, held to the redirected output's.

usage: serve_test.py BUILD [--ssh]

With --ssh only the sshd recipe runs, which needs root (sshd logs a caller
in only when it runs as root); without it, every other one.
"""
import glob
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callers import (CLEAR, NEGOTIATION, PATIENCE, STREAM_LINE, Caller, Facts, PipeEnds,  # noqa: E402
                     check_whole_run, free_port, readme_command, redirected_bytes, wait_for_port)
from checks import check, end_group, end_tmux_server, fail, finish, processes_running  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
FACTS = Facts(BUILD)
EXPECTED = redirected_bytes(os.path.join(BUILD, "invite"))
WORK = tempfile.mkdtemp(prefix="invite-serve-")
# A copy of the program of this run's own, so that its processes are told
# by their executable from those of other tests running at the same time.
BINARY = os.path.join(WORK, "invite")
shutil.copy2(os.path.join(BUILD, "invite"), BINARY)
UTF8_PRE_PROMPT = FACTS.words.pre_prompt.split("\a")[0].encode()
CP437_PRE_PROMPT = FACTS.words.pre_prompt.split("\a")[0].encode("cp437")
started = []  # every process started here, ended at the end


def start(command, env=None, **options):
    process = subprocess.Popen(command, start_new_session=True, env=env, **options)
    started.append(process)
    return process


def stop(process):
    end_group(process)


def invites_running():
    """The processes running the program (by their executable: the engines'
    command lines name it too)."""
    return processes_running(BINARY)


def invites_left(bound=10):
    """The program's processes still there after a moment; none expected."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        if not invites_running():
            return []
        time.sleep(0.05)
    return invites_running()


class TmuxCaller:
    """A caller at a terminal: a tmux pane of its own server, whose
    program's output is copied by pipe-pane into a file, its keys sent by
    send-keys as a keyboard would."""

    def __init__(self, command, name):
        self.socket = f"invite-serve-{os.getpid()}-{name}"
        self.wire = os.path.join(WORK, f"{name}.wire")
        self.go = os.path.join(WORK, f"{name}.go")
        shell = f"while [ ! -e {self.go} ]; do sleep 0.02; done; exec {command}"
        self.tmux(["new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", shell])
        self.tmux(["set-option", "-g", "remain-on-exit", "on"])
        self.tmux(["pipe-pane", "-o", f"cat > {self.wire}"])
        open(self.go, "w").close()
        self.closed = False

    def tmux(self, arguments):
        return subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket] + arguments, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=PATIENCE)

    @property
    def received(self):
        try:
            with open(self.wire, "rb") as f:
                return bytearray(f.read())
        except OSError:
            return bytearray()

    def clears(self):
        return self.received.count(CLEAR)

    def pane_dead(self):
        shown = self.tmux(["display-message", "-p", "#{pane_dead}"]).stdout.strip()
        return shown == b"1"

    def wait(self, condition, bound=PATIENCE):
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return condition()

    def send(self, key):
        self.tmux(["send-keys", key])
        return True

    def end(self):
        end_tmux_server(self.socket)


def session_of(received, what):
    """The program's part of what a terminal received: from the pre-prompt
    on, what came before it (blank lines, telnet's padding) left out."""
    begin = received.find(CP437_PRE_PROMPT)
    check(begin >= 0 and received[:begin].strip(b" \r\n\x00") == b"", f"{what}: nothing of the program's before the pre-prompt",
          repr(received[:begin][:200]))
    return received[max(begin, 0):]


def tmux_walk(caller, what):
    """A whole run by keys typed into the terminal: Enter, a letter, Esc."""
    return FACTS.walk(caller, ["Enter", "a", "Escape", "space", "Enter", "z", "Enter", "x", "Enter"], what=what)


# ---- OpenSSH

SSHD_CONFIG = """\
Port {port}
ListenAddress 127.0.0.1
HostKey {work}/host_key
PidFile {work}/sshd.pid
AuthorizedKeysFile {work}/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AcceptEnv LANG LC_*
Match User {user}
    ForceCommand {binary}
    SetEnv INVITE_IDLE_SECONDS={idle}
    ClientAliveInterval 15
    ClientAliveCountMax 4
    PermitTTY yes
    AllowTcpForwarding no
    AllowAgentForwarding no
    X11Forwarding no
    PermitTunnel no
"""


def start_sshd(idle=300):
    user = pwd.getpwuid(os.getuid()).pw_name
    for key in ("host_key", "caller_key"):
        if not os.path.exists(f"{WORK}/{key}"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", f"{WORK}/{key}"], check=True)
    shutil.copy(f"{WORK}/caller_key.pub", f"{WORK}/authorized_keys")
    if os.getuid() == 0:
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # sshd's own privilege separation directory
    for attempt in range(5):
        port = free_port()
        with open(f"{WORK}/sshd_config", "w") as f:
            f.write(SSHD_CONFIG.format(port=port, work=WORK, user=user, binary=BINARY, idle=idle))
        sshd = start(["/usr/sbin/sshd", "-D", "-e", "-f", f"{WORK}/sshd_config"],
                     stderr=open(f"{WORK}/sshd.log", "ab"))
        if wait_for_port(port, 10):
            return sshd, port, user
        stop(sshd)  # the port was taken meanwhile: another
    fail("sshd starts", open(f"{WORK}/sshd.log").read())
    return None, None, None


def ssh_command(port, user, term, lang):
    environment = f"env -u LANG -u LC_ALL -u LC_CTYPE TERM={term}" + (f" LANG={lang}" if lang else "")
    return (f"{environment} ssh -tt -q -F /dev/null -i {WORK}/caller_key -p {port} "
            f"-o StrictHostKeyChecking=no -o UserKnownHostsFile={WORK}/known_hosts -o SendEnv=LANG "
            f"-o BatchMode=yes {user}@127.0.0.1")


def test_ssh():
    sshd, port, user = start_sshd()
    if not sshd:
        return
    cases = [
        ("pcansi", None, "dos"),
        ("syncterm", None, "dos"),
        ("ansi", "C.UTF-8", "utf-8"),       # the locale names its set: it wins
        ("xterm-256color", None, "utf-8"),  # a terminal of today
    ]
    for number, (term, lang, speaks) in enumerate(cases):
        what = f"ssh, TERM={term}" + (f" LANG={lang}" if lang else "")
        caller = TmuxCaller(ssh_command(port, user, term, lang), f"ssh{number}")
        if speaks == "dos":
            tmux_walk(caller, what)
            check(caller.wait(caller.pane_dead), f"{what}: the session ends")
            check_whole_run(what, session_of(bytes(caller.received), what), EXPECTED, FACTS)
        else:
            check(caller.wait(lambda: UTF8_PRE_PROMPT in caller.received), f"{what}: UTF-8 on the wire",
                  repr(bytes(caller.received[:200])))
            check(CP437_PRE_PROMPT not in caller.received, f"{what}: no CP437 on the wire")
            tmux_walk(caller, what)
            check(caller.wait(caller.pane_dead), f"{what}: the session ends")
        caller.end()
        check(invites_left() == [], f"{what}: no process left")

    # A hang-up: the caller's ssh is killed at screen 2 and during the stream.
    for upto, stage in ((2, "screen 2"), (FACTS.stop_wait, "the stream")):
        what = f"ssh hang-up at {stage}"
        caller = TmuxCaller(ssh_command(port, user, "pcansi", None), f"ssh-hang-{upto}")
        FACTS.walk(caller, ["Enter"], upto=upto, what=what)
        caller.end()  # the terminal goes, and ssh with it
        check(invites_left() == [], f"{what}: no process left", str(invites_running()))
    stop(sshd)


def test_idle_ssh_caller():
    """An SSH caller who presses nothing, at a screen or in the stream, is
    gone after the idle limit that sshd's SetEnv gives: the run goes to its
    end as at the end of input, and the session ends."""
    sshd, port, user = start_sshd(idle=3)
    if not sshd:
        return
    for upto, stage in ((0, "the pre-prompt"), (FACTS.stop_wait, "the stream")):
        what = f"idle ssh caller at {stage}"
        caller = TmuxCaller(ssh_command(port, user, "pcansi", None), f"ssh-idle-{upto}")
        check(caller.wait(lambda: CP437_PRE_PROMPT in caller.received), f"{what}: the pre-prompt arrives")
        FACTS.walk(caller, ["Enter"], upto=upto, what=what)
        last_key = time.monotonic()
        check(caller.wait(caller.pane_dead), f"{what}: the session ends by itself")
        took = time.monotonic() - last_key
        check(2.9 <= took < 3 + 10, f"{what}: after the idle limit of 3 s", f"{took:.1f} s")
        check(caller.clears() == FACTS.clears, f"{what}: the screens go by to the end", f"{caller.clears()} clears")
        caller.end()
        check(invites_left() == [], f"{what}: no process left")

    # One who stops taking the output in the stream (its ssh's output not
    # read: ssh, then sshd, stop taking more, and the terminal fills).
    what = "ssh caller who stops reading in the stream"
    keys_read, keys_written = os.pipe()
    screens_read, screens_written = os.pipe()
    client = start(["sh", "-c", ssh_command(port, user, "pcansi", None)], stdin=keys_read, stdout=screens_written,
                   stderr=subprocess.DEVNULL)
    os.close(keys_read)
    os.close(screens_written)
    caller = Caller(PipeEnds(screens_read, keys_written))
    check(caller.wait(lambda: CP437_PRE_PROMPT in caller.received), f"{what}: the pre-prompt arrives")
    FACTS.walk(caller, [b"\r"], upto=FACTS.stop_wait, what=what)
    last_key = time.monotonic()
    caller.stop_reading()
    check(invites_left(3 + PATIENCE) == [], f"{what}: the program ends", str(invites_running()))
    took = time.monotonic() - last_key
    check(took <= 3 + 1, f"{what}: within the idle limit of 3 s and a second", f"{took:.1f} s")
    stop(client)
    caller.reader.join(PATIENCE)
    caller.sock.close()
    caller.sock.close_reading_end()
    stop(sshd)


# ---- telnetd

def start_activator(arguments):
    """systemd-socket-activate on a free port of 127.0.0.1; (process, port)."""
    for attempt in range(5):
        port = free_port()
        activator = start(["systemd-socket-activate", "-l", f"127.0.0.1:{port}", *arguments],
                          stderr=open(f"{WORK}/activate.log", "ab"))
        if wait_for_port(port, 10):
            return activator, port
        stop(activator)
    fail("systemd-socket-activate starts", open(f"{WORK}/activate.log").read())
    return None, None


def test_telnet():
    # Checking for the port made one connection: its telnetd ends by itself.
    activator, port = start_activator(["--accept", "--inetd", "/usr/sbin/telnetd", "-h", "-E", BINARY])
    if not activator:
        return
    invites_left()
    for term, speaks in (("ansi", "dos"), ("xterm-256color", "utf-8")):
        what = f"telnet, TERM={term}"
        caller = TmuxCaller(f"env TERM={term} telnet 127.0.0.1 {port}", f"telnet-{term}")
        check(caller.wait(lambda: (UTF8_PRE_PROMPT if speaks == "utf-8" else CP437_PRE_PROMPT) in caller.received),
              f"{what}: the pre-prompt in {speaks}", repr(bytes(caller.received[-300:])))
        # telnetd ends the connection as soon as the program has ended and
        # may not have read the program's last bytes, its final clear, from
        # the terminal by then (seen on a busy machine): the last key shows
        # as the connection closing.
        FACTS.walk(caller, ["Enter", "a", "Escape", "space", "Enter", "z", "Enter", "x"], upto=FACTS.key_reads - 1,
                   what=what)
        caller.send("Enter")
        check(caller.wait(lambda: b"Connection closed by foreign host" in caller.received),
              f"{what}: the last key ends it, and the connection")
        if speaks == "dos":
            # The client's own lines around the session are not the program's.
            received = bytes(caller.received)
            banner = b"Escape character is '^]'.\r\n"
            session = received[received.index(banner) + len(banner):received.rindex(b"Connection closed by foreign host")]
            session = session_of(session, what)
            if session.count(CLEAR) == FACTS.clears - 1 and not session.endswith(CLEAR):
                print(f"{what}: telnetd closed before it had sent the final clear", flush=True)
                session += CLEAR
            check_whole_run(what, session, EXPECTED, FACTS)
        caller.end()
        check(invites_left() == [], f"{what}: no process left")
    for upto, stage in ((1, "screen 1"), (FACTS.stop_wait, "the stream")):
        what = f"telnet hang-up at {stage}"
        caller = TmuxCaller(f"env TERM=ansi telnet 127.0.0.1 {port}", f"telnet-hang-{upto}")
        caller.wait(lambda: CP437_PRE_PROMPT in caller.received)
        FACTS.walk(caller, ["Enter"], upto=upto, what=what)
        caller.end()
        check(invites_left() == [], f"{what}: no process left", str(invites_running()))
    stop(activator)


# ---- A stdio door per connection

def door_calls(port, what):
    caller = Caller.connect(port)
    caller.send(NEGOTIATION)
    FACTS.walk(caller, [b"\r\n", b"\r\x00", b"k"], what=what)
    check(caller.wait_closed(), f"{what}: the connection closes at the end")
    check_whole_run(what, caller.bytes(), EXPECTED, FACTS)
    caller.hang_up()
    check(invites_left() == [], f"{what}: no process left")
    for upto in (0, 3, FACTS.stop_wait, FACTS.stop_wait + 1):
        caller = Caller.connect(port)
        FACTS.walk(caller, [b"\r\n"], upto=upto, what=f"{what}, hang-up after {upto} keys")
        caller.hang_up()
        check(invites_left() == [], f"{what}: hang-up after {upto} keys: no process left",
              str(invites_running()))


def test_stdio_door_by_systemd_socket_activate():
    # The README's line, its listening address this run's.
    command = readme_command("systemd-socket-activate -l 0.0.0.0:2323 ") or []
    check(command != [], "the README has the systemd-socket-activate line of a stdio door")
    activator, port = start_activator([BINARY if word == "/usr/local/bin/invite" else word for word in command[3:]])
    if not activator:
        return
    invites_left()  # the connection that found the port: its caller hung up at once
    door_calls(port, "systemd-socket-activate door")
    stop(activator)


def test_stdio_door_by_socat():
    socat, port = started_socat_recipe()
    if not socat:
        return
    invites_left()
    door_calls(port, "socat door")
    stop(socat)


# ---- Debian's telnet against a stdio door, the program its telnet server

def start_socat_recipe(port, env=None):
    """The README's socat line, on 127.0.0.1:port with this run's program."""
    command = readme_command("socat TCP-LISTEN:") or fail("the README has the socat line") or []
    command = [part.replace("TCP-LISTEN:2323,", f"TCP-LISTEN:{port},bind=127.0.0.1,")
               .replace("/usr/local/bin/invite", BINARY) for part in command]
    return start(command, stderr=open(f"{WORK}/socat.log", "ab"), env=env)


def started_socat_recipe():
    """The README's socat line listening on a free port: (socat, port), or
    (None, None) when it would not start."""
    for attempt in range(5):
        port = free_port()
        socat = start_socat_recipe(port)
        if wait_for_port(port, 10):
            return socat, port
        stop(socat)
    fail("socat starts", open(f"{WORK}/socat.log").read())
    return None, None


def test_telnet_client_against_a_stdio_door():
    """Debian's telnet, in a terminal, against the stdio door of the
    README's socat line: the door offers character at a time, so one key
    (no Enter) moves one screen; Ctrl-C in the stream ends the door and the
    caller sees the connection close."""
    socat, port = started_socat_recipe()
    if not socat:
        return
    invites_left()
    what = "telnet client against a stdio door"
    caller = TmuxCaller(f"env TERM=ansi telnet 127.0.0.1 {port}", "telnet-stdio")
    check(caller.wait(lambda: CP437_PRE_PROMPT in caller.received), f"{what}: the pre-prompt",
          repr(bytes(caller.received[-300:])))
    for number in range(FACTS.pause_wait):
        caller.send("a")
        clears = FACTS.clears_after(number)
        check(caller.wait(lambda: caller.clears() >= clears), f"{what}: a key at {FACTS.stages[number]} moves on",
              f"{caller.clears()} clears")
        time.sleep(0.5)
        check(caller.clears() == clears, f"{what}: one key at {FACTS.stages[number]}, one screen",
              f"{caller.clears()} clears")
    caller.send("a")
    check(caller.wait(lambda: len(STREAM_LINE.findall(caller.received[-4000:])) >= 20), f"{what}: the stream runs")
    caller.send("C-c")
    check(caller.wait(lambda: b"Connection closed by foreign host" in caller.received),
          f"{what}: Ctrl-C in the stream ends it, and the caller sees the end")
    check(invites_left() == [], f"{what}: no process left", str(invites_running()))
    caller.end()
    stop(socat)


def test_telnet_client_names_its_terminal():
    """Debian's telnet in a UTF-8 terminal names it (TERMINAL-TYPE) to the
    socat door, which then speaks UTF-8 to it: the letters and the block
    glyphs arrive whole. Named as a PC ANSI terminal, it gets code page 437."""
    socat, port = started_socat_recipe()
    if not socat:
        return
    invites_left()
    for term, utf8 in (("xterm-256color", True), ("ansi-bbs", False)):
        what = f"telnet client with TERM={term} against a stdio door"
        caller = TmuxCaller(f"env TERM={term} LANG=C.UTF-8 telnet 127.0.0.1 {port}", f"telnet-type-{term}")
        pre_prompt = UTF8_PRE_PROMPT if utf8 else CP437_PRE_PROMPT
        check(caller.wait(lambda: pre_prompt in caller.received), f"{what}: the pre-prompt in its set",
              repr(bytes(caller.received[-300:])))
        caller.send("a")
        block = "█".encode()
        check(caller.wait(lambda: caller.clears() >= 1 and (block in caller.received) == utf8 and
                          (b"\xdb" in caller.received.split(CLEAR)[-1]) != utf8),
              f"{what}: screen 1's block glyphs {'as UTF-8' if utf8 else 'in code page 437'}")
        if utf8:
            shown = caller.tmux(["capture-pane", "-p"]).stdout.decode(errors="replace")
            check("█" in shown, f"{what}: tmux shows the block glyphs", shown[:400])
        caller.end()
        check(invites_left() == [], f"{what}: no process left", str(invites_running()))
    stop(socat)


# ---- A PC ANSI terminal, no engine

def test_pc_ansi_terminal_in_tmux():
    cases = [("ansi", "", "dos"), ("pcansi", "LANG=fi_FI", "dos"), ("ansi.sys", "", "dos"),
             ("syncterm", "LC_ALL=C.UTF-8", "utf-8"), ("ansi-bbs", "LANG=C.UTF-8", "utf-8")]
    for number, (term, locale, speaks) in enumerate(cases):
        what = f"local terminal, TERM={term} {locale}".strip()
        caller = TmuxCaller(f"env -u LANG -u LC_ALL -u LC_CTYPE TERM={term} {locale} {BINARY}", f"local{number}")
        tmux_walk(caller, what)
        check(caller.wait(caller.pane_dead), f"{what}: ends")
        received = bytes(caller.received)
        if speaks == "dos":
            check_whole_run(what, session_of(received, what), EXPECTED, FACTS)
        else:
            check(UTF8_PRE_PROMPT in received and CP437_PRE_PROMPT not in received, f"{what}: UTF-8")
        caller.end()

    # A local terminal waits as long as its user likes, whatever the idle
    # limit: only a remote caller is timed.
    what = "local terminal with INVITE_IDLE_SECONDS=2"
    caller = TmuxCaller(f"env -u LANG -u LC_ALL -u LC_CTYPE -u SSH_CONNECTION -u SSH_CLIENT INVITE_IDLE_SECONDS=2 "
                        f"TERM=ansi {BINARY}", "local-idle")
    check(caller.wait(lambda: CP437_PRE_PROMPT in caller.received), f"{what}: the pre-prompt")
    time.sleep(4)
    check(not caller.pane_dead() and caller.clears() == 0, f"{what}: still waiting after 4 s",
          f"{caller.clears()} clears")
    tmux_walk(caller, what)
    check(caller.wait(caller.pane_dead), f"{what}: ends after the last key")
    caller.end()


def main():
    try:
        if "--ssh" in sys.argv[2:]:
            test_ssh()
            test_idle_ssh_caller()
        else:
            test_pc_ansi_terminal_in_tmux()
            test_stdio_door_by_systemd_socket_activate()
            test_stdio_door_by_socat()
            test_telnet()
            test_telnet_client_against_a_stdio_door()
            test_telnet_client_names_its_terminal()
    finally:
        for process in started:
            stop(process)
        sockets = os.path.join(os.environ.get("TMUX_TMPDIR") or "/tmp", f"tmux-{os.getuid()}")
        for socket_file in glob.glob(os.path.join(sockets, f"invite-serve-{os.getpid()}-*")):
            end_tmux_server(os.path.basename(socket_file))
        shutil.rmtree(WORK, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
