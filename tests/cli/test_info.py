"""Help, version and the list of encodings."""

import concurrent.futures
import os
import subprocess
import unittest

import clitest
from clitest import Case, USAGE, diag

HELP = (
    b"Usage: chset [OPTION...] [-f ENCODING] [-t ENCODING] [INPUTFILE...]\n"
    b"or:    chset -l\n"
    b"\n"
    b"Converts text from one encoding to another encoding.\n"
    b"\n"
    b"Options controlling the input and output format:\n"
    b"  -f ENCODING, --from-code=ENCODING\n"
    b"                              the encoding of the input\n"
    b"  -t ENCODING, --to-code=ENCODING\n"
    b"                              the encoding of the output\n"
    b"\n"
    b"Options controlling conversion problems:\n"
    b"  -c                          discard unconvertible characters\n"
    b"  --unicode-subst=FORMATSTRING\n"
    b"                              substitution for unconvertible Unicode characters\n"
    b"  --byte-subst=FORMATSTRING   substitution for unconvertible bytes\n"
    b"  --widechar-subst=FORMATSTRING\n"
    b"                              substitution for unconvertible wide characters\n"
    b"\n"
    b"Options controlling error output:\n"
    b"  -s, --silent                suppress error messages about conversion problems\n"
    b"\n"
    b"Informative output:\n"
    b"  -l, --list                  list the supported encodings\n"
    b"  --help                      display this help and exit\n"
    b"  --version                   output version information and exit\n"
    b"\n"
    b"Report problems with this program to <bug-chset@chset.org>.\n")

VERSION = (
    b"chset (Orra libchset 1.0)\n"
    b"Copyright (C) 2026 The chset developers.\n"
    b"This is free software, distributed under the MIT licence:\n"
    b"you may use, copy, change and redistribute it under its terms.\n"
    b"It comes with no warranty, to the extent permitted by law.\n"
    b"Written by the chset developers.\n")


def well_formed_list(out):
    """One line per encoding: names separated by single spaces."""
    lines = out.split(b"\n")
    return (out.endswith(b"\n") and len(lines) > 1 and
            all(line and b"  " not in line and line.strip(b" ") == line
                for line in lines[:-1]))


class Help(clitest.CliTestCase):
    def test_help_and_version(self):
        self.check_cases([
            Case("--help", ["--help"], stdout=HELP),
            Case("--he", ["--he"], stdout=HELP),
            Case("--h", ["--h"], stdout=HELP),
            Case("--help first wins over a bad option", ["--help", "-x"], stdout=HELP),
            Case("--help after other options", ["-f", "ASCII", "-c", "--help", "f"],
                 stdout=HELP),
            Case("a bad option first wins over --help", ["-x", "--help"], stderr=USAGE,
                 status=1),
            Case("--version", ["--version"], stdout=VERSION),
            Case("--v", ["--v"], stdout=VERSION),
            Case("--vers then more", ["--vers", "--help"], stdout=VERSION),
        ])

    def test_help_names_the_program_as_started(self):
        result = clitest.run(["--help"], argv0="/usr/local/bin/chset")
        self.check_result(result, stdout=HELP.replace(b" chset ", b" /usr/local/bin/chset "))

    def test_help_text_shape(self):
        lines = HELP.split(b"\n")[:-1]
        self.assertEqual(len(lines), 28)
        # Descriptions start at column 31, on the option's line or the next.
        for line in lines:
            if line.startswith(b"  ") and b"  " in line[2:]:
                self.assertEqual(line[30:31].strip(), line[30:31], line)
                self.assertEqual(line[29:30], b" ", line)

    def test_unwritable_output_is_an_io_error(self):
        # A text that does not reach its reader is no success, whether the
        # device is full or standard output is closed.
        for args in (["--help"], ["--version"], ["--he"], ["--v"]):
            with open("/dev/full", "wb") as full:
                result = clitest.run(args, stdout=full)
            self.check_result(result, stdout=b"", stderr=diag("I/O error"), status=1,
                              what=args[0] + " into a full device")
            p = subprocess.Popen(["chset"] + args, executable=clitest.CHSET,
                                 env={"LC_ALL": "C"}, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=lambda: os.close(1))
            _, err = p.communicate(timeout=60)
            self.assertEqual((p.returncode, err), (1, diag("I/O error")),
                             args[0] + " into a closed standard output")


class List(clitest.CliTestCase):
    def test_list_forms(self):
        self.check_cases([
            Case("-l", ["-l"], stdout=well_formed_list),
            Case("--list", ["--list"], stdout=well_formed_list),
            Case("--li", ["--li"], stdout=well_formed_list),
            Case("--l", ["--l"], stdout=well_formed_list),
            Case("-l with a file", ["-l", "f"], stderr=USAGE, status=1),
            Case("-c -l", ["-c", "-l"], stderr=USAGE, status=1),
            Case("-l -l", ["-l", "-l"], stderr=USAGE, status=1),
            Case("-l --", ["-l", "--"], stderr=USAGE, status=1),
        ])

    def test_all_forms_list_the_same(self):
        outputs = {form: clitest.run([form]).stdout for form in ("-l", "--list", "--l")}
        self.assertEqual(len(set(outputs.values())), 1, outputs)

    def test_unwritable_list_is_an_io_error(self):
        with open("/dev/full", "wb") as full:
            result = clitest.run(["-l"], stdout=full)
        self.check_result(result, stdout=b"", stderr=diag("I/O error"), status=1)

    def test_known_encodings_are_listed_canonical_name_first(self):
        lines = clitest.run(["-l"]).stdout.split(b"\n")[:-1]
        first = [line.split(b" ")[0] for line in lines]
        for name in (b"ASCII", b"ISO-8859-1", b"UCS-4-INTERNAL"):
            self.assertIn(name, first)
        names = [name for line in lines for name in line.split(b" ")]
        self.assertEqual(len(names), len(set(n.upper() for n in names)),
                         "a name is listed twice")
        for alias in (b"LATIN1", b"US-ASCII"):
            self.assertIn(alias, names)
        # The names that the references add are on their encoding's line.
        by_first = {line.split(b" ")[0]: line.split(b" ") for line in lines}
        for canonical, extra in ((b"UTF-16LE", b"UNICODEFEFF"), (b"UTF-8", b"UNICODE20UTF8"),
                                 (b"CP932", b"X-SJIS"), (b"ISO-8859-8", b"LOGICAL"),
                                 (b"UTF-8-BOM", b"UTF-8-SIG")):
            self.assertIn(extra, by_first[canonical][1:])
        # The East Asian encodings keep the exact canonical names that the
        # double-width rule looks for.
        for cjk in (b"EUC-JP", b"GB2312", b"GBK", b"EUC-TW", b"BIG5", b"EUC-KR", b"CP949",
                    b"JOHAB"):
            for line in lines:
                if cjk in line.split(b" "):
                    self.assertEqual(line.split(b" ")[0], cjk)

    def test_every_encoding_converts_both_ways_under_every_name(self):
        lines = clitest.run(["-l"]).stdout.split(b"\n")[:-1]
        encodings = [[name.decode() for name in line.split(b" ")] for line in lines]

        # A few characters of each encoding: what the encoder takes of a small
        # sample and of the first characters that the encoding reads among the
        # bytes 0x21-0x7E and 0xA1-0xFF (7-bit sets of another script,
        # supplementary sets and Braille lack the sample's letters).
        graphic = bytes(range(0x21, 0x7F)) + bytes(range(0xA1, 0x100))
        sample = "Az1 é€"

        def is_subsequence(part, whole):
            rest = iter(whole)
            return all(char in rest for char in part)

        def round_trip(names):
            canonical = names[0]
            read = clitest.run(["-c", "-f", canonical, "-t", "UTF-8"], stdin=graphic)
            text = sample + read.stdout.decode("utf-8", "replace")[:6]
            there = clitest.run(["-c", "-f", "UTF-8", "-t", canonical],
                                stdin=text.encode("utf-8")).stdout
            back = clitest.run(["-f", canonical, "-t", "UTF-8"], stdin=there)
            again = clitest.run(["-f", "UTF-8", "-t", canonical], stdin=back.stdout)
            # Every other name reads and writes the same bytes.
            aliases = [(name,
                        clitest.run(["-f", name, "-t", "UTF-8"], stdin=there),
                        clitest.run(["-f", "UTF-8", "-t", name], stdin=back.stdout))
                       for name in names[1:]]
            return names, text, there, back, again, aliases

        workers = min(8, os.cpu_count() or 1)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for names, text, there, back, again, aliases in pool.map(round_trip, encodings):
                name = names[0]
                with self.subTest(name):
                    self.assertEqual((back.status, back.stderr), (0, b""), "from " + name)
                    chars = back.stdout.decode("utf-8")
                    self.assertGreaterEqual(len(chars), 2, "characters of %s in %r" % (name, text))
                    self.assertTrue(is_subsequence(chars, text),
                                    "%s reads %r back from %r" % (name, chars, text))
                    self.assertEqual((again.status, again.stderr, again.stdout), (0, b"", there),
                                     "%r to %s again" % (chars, name))
                for alias, read, written in aliases:
                    with self.subTest(name, alias=alias):
                        self.assertEqual((read.status, read.stderr, read.stdout),
                                         (0, b"", back.stdout), "from " + alias)
                        self.assertEqual((written.status, written.stderr, written.stdout),
                                         (0, b"", there), "to " + alias)


if __name__ == "__main__":
    clitest.main()
