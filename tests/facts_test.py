#!/usr/bin/python3
"""invite-facts against the program and the screen layout.

    facts_test.py --build DIR

The tools and the tests in Python take the program's facts from invite-facts;
here those facts are held against the real program (its redirected output),
the presenter run on the recording console, and the screen layout.
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, finish  # noqa: E402


def facts(build, *args):
    done = subprocess.run([os.path.join(build, "invite-facts"), *map(str, args)], capture_output=True,
                          timeout=30, check=True, text=True)
    return done.stdout


def recorded_log(build, script):
    env = dict(os.environ, INVITE_SCRIPT=script)
    done = subprocess.run([os.path.join(build, "tests", "invite-recorded")], env=env, capture_output=True,
                          timeout=30, check=True, text=True)
    return done.stdout.splitlines()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    build = os.path.abspath(parser.parse_args().build)

    screens = json.loads(facts(build, "screens"))
    with open(os.path.join(build, "tests", "screen-layout.json"), encoding="utf-8") as f:
        layout = json.load(f)
    # The presenter's table of screens, the screens the run shows and the
    # layout's: as many, with as many lines each, in the same order.
    check(screens["table_lines"] == layout["rows_per_screen"], "the screens' table has the layout's screens and rows",
          f"{screens['table_lines']} against {layout['rows_per_screen']}")
    check(screens["screen_lines"] == screens["table_lines"],
          "the run shows as many screens as the table, with its line counts in order",
          f"{screens['screen_lines']} against {screens['table_lines']}")

    # The program's words, which the tests take from invite-facts, are the
    # screen layout's.
    words = json.loads(facts(build, "words"))
    for name, what in (("pre_prompt", "the pre-prompt"), ("remark", "the interlude's remark")):
        check(words[name] == layout[name], f"{what} is the one in tests/screen_layout.h",
              f"the program's {words[name]!r}, tests/screen_layout.h's {layout[name]!r}: "
              "a change of the words is made there too")

    # The presenter on the recording console, every key waiting.
    log = recorded_log(build, " ".join(["13"] * screens["key_reads"]))
    check(log.count("clear") == screens["clears"], "clears as the recorded run has them", f"{screens}")
    check(sum(entry.startswith("getch") for entry in log) == screens["key_reads"],
          "key reads as the recorded run has them", f"{screens}")
    # The run's shape from the same log: its stages cut at the clears, the
    # waits numbered in order; the one that tests for a key is the interlude.
    stages, wait, seen_waiting, stop_wait = [{"writes": 0, "waits": [], "interlude": False}], 0, False, None
    clears_before_waits = []
    for entry in log:
        if entry == "clear":
            stages.append({"writes": 0, "waits": [], "interlude": False})
        elif entry.startswith("write "):
            stages[-1]["writes"] += 1
        elif entry.startswith("getch"):
            stages[-1]["waits"].append(wait)
            clears_before_waits.append(len(stages) - 1)
            if seen_waiting:
                stop_wait = wait
            seen_waiting = False
            wait += 1
        elif entry.startswith("kbhit"):
            stages[-1]["interlude"] = True
            seen_waiting = entry != "kbhit 0"
    interlude = next(i for i, stage in enumerate(stages) if stage["interlude"])
    screen_stages = [stage for stage in stages[1:] if stage["writes"] and not stage["interlude"]]
    check([stage["writes"] for stage in screen_stages] == screens["screen_lines"],
          "screen lines as the recorded run has them", f"{screens}")
    check([w for stage in screen_stages for w in stage["waits"]] == screens["screen_waits"],
          "the screens' waits as the recorded run has them", f"{screens}")
    check(stages[interlude]["waits"] == screens["interlude_waits"], "the interlude's waits as the recorded run has them",
          f"{screens}")
    check(clears_before_waits == screens["clears_before_waits"], "the clears before each wait as the recorded run has them",
          f"{clears_before_waits} against {screens}")
    check(stop_wait == screens["interlude_stop_wait"], "the read that takes the stream's stopping key",
          f"{stop_wait} against {screens}")
    check(sum(1 for stage in stages[1:interlude] if stage["writes"]) == screens["interlude_after_screens"],
          "the interlude's place as the recorded run has it", f"{screens}")
    check(screens["interlude_after_screens"] == layout["interlude_after_screens"],
          "the interlude stands where the layout has it", f"{screens} against {layout['interlude_after_screens']}")
    check(sorted([*stages[0]["waits"], *screens["screen_waits"], *screens["interlude_waits"]])
          == list(range(screens["key_reads"])), "every wait is the pre-prompt's, a screen's or the interlude's",
          f"{screens}")
    first_clear = log.index("clear") if "clear" in log else len(log)
    check(sum(entry.startswith("write ") for entry in log[:first_clear]) == screens["pre_prompt_lines"],
          "pre-prompt lines as the recorded run has them", f"{screens}")

    # The real program, input and output redirected: every key is waiting,
    # so the interlude streams nothing, and the output is the pre-prompt's
    # and the screens' lines, each ending in CR LF.
    keys = b"\r" * screens["key_reads"]
    done = subprocess.run(["setsid", "--wait", os.path.join(build, "invite")], input=keys,
                          capture_output=True, timeout=30)
    check(done.returncode == 0, "the program runs through", f"exit {done.returncode}")
    lines = done.stdout.count(b"\r\n")
    check(lines == screens["pre_prompt_lines"] + sum(screens["screen_lines"]),
          "the program writes the lines the facts count", f"{lines} lines")

    # The stream: the values the presenter writes with the clock at SEED.
    for seed, count in [(0, 5), (1000, 40), (65535, 3), (836000000, 25), (836000000 + 65536, 25)]:
        # Keys waiting up to the one that stops the stream, which comes after
        # COUNT tests for a key, then keys for the waits after it.
        stop = screens["interlude_stop_wait"]
        script = f"t={seed} " + " ".join(["13"] * stop) + f" 1@{count} " + " ".join(
            ["13"] * (screens["key_reads"] - stop - 1))
        shown = [entry[len("write vau "):-2] for entry in recorded_log(build, script)
                 if entry.startswith("write vau ")]
        told = facts(build, "stream", seed, count).split()
        check(len(told) == count and told == shown, f"stream seeded with {seed}: the recorded run's values",
              f"{told[:8]} against {shown[:8]}")
    check(facts(build, "stream", 70000, 10) == facts(build, "stream", 70000 - 65536, 10),
          "only the low 16 bits of the seed count")

    finish()


if __name__ == "__main__":
    main()
