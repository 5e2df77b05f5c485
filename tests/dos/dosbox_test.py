#!/usr/bin/python3
"""The DOS build under DOSBox: runs INVITE.COM and PROBE.COM headless (no
window, no sound), each run bounded in time, and checks what they left in
the files of the directory DOSBox mounts as C:.

    dosbox_test.py output INVITE.COM NATIVE   same bytes as the native build
    dosbox_test.py clear PROBE.COM            the clear, in three text modes
    dosbox_test.py write PROBE.COM            printf on the console
    dosbox_test.py break PROBE.COM            break keeps buffered output
    dosbox_test.py status PROBE.COM           main's result is the exit code
    dosbox_test.py time PROBE.COM             time() over a table of dates
    dosbox_test.py input PROBE.COM            keys from a file or a device
    dosbox_test.py cpu PROBE.COM              the processor check's answers
    dosbox_test.py full INVITE.COM PROBE.COM NATIVE
                                              output to a full floppy image,
                                              and a write DOS refuses
    dosbox_test.py memory INVITE.COM PROBE.COM NATIVE
                                              loaded into a hole in memory
"""
import calendar
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import fail, finish  # noqa: E402
from dos_drive import dosbox_config, find, floppy_with_free_bytes, read  # noqa: E402
from words import Words  # noqa: E402

DOSBOX_SECONDS = 60
NATIVE_SECONDS = 30


def run_dosbox(drive, commands, upper_memory=True):
    """Runs the DOS commands in a fresh DOSBox with `drive` as C:. Returns
    False (after reporting why) if DOSBox did not get through them."""
    config = os.path.join(drive, "dosbox.conf")
    with open(config, "w") as out:
        out.write(dosbox_config(drive, list(commands) + ["echo finished> FINISHED.TXT"],
                                upper_memory=upper_memory))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=drive)
    command = ["timeout", "-k", "5", str(DOSBOX_SECONDS), "dosbox", "-conf", config, "-exit"]
    try:
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=DOSBOX_SECONDS + 30)
    except subprocess.TimeoutExpired:
        fail("DOSBox outlived its timeout")
        return False
    if result.returncode in (124, 137):
        fail(f"DOSBox was still running after {DOSBOX_SECONDS} s: a program hung")
        return False
    if result.returncode != 0 or find(drive, "FINISHED.TXT") is None:
        fail(f"DOSBox ended with status {result.returncode} before the last command:\n"
             + result.stdout.decode(errors="replace"))
        return False
    return True


def echoed(drive, name, word):
    """Whether a conditional ECHO wrote `word` into `name`. The shell opens
    an IF line's redirection whether or not the condition holds, so the file
    is there either way; only what is in it tells."""
    content = read(drive, name)
    return content is not None and word in content


def first_difference(a, b):
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return at, a[max(0, at - 20):at + 40], b[max(0, at - 20):at + 40]


# Key files: only how many keys there are can change the output (the
# interlude ends at once because a redirected input always has a key
# waiting), so the cases are about counts and about bytes DOS might take
# for something other than a key. How many waits a run has, invite-facts
# beside the native build tells.
def waits_of(native):
    facts = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(native)), "invite-facts"), "screens"],
                           stdout=subprocess.PIPE, check=True, timeout=NATIVE_SECONDS)
    return json.loads(facts.stdout)["key_reads"]


def words_of(native):
    return Words(os.path.join(os.path.dirname(os.path.abspath(native)), "invite-facts"))


def a_letter_for_every_wait(native, more=0):
    return bytes(ord("a") + i % 26 for i in range(waits_of(native) + more))


def key_files(native):
    waits = waits_of(native)
    letters = a_letter_for_every_wait(native, 7)
    return [
        ("a letter for every wait", letters[:waits]),
        ("a key for every wait, Enter and space among them", (b"\r \r1\r 2\r3" * waits)[:waits]),
        ("input that ends after three keys", b"abc"),
        ("no input at all", b""),
        ("more keys than the program reads", letters),
    ]


def check_output(drive, com, native):
    KEY_FILES = key_files(native)
    shutil.copy(com, os.path.join(drive, "INVITE.COM"))
    commands = []
    for number, (_, keys) in enumerate(KEY_FILES, 1):
        with open(os.path.join(drive, f"KEYS{number}.TXT"), "wb") as out:
            out.write(keys)
        commands += [f"INVITE.COM < KEYS{number}.TXT > OUT{number}.TXT",
                     f"IF ERRORLEVEL 1 ECHO nonzero> STATUS{number}.TXT"]
    if not run_dosbox(drive, commands):
        return
    for number, (name, keys) in enumerate(KEY_FILES, 1):
        with open(os.path.join(drive, f"KEYS{number}.TXT"), "rb") as keys_in:
            try:
                native_run = subprocess.run([native], stdin=keys_in, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, timeout=NATIVE_SECONDS)
            except subprocess.TimeoutExpired:
                fail(f"{name}: the native build did not end in {NATIVE_SECONDS} s")
                continue
        expected = native_run.stdout
        got = read(drive, f"OUT{number}.TXT")
        if got is None:
            fail(f"{name}: INVITE.COM left no output file")
            continue
        if not expected.startswith(words_of(native).pre_prompt_in("cp437")):
            fail(f"{name}: the native build wrote no pre-prompt: {expected[:40]!r}")
        if got != expected:
            at, native_bytes, dos_bytes = first_difference(expected, got)
            fail(f"{name}: INVITE.COM wrote {len(got)} bytes, the native build {len(expected)}; "
                 f"first difference at byte {at}:\n  native: {native_bytes!r}\n  DOS:    {dos_bytes!r}")
        if echoed(drive, f"STATUS{number}.TXT", b"nonzero"):
            fail(f"{name}: INVITE.COM ended with a nonzero exit code")
        if native_run.returncode != 0:
            fail(f"{name}: the native build ended with status {native_run.returncode}")


DUMP_CELLS = 132 * 60
DUMP_HEADER = struct.Struct("<BBBB")

# mode, 8x8 font, attribute put under the cursor, cursor row and column;
# then the screen the clear must cover and the attribute it must use. Every
# text mode keeps its own row count on a VGA, and the clear blanks them all.
CLEAR_CASES = [
    ("80x25 colour, blinking attribute", 3, 0, 0xCE, 5, 7, 25, 80, 0x4E),
    ("80x50 colour (VGA 8x8 font)", 3, 1, 0x1F, 40, 70, 50, 80, 0x1F),
    ("40x25 colour, blinking attribute", 1, 0, 0xF0, 24, 39, 25, 40, 0x70),
    ("40x50 colour (8x8 font)", 1, 1, 0x07, 45, 0, 50, 40, 0x07),
    ("80x50 black and white (mode 2, 8x8 font)", 2, 1, 0x70, 49, 79, 50, 80, 0x70),
    ("80x50 monochrome (mode 7, 8x8 font)", 7, 1, 0x0F, 30, 10, 50, 80, 0x0F),
    ("132x43 SVGA text (S3 mode 54h)", 0x54, 0, 0x1E, 42, 131, 43, 132, 0x1E),
    ("132x25 SVGA text (S3 mode 55h)", 0x55, 0, 0x9A, 24, 0, 25, 132, 0x1A),
]
FILL = ord("X") | 0x2A << 8


def read_dump(data):
    row, column, mode, columns = DUMP_HEADER.unpack_from(data)
    cells = struct.unpack_from(f"<{DUMP_CELLS}H", data, DUMP_HEADER.size)
    return row, column, mode, columns, cells


def check_clear(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    commands = []
    for number, (_, mode, font, attribute, row, column, *_) in enumerate(CLEAR_CASES, 1):
        commands += [f"PROBE.COM C {mode} {font} {attribute} {row} {column}",
                     f"REN CLEAR.DMP CLEAR{number}.DMP"]
    if not run_dosbox(drive, commands):
        return
    for number, case in enumerate(CLEAR_CASES, 1):
        name, mode, _, _, _, _, rows, columns, blank_attribute = case
        data = read(drive, f"CLEAR{number}.DMP")
        if data is None or len(data) != DUMP_HEADER.size + 2 * DUMP_CELLS:
            fail(f"{name}: no complete dump")
            continue
        cursor_row, cursor_column, got_mode, got_columns, cells = read_dump(data)
        if (got_mode, got_columns) != (mode, columns):
            fail(f"{name}: the probe ran in mode {got_mode} with {got_columns} columns")
            continue
        if (cursor_row, cursor_column) != (0, 0):
            fail(f"{name}: cursor at row {cursor_row}, column {cursor_column} after the clear")
        blank = 0x20 | blank_attribute << 8
        wrong = [(i // columns, i % columns, cells[i]) for i in range(rows * columns) if cells[i] != blank]
        if wrong:
            row, column, cell = wrong[0]
            fail(f"{name}: {len(wrong)} of {rows * columns} cells not blank in attribute "
                 f"{blank_attribute:02X}h, first at row {row}, column {column}: "
                 f"{cell & 0xFF:02X}h in {cell >> 8:02X}h")
        # Video memory past the screen (the next display page) is not the
        # clear's to touch.
        beyond = [i for i in range(rows * columns, min(DUMP_CELLS, 2 * rows * columns)) if cells[i] != FILL]
        if beyond:
            fail(f"{name}: {len(beyond)} cells past the screen changed")


def check_write(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    if not run_dosbox(drive, ["PROBE.COM W"]):
        return
    data = read(drive, "WRITE.DMP")
    if data is None:
        fail("no dump of the console")
        return
    cursor_row, cursor_column, _, columns, cells = read_dump(data)
    text = lambda row: bytes(cell & 0xFF for cell in cells[row * columns:row * columns + 4])
    screen = (text(0), text(1))
    # On the screen before the program ended: unbuffered. (DOSBox's console
    # starts a bare line feed at the left edge itself, so the carriage
    # returns are held by the comparison of redirected output instead.)
    if screen != (b"AB  ", b"CD  ") or (cursor_row, cursor_column) != (1, 2):
        fail(f"printf(\"AB\\nCD\") on the console showed {screen!r}, cursor at "
             f"row {cursor_row}, column {cursor_column}; wanted (b'AB  ', b'CD  '), row 1, column 2")


# How break comes: raised as DOS raises it, and staged where a BIOS reports
# Ctrl-Break or keeps a Ctrl-C, for kbhit to find.
BREAK_CASES = [
    ("interrupt 23h", "B"),
    ("the BIOS break flag", "R 1"),
    ("Ctrl-C in the BIOS buffer", "R 2"),
]


def check_break(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    commands = []
    for number, (_, arguments) in enumerate(BREAK_CASES, 1):
        commands += [f"PROBE.COM {arguments} > BREAK{number}.TXT",
                     f"IF ERRORLEVEL 1 ECHO nonzero> STATUS{number}.TXT",
                     f"PROBE.COM P", f"REN PENDING.TXT PENDING{number}.TXT"]
    if not run_dosbox(drive, commands):
        return
    for number, (name, arguments) in enumerate(BREAK_CASES, 1):
        got = read(drive, f"BREAK{number}.TXT")
        wanted = b"before break\r\nstill before break\r\n" if arguments == "B" else b"before break\r\n"
        if got != wanted:
            fail(f"{name}: output buffered before the break: {got!r}, wanted {wanted!r}")
        if echoed(drive, f"STATUS{number}.TXT", b"nonzero"):
            fail(f"{name}: the break ended the program with a nonzero exit code")
        pending = read(drive, f"PENDING{number}.TXT")
        if pending != b"bios empty":
            fail(f"{name}: the break left {pending!r} for the shell")


def check_status(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    statuses = [0, 1, 7, 200]
    commands = []
    for status in statuses:
        commands += [f"PROBE.COM E {status}",
                     f"IF ERRORLEVEL {status} IF NOT ERRORLEVEL {status + 1} ECHO ok> EXIT{status}.TXT"]
    if not run_dosbox(drive, commands):
        return
    for status in statuses:
        if not echoed(drive, f"EXIT{status}.TXT", b"ok"):
            fail(f"main returned {status}, DOS saw another exit code")


# Dates DOS can hold (1980 to 2107) around the leap-year rules, the end of
# the signed 32-bit count in 2038, and the range's ends.
DATES = [
    (1980, 1, 1), (1980, 2, 29), (1980, 3, 1), (1999, 12, 31), (2000, 2, 29),
    (2000, 3, 1), (2024, 12, 31), (2038, 1, 19), (2038, 1, 20), (2099, 12, 31),
    (2100, 2, 28), (2100, 3, 1), (2107, 12, 31),
]


def check_time(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    commands = [f"PROBE.COM D {y} {m} {d} > TIME{n}.TXT" for n, (y, m, d) in enumerate(DATES, 1)]
    if not run_dosbox(drive, commands):
        return
    for number, date in enumerate(DATES, 1):
        got = read(drive, f"TIME{number}.TXT")
        try:
            seconds, *fields = (int(v) for v in got.split())
        except (AttributeError, ValueError):
            fail(f"{date}: no time written: {got!r}")
            continue
        if tuple(fields[:3]) != date:
            fail(f"{date}: DOS did not take the date, it reads {fields[:3]}")
            continue
        # DOS local time taken as UTC, in a 32-bit signed long.
        wanted = (calendar.timegm(tuple(fields)) + 2**31) % 2**32 - 2**31
        if seconds != wanted:
            fail(f"{date} {fields[3]:02}:{fields[4]:02}:{fields[5]:02}: time() gave {seconds}, wanted {wanted}")


# Standard input other than the console: what it holds, how many keys the
# probe asks for, then the codes getch gives and whether kbhit reports a key
# after each. The layer reads such an input with function 3Fh and sees its
# end itself: DOS's 07h and 0Bh, whose behaviour at the end of a file
# differs between DOSes, are never called.
INPUT_CASES = [
    ("a file of two keys, read past its end", "< KEYS.TXT", b"ab", 5,
     [(97, 1), (98, 1), (0, 1), (0, 1), (0, 1)]),
    ("an empty file", "< KEYS.TXT", b"", 3, [(0, 1), (0, 1), (0, 1)]),
    ("bytes a DOS might take for more than a key", "< KEYS.TXT", b"\x00\x03\x1a\r\n", 6,
     [(0, 1), (3, 1), (26, 1), (13, 1), (10, 1), (0, 1)]),
    ("the NUL device", "< NUL", None, 2, [(0, 1), (0, 1)]),
]


def check_input(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    commands = []
    for number, (_, redirect, keys, count, _) in enumerate(INPUT_CASES, 1):
        if keys is not None:
            with open(os.path.join(drive, f"KEYS{number}.TXT"), "wb") as out:
                out.write(keys)
            redirect = redirect.replace("KEYS.TXT", f"KEYS{number}.TXT")
        commands.append(f"PROBE.COM K {count} {redirect} > INPUT{number}.TXT")
    if not run_dosbox(drive, commands):
        return
    for number, (name, _, _, _, wanted) in enumerate(INPUT_CASES, 1):
        lines = (read(drive, f"INPUT{number}.TXT") or b"").decode(errors="replace").splitlines()
        got = [tuple(int(v) for v in line.split()) for line in lines[:-1]]
        if got != wanted:
            fail(f"{name}: getch and kbhit gave {got}, wanted {wanted}")
        calls = lines[-1].split() if lines else []
        if len(calls) != 6 or calls[1] != "0" or calls[3] != "0" or calls[5] == "0":
            fail(f"{name}: the layer's DOS input calls were {lines[-1:]}; "
                 "wanted no 07h, no 0Bh and some 3Fh")


# The top byte of the flags as each processor reads them back after the
# start-up code sets bits 12-14, and whether INVITE.COM must refuse it.
# DOSBox emulates only a 386 or later, so the check's decision is run on
# these values; the real read-back on DOSBox's processor is run by every
# other test here.
CPU_CASES = [
    ("8086 (bits 12-15 always set)", 0xF0, True),
    ("286 in real mode (bits 12-15 always clear)", 0x00, True),
    ("386 in real mode", 0x70, False),
    ("386 in virtual-8086 mode, IOPL 0 kept, NT set", 0x40, False),
    ("386 in virtual-8086 mode, IOPL 3, NT kept clear", 0x30, False),
    ("386 in virtual-8086 mode, IOPL 1 kept, NT kept clear", 0x10, False),
]


def check_cpu(drive, probe):
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    commands = [f"PROBE.COM F {high} > CPU{n}.TXT" for n, (_, high, _) in enumerate(CPU_CASES, 1)]
    if not run_dosbox(drive, commands):
        return
    for number, (name, _, refused) in enumerate(CPU_CASES, 1):
        got = (read(drive, f"CPU{number}.TXT") or b"").strip()
        wanted = b"refused" if refused else b"accepted"
        if got != wanted:
            fail(f"{name}: the processor check {got.decode() or 'said nothing'}, wanted {wanted.decode()}")


def native_output(native, keys):
    # Output to a file: with a pipe on both sides the program is a door,
    # whose clears go into its output.
    with tempfile.TemporaryFile() as out:
        subprocess.run([native], input=keys, stdout=out, stderr=subprocess.PIPE, timeout=NATIVE_SECONDS)
        out.seek(0)
        return out.read()


def screen_text(drive):
    """The rows of the 80-column screen PROBE.COM S dumped, as text."""
    data = read(drive, "SCREEN.DMP")
    if data is None or len(data) != DUMP_HEADER.size + 2 * DUMP_CELLS:
        return []
    _, _, _, columns, cells = read_dump(data)
    return [bytes(c & 0xFF for c in cells[r * columns:(r + 1) * columns]).decode("cp437").rstrip()
            for r in range(25)]


WRITE_FAILED = "invite: cannot write the output: disk full"
# Bytes left free on a 360 KB floppy image mounted as A:, and whether the
# whole output fits there.
FULL_CASES = [
    ("3,072 bytes free: the output is cut short", 3072, False),
    ("no byte free: the first block cannot be written", 0, False),
    ("room for all of it", 16384, True),
]


def check_full(drive, com, probe, native):
    shutil.copy(com, os.path.join(drive, "INVITE.COM"))
    shutil.copy(probe, os.path.join(drive, "PROBE.COM"))
    keys = a_letter_for_every_wait(native)
    with open(os.path.join(drive, "KEYS.TXT"), "wb") as out:
        out.write(keys)
    expected = native_output(native, keys)
    for number, (name, free, fits) in enumerate(FULL_CASES, 1):
        image = os.path.join(drive, f"floppy{number}.img")
        if not floppy_with_free_bytes(image, free):
            fail(f"{name}: the image was not made with {free} bytes free")
            continue
        case_drive = os.path.join(drive, f"case{number}")
        os.mkdir(case_drive)
        for program in ("INVITE.COM", "PROBE.COM", "KEYS.TXT"):
            shutil.copy(os.path.join(drive, program), case_drive)
        if not run_dosbox(case_drive, [f"imgmount a {image} -t floppy", "CLS",
                                       "INVITE.COM < KEYS.TXT > A:OUT.ANS",
                                       "IF ERRORLEVEL 1 ECHO nonzero> STATUS.TXT",
                                       "IF NOT ERRORLEVEL 1 ECHO zero> ZERO.TXT",
                                       "PROBE.COM S"]):
            continue
        copied = subprocess.run(["mtype", "-i", image, "::OUT.ANS"], stdout=subprocess.PIPE, timeout=30)
        got = copied.stdout if copied.returncode == 0 else None
        said = [row for row in screen_text(case_drive) if WRITE_FAILED in row]
        if fits:
            if got != expected:
                fail(f"{name}: A:OUT.ANS holds {len(got or b'')} bytes, not the native build's {len(expected)}")
            if not echoed(case_drive, "ZERO.TXT", b"zero") or echoed(case_drive, "STATUS.TXT", b"nonzero"):
                fail(f"{name}: INVITE.COM ended with a nonzero errorlevel")
            if said:
                fail(f"{name}: INVITE.COM said the output failed: {said!r}")
            continue
        if got is None or len(got) != free or not expected.startswith(got):
            fail(f"{name}: A:OUT.ANS is not the first {free} bytes of the output",
                 f"{len(got or b'')} bytes")
        if not echoed(case_drive, "STATUS.TXT", b"nonzero") or echoed(case_drive, "ZERO.TXT", b"zero"):
            fail(f"{name}: IF ERRORLEVEL 1 was not taken, or IF NOT ERRORLEVEL 1 was")
        if len(said) != 1:
            fail(f"{name}: the console does not say once {WRITE_FAILED!r}",
                 "\n".join(screen_text(case_drive)))
    # A write DOS refuses outright (its carry set) says DOS's reason: the
    # probe's printf on a handle 1 it closed first.
    refused = os.path.join(drive, "refused")
    os.mkdir(refused)
    shutil.copy(probe, os.path.join(refused, "PROBE.COM"))
    if run_dosbox(refused, ["CLS", "PROBE.COM X", "IF ERRORLEVEL 1 ECHO nonzero> STATUS.TXT", "PROBE.COM S"]):
        wanted = "invite: cannot write the output: invalid handle"
        if [row for row in screen_text(refused) if wanted in row] == []:
            fail(f"a refused write: the console does not say {wanted!r}", "\n".join(screen_text(refused)))
        if not echoed(refused, "STATUS.TXT", b"nonzero"):
            fail("a refused write: IF ERRORLEVEL 1 was not taken")


def stack_floor(com):
    """The lowest stack pointer INVITE.COM accepts: the end of its bss and
    the stack's room, from the symbols of the ELF it was made from."""
    symbols = subprocess.run(["nm", os.path.splitext(com)[0] + ".elf"], stdout=subprocess.PIPE,
                             check=True, timeout=30).stdout.decode()
    return next(int(line.split()[0], 16) for line in symbols.splitlines()
                if line.endswith(" __stack_floor"))


def check_memory(drive, com, probe, native):
    """INVITE.COM loaded into a hole below the rest of memory, which a
    resident PROBE.COM holds: a hole too small for the bss and the stack
    (but large enough for DOS to load the file) must give the message and
    errorlevel 1 and write nothing, one that holds them the whole run."""
    floor = stack_floor(com)
    keys = a_letter_for_every_wait(native)
    expected = native_output(native, keys)
    # DOS takes the program's environment from the hole too, so a hole of
    # the floor's whole KiB is short of it; two more hold it.
    cases = [(f"a {floor // 1024} KiB hole, short of the {floor} bytes needed", floor // 1024, False),
             (f"a {floor // 1024 + 2} KiB hole", floor // 1024 + 2, True)]
    for number, (name, kilobytes, fits) in enumerate(cases, 1):
        case_drive = os.path.join(drive, f"case{number}")
        os.mkdir(case_drive)
        shutil.copy(com, os.path.join(case_drive, "INVITE.COM"))
        shutil.copy(probe, os.path.join(case_drive, "PROBE.COM"))
        with open(os.path.join(case_drive, "KEYS.TXT"), "wb") as out:
            out.write(keys)
        if not run_dosbox(case_drive, [f"PROBE.COM H {kilobytes}", "CLS", "INVITE.COM < KEYS.TXT > OUT.TXT",
                                       "IF ERRORLEVEL 1 ECHO nonzero> STATUS.TXT", "PROBE.COM S"],
                          upper_memory=False):
            continue
        got = read(case_drive, "OUT.TXT")
        said = [row for row in screen_text(case_drive) if row == "Not enough memory"]
        if fits:
            if got != expected:
                fail(f"{name}: INVITE.COM wrote {len(got or b'')} bytes, the native build {len(expected)}")
            if echoed(case_drive, "STATUS.TXT", b"nonzero") or said:
                fail(f"{name}: INVITE.COM did not run in it",
                     "\n".join(screen_text(case_drive)))
            continue
        if len(said) != 1:
            fail(f"{name}: the console does not say \"Not enough memory\"",
                 "\n".join(screen_text(case_drive)))
        if not echoed(case_drive, "STATUS.TXT", b"nonzero"):
            fail(f"{name}: IF ERRORLEVEL 1 was not taken")
        if got:
            fail(f"{name}: INVITE.COM wrote {len(got)} bytes before it stopped")


CHECKS = {
    "output": check_output, "clear": check_clear, "write": check_write,
    "break": check_break, "status": check_status, "time": check_time,
    "input": check_input, "cpu": check_cpu, "full": check_full, "memory": check_memory,
}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    drive = tempfile.mkdtemp(prefix="invite-dosbox-")
    try:
        CHECKS[sys.argv[1]](drive, *sys.argv[2:])
    finally:
        shutil.rmtree(drive, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
