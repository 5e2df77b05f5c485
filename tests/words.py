"""The program's words for the tests that are not C++, from invite-facts
(`invite-facts words`): the pre-prompt and the interlude's remark, in the
sets the program writes them in. The facts test holds them against the
screen layout (tests/screen_layout.h), where a change of wording is made."""
import json
import subprocess


class Words:
    def __init__(self, facts_binary):
        said = json.loads(subprocess.run([facts_binary, "words"], stdout=subprocess.PIPE, check=True,
                                         timeout=30).stdout)
        self.pre_prompt = said["pre_prompt"]  # the bell and the line feed as written
        self.remark = said["remark"]
        # The sign, in every set, that the program has started.
        self.start = self.pre_prompt.split(" ")[0]
        # The pre-prompt as a screen shows it: the bell and the line feed left out.
        self.shown = self.pre_prompt.replace("\a", "").replace("\n", "")

    def pre_prompt_in(self, encoding, line_end="\r\n"):
        """The pre-prompt's bytes in `encoding` ("cp437": a redirected run, a
        door; "latin-1"; "utf-8"), its line feed as `line_end`."""
        return self.pre_prompt.replace("\n", line_end).encode(encoding)
