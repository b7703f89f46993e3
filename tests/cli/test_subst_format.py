"""Substitution format strings on the command line: every refusal, in every
form of the three options, and the bound at work in real replacements.
(The bounds themselves are checked directly in tests/program.)"""

import unittest

import clitest
from clitest import Case, USAGE, diag

VARIABLE_WIDTH = "A format directive with a variable width is not allowed here."
VARIABLE_PRECISION = "A format directive with a variable precision is not allowed here."
SIZE = "A format directive with a size is not allowed here."
STRING_ENDS = "The string ends in the middle of a directive."
TERMINATING = ("The character that terminates the format directive is not a valid "
               "conversion specifier.")
TOO_WIDE = "A format directive with a width or precision above 1000000 is not allowed here."
TOO_LONG = "The format string can produce more than 16777216 bytes."


def invalid(c):
    return "The character '%s' is not a valid conversion specifier." % c


def too_many(n):
    return "The format string consumes more than one argument: %d arguments." % n


def refused(option, message):
    return diag(b"%s argument: %s" % (option.encode(), message.encode()))


# Each refused string with its message.
REFUSALS = [
    (b"%x%x", too_many(2)),
    (b"%u%%%o%X", too_many(3)),
    (b"%d", invalid("d")),
    (b"%c", invalid("c")),
    (b"%s", invalid("s")),
    (b"%i", invalid("i")),
    (b"%lu", SIZE),
    (b"%hx", SIZE),
    (b"%zu", SIZE),
    (b"%*u", VARIABLE_WIDTH),
    (b"%.*u", VARIABLE_PRECISION),
    (b"abc%", STRING_ENDS),
    (b"%5", STRING_ENDS),
    (b"%.", STRING_ENDS),
    (b"%-", STRING_ENDS),
    (b"%1$u", invalid("$")),
    (b"%.3.4u", invalid(".")),
    (b"%x%x%d", invalid("d")),
    (b"%\x01", TERMINATING),
    (b"%\x7f", TERMINATING),
    (b"%\x80", TERMINATING),
    (b"%\xe9", TERMINATING),
    (b"%1000001x", TOO_WIDE),
    (b"%.1000001u", TOO_WIDE),
    (b"%4294967296x", TOO_WIDE),
    (b"%.4294967306u", TOO_WIDE),
    (b"%99999999999999999999%", TOO_WIDE),
    (b"%1000000%" * 17, TOO_LONG),
]


def option_forms(option, value):
    """The separate, "=" and abbreviated forms of a substitution option."""
    abbreviation = option[:5]
    return [[option, value], [option.encode() + b"=" + value], [abbreviation, value]]


class Refusals(clitest.CliTestCase):
    def test_every_refusal_in_every_form(self):
        cases = []
        for option in ("--byte-subst", "--widechar-subst", "--unicode-subst"):
            for value, message in REFUSALS:
                for args in option_forms(option, value):
                    cases.append(Case("%r" % args, args + [b"-f", b"ASCII"], stdin=b"abc",
                                      stderr=refused(option, message), status=1))
        self.check_cases(cases)

    def test_refusal_comes_when_the_option_is_read(self):
        self.check_cases([
            Case("before a later usage error", ["--byte-subst=%d", "-x"],
                 stderr=refused("--byte-subst", invalid("d")), status=1),
            Case("after an earlier usage error", ["-x", "--byte-subst=%d"], stderr=USAGE,
                 status=1),
            Case("before --help", ["--unicode-subst", "%lu", "--help"],
                 stderr=refused("--unicode-subst", SIZE), status=1),
            Case("invalid then valid", ["--byte-subst=%d", "--byte-subst=%x"],
                 stderr=refused("--byte-subst", invalid("d")), status=1),
            Case("valid then invalid", ["--byte-subst=%x", "--byte-subst=%d"],
                 stderr=refused("--byte-subst", invalid("d")), status=1),
            Case("before an unsupported encoding", ["--widechar-subst=%*x", "-f", "NO-SUCH"],
                 stderr=refused("--widechar-subst", VARIABLE_WIDTH), status=1),
        ])


class Accepted(clitest.CliTestCase):
    A2L = ["-f", "ASCII", "-t", "ISO-8859-1"]

    def test_formats_at_work(self):
        self.check_cases([
            Case("worked example", self.A2L + ["--byte-subst=<0x%02x>"], stdin=b"a\x80",
                 stdout=b"a<0x80>"),
            Case("flags", self.A2L + ["--byte-subst=%#-0'+ 6x|"], stdin=b"\x80",
                 stdout=b"0x80  |"),
            Case("octal", self.A2L + ["--byte-subst=%#o"], stdin=b"\xff", stdout=b"0377"),
            Case("precision", self.A2L + ["--byte-subst=%.5u"], stdin=b"\xff",
                 stdout=b"00255"),
            Case("percent signs", self.A2L + ["--byte-subst=%%%X%%"], stdin=b"\xab",
                 stdout=b"%AB%"),
            Case("no directive", self.A2L + ["--byte-subst=?"], stdin=b"\x80\x81",
                 stdout=b"??"),
            Case("the later value wins", self.A2L + ["--byte-subst=%x", "--byte-subst=%%"],
                 stdin=b"a\x80", stdout=b"a%"),
            Case("Unicode value", ["-f", "ISO-8859-1", "-t", "ASCII", "--unicode-subst=<U+%04X>"],
                 stdin=b"\xe9", stdout=b"<U+00E9>"),
        ])

    def test_wide_fields(self):
        for width in (50000, 1000000):
            result = clitest.run(self.A2L + ["--byte-subst=%%%dx" % width], stdin=b"\x80\x81")
            field = b" " * (width - 2)
            self.check_result(result, stdout=field + b"80" + field + b"81", what=str(width))

    def test_empty_format(self):
        self.check_cases([
            Case("empty byte substitution", self.A2L + ["--byte-subst="], stdin=b"a\x80b",
                 stdout=b"ab"),
        ])


if __name__ == "__main__":
    clitest.main()
