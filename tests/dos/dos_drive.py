"""What every DOSBox run here shares: the configuration (an SVGA machine,
whose text modes include the tall and wide ones, the normal core at a given
speed, no sound devices, and an autoexec that mounts a folder as C: and
runs the given commands there), the files of that C: drive, and floppy
images to mount as A:."""
import os
import subprocess

CONFIG = """\
[sdl]
output=surface
[dosbox]
machine=svga_s3
[cpu]
core=normal
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
umb={upper}
ems={upper}
[autoexec]
mount c "{drive}"
c:
{commands}
exit
"""


def dosbox_config(drive, commands, cycles="max", upper_memory=True):
    """The configuration that runs `commands` (a list of DOS command lines)
    on `drive` as C:, at `cycles` ("max", or "fixed N"); without
    `upper_memory`, DOS has conventional memory only (no UMBs, no EMS)."""
    return CONFIG.format(drive=drive, commands="\n".join(commands), cycles=cycles,
                         upper="true" if upper_memory else "false")


def find(drive, name):
    """The host path of DOS file `name` in `drive`, whatever its case."""
    for entry in os.listdir(drive):
        if entry.upper() == name.upper():
            return os.path.join(drive, entry)
    return None


def read(drive, name):
    """The bytes of DOS file `name` in `drive`, or None when it is not there."""
    path = find(drive, name)
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


def free_bytes(image):
    """What mtools' mdir says is free in `image`."""
    listing = subprocess.run(["mdir", "-i", image, "::"], check=True, timeout=30,
                             stdout=subprocess.PIPE).stdout.decode()
    return int(listing.split("bytes free")[0].split("\n")[-1].replace(" ", ""))


def floppy_with_free_bytes(path, free):
    """Makes a FAT12 360 KB image at `path` (with mtools) with `free` bytes
    left for files, a multiple of its 1,024-byte clusters; whether it has."""
    subprocess.run(["mformat", "-C", "-f", "360", "-i", path, "::"], check=True, timeout=30)
    filler = os.path.join(os.path.dirname(path), "filler")
    with open(filler, "wb") as out:
        out.write(b"\0" * (free_bytes(path) - free))
    subprocess.run(["mcopy", "-i", path, filler, "::FILLER.BIN"], check=True, timeout=30)
    os.remove(filler)
    return free_bytes(path) == free
