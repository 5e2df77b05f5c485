"""The DOSBox configuration every DOS run here uses: an SVGA machine (its
text modes include the tall and wide ones), the normal core at a given
speed, no sound devices, and an autoexec that mounts a folder as C: and
runs the given commands there."""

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
[autoexec]
mount c "{drive}"
c:
{commands}
exit
"""


def dosbox_config(drive, commands, cycles="max"):
    """The configuration that runs `commands` (a list of DOS command lines)
    on `drive` as C:, at `cycles` ("max", or "fixed N")."""
    return CONFIG.format(drive=drive, commands="\n".join(commands), cycles=cycles)
