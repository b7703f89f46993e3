"""Substitution of unconvertible input: bytes, Unicode characters and wide
characters, empty formats, replacement text that cannot be converted, bytes
pending at the end of an input (with and without -c), and stateful targets."""

import functools
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import clitest
from clitest import Case, diag, ucs4

A2L = ["-f", "ASCII", "-t", "ISO-8859-1"]
L2A = ["-f", "ISO-8859-1", "-t", "ASCII"]
INCOMPLETE = "incomplete character or shift sequence"
STOP = (0x110000).to_bytes(4, sys.byteorder)  # no encoding accepts this UCS-4 value


def at(line, column, what="cannot convert"):
    text = diag("(stdin):%d:%d: %s" % (line, column, what))
    return (b"\n" + text) if column else text


def available(name):
    return clitest.encoding_available(name)


@functools.lru_cache(maxsize=None)
def utf8_locale():
    """True when "char" is UTF-8 under LC_ALL=C.UTF-8 and the library has it."""
    return (available("UTF-8") and
            clitest.run(["-t", "UCS-4-INTERNAL"], stdin=b"\xc3\xa9",
                        env={"LC_ALL": "C.UTF-8"}).stdout == ucs4("\u00e9"))


UTF8 = {"LC_ALL": "C.UTF-8"}


class Replacements(clitest.CliTestCase):
    def test_bytes(self):
        self.check_cases([
            Case("two bytes, in order", A2L + ["--byte-subst=<%02x>"], stdin=b"a\x80b\xff",
                 stdout=b"a<80>b<ff>"),
            Case("a run of bytes", A2L + ["--byte-subst=[%X]"], stdin=b"\x80\x81\x82",
                 stdout=b"[80][81][82]"),
            Case("to wide characters", ["-f", "ASCII", "-t", "wchar_t", "--byte-subst=<%x>"],
                 stdin=b"a\x80", stdout=ucs4("a<80>")),
            Case("to UCS-4", ["-f", "ASCII", "-t", "UCS-4-INTERNAL", "--byte-subst=<%x>"],
                 stdin=b"\xfe", stdout=ucs4("<fe>")),
            Case("other options do not replace bytes",
                 A2L + ["--unicode-subst=<%x>", "--widechar-subst=<%x>"], stdin=b"a\x80b",
                 stdout=b"a", stderr=at(1, 1), status=1),
            Case("empty format", A2L + ["--byte-subst="], stdin=b"a\x80\x81b", stdout=b"ab"),
            Case("the same bytes again", A2L + ["--byte-subst=<%02x>"],
                 stdin=b"\x80\x81a\x80\x81\x80", stdout=b"<80><81>a<80><81><80>"),
            Case("long replacements, again", ["-f", "ASCII", "-t", "wchar_t", "--byte-subst=<%040x>"],
                 stdin=b"\x80\x81\x80", stdout=ucs4("<%040x><%040x><%040x>" % (0x80, 0x81, 0x80))),
        ])

    def test_unicode_characters(self):
        self.check_cases([
            Case("letters ASCII lacks", L2A + ["--unicode-subst=<U+%04X>"],
                 stdin=b"a\xe9b\xff", stdout=b"a<U+00E9>b<U+00FF>"),
            Case("from UCS-4", ["-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1",
                                "--unicode-subst=&#x%x;"],
                 stdin=ucs4("\u20ac\U0001f600."), stdout=b"&#x20ac;&#x1f600;."),
            Case("empty format", L2A + ["--unicode-subst="], stdin=b"a\xe9b", stdout=b"ab"),
            Case("byte option does not replace characters", L2A + ["--byte-subst=<%x>"],
                 stdin=b"a\xe9", stdout=b"a", stderr=at(1, 1), status=1),
            Case("the position counts replaced characters",
                 ["-f", "UCS-4-INTERNAL", "-t", "ASCII", "--unicode-subst=????"],
                 stdin=ucs4("\u00e9\u65e5\t") + STOP, stdout=b"????????\t",
                 stderr=at(1, 8), status=1),
        ])

    def test_wide_characters(self):
        wide = ["-f", "wchar_t", "-t", "ASCII"]
        self.check_cases([
            Case("wide source", wide + ["--widechar-subst=[%x]"], stdin=ucs4("A\u00e9B"),
                 stdout=b"A[e9]B"),
            Case("wide source prefers the wide format",
                 wide + ["--widechar-subst=[%x]", "--unicode-subst=<%x>"],
                 stdin=ucs4("\u00e9"), stdout=b"[e9]"),
            Case("wide source, Unicode format only", wide + ["--unicode-subst=<%x>"],
                 stdin=ucs4("\u00e9"), stdout=b"<e9>"),
            Case("empty format", wide + ["--widechar-subst="], stdin=ucs4("A\u00e9B"),
                 stdout=b"AB"),
        ])

    def test_replacement_that_cannot_be_converted_is_fatal_at_the_first_item(self):
        # Under LC_ALL=C the formatted text is ASCII: a byte above 0x7F in it
        # has no character.
        self.check_cases([
            Case("no item needs it", L2A + ["--unicode-subst=\xe9%x"], stdin=b"abc",
                 stdout=b"abc"),
            Case("Unicode substitution", L2A + [b"--unicode-subst=\xe9%x"], stdin=b"ab\xe9cd",
                 stdout=b"ab", stderr=diag(b"cannot convert unicode substitution to target encoding: "
                             b"\xe9e9"), status=1),
            Case("byte substitution", A2L + [b"--byte-subst=%x\xe9"], stdin=b"ab\x80cd",
                 stdout=b"ab", stderr=diag(b"cannot convert byte substitution to Unicode: 80\xe9"), status=1),
            Case("byte substitution to wide characters",
                 ["-f", "ASCII", "-t", "wchar_t", b"--byte-subst=%x\xe9"], stdin=b"\x80",
                 stderr=diag(b"cannot convert byte substitution to wide string: 80\xe9"),
                 status=1),
            Case("wide-character substitution",
                 ["-f", "wchar_t", "-t", "ASCII", b"--widechar-subst=\xff%x"],
                 stdin=ucs4("\u00e9"),
                 stderr=diag(b"cannot convert widechar substitution to target encoding: "
                             b"\xffe9"), status=1),
            Case("earlier output of the same input stays written",
                 ["-f", "ISO-8859-1", "-t", "ASCII", b"--unicode-subst=\xe9", "one", "two"],
                 files={"one": b"fine\n", "two": b"x\xe9"}, stdout=b"fine\nx",
                 stderr=diag(b"cannot convert unicode substitution to target encoding: \xe9"),
                 status=1),
            Case("all before the item while discarding, from a file",
                 ["-f", "UTF-8", "-t", "UTF-7//IGNORE", b"--byte-subst=\xe9", "in"],
                 files={"in": b"a" * 100 + b"\xff" + b"b" * 10000}, stdout=b"a" * 100,
                 stderr=diag(b"cannot convert byte substitution to Unicode: \xe9"), status=1),
            Case("all before the item while discarding, the same as without",
                 ["-f", "UTF-8", "-t", "UTF-7", b"--byte-subst=\xe9", "in"],
                 files={"in": b"a" * 100 + b"\xff" + b"b" * 10000}, stdout=b"a" * 100,
                 stderr=diag(b"cannot convert byte substitution to Unicode: \xe9"), status=1),
            Case("all before the item in a long input", L2A + [b"--unicode-subst=%x\xe9"],
                 stdin=b"a" * 5000 + b"\xe0b\xe1", stdout=b"a" * 5000,
                 stderr=diag(b"cannot convert unicode substitution to target encoding: e0\xe9"),
                 status=1),
        ])

    @unittest.skipUnless(utf8_locale(), "no UTF-8 locale encoding")
    def test_replacement_the_target_lacks(self):
        self.check_cases([
            Case("guillemets into ASCII", L2A + ["--unicode-subst=\u00ab%x\u00bb"],
                 stdin=b"a\xe9", env=UTF8, stdout=b"a",
                 stderr=diag("cannot convert unicode substitution to target encoding: "
                             "\u00abe9\u00bb"), status=1),
            Case("a byte substitution into ASCII ends the run",
                 ["-f", "UTF-8", "-t", "ASCII", "--byte-subst=[\u00e9%x]", "bad", "ok"],
                 files={"bad": b"a\xffb\n", "ok": b"ok\n"}, env=UTF8, stdout=b"a",
                 stderr=diag("cannot convert byte substitution to target encoding: "
                             "[\u00e9ff]"), status=1),
            Case("guillemets into Latin-1", ["-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1",
                                            "--unicode-subst=\u00ab%x\u00bb"],
                 stdin=ucs4("\u20ac"), env=UTF8, stdout="\u00ab20ac\u00bb".encode("latin-1")),
        ])


class LongReplacements(clitest.CliTestCase):
    # A target may take more than four bytes for a byte of the formatted
    # text: UTF-7 writes "!" as "+ACE-".  The replacement is made all the
    # same; only one that the target cannot hold fails.
    @unittest.skipUnless(available("UTF-8") and available("UTF-7"), "needs UTF-8 and UTF-7")
    def test_more_than_four_bytes_per_byte(self):
        u8_to_u7 = ["-f", "UTF-8", "-t", "UTF-7"]
        self.check_cases([
            Case("an invalid byte", u8_to_u7 + ["--byte-subst=!"], stdin=b"a\xffb\n",
                 stdout=b"a+ACE-b\n"),
            Case("invalid bytes, again and again", u8_to_u7 + ["--byte-subst=!"],
                 stdin=b"\xff\xfe" * 3, stdout=b"+ACEAIQAhACEAIQAh-"),
            Case("a longer format", u8_to_u7 + ["--byte-subst=!%02X!"], stdin=b"a\xffb",
                 stdout=b"a+ACE-FF+ACE-b"),
            Case("bytes pending at the end", u8_to_u7 + ["--byte-subst=!"], stdin=b"a\xe2\x82",
                 stdout=b"a+ACE-+ACE-", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("with //IGNORE", ["-f", "UTF-8", "-t", "UTF-7//IGNORE", "--byte-subst=!"],
                 stdin=b"a\xffb", stdout=b"a+ACE-b"),
        ])


class PendingBytes(clitest.CliTestCase):
    UCS4_TO_ASCII = ["-f", "UCS-4-INTERNAL", "-t", "ASCII"]
    TAIL = ucs4("A") + b"\x42\xc3"  # two bytes of a four-byte unit

    def test_end_of_input_inside_a_character(self):
        self.check_cases([
            Case("one replacement per byte", self.UCS4_TO_ASCII + ["--byte-subst=<%02x>"],
                 stdin=self.TAIL, stdout=b"A<42><c3>", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("silent", ["-s"] + self.UCS4_TO_ASCII + ["--byte-subst=<%02x>"],
                 stdin=self.TAIL, stdout=b"A<42><c3>", status=1),
            Case("with -c", ["-c"] + self.UCS4_TO_ASCII + ["--byte-subst=<%02x>"],
                 stdin=self.TAIL, stdout=b"A<42><c3>", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("with -c and every format", ["-c"] + self.UCS4_TO_ASCII +
                 ["--byte-subst=<%02x>", "--unicode-subst=?", "--widechar-subst=?"],
                 stdin=self.TAIL, stdout=b"A<42><c3>", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("with -c, each input", ["-c"] + self.UCS4_TO_ASCII + ["--byte-subst=%x;",
                                                                       "one", "two"],
                 files={"one": b"\x01", "two": ucs4("B") + b"\x02\x03"},
                 stdout=b"1;B2;3;",
                 stderr=diag("one:1:0: " + INCOMPLETE) + b"\n" + diag("two:1:1: " + INCOMPLETE),
                 status=1),
            Case("empty format", self.UCS4_TO_ASCII + ["--byte-subst="], stdin=self.TAIL,
                 stdout=b"A", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("without byte format", self.UCS4_TO_ASCII + ["--unicode-subst=?"],
                 stdin=self.TAIL, stdout=b"A", stderr=at(1, 1, INCOMPLETE), status=1),
            Case("into a wide target", ["-f", "UCS-4-INTERNAL", "-t", "wchar_t",
                                        "--byte-subst=<%x>"],
                 stdin=b"\x07", stdout=ucs4("<7>"), stderr=at(1, 0, INCOMPLETE), status=1),
            Case("fatal when the text cannot be converted",
                 self.UCS4_TO_ASCII + [b"--byte-subst=\xe9%x"], stdin=self.TAIL,
                 stdout=b"A",
                 stderr=diag(b"cannot convert byte substitution to target encoding: \xe942"),
                 status=1),
            Case("fatal with -c too", ["-c"] + self.UCS4_TO_ASCII + [b"--byte-subst=\xe9%x"],
                 stdin=self.TAIL, stdout=b"A",
                 stderr=diag(b"cannot convert byte substitution to target encoding: \xe942"),
                 status=1),
        ])

    def test_discard_drops_what_formats_would_replace(self):
        self.check_cases([
            Case("characters", ["-c"] + L2A + ["--unicode-subst=<%x>"], stdin=b"a\xe9b",
                 stdout=b"ab", status=1),
            Case("bytes", ["-c"] + A2L + ["--byte-subst=<%x>"], stdin=b"a\x80b",
                 stdout=b"ab", status=1),
        ])


class MarkedTarget(clitest.CliTestCase):
    # A target that writes a byte-order mark has one at the start of the
    # output only, however many replacements there are and wherever they
    # stand.
    @unittest.skipUnless(all(available(e) for e in ("UTF-8", "UTF-16", "UTF-32", "UCS-2")),
                         "needs UTF-8, UTF-16, UTF-32 and UCS-2")
    def test_replacements_carry_no_mark_of_their_own(self):
        be16 = lambda s: s.encode("utf-16-be")
        self.check_cases([
            Case("characters the target lacks, first and later",
                 ["-f", "UTF-8", "-t", "UCS-2", "--unicode-subst=<%X>"],
                 stdin="😀b😀".encode("utf-8"),
                 stdout=b"\xfe\xff" + be16("<1F600>b<1F600>")),
            Case("with a suffix", ["-f", "UTF-8", "-t", "UCS-2//TRANSLIT", "--unicode-subst=<%X>"],
                 stdin="a🚀".encode("utf-8"), stdout=b"\xfe\xff" + be16("a<1F680>")),
            Case("pending bytes", ["-f", "UTF-8", "-t", "UTF-16", "--byte-subst=<%02x>"],
                 stdin=b"ab\xe2\x82", stdout=b"\xfe\xff" + be16("ab<e2><82>"),
                 stderr=at(1, 2, INCOMPLETE), status=1),
            Case("pending bytes into UTF-32", ["-f", "UTF-8", "-t", "UTF-32", "--byte-subst=?"],
                 stdin=b"a\xe3", stdout=b"\0\0\xfe\xff" + "a?".encode("utf-32-be"),
                 stderr=at(1, 1, INCOMPLETE), status=1),
        ])


# Character maps that the locale tools ship and the library is unlikely to
# know: a locale built on one of them has a "char" encoding with no codec.
EXOTIC_CHARMAPS = ["BRF", "INVARIANT", "ISO_11548-1", "TSCII", "KOI8-T", "CWI"]


class AuxiliaryDescriptors(clitest.CliTestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.env = None
        if not shutil.which("localedef"):
            return
        for charmap in EXOTIC_CHARMAPS:
            if available(charmap):
                continue
            subprocess.run(["localedef", "-c", "-i", "C", "-f", charmap,
                            os.path.join(cls.tmp.name, "chsettest")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            env = {"LOCPATH": cls.tmp.name, "LC_ALL": "chsettest"}
            probe = clitest.run(["-f", "char", "-t", "ASCII"], env=env)
            if probe.stderr.startswith(diag("conversion from char unsupported")):
                cls.env, cls.charmap = env, charmap
                return

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_locale_encoding_unknown_to_the_library(self):
        if self.env is None:
            self.skipTest("no locale with an encoding unknown to the library")
        # The substitution text, in the locale's encoding, could not be
        # converted: the run ends before any input is read.
        message = diag("cannot convert substitution text from %s to ASCII" % self.charmap)
        # The byte substitution opens its conversion to Unicode first.
        to_unicode = diag("cannot convert substitution text from %s to UCS-4-INTERNAL" %
                          self.charmap)
        self.check_cases([
            Case("unicode format", L2A + ["--unicode-subst=<%x>"], stdin=b"a\xe9",
                 env=self.env, stderr=message, status=1),
            Case("byte format", L2A + ["--byte-subst=<%x>"], stdin=b"ab", env=self.env,
                 stderr=to_unicode, status=1),
            Case("byte format with -c: only when needed", ["-c"] + L2A + ["--byte-subst=<%x>"],
                 stdin=b"ab", env=self.env, stdout=b"ab"),
            Case("byte format with -c, needed at the end of the input",
                 ["-c", "-f", "UCS-4-INTERNAL", "-t", "ASCII", "--byte-subst=<%x>"],
                 stdin=ucs4("A") + b"\x01", env=self.env, stdout=b"A", stderr=message,
                 status=1),
            Case("no format, no auxiliary descriptor", L2A, stdin=b"ab", env=self.env,
                 stdout=b"ab"),
        ])


class StatefulTarget(clitest.CliTestCase):
    @unittest.skipUnless(available("ISO-2022-JP"), "ISO-2022-JP is not available")
    def test_replacements_start_and_end_in_the_initial_state(self):
        jis = lambda s: s.encode("iso2022_jp")
        self.check_cases([
            Case("between kanji", ["-f", "UCS-4-INTERNAL", "-t", "ISO-2022-JP",
                                   "--unicode-subst=<%x>"],
                 stdin=ucs4("\u65e5\u00e9\u672c"),
                 stdout=jis("\u65e5") + b"<e9>" + jis("\u672c")),
            Case("invalid bytes between kanji", ["-f", "ISO-2022-JP", "-t", "ISO-2022-JP",
                                                 "--byte-subst=<%x>"],
                 stdin=jis("\u65e5") + b"\xff" + jis("\u672c"),
                 stdout=jis("\u65e5") + b"<ff>" + jis("\u672c")),
            # The output before the pending bytes is left shifted: it is
            # returned to the initial state before their replacements.
            Case("pending bytes after kanji", ["-f", "UCS-4-INTERNAL", "-t", "ISO-2022-JP",
                                               "--byte-subst=<%x>"],
                 stdin=ucs4("\u65e5") + b"\x07", stdout=jis("\u65e5") + b"<7>",
                 stderr=at(1, 2, INCOMPLETE), status=1),
            Case("pending bytes inside the shift", ["-c", "-f", "ISO-2022-JP", "-t",
                                                    "ISO-2022-JP", "--byte-subst=<%x>"],
                 stdin=jis("\u65e5")[:-3] + b"F", stdout=jis("\u65e5") + b"<46>",
                 stderr=at(1, 2, INCOMPLETE), status=1),
        ])

    @unittest.skipUnless(available("HZ") and available("UTF-8"), "HZ or UTF-8 is not available")
    def test_hz_shifts_again_after_a_replacement(self):
        # A replacement between two GB characters is written in ASCII mode:
        # the second character shifts back with ~{.
        self.check_cases([
            Case("between GB characters", ["-f", "UTF-8", "-t", "HZ", "--unicode-subst=<U+%04X>"],
                 stdin="\u4e2d\u20ac\u4e2d".encode(), stdout=b"~{VP~}<U+20AC>~{VP~}"),
            Case("two in a row", ["-f", "UTF-8", "-t", "HZ", "--unicode-subst=?"],
                 stdin="\u4e2d\u20ac\u20ac\u4e2d".encode(), stdout=b"~{VP~}??~{VP~}"),
        ])

    @unittest.skipUnless(available("ISO-2022-KR") and available("UTF-8"),
                         "ISO-2022-KR or UTF-8 is not available")
    def test_one_header_with_replacements(self):
        # ISO-2022-KR's header stands once, at the start of the output,
        # whatever replaces what and wherever.
        header = b"\x1b$)C"
        ga = b"\x0e\x30\x21\x0f"  # U+AC00, shifted in and out
        u8_to_kr = ["-f", "UTF-8", "-t", "ISO-2022-KR"]
        self.check_cases([
            Case("a character the target lacks", u8_to_kr + ["--unicode-subst=<U+%04X>"],
                 stdin=b"a\xc4\x80b\n", stdout=header + b"a<U+0100>b\n"),
            Case("a short replacement", u8_to_kr + ["--unicode-subst=?"],
                 stdin="a\u0100\uac00\u0100\u0100b".encode(),
                 stdout=header + b"a?" + ga + b"??b"),
            Case("a replacement first", u8_to_kr + ["--unicode-subst=?"],
                 stdin="\u0100\uac00".encode(), stdout=header + b"?" + ga),
            Case("a wide character", ["-f", "wchar_t", "-t", "ISO-2022-KR", "--widechar-subst=<%x>"],
                 stdin=ucs4("a\u0100\uac00\u0100"), stdout=header + b"a<100>" + ga + b"<100>"),
            Case("invalid bytes", u8_to_kr + ["--byte-subst=<%x>"], stdin=b"a\xff\xfeb",
                 stdout=header + b"a<ff><fe>b"),
            Case("bytes pending at the end", u8_to_kr + ["--byte-subst=<%x>"],
                 stdin="\uac00".encode() + b"\xe2\x82", stdout=header + ga + b"<e2><82>",
                 stderr=at(1, 2, INCOMPLETE), status=1),
            Case("only bytes pending", u8_to_kr + ["--byte-subst=<%x>"], stdin=b"\xe2\x82",
                 stdout=header + b"<e2><82>", stderr=at(1, 0, INCOMPLETE), status=1),
            Case("each input has its own", u8_to_kr + ["--unicode-subst=?", "one", "two"],
                 files={"one": b"\xc4\x80\n", "two": b"\xc4\x80\n"},
                 stdout=header + b"?\n" + header + b"?\n"),
        ])

    @unittest.skipUnless(available("ISO-2022-KR") and utf8_locale(),
                         "ISO-2022-KR or a UTF-8 locale encoding is not available")
    def test_one_header_with_replacements_of_their_own_shifts(self):
        header = b"\x1b$)C"
        ga = b"\x0e\x30\x21\x0f"
        self.check_cases([
            Case("unicode", ["-f", "UTF-8", "-t", "ISO-2022-KR", "--unicode-subst=\uac00%x"],
                 stdin="a\u0100".encode(), env=UTF8, stdout=header + b"a" + ga + b"100"),
            Case("bytes pending, alone", ["-f", "UTF-8", "-t", "ISO-2022-KR", "--byte-subst=\uac00"],
                 stdin=b"\xe2", env=UTF8, stdout=header + ga,
                 stderr=at(1, 0, INCOMPLETE), status=1),
            Case("bytes pending, after text", ["-f", "UTF-8", "-t", "ISO-2022-KR",
                                               "--byte-subst=\uac00"],
                 stdin=b"a\xe2\x82", env=UTF8, stdout=header + b"a" + ga + ga,
                 stderr=at(1, 1, INCOMPLETE), status=1),
        ])

    @unittest.skipUnless(available("ISO-2022-JP") and utf8_locale(),
                         "ISO-2022-JP or a UTF-8 locale encoding is not available")
    def test_replacement_text_with_its_own_shifts(self):
        jis = lambda s: s.encode("iso2022_jp")
        self.check_cases([
            Case("brackets from JIS X 0208", ["-f", "UCS-4-INTERNAL", "-t", "ISO-2022-JP",
                                              "--unicode-subst=\u3014%x\u3015"],
                 stdin=ucs4("\u65e5\u00e9a"), env=UTF8,
                 stdout=jis("\u65e5") + jis("\u3014e9\u3015") + b"a"),
        ])


if __name__ == "__main__":
    clitest.main()
