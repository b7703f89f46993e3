"""The transliteration table is what its references give today, and no
equivalent changes what the text means.

The first test runs the generator again into a scratch file and compares it
with the committed table.  The second sweeps the characters that a mark
negates or qualifies (an overlay such as the stroke of "not equal", an
enclosing mark such as the circle and backslash of "no"), and those marks on
their own, into every encoding with //TRANSLIT: each one is written as
itself, as its negated ASCII form, or not at all (unconvertible)."""
import os
import subprocess
import sys
import tempfile
import unicodedata
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TABLES = os.path.join(ROOT, "libchset", "tables")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_translit  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")
CHSET = os.environ.get("CHSET")


def body(path):
    with open(path) as f:
        return f.read().split("\n", 1)[1]  # the first line names the sources' versions


def meaning_chars():
    """The marks that negate or qualify, and every character that holds one."""
    out = []
    for c in range(0xA0, 0x30000):
        if 0xD800 <= c < 0xE000 or unicodedata.category(chr(c)) == "Cn":
            continue
        if gen_translit.is_meaning_mark(c) or gen_translit.holds_meaning_mark(c):
            out.append(c)
    return out


def dump(mode, encoding, lines):
    out = subprocess.run([DUMP, mode, encoding], input="".join(l + "\n" for l in lines),
                         capture_output=True, text=True, check=True).stdout
    return out.splitlines()


class TranslitTableTest(unittest.TestCase):
    def test_tables_match_their_references(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "gen_translit.py"), tmp],
                           check=True, stdout=subprocess.DEVNULL)
            for name in ("translit.cpp", "romanize.cpp"):
                with self.subTest(name):
                    self.assertEqual(body(os.path.join(tmp, name)), body(os.path.join(TABLES, name)))

    @unittest.skipUnless(DUMP and CHSET, "needs chset_dump and chset")
    def test_no_equivalent_drops_a_negation(self):
        chars = meaning_chars()
        self.assertIn(0x2260, chars)
        self.assertIn(0x0338, chars)
        listing = subprocess.run([CHSET, "-l"], capture_output=True, text=True, check=True).stdout
        encodings = [line.split()[0] for line in listing.splitlines() if line.strip()]

        def sweep(encoding):
            wrong = []
            encoded = dump("encode", encoding + "//TRANSLIT", [f"{c:04X}" for c in chars])
            for c, line in zip(chars, encoded):
                words = line.split()
                if words[0] != "OK":
                    continue  # unconvertible: the meaning is not lost
                decoded = dump("decode", encoding, [words[2] if len(words) > 2 else ""])[0].split()
                text = "".join(chr(int(w, 16)) for w in decoded[2:])
                if text not in (chr(c), gen_translit.NEGATED_FORMS.get(c)):
                    wrong.append(f"{encoding}: U+{c:04X} {unicodedata.name(chr(c), '')} -> {text!r}")
            return wrong

        with ThreadPoolExecutor(max_workers=6) as pool:
            wrong = [w for ws in pool.map(sweep, encodings) for w in ws]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
