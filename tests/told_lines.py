"""What a console is told at each wait of a run whose output is redirected,
from the run's shape (`invite-facts screens`): the lines told since the
last clear.

The wait after the blank pause takes the key that stopped the stream, at
once, and is told nothing; the stream's start is told instead.
"""

GO_ON = "; press a key to go on"


def told_lines(shape):
    stop = shape["interlude_stop_wait"]
    told = {0: "invite: the pre-prompt is in the output" + GO_ON,
            shape["interlude_waits"][0]: "invite: a blank pause" + GO_ON,
            stop: "invite: numbers stream into the output until a key is pressed",
            stop + 1: "invite: the stream has stopped" + GO_ON}
    for number, wait in enumerate(shape["screen_waits"], 1):
        told[wait] = f"invite: screen {number} is in the output" + GO_ON
    clears = shape["clears_before_waits"]
    return [[told[w] for w in range(wait + 1) if clears[w] == clears[wait]] for wait in range(shape["key_reads"])]
