"""The stream conversion of one input: reads, carried partial characters,
output buffer growth, the three conversion diagnostics, discard mode, read
failures and the reset between inputs."""

import errno
import os
import random
import socket
import struct
import subprocess
import sys
import threading
import unittest

import clitest
from clitest import Case, diag, strerror, ucs4

L2A = ["-f", "ISO-8859-1", "-t", "ASCII"]
L2U = ["-f", "ISO-8859-1", "-t", "UCS-4-INTERNAL"]
U2A = ["-f", "UCS-4-INTERNAL", "-t", "ASCII"]
U2L = ["-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1"]


def conv_diag(name, column, message, line=1):
    """A conversion diagnostic: a newline first when the column is not 0."""
    text = diag("%s:%d:%d: %s" % (name, line, column, message))
    return (b"\n" if column else b"") + text


def cannot(column, name="(stdin)"):
    return conv_diag(name, column, "cannot convert")


def incomplete(column, name="(stdin)"):
    return conv_diag(name, column, "incomplete character or shift sequence")


def ucs4_unit(value):
    return value.to_bytes(4, "little" if sys.byteorder == "little" else "big")


class Basics(clitest.CliTestCase):
    def test_empty_input(self):
        self.check_cases([
            Case("char to char", [], stdin=b""),
            Case("latin1 to ascii", L2A, stdin=b""),
            Case("latin1 to ucs4", L2U, stdin=b""),
            Case("ucs4 to latin1", U2L, stdin=b""),
            Case("empty file", L2U + ["e"], files={"e": b""}),
            Case("empty files around one", L2U + ["e", "x", "e"], files={"e": b"", "x": b"x"},
                 stdout=ucs4("x")),
        ])

    def test_conversions(self):
        latin = bytes(range(256))
        self.check_cases([
            Case("latin1 to ucs4, every byte", L2U, stdin=latin, stdout=ucs4(latin)),
            Case("ucs4 to latin1, every byte", U2L, stdin=ucs4(latin), stdout=latin),
            Case("ascii text", L2A, stdin=bytes(range(128)), stdout=bytes(range(128))),
            # 4096 input bytes give 16384 output bytes: every call fills the
            # 4096-byte output buffer and reports E2BIG after producing.
            Case("output larger than the buffer", L2U, stdin=latin * 100, stdout=ucs4(latin * 100)),
            Case("output smaller than the input", U2L, stdin=ucs4(latin * 100), stdout=latin * 100),
        ])

    def test_diagnostics(self):
        self.check_cases([
            Case("unconvertible first character of stdin", L2A, stdin=b"\xe9abc",
                 stderr=cannot(0), status=1),
            Case("after text: newline first", L2A, stdin=b"abc\xe9def", stdout=b"abc",
                 stderr=cannot(3), status=1),
            Case("in a file", L2A + ["f"], files={"f": b"\xff"}, stderr=cannot(0, "f"), status=1),
            Case("rest of the input abandoned", L2A, stdin=b"a\xe9b\xe9c", stdout=b"a",
                 stderr=cannot(1), status=1),
            Case("character the target cannot hold", U2L, stdin=ucs4("a\u0100b"), stdout=b"a",
                 stderr=cannot(1), status=1),
            Case("invalid source unit", U2L, stdin=ucs4_unit(0x110000), stderr=cannot(0), status=1),
            Case("surrogate as source unit", U2L, stdin=ucs4_unit(0xD800), stderr=cannot(0), status=1),
            Case("ends inside a unit", U2L, stdin=b"\x41\x00", stderr=incomplete(0), status=1),
            Case("ends inside a unit after text", U2L, stdin=ucs4("ab") + b"\x41", stdout=b"ab",
                 stderr=incomplete(2), status=1),
            Case("ends inside a unit, three bytes", U2L, stdin=ucs4("x") + b"\x00\x00\x00",
                 stdout=b"x", stderr=incomplete(1), status=1),
            Case("-s: no message", ["-s"] + L2A, stdin=b"ab\xe9", stdout=b"ab", status=1),
            Case("-s: no message for an incomplete end", ["-s"] + U2L, stdin=ucs4("ab") + b"\x00",
                 stdout=b"ab", status=1),
            Case("file names in diagnostics", U2L + ["./in put"], files={"in put": b"\x00"},
                 stderr=incomplete(0, "./in put"), status=1),
        ])

    def test_diagnostic_position_is_per_input(self):
        files = {"a": b"abc\xe9", "b": b"\xe9", "ok": b"ok"}
        self.check_cases([
            Case("second input starts at 1:0", L2A + ["a", "b"], files=files, stdout=b"abc",
                 stderr=cannot(3, "a") + cannot(0, "b"), status=1),
            Case("after a good input", L2A + ["ok", "b"], files=files, stdout=b"ok",
                 stderr=cannot(0, "b"), status=1),
        ])

    def test_position_after_long_input(self):
        # The first unconvertible byte deep in the input, past several reads.
        rng = random.Random(7)
        for position in (4095, 4096, 4097, 8191, 12288, 20000):
            with self.subTest(position=position):
                text = bytes(rng.randrange(0x20, 0x7F) for _ in range(position))
                result = clitest.run(L2A, stdin=text + b"\xe9" + text)
                self.check_result(result, stdout=text, stderr=cannot(position), status=1)


class Discard(clitest.CliTestCase):
    def test_discard(self):
        files = {"bad": b"x\xe9y\n", "ok": b"ok\n"}
        rng = random.Random(1)
        mixed = bytes(rng.randrange(256) for _ in range(50000))
        self.check_cases([
            Case("dropped, goes on, status 1", ["-c"] + L2A, stdin=b"a\xe9b\xffc", stdout=b"abc", status=1),
            Case("first character", ["-c"] + L2A, stdin=b"\xe9", status=1),
            Case("only good input: status 0", ["-c"] + L2A + ["ok", "ok"], files=files,
                 stdout=b"ok\nok\n"),
            Case("switch in first input, later ones dropped too", ["-c"] + L2A + ["bad", "ok", "bad"],
                 files=files, stdout=b"xy\nok\nxy\n", status=1),
            Case("switch in a later input", ["-c"] + L2A + ["ok", "bad"], files=files,
                 stdout=b"ok\nxy\n", status=1),
            Case("unrepresentable characters dropped", ["-c"] + U2L, stdin=ucs4("a\u0100b\U0001F600c"),
                 stdout=b"abc", status=1),
            Case("invalid units dropped", ["-c"] + U2L, stdin=ucs4("a") + ucs4_unit(0x110000) + ucs4("b"),
                 stdout=b"ab", status=1),
            Case("incomplete end still reported", ["-c"] + U2L, stdin=ucs4("a\u0100") + b"\x00",
                 stdout=b"a", stderr=incomplete(2), status=1),
            Case("across many reads", ["-c"] + L2A, stdin=mixed,
                 stdout=bytes(b for b in mixed if b < 0x80), status=1),
        ])


class Carry(clitest.CliTestCase):
    def test_units_split_by_short_reads(self):
        # Records of a sequenced-packet socket arrive one per read, so every
        # read ends where the record does: units are cut at every offset.
        # (No record is longer than a read, which would cut it short.)
        text = "".join(chr(c) for c in range(0x20, 0x100)) * 10
        data = ucs4(text)
        expected = text.encode("latin-1")
        for sizes in ([1], [3], [2, 5], [4095, 1], [4093], [1, 4096, 3], [4096], [4094, 4095]):
            with self.subTest(sizes=sizes):
                result = self.run_in_records(U2L, data, sizes)
                self.check_result(result, stdout=expected)

    def test_incomplete_end_after_short_reads(self):
        data = ucs4("abc") + b"\x00\x00"
        for sizes in ([1], [13], [2, 3]):
            with self.subTest(sizes=sizes):
                result = self.run_in_records(U2L, data, sizes)
                self.check_result(result, stdout=b"abc", stderr=incomplete(3), status=1)

    def run_in_records(self, args, data, sizes):
        """Runs chset with standard input delivering DATA in records whose
        sizes cycle through SIZES."""
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        chunks = []
        pos, k = 0, 0
        while pos < len(data):
            n = sizes[k % len(sizes)]
            chunks.append(data[pos:pos + n])
            pos += n
            k += 1
        proc = subprocess.Popen(["chset"] + args, executable=clitest.CHSET, stdin=theirs,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=clitest.fixed_env())
        theirs.close()

        def feed():
            for chunk in chunks:
                ours.sendall(chunk)
            ours.shutdown(socket.SHUT_WR)

        feeder = threading.Thread(target=feed)
        feeder.start()
        out, err = proc.communicate(timeout=60)
        feeder.join()
        ours.close()
        return clitest.Result(proc.returncode, out, err)


class ReadFailure(clitest.CliTestCase):
    def test_directory_operand(self):
        is_dir = strerror(errno.EISDIR)
        files = {"ok": b"ok"}
        self.check_cases([
            Case("directory", ["."], stderr=diag(b".: I/O error: " + is_dir), status=1),
            Case("reported under -s", ["-s", "."], stderr=diag(b".: I/O error: " + is_dir), status=1),
            Case("reported under -c", ["-c", "."], stderr=diag(b".: I/O error: " + is_dir), status=1),
            Case("run goes on", ["ok", ".", "ok"], files=files, stdout=b"okok",
                 stderr=diag(b".: I/O error: " + is_dir), status=1),
        ])

    def run_with_failing_read(self, args, data, silent=False):
        """Standard input is a socket that delivers DATA and then fails the
        next read with EAGAIN (a receive time-out)."""
        ours, theirs = socket.socketpair()
        theirs.setsockopt(socket.SOL_SOCKET, socket.SO_RCVTIMEO, struct.pack("ll", 0, 200000))
        ours.sendall(data)
        proc = subprocess.Popen(["chset"] + (["-s"] if silent else []) + args, executable=clitest.CHSET,
                                stdin=theirs, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=clitest.fixed_env())
        theirs.close()
        out, err = proc.communicate(timeout=60)
        ours.close()
        return clitest.Result(proc.returncode, out, err)

    def test_read_failure(self):
        again = strerror(errno.EAGAIN)
        io_error = diag(b"(stdin): I/O error: " + again)
        table = [
            # Everything read before the failure is converted and written,
            # the final flush is made, then the failure is reported.
            # The report begins on a line of its own when the column is not 0.
            ("no bytes carried", L2U, b"ab", False, ucs4("ab"), b"\n" + io_error),
            ("no bytes carried, -s", L2U, b"ab", True, ucs4("ab"), b"\n" + io_error),
            ("nothing read", L2U, b"", False, b"", io_error),
            ("after a line", L2A, b"line\n", False, b"line\n", io_error),
            # A read failure while bytes are carried is an incomplete end.
            ("bytes carried", U2L, ucs4("ab") + b"\x00", False, b"ab", incomplete(2)),
            ("bytes carried, -s", U2L, ucs4("ab") + b"\x00", True, b"ab", b""),
        ]
        for name, args, data, silent, out, err in table:
            with self.subTest(name):
                result = self.run_with_failing_read(args, data, silent)
                self.check_result(result, stdout=out, stderr=err, status=1)


class OutputGrowth(clitest.CliTestCase):
    def test_replacement_larger_than_the_buffer(self):
        # One replacement of 20000 or 100000 bytes cannot go into the
        # 4096-byte output buffer: it doubles until the replacement fits.
        self.check_cases([
            Case("byte substitution of 20000 bytes", ["--byte-subst=%20000x", "-f", "ASCII", "-t", "ASCII"],
                 stdin=b"a\x80b\xffc", stdout=b"a" + b"80".rjust(20000) + b"b" + b"ff".rjust(20000) + b"c"),
            Case("unicode substitution of 100000 bytes", ["--unicode-subst=%100000X"] + L2A,
                 stdin=b"\xe9x", stdout=b"E9".rjust(100000) + b"x"),
            Case("into ucs4 output", ["--unicode-subst=[%09999X]", "-f", "UCS-4-INTERNAL", "-t", "ISO-8859-1"],
                 stdin=ucs4("a\u0100\u0101"), stdout=b"a[" + b"100".rjust(9999, b"0") + b"][" +
                 b"101".rjust(9999, b"0") + b"]"),
        ])


class ResetBetweenInputs(clitest.CliTestCase):
    @unittest.skipUnless(clitest.encoding_available("UTF-16"), "needs UTF-16")
    def test_byte_order_does_not_leak(self):
        # The byte-order mark of the first input decides its byte order only.
        files = {"le": b"\xff\xfea\x00", "be": b"\x00b", "bom_be": b"\xfe\xff\x00c"}
        self.check_cases([
            Case("little-endian mark then none", ["-f", "UTF-16", "-t", "UCS-4-INTERNAL", "le", "be"],
                 files=files, stdout=ucs4("ab")),
            Case("each input its own mark", ["-f", "UTF-16", "-t", "UCS-4-INTERNAL", "le", "bom_be", "le"],
                 files=files, stdout=ucs4("aca")),
        ])

    def test_signature_per_input(self):
        # A file saved by a Windows editor begins with a signature: UTF-8
        # reads it as U+FEFF, which Latin-1 lacks; UTF-8-BOM drops it.  Each
        # input has its own signature, and each output file gets one.
        files = {"notepad": b"\xef\xbb\xbfcaf\xc3\xa9\n", "plain": b"caf\xc3\xa9\n"}
        self.check_cases([
            Case("UTF-8 stops at the signature", ["-f", "UTF-8", "-t", "ISO-8859-1", "notepad"],
                 files=files, stderr=cannot(0, "notepad"), status=1),
            Case("UTF-8-BOM drops it", ["-f", "UTF-8-BOM", "-t", "ISO-8859-1", "notepad", "plain"],
                 files=files, stdout=b"caf\xe9\n" * 2),
            Case("written before each input", ["-f", "ISO-8859-1", "-t", "UTF-8-SIG"],
                 stdin=b"caf\xe9", stdout=b"\xef\xbb\xbfcaf\xc3\xa9"),
            Case("once per input", ["-f", "UTF-8-BOM", "-t", "UTF8-BOM", "plain", "notepad"],
                 files=files, stdout=b"\xef\xbb\xbfcaf\xc3\xa9\n" * 2),
            Case("a second one is a character", ["-f", "UTF-8", "-t", "UTF-8-BOM", "notepad"],
                 files=files, stdout=b"\xef\xbb\xbf\xef\xbb\xbfcaf\xc3\xa9\n"),
            Case("a substitution after the signature", ["-f", "UTF-8", "-t", "UTF-8-BOM",
                                                         "--byte-subst=<%02X>"],
                 stdin=b"\xffa", stdout=b"\xef\xbb\xbf<FF>a"),
        ])

    @unittest.skipUnless(clitest.encoding_available("ISO-2022-JP"), "needs ISO-2022-JP")
    def test_shift_state_does_not_leak(self):
        # The first input stops inside JIS X 0208 text (an invalid pair); the
        # second, plain ASCII, must be read from the initial state.
        files = {"shifted": b"\x1b$B0!\xff", "plain": b"AB"}
        self.check_cases([
            Case("after a failure in shifted text", ["-f", "ISO-2022-JP", "-t", "UCS-4-INTERNAL", "shifted", "plain"],
                 files=files, stdout=ucs4("\u4e9c") + ucs4("AB"),
                 stderr=cannot(2, "shifted"), status=1),
        ])


class ShiftedLines(clitest.CliTestCase):
    @unittest.skipUnless(clitest.encoding_available("ISO-2022-CN"), "needs ISO-2022-CN")
    def test_a_line_end_ends_the_shift(self):
        # Every line of ISO-2022-CN begins unshifted and undesignated, after
        # a carriage return as after a line feed.
        cn2u = ["-f", "ISO-2022-CN", "-t", "UCS-4-INTERNAL"]
        self.check_cases([
            Case("after CR, bytes are ASCII", cn2u, stdin=b"\x1b$)A\x0eVP\rVP\x0f\n",
                 stdout=ucs4("\u4e2d\rVP\n")),
            Case("after CR, nothing to shift to", cn2u, stdin=b"\x1b$)A\x0eVP\r\x0eVP\x0f\n",
                 stdout=ucs4("\u4e2d\r"), stderr=cannot(2), status=1),
            Case("after LF, likewise", cn2u, stdin=b"\x1b$)A\x0eVP\n\x0eVP\x0f\n",
                 stdout=ucs4("\u4e2d\n"), stderr=diag("(stdin):2:0: cannot convert"), status=1),
        ])


class OutputCompletedOnFailure(clitest.CliTestCase):
    # A failure gives the input up, but what was converted before it is
    # written whole and ends in the initial shift state: a character that the
    # target writes only once it knows the next one, the bits of a base64
    # run, the return from a shifted set.
    @unittest.skipUnless(all(clitest.encoding_available(e) for e in
                             ("UTF-8", "EUC-JISX0213", "UTF-7", "ISO-2022-JP")),
                         "needs UTF-8, EUC-JISX0213, UTF-7 and ISO-2022-JP")
    def test_output_before_the_failure_is_complete(self):
        kanji = "亜".encode("utf-8")
        files = {"shifted": b"a" + kanji + "€".encode("utf-8") + kanji,
                 "plain": b"ok\n"}
        self.check_cases([
            Case("a pending kana, then an invalid byte", ["-f", "UTF-8", "-t", "EUC-JISX0213"],
                 stdin=b"a\xe3\x81\x8b\xff", stdout=b"a\xa4\xab", stderr=cannot(3), status=1),
            Case("a pending kana, then a cut character", ["-f", "UTF-8", "-t", "EUC-JISX0213"],
                 stdin=b"a\xe3\x81\x8b\xe3", stdout=b"a\xa4\xab", stderr=incomplete(3), status=1),
            Case("the bits of a base64 run", ["-f", "UTF-8", "-t", "UTF-7"],
                 stdin="€".encode("utf-8") + b"\xff", stdout=b"+IKw-", stderr=cannot(1),
                 status=1),
            Case("the next input starts unshifted", ["-f", "UTF-8", "-t", "ISO-2022-JP", "shifted",
                                                     "plain"],
                 files=files, stdout=b"a\x1b$B0!\x1b(Bok\n", stderr=cannot(3, "shifted"),
                 status=1),
            Case("input left inside a sequence at the end", ["-f", "UTF-7", "-t", "ISO-2022-JP"],
                 stdin=b"+ZeVB", stdout=b"\x1b$BF|\x1b(B", stderr=incomplete(2), status=1),
        ])


@unittest.skipUnless(all(clitest.encoding_available(e) for e in ("TCVN5712-1", "UTF-7")),
                     "needs TCVN5712-1 and UTF-7")
class HeldAtTheEnd(clitest.CliTestCase):
    # TCVN5712-1's decoder holds a letter back until the next byte shows
    # whether a tone byte follows: at the end of the input the letter is
    # converted like any other character, and reported at its own position.
    def test_the_last_letter(self):
        t2a = ["-f", "TCVN5712-1", "-t", "ASCII"]
        files = {"one": b"x\xa8", "two": b"ok\n"}
        self.check_cases([
            Case("written", ["-f", "TCVN5712-1", "-t", "UTF-8"], stdin=b"Vi\xd6t a",
                 stdout="Vi\u1ec7t a"),
            Case("a letter the target lacks", t2a, stdin=b"x\n\tx\xa8", stdout=b"x\n\tx",
                 stderr=conv_diag("(stdin)", 9, "cannot convert", line=2), status=1),
            Case("on its own", t2a, stdin=b"\xa8", stderr=cannot(0), status=1),
            Case("dropped under -c", ["-c"] + t2a, stdin=b"x\xa8", stdout=b"x", status=1),
            Case("dropped under //IGNORE", ["-f", "TCVN5712-1", "-t", "ASCII//IGNORE"],
                 stdin=b"x\xa8", stdout=b"x"),
            Case("substituted", ["--unicode-subst=<%04X>"] + t2a, stdin=b"x\xa8",
                 stdout=b"x<0103>"),
            Case("romanized", ["-f", "TCVN5712-1", "-t", "ASCII//TRANSLIT"], stdin=b"x\xa8",
                 stdout=b"xa"),
            Case("a substitution that cannot be made", [b"--unicode-subst=\xe9"] + t2a,
                 stdin=b"x\xa8", stdout=b"x",
                 stderr=diag(b"cannot convert unicode substitution to target encoding: \xe9"),
                 status=1),
            Case("the output completed after it", ["-f", "TCVN5712-1", "-t", "UTF-7"],
                 stdin=b"\xa8\xa8", stdout=b"+AQMBAw-"),
            Case("the next input goes on", t2a + ["one", "two"], files=files,
                 stdout=b"xok\n", stderr=cannot(1, "one"), status=1),
        ])

    @unittest.skipUnless(clitest.encoding_available("TSCII"), "needs TSCII")
    def test_tscii_sequences_at_the_end(self):
        # TSCII's decoder holds a prefix vowel sign for its consonant, its
        # encoder a consonant for the sign after it: both come out at the end.
        self.check_cases([
            Case("a prefix sign alone", ["-f", "TSCII", "-t", "UTF-8"], stdin=b"\xb8\xa6",
                 stdout="\u0b95\u0bc6"),
            Case("a sign and its consonant", ["-f", "TSCII", "-t", "UTF-8"], stdin=b"\xa6\xb8",
                 stdout="\u0b95\u0bc6"),
            Case("a consonant", ["-f", "UTF-8", "-t", "TSCII"], stdin="\u0b95\u0bc6\u0b95".encode(),
                 stdout=b"\xa6\xb8\xb8"),
            Case("a sign the target lacks", ["-f", "TSCII", "-t", "ISO-8859-1"], stdin=b"ab\xa6",
                 stdout=b"ab", stderr=cannot(2), status=1),
        ])

    def test_the_letter_of_a_failed_character_is_not_written(self):
        # A letter and the acute tone byte make a letter the target lacks:
        # wherever the reads cut the input, nothing of it is written.
        for data in (b"xa\xb3", b"a" * 4095 + b"\xb3"):
            with self.subTest(len(data)):
                result = clitest.run(["-f", "TCVN5712-1", "-t", "ASCII"], stdin=data)
                self.check_result(result, stdout=data[:-2], stderr=cannot(len(data) - 2),
                                  status=1)


@unittest.skipUnless(clitest.encoding_available("UTF-8"), "needs UTF-8")
class MultibyteSplits(clitest.CliTestCase):
    def test_split_by_the_read_boundary(self):
        # Characters of every length placed across the 4096-byte boundary.
        for ch in ("\u00e9", "\u20ac", "\U0001F600"):
            encoded = ch.encode()
            for shift in range(len(encoded) + 1):
                with self.subTest(ch=ch, shift=shift):
                    text = "a" * (4096 - shift) + ch + "z"
                    result = clitest.run(["-f", "UTF-8", "-t", "UCS-4-INTERNAL"], stdin=text.encode())
                    self.check_result(result, stdout=ucs4(text))

    def test_ends_inside_a_character(self):
        self.check_cases([
            Case("last byte C3", ["-f", "UTF-8", "-t", "UCS-4-INTERNAL"], stdin=b"ab\xc3",
                 stdout=ucs4("ab"), stderr=incomplete(2), status=1),
            Case("last byte C3, -s", ["-s", "-f", "UTF-8", "-t", "UCS-4-INTERNAL"], stdin=b"ab\xc3",
                 stdout=ucs4("ab"), status=1),
            Case("only C3", ["-f", "UTF-8", "-t", "ISO-8859-1"], stdin=b"\xc3",
                 stderr=incomplete(0), status=1),
            Case("three of four bytes", ["-f", "UTF-8", "-t", "ISO-8859-1"], stdin=b"x\xf0\x9f\x98",
                 stdout=b"x", stderr=incomplete(1), status=1),
        ])


class WindowsControls(clitest.CliTestCase):
    """The bytes 0x80-0x9F that a Windows code page leaves undefined are the
    C1 controls of their numbers, both ways, so that the commonest mojibake
    (UTF-8 read as CP1252 and saved as UTF-8) can be undone."""

    PAGES = ["CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257",
             "CP1258", "CP874"]

    def test_every_byte_of_0x80_to_0x9f_round_trips(self):
        controls = bytes(range(0x80, 0xA0))
        for page in self.PAGES:
            with self.subTest(page):
                utf8 = clitest.run(["-f", page, "-t", "UTF-8"], stdin=controls)
                self.check_result(utf8, stdout=None)
                self.check_result(clitest.run(["-f", "UTF-8", "-t", page], stdin=utf8.stdout),
                                  stdout=controls)

    @staticmethod
    def read_as_cp1252(data):
        """DATA's bytes as Windows reads them in code page 1252: Python's
        table, and the C1 controls for the five bytes it leaves undefined."""
        return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                       for b in data)

    def test_mojibake_repair(self):
        # Each text holds characters whose UTF-8 has one of the five bytes.
        cases = [
            ("UTF-8", "Á la carte, Ýmir, Ő, č, ď, — and € 5"),
            ("ISO-8859-2", "Příliš žluťoučký kůň úpěl ďábelské ódy, ŐŰ"),
            ("UTF-16LE", "Größe, Ärger, naïve café, ÁÝ"),
        ]
        for target, text in cases:
            with self.subTest(target):
                misread = self.read_as_cp1252(text.encode())
                self.assertTrue(set(misread) & set("\x81\x8d\x8f\x90\x9d"), "a control of the five")
                mojibake = misread.encode()
                first = clitest.run(["-f", "UTF-8", "-t", "CP1252"], stdin=mojibake)
                self.check_result(first, stdout=text.encode())
                second = clitest.run(["-f", "UTF-8", "-t", target], stdin=first.stdout)
                self.check_result(second, stdout=text.encode(target.lower()))


class UserDefinedAreas(clitest.CliTestCase):
    """The Windows code pages read their user-defined areas as the Private
    Use Area and write them back; the other names of the same families keep
    those codes invalid."""

    # page: [(code, code point)], the ends of the areas; the strict name.
    AREAS = {
        "CP932": ([("F040", 0xE000), ("F9FC", 0xE757)], "SHIFT_JIS"),
        "CP936": ([("AAA1", 0xE000), ("F8A1", 0xE234), ("FEFE", 0xE4C5), ("A140", 0xE4C6)], "GBK"),
        "CP949": ([("C9A1", 0xE000), ("FEFE", 0xE0BB)], "EUC-KR"),
        "CP950": ([("FA40", 0xE000), ("8140", 0xEEB8), ("C6A1", 0xF6B1), ("C8FE", 0xF848)], "BIG5"),
    }

    def test_round_trip_through_utf8(self):
        for page, (codes, strict) in self.AREAS.items():
            with self.subTest(page):
                data = b"a" + b"".join(bytes.fromhex(code) for code, _ in codes) + b"\n"
                text = ("a" + "".join(chr(cp) for _, cp in codes) + "\n").encode()
                utf8 = clitest.run(["-f", page, "-t", "UTF-8"], stdin=data)
                self.check_result(utf8, stdout=text)
                self.check_result(clitest.run(["-f", "UTF-8", "-t", page], stdin=utf8.stdout),
                                  stdout=data)
                self.check_result(clitest.run(["-f", strict, "-t", "UTF-8"], stdin=data),
                                  stdout=b"a", stderr=cannot(1), status=1)


if __name__ == "__main__":
    clitest.main()
