"""A plain key-interruptible stream on standard output, for the slow-link
measure: what any program does that writes its lines with blocking writes
and does not watch the queue. As the interlude: a clear, a key, then
"vau N" lines until a key, each line one write after one look at the input.
"""
import os
import select

os.write(1, b"\x1b[H\x1b[2J")
os.read(0, 1)
line = b"vau 42\r\n"
while not select.select([0], [], [], 0)[0]:
    os.write(1, line)
os.read(0, 1)
