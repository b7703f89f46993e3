"""Bash completion offers the names of `chset -l` after -f and -t."""
import os
import subprocess
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "completion", "chset.bash")
CHSET = os.environ["CHSET"]


def complete(*words):
    line = " ".join(words)
    program = f"""
source {SCRIPT!r}
COMP_WORDS=({" ".join(repr(w) for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE={line!r}
_chset
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    r = subprocess.run(["bash", "-c", program], capture_output=True, text=True, check=True)
    return r.stdout.split()


class CompletionTest(unittest.TestCase):
    def test_encoding_names_after_encoding_options(self):
        for words in ([CHSET, "-f", "ISO-8859-"], [CHSET, "--to", "ISO-8859-"]):
            with self.subTest(words=words):
                self.assertIn("ISO-8859-1", complete(*words))
        self.assertIn("--from-code=ISO-8859-1", complete(CHSET, "--from-code=ISO-8859-"))

    def test_options(self):
        self.assertIn("--silent", complete(CHSET, "--s"))


if __name__ == "__main__":
    unittest.main()
