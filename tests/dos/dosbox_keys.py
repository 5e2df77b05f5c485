#!/usr/bin/python3
"""INVITE.COM in DOSBox with keys from a keyboard: DOSBox draws into an X
server of its own (Xvfb), and xdotool types into its window through the X
test extension, the way a user's keys arrive. Each case runs a batch file:
INVITE.COM, then PROBE.COM reports what the keyboard still holds for the
shell and dumps the screen from video memory, then a marker file. While
INVITE.COM runs, its screen is read from screenshots, glyph by glyph, with
the glyphs learnt from a sample of text shown and dumped before it. Every
program here is bounded by `timeout`, and every process started is ended.

    dosbox_keys.py INVITE.COM PROBE.COM NATIVE INVITE-FACTS
"""
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from told_lines import told_lines  # noqa: E402
from checks import check, finish, processes_in_session  # noqa: E402
from dos_drive import dosbox_config, find, floppy_with_free_bytes, read  # noqa: E402

DOSBOX_SECONDS = 90
WAIT_SECONDS = 40     # for one thing to happen in DOSBox; only a bound
NATIVE_SECONDS = 30


class Display:
    """An Xvfb server on a display number it picks itself (-displayfd), so
    that no two runs can take the same one."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["timeout", "-k", "5", str(DOSBOX_SECONDS * 6), "Xvfb", "-displayfd", str(write_end),
             "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        end_group(self.process)


def end_group(process):
    """Ends a process started in a session of its own, and all it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def wait_for(condition):
    """Polls `condition` until it holds or the bound has passed."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class DosBox:
    """One DOSBox window running the case's batch file."""

    def __init__(self, display, drive, redirect, typed_ahead, cycles="max", floppy=None, before=()):
        self.display = display
        self.drive = drive
        config = os.path.join(drive, "dosbox.conf")
        # With a floppy image as A:, the errorlevel too (its command line
        # takes two more rows of the screen the dump shows).
        mount = [f"imgmount a {floppy} -t floppy"] if floppy else []
        status = ["IF ERRORLEVEL 1 ECHO nonzero> STATUS.TXT"] if floppy else []
        with open(config, "w") as out:
            out.write(dosbox_config(drive, mount + list(before) + [f"PROBE.COM G {typed_ahead}", f"INVITE.COM{redirect}"]
                                    + status + ["PROBE.COM P", "PROBE.COM S", "echo finished> FINISHED.TXT"],
                                    cycles))
        self.env = dict(os.environ, DISPLAY=display.name, SDL_VIDEODRIVER="x11",
                        SDL_AUDIODRIVER="dummy", HOME=drive)
        self.env.pop("XAUTHORITY", None)
        self.log = open(os.path.join(drive, "dosbox.log"), "wb")
        self.process = subprocess.Popen(
            ["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf", config, "-exit"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        found = self.xdotool("search", "--sync", "--name", "DOSBox", bound=WAIT_SECONDS)
        if not found:
            raise RuntimeError("no DOSBox window appeared")
        self.window = found.split()[0]
        # No window manager runs: the window gets the keyboard's focus
        # directly, and xdotool's keys (X test extension) then go to it.
        self.xdotool("windowfocus", self.window)

    def xdotool(self, *arguments, bound=20):
        result = subprocess.run(["timeout", "-k", "2", str(bound), "xdotool", *arguments],
                                env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.stdout.decode() if result.returncode == 0 else None

    def keys(self, names):
        self.xdotool("key", "--delay", "40", *names)

    def screenshot(self):
        result = subprocess.run(
            ["timeout", "-k", "2", "20", "import", "-display", self.display.name, "-window",
             self.window, "-depth", "8", "rgb:-"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        return result.stdout if result.returncode == 0 else b""

    def close(self):
        try:
            self.process.wait(timeout=DOSBOX_SECONDS + 10)
        except subprocess.TimeoutExpired:
            pass
        end_group(self.process)
        self.log.close()


SCREENSHOT_WIDTH = 640   # DOSBox's window for a 80x25 text mode
TEXT_ROWS = 25


def looks_like_stream(picture):
    """One colour of text on the background, on nearly every text row: what
    the stream fills the screen with, and no screen of the invitation does
    (they are in several colours), nor a pause (only the cursor)."""
    row_bytes = SCREENSHOT_WIDTH * 3
    if len(picture) == 0 or len(picture) % (row_bytes * TEXT_ROWS) != 0:
        return False
    background = picture[:3]
    colours = {picture[i:i + 3] for i in range(0, len(picture), 3)}
    if len(colours) != 2:
        return False
    band = len(picture) // TEXT_ROWS
    rows_with_text = sum(1 for r in range(TEXT_ROWS)
                         if picture[r * band:(r + 1) * band].replace(background, b"") != b"")
    return rows_with_text >= TEXT_ROWS - 4


def stream_on_screen(box):
    """The stream runs: three pictures in a row look like it, and differ."""
    pictures = [box.screenshot() for _ in range(3)]
    return (all(looks_like_stream(p) for p in pictures)
            and len(set(pictures)) == 3)


CELL_WIDTH = SCREENSHOT_WIDTH // 80
CELL_HEIGHT = 16  # DOSBox's VGA font in the 80x25 text mode


def cell_masks(picture):
    """Each text cell of a screenshot as its glyph: which of its pixels are
    lit (not the background's black), row by row; per text row, a list of
    80. The cursor blinks in one cell, which then reads as no glyph."""
    if len(picture) != SCREENSHOT_WIDTH * 3 * CELL_HEIGHT * TEXT_ROWS:
        return None
    lit = bytes(0 if picture[i:i + 3] == b"\0\0\0" else 1 for i in range(0, len(picture), 3))
    return [[b"".join(lit[(r * CELL_HEIGHT + y) * SCREENSHOT_WIDTH + c * CELL_WIDTH:][:CELL_WIDTH]
                      for y in range(CELL_HEIGHT)) for c in range(80)] for r in range(TEXT_ROWS)]


# Every printable ASCII character, shown before INVITE.COM runs so that the
# screenshots can be read back glyph by glyph.
GLYPH_SAMPLE = bytes(range(32, 127))


def learn_glyphs(box):
    """At the gate: SCREEN.DMP holds the text of the screen as the sample
    left it, and a screenshot shows it; each character's glyph is learnt
    from the cells that hold it (two characters of one glyph read as '?').
    Opens the gate."""
    if find(box.drive, "GATE.TXT") is None:
        return False
    rows = screen_rows(read(box.drive, "SCREEN.DMP"))
    masks = cell_masks(box.screenshot())
    if rows is None or masks is None:
        return False
    box.glyphs = {bytes(CELL_WIDTH * CELL_HEIGHT): " "}
    for r, text in enumerate(rows):
        for c, code in enumerate(text):
            if code != 32 and box.glyphs.setdefault(masks[r][c], chr(code)) != chr(code):
                box.glyphs[masks[r][c]] = "?"
    box.keys(["g"])
    return True


def screen_text(box):
    """The text rows a screenshot shows, read with the glyphs learnt; a cell
    of no known glyph reads as '?'."""
    masks = cell_masks(box.screenshot())
    if masks is None:
        return []
    return ["".join(box.glyphs.get(cell, "?") for cell in row).rstrip() for row in masks]


def told(lines):
    """The rows of the screen that begin with "invite:" are `lines`."""
    def condition(box):
        box.told = [row for row in screen_text(box) if row.startswith("invite:")]
        return box.told == lines
    return condition


def stream_in_file(box):
    return b"vau " in (read(box.drive, "OUT.TXT") or b"")


def gate_open(box):
    """PROBE.COM G 0 waits for a key before INVITE.COM starts: once its file
    is there, a key lets the batch file on."""
    if find(box.drive, "GATE.TXT") is None:
        return False
    box.keys(["g"])
    return True


def gate_waiting(box):
    """PROBE.COM G n holds INVITE.COM back until n keys are typed ahead."""
    return find(box.drive, "GATE.TXT") is not None


# The steps a case takes: keys to type, or something to wait for.
def keys(*names):
    return ("keys", names)


def until(what, condition):
    return ("until", what, condition)


def run_shape():
    """The run's shape, from invite-facts: its waits and the interlude's."""
    result = subprocess.run([sys.argv[4], "screens"], stdout=subprocess.PIPE, check=True)
    return json.loads(result.stdout)


SHAPE = run_shape() if len(sys.argv) == 5 else {"key_reads": 0, "interlude_waits": [0], "interlude_stop_wait": 0,
                                                 "screen_waits": [], "clears_before_waits": []}
WAITS = SHAPE["key_reads"]
TOLD = told_lines(SHAPE)
# The stream runs after the key at the interlude's blank pause.
LETTERS = [chr(ord("a") + i) for i in range(15)]
TO_THE_STREAM = LETTERS[:SHAPE["interlude_waits"][0] + 1]

DUMP_CELLS = 132 * 60
DUMP_HEADER = struct.Struct("<BBBB")


def screen_rows(dump):
    """The text of each row of an 80-column screen dump."""
    if dump is None or len(dump) != DUMP_HEADER.size + 2 * DUMP_CELLS:
        return None
    _, _, _, columns = DUMP_HEADER.unpack_from(dump)
    cells = struct.unpack_from(f"<{DUMP_CELLS}H", dump, DUMP_HEADER.size)
    return [bytes(c & 0xFF for c in cells[r * columns:(r + 1) * columns]).rstrip(b" \0")
            for r in range(25)]


WRITE_FAILED = b"invite: cannot write the output: disk full"
STREAM_LINE = re.compile(rb"vau \d{1,2}")
STREAM_FILE = re.compile(rb"(vau \d{1,2}\r\n)+")

# Each case: its name, where INVITE.COM's output goes, the steps, and what
# must hold afterwards: "native" (the output a native run with that many
# keys writes, leaving aside the stream's lines), "stream_break" (the output stops in the stream: what the
# native run writes up to the stream, then whole stream lines and nothing
# else), "screen_stream" (the screen left behind shows the stream and
# nothing else of the program), "full_disk" (the output goes to A:, a
# floppy image with that many bytes free: the run stops there with
# errorlevel 1 and says so, and the screen shows no other line of the
# program's: none told a stage was in the output that was not), and always:
# nothing waits for the shell.
CASES = [
    ("Ctrl-C in the stream ends the program", " > OUT.TXT",
     [until("the gate", gate_open), keys(*TO_THE_STREAM),
      until("the stream", stream_in_file), keys("ctrl+c")],
     {"stream_break": True}),
    # DOSBox 0.74 makes nothing of Ctrl-Break (Ctrl with Pause or Scroll
    # Lock): no key, no break flag. Ctrl-C is its break key.
    ("Ctrl-C in the stream ends the program, the stream on the screen", "",
     [until("the gate", gate_open), keys(*TO_THE_STREAM),
      until("the stream on the screen", stream_on_screen), keys("ctrl+c")],
     {"screen_stream": True}),
    # The rest type every key ahead, before INVITE.COM starts.
    ("Ctrl-C at a wait is one key", " > OUT.TXT",
     [until("the gate", gate_waiting),
      # The key waiting at the stream's test is no Ctrl-C: that would be break.
      keys(*["ctrl+c" if i in (0, 2, WAITS - 2) else key for i, key in enumerate(LETTERS[:WAITS])])],
     {"native": WAITS}),
    ("a cursor key at the last wait leaves nothing at the prompt", " > OUT.TXT",
     [until("the gate", gate_waiting), keys(*LETTERS[:WAITS - 1], "Right")],
     {"native": WAITS}),
    ("keys typed ahead are kept, the rest are flushed at the end", " > OUT.TXT",
     [until("the gate", gate_waiting), keys(*LETTERS[:WAITS + 4])],
     {"native": WAITS}),
    ("a full disk ends the run and flushes the keys typed ahead", " > A:OUT.ANS",
     [until("the gate", gate_waiting), keys(*LETTERS[:WAITS + 4])],
     {"full_disk": 3072}),
    # Keys from the keyboard: what was written goes to the disk at each wait
    # before the screen is told it is in the output, so the first wait whose
    # stage does not fit says the failure instead, with no key typed. Screen
    # 3 ends a little past the room, in the block that was left in memory
    # while its line was told. (Not a floppy with no byte free: DOSBox 0.74
    # gives a file there a first cluster the disk does not have, and its
    # first 1,024 bytes vanish unreported.)
    ("a floppy with room up to screen 2: the failure at screen 3's wait", " > A:OUT.ANS",
     [until("the glyphs of the sample", learn_glyphs)] +
     [step for wait, lines in enumerate(TOLD[:3])
      for step in (until(f"the screen saying {lines[-1]!r}", told(lines)), keys(LETTERS[wait]))],
     {"full_disk": 3072, "room_for_stages": 3, "before": ["CLS", "TYPE SAMPLE.TXT", "PROBE.COM S"]}),
    # Output to a file, keys from the keyboard: at each wait the screen
    # says where the run is, and the stream's start says it runs until a
    # key; the file is what it always was.
    ("redirected: the screen is told where the run is at each wait", " > OUT.ANS",
     [until("the glyphs of the sample", learn_glyphs)] +
     [step for wait, lines in enumerate(TOLD)
      for step in (until(f"the screen saying {lines[-1]!r}", told(lines)), keys(LETTERS[wait]))],
     {"native": WAITS, "told": True, "before": ["CLS", "TYPE SAMPLE.TXT", "PROBE.COM S"]}),
]


def native_output(native, count):
    # Output to a file: with a pipe on both sides the program is a door,
    # whose clears go into its output.
    with tempfile.TemporaryFile() as out:
        subprocess.run([native], input=b"k" * count, stdout=out, stderr=subprocess.PIPE, timeout=NATIVE_SECONDS)
        out.seek(0)
        return out.read()


def run_case(display, invite, probe, native, case):
    name, redirect, steps, expect = case
    output_file = redirect.rsplit(">", 1)[-1].strip()
    drive = tempfile.mkdtemp(prefix="invite-dosbox-keys-")
    box = None
    try:
        shutil.copy(invite, os.path.join(drive, "INVITE.COM"))
        shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
        with open(os.path.join(drive, "SAMPLE.TXT"), "wb") as sample:
            sample.write(GLYPH_SAMPLE[:64] + b"\r\n" + GLYPH_SAMPLE[64:] + b"\r\n")
        typed = [key for step in steps if step[0] == "keys" for key in step[1]]
        typed_ahead = len(typed) if any(step[2] is gate_waiting for step in steps
                                        if step[0] == "until") else 0
        floppy = None
        if "room_for_stages" in expect:
            # The premise: the floppy holds the output of those first
            # stages, and not the next stage's too.
            lines = native_output(native, WAITS).split(b"\r\n")
            stages = [SHAPE["pre_prompt_lines"]] + SHAPE["screen_lines"]
            fits, next_stage = (len(b"\r\n".join(lines[:sum(stages[:count])])) + 2
                                for count in (expect["room_for_stages"], expect["room_for_stages"] + 1))
            if not check(fits <= expect["full_disk"] < next_stage,
                         f"{name}: {expect['full_disk']} bytes hold the first {expect['room_for_stages']} stages only",
                         f"{fits} and {next_stage} bytes"):
                return
        if "full_disk" in expect:
            floppy = os.path.join(drive, "floppy.img")
            if not check(floppy_with_free_bytes(floppy, expect["full_disk"]),
                         f"{name}: the floppy image has {expect['full_disk']} bytes free"):
                return
        box = DosBox(display, drive, redirect, typed_ahead, floppy=floppy, before=expect.get("before", ()))
        for step in steps:
            if step[0] == "keys":
                box.keys(step[1])
            elif not wait_for(lambda: step[2](box)):
                check(False, f"{name}: {step[1]} came", f"it says {getattr(box, 'told', None)}")
                return
        # The run must end by itself now: no key follows.
        if not check(wait_for(lambda: find(drive, "FINISHED.TXT") is not None),
                     f"{name}: INVITE.COM ended without another key"):
            return

        if "native" in expect:
            # Keys typed one by one may reach the stream's test later than
            # it starts: the stream's lines are not counted.
            expected = native_output(native, expect["native"])
            got = STREAM_FILE.sub(b"", read(drive, output_file) or b"")
            check(got == expected, f"{name}: the output is that of a run with "
                  f"{expect['native']} keys, each wait taking one",
                  f"{len(got or b'')} bytes against {len(expected)}")
        if "stream_break" in expect:
            expected = native_output(native, WAITS)
            got = read(drive, output_file) or b""
            at = got.find(b"vau ")
            check(at > 0 and got[:at] == expected[:at] and STREAM_FILE.fullmatch(got[at:]),
                  f"{name}: the output stops in the stream, after whole lines",
                  repr(got[max(0, at - 40):at + 40]) + " ... " + repr(got[-60:]))
        if "screen_stream" in expect:
            rows = screen_rows(read(drive, "SCREEN.DMP"))
            shown = [row for row in rows or [] if row and not row.startswith(b"C:\\>")]
            check(rows is not None and len(shown) >= 20
                  and all(STREAM_LINE.fullmatch(row) for row in shown),
                  f"{name}: the screen left behind shows the stream and nothing after it",
                  repr(rows))
        if "full_disk" in expect:
            rows = screen_rows(read(drive, "SCREEN.DMP")) or []
            check([row for row in rows if row.startswith(b"invite:")] == [WRITE_FAILED],
                  f"{name}: the console says the disk is full, and nothing else of the program's", repr(rows))
            check(b"nonzero" in (read(drive, "STATUS.TXT") or b""), f"{name}: errorlevel 1")
            written = subprocess.run(["mtype", "-i", floppy, "::OUT.ANS"], stdout=subprocess.PIPE,
                                     timeout=30).stdout
            check(len(written) == expect["full_disk"]
                  and native_output(native, WAITS).startswith(written),
                  f"{name}: A:OUT.ANS is the output's first {expect['full_disk']} bytes",
                  f"{len(written)} bytes")
        if "told" in expect:
            rows = screen_rows(read(drive, "SCREEN.DMP")) or []
            check(rows and not any(row.startswith(b"invite:") for row in rows),
                  f"{name}: the last clear wiped the last line told", repr(rows))
        pending = read(drive, "PENDING.TXT")
        check(pending == b"bios empty", f"{name}: nothing is left for the shell",
              f"the keyboard still held: {pending!r}")
    finally:
        if box is not None:
            box.close()
            check(not processes_in_session(box.process.pid),
                  f"{name}: DOSBox and everything started for it have ended")
        shutil.rmtree(drive, ignore_errors=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    invite, probe, native = sys.argv[1:4]
    display = Display()
    try:
        for case in CASES:
            run_case(display, invite, probe, native, case)
    finally:
        display.close()
    # Each program ran in a session of its own, which must now be empty.
    check(not processes_in_session(display.process.pid),
          "Xvfb and everything started for it have ended")
    finish()


if __name__ == "__main__":
    main()
