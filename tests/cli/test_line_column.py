"""Line and column of the conversion diagnostics: tabs, line ends, control
characters, zero-width and wide characters, and the East Asian width rule."""

import sys
import unittest

import clitest
from clitest import Case, diag

# A UCS-4 value that no encoding accepts: it stops the conversion where the
# position is to be read.
STOP = 0x110000


def ucs4_units(codes):
    """UCS-4 in machine order for a list of code values (any 32-bit value)."""
    return b"".join(c.to_bytes(4, sys.byteorder) for c in codes)


def stopped(line, column, what="cannot convert"):
    """The diagnostic for (stdin) at LINE:COLUMN, after a newline when the
    column is not 0."""
    text = diag("(stdin):%d:%d: %s" % (line, column, what))
    return (b"\n" + text) if column else text


def position_case(name, text, line, column, to="UCS-4-INTERNAL", env=None):
    """TEXT (a str) converted from UCS-4-INTERNAL, stopped right after it."""
    codes = [ord(c) for c in text]
    out = ucs4_units(codes) if to == "UCS-4-INTERNAL" else None
    return Case(name, ["-f", "UCS-4-INTERNAL", "-t", to], stdin=ucs4_units(codes + [STOP]),
                stdout=out, stderr=stopped(line, column), status=1, env=env)


class Positions(clitest.CliTestCase):
    def test_tabs_line_ends_and_controls(self):
        self.check_cases([
            position_case("first character", "", 1, 0),
            position_case("a tab b", "a\tb", 1, 9),
            position_case("a tab", "a\t", 1, 8),
            position_case("tab at column 8", "abcdefgh\t", 1, 16),
            position_case("tab at column 15", "\tabcdefg\t", 1, 16),
            position_case("CR LF", "ab\r\n", 2, 0),
            position_case("CR LF then text", "ab\r\ncd", 2, 2),
            position_case("carriage return alone", "ab\rc", 1, 3),
            position_case("escape, delete, U+0085", "a\x1b\x7f\x85b", 1, 2),
            position_case("NUL and combining marks", "a\x00\u0301\u20dd\u00ad\u200bb", 1, 2),
            position_case("after a line feed", "abc\n", 2, 0),
            position_case("several lines", "a\n\nbc\nd", 4, 1),
            position_case("ideographs", "\u65e5\u672c", 1, 4),
            position_case("wide forms", "\u1100\uac00\uff21\U00020000", 1, 8),
            position_case("alpha outside the East Asian rule", "\u03b1", 1, 1),
            position_case("Latin-1 letters outside the rule", "\u00e9\u00a1", 1, 2),
        ])

    def test_positions_through_a_byte_encoding(self):
        self.check_cases([
            Case("a tab b then an unconvertible letter", ["-f", "ISO-8859-1", "-t", "ASCII"],
                 stdin=b"a\tb\xe9", stdout=b"a\tb", stderr=stopped(1, 9), status=1),
            Case("second line", ["-f", "ISO-8859-1", "-t", "ASCII"],
                 stdin=b"ab\r\nc\xe9d", stdout=b"ab\r\nc", stderr=stopped(2, 1), status=1),
            Case("-s says nothing", ["-s", "-f", "ISO-8859-1", "-t", "ASCII"],
                 stdin=b"a\tb\xe9", stdout=b"a\tb", status=1),
        ])

    def test_each_input_starts_at_line_1_column_0(self):
        self.check_cases([
            Case("two files", ["-f", "ISO-8859-1", "-t", "ASCII", "one", "two"],
                 files={"one": b"a\nbc", "two": b"d\xe9"}, stdout=b"a\nbcd",
                 stderr=b"\n" + diag("two:1:1: cannot convert"), status=1),
        ])

    def test_incomplete_character_position(self):
        self.check_cases([
            Case("ends inside a unit", ["-f", "UCS-4-INTERNAL", "-t", "UCS-4-INTERNAL"],
                 stdin=ucs4_units([0x41, 0x9, 0x65E5]) + b"\x00\x00",
                 stdout=ucs4_units([0x41, 0x9, 0x65E5]),
                 stderr=stopped(1, 10, "incomplete character or shift sequence"), status=1),
        ])


def available(name):
    return clitest.encoding_available(name)


class ThroughUtf8(clitest.CliTestCase):
    @unittest.skipUnless(available("UTF-8"), "UTF-8 is not available")
    def test_invalid_utf8_positions(self):
        def case(name, text, line, column):
            data = text.encode("utf-8")
            return Case(name, ["-f", "UTF-8", "-t", "UTF-16LE"], stdin=data + b"\xff",
                        stdout=text.encode("utf-16-le"), stderr=stopped(line, column), status=1)
        self.check_cases([
            case("accented letters", "h\u00e9\u00e8", 1, 3),
            case("decomposed letter", "e\u0301e\u0301", 1, 2),
            case("ideographs and a tab", "\u65e5\u672c\t", 1, 8),
            case("Hangul and kana", "\uac00\u3042", 1, 4),
            case("lines", "\u00e9\r\n\u65e5\n\u00e9", 3, 1),
        ])


class EastAsianRule(clitest.CliTestCase):
    @unittest.skipUnless(available("EUC-JP"), "EUC-JP is not available")
    def test_target_euc_jp(self):
        self.check_cases([
            position_case("alpha", "\u03b1", 1, 2, to="EUC-JP"),
            position_case("ideographs", "\u65e5\u672c", 1, 4, to="EUC-JP"),
            position_case("halfwidth katakana", "\uff61\uff62", 1, 2, to="EUC-JP"),
            position_case("name in lower case", "\u03b1", 1, 2, to="euc-jp"),
            position_case("name spelled loosely", "\u03b1", 1, 2, to="euc_jp"),
            position_case("extra name", "\u03b1", 1, 2, to="x-euc-jp"),
        ])

    @unittest.skipUnless(available("BIG5"), "BIG5 is not available")
    def test_source_big5(self):
        # 0x80 is no Big5 byte.
        self.check_cases([
            Case("alpha from Big5", ["-f", "BIG5", "-t", "UCS-4-INTERNAL"],
                 stdin="a\u03b1".encode("big5") + b"\x80", stdout=ucs4_units([0x61, 0x3B1]),
                 stderr=stopped(1, 3), status=1),
        ])


if __name__ == "__main__":
    clitest.main()
