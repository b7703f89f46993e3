#!/usr/bin/env python3
"""//TRANSLIT as a user meets it: close equivalents that keep what the text
means, and nothing where none exists; romanization of scripts beyond Latin;
the conventions of the locale's language for Latin letters."""
import os
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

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


class Scripts(clitest.CliTestCase):
    def test_greetings(self):
        words = [("Привет", "Privet"), ("Καλημέρα", "Kalemera"), ("日本語", "ri ben yu"),
                 ("한국어", "hangugeo"), ("שלום", "shlvm"), ("مرحبا", "mrhba"),
                 ("नमस्ते", "namaste"), ("สวัสดี", "swasdi"), ("Բարև", "Barev"),
                 ("გამარჯობა", "gamarjoba"), ("ありがとう", "arigatou"), ("ਸਤ ਸ੍ਰੀ", "sata sri"),
                 ("வணக்கம்", "vanakkam"), ("Київ", "Kiyiv")]
        text = "".join(w + "\n" for w, _ in words).encode()
        ascii_ = "".join(a + "\n" for _, a in words)
        self.check_cases([
            Case("into ASCII", TO_ASCII, stdin=text, stdout=ascii_),
            Case("into ISO-8859-1", ["-f", "UTF-8", "-t", "ISO-8859-1//TRANSLIT"],
                 stdin=text, stdout=ascii_),
            Case("a target that holds the script keeps it", ["-f", "UTF-8", "-t", "KOI8-R//TRANSLIT"],
                 stdin="Привет\n".encode(), stdout="Привет\n".encode("koi8-r")),
        ])


# The Latin letters of each convention, and what the neutral form makes of them.
CONVENTIONS = [
    ("de_DE.UTF-8", "Ärger über Öl ÄRGER", "Aerger ueber Oel AERGER"),
    ("de_DE.UTF-8", "A\u0308rger u\u0308ber A\u0308RGER", "Aerger ueber AERGER"),
    ("da_DK.UTF-8", "Ål æble sø ÆØÅ", "Aal aeble soe AEOEAA"),
    ("nb_NO.UTF-8", "Ål æble sø ÆØÅ", "Aal aeble soe AEOEAA"),
    ("sv_SE.UTF-8", "Åsa äter öl", "Aasa aeter oel"),
    ("sv_SE.UTF-8", "A\u030asa a\u0308ter", "Aasa aeter"),
]


class LocaleConventions(clitest.CliTestCase):
    """The locales are built for the test (localedef into a scratch
    directory named by LOCPATH), as the machine may have none of them."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

        def build(locale):
            name, _, charmap = locale.partition(".")
            return subprocess.run(["localedef", "--no-archive", "-i", name, "-f", charmap,
                                   os.path.join(cls.tmp.name, locale)],
                                  capture_output=True).returncode
        with ThreadPoolExecutor(max_workers=4) as pool:
            locales = sorted({c[0] for c in CONVENTIONS})
            cls.built = dict(zip(locales, pool.map(build, locales)))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_conventions(self):
        cases = []
        for locale, text, ascii_ in CONVENTIONS:
            self.assertIn(self.built[locale], (0, 1), locale)  # 1: warnings only
            env = {"LOCPATH": self.tmp.name, "LC_ALL": locale}
            cases.append(Case(f"{locale}: {text}", TO_ASCII, stdin=(text + "\n").encode(),
                              stdout=ascii_ + "\n", env=env))
            cases.append(Case(f"{locale}: {text} without //TRANSLIT", ["-f", "UTF-8", "-t", "ASCII"],
                              stdin=text.encode(), stdout=None, stderr=None, status=1, env=env))
        cases.append(Case("neutral elsewhere", TO_ASCII, stdin="Ärger Ål sø\n".encode(),
                          stdout="Arger Al so\n"))
        self.check_cases(cases)


if __name__ == "__main__":
    clitest.main()
