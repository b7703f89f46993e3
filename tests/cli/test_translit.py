#!/usr/bin/env python3
"""//TRANSLIT as a user meets it: close equivalents that keep what the text
means, and nothing where none exists."""
import clitest
from clitest import Case

TO_ASCII = ["-f", "UTF-8", "-t", "ASCII//TRANSLIT"]
STOP = b"\n" + clitest.diag("(stdin):1:2: cannot convert")  # after "!= ", not at a line start


class Negations(clitest.CliTestCase):
    def test_negated_symbols(self):
        # The stroke of "not equal" is kept as "!="; a negated symbol with no
        # ASCII form of its own stays unconvertible instead of losing its "not".
        self.check_cases([
            Case("not equal", TO_ASCII, stdin="a ≠ b\n".encode(), stdout="a != b\n"),
            Case("stops at the first negation without a form", TO_ASCII,
                 stdin="≠ ≮ ≯ ↚ ⇍\n".encode(), stdout="!= ", stderr=STOP, status=1),
            Case("dropped with -c", ["-c"] + TO_ASCII,
                 stdin="≠ ≮ ≯ ↚ ⇍ ∄ ∉\n".encode(), stdout="!=      \n", status=1),
            Case("dropped with //IGNORE", ["-f", "UTF-8", "-t", "ASCII//TRANSLIT//IGNORE"],
                 stdin="≠ ≮ ≯ ↚ ⇍\n".encode(), stdout="!=    \n"),
            Case("into a target that holds the base", ["-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT"],
                 stdin="≠ ≮\n".encode(), stdout="!= ", stderr=STOP, status=1),
        ])


if __name__ == "__main__":
    clitest.main()
