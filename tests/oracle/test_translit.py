"""The transliteration tables are what their references give today, no
equivalent changes what the text means, and romanized letters read as their
references read them.

The first test runs the generator again into a scratch directory and
compares both tables with the committed ones.  The second sweeps the
characters that a mark negates or qualifies (an overlay such as the stroke
of "not equal", an enclosing mark such as the circle and backslash of "no"),
and those marks on their own, into every encoding with //TRANSLIT: each one
is written as itself, as its negated ASCII form, or not at all
(unconvertible).  The third sweeps every letter of the romanized scripts,
each on its own, through the library and through the reference its script
follows.  The fourth sweeps every Hangul syllable, alone and before a vowel,
against ICU."""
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


    @unittest.skipUnless(DUMP, "needs chset_dump")
    def test_letters_read_as_their_reference(self):
        # Where the reference writes a letter alone in ASCII letters, the
        # library writes it so: the reference's marks dropped, ICU's "~" of
        # a small kana left out, a capital's digraph in title case ("Th").
        wrong = []
        for name, ranges, reference in gen_translit.SCRIPTS:
            letters = [c for lo, hi in ranges for c in range(lo, min(hi, 0x2FFFF) + 1)
                       if unicodedata.category(chr(c)).startswith("L")]
            if reference == "unidecode":
                theirs = [r.strip() for r in gen_translit.unidecode_strings([chr(c) for c in letters])]
            else:
                transform = "Han-Latin; Latin-ASCII" if reference == "han" else "Any-Latin; Latin-ASCII"
                theirs = gen_translit.icu_transform([chr(c) for c in letters], transform)
            ours = romanized(letters)
            for c, t, o in zip(letters, theirs, ours):
                if unicodedata.normalize("NFKD", chr(c)) != unicodedata.normalize("NFD", chr(c)):
                    continue  # a compatibility character reads as its decomposition
                t = "".join(x for x in t if not unicodedata.category(x).startswith("M")).lstrip("~")
                if not t or not all(x.isascii() and (x.isalpha() or x in "' ") for x in t):
                    continue
                if len(t) > 1 and t.isupper() and t.isalpha():
                    t = t.capitalize()
                if reference == "han" and o is not None:
                    t, o = t.lower(), o.lower()
                if o != t:
                    wrong.append(f"{name} U+{c:04X}: {o!r}, reference {t!r}")
        self.assertEqual(wrong, [])

    @unittest.skipUnless(DUMP, "needs chset_dump")
    def test_hangul_against_icu(self):
        # Revised Romanization writes a final as it sounds (국 guk) where ICU
        # writes its letter (gug); before a vowel the final is carried over
        # and both agree (ICU's hyphens, which keep its transliteration
        # reversible, aside), but for the finals listed, which RR writes as
        # they sound there: ㄹ and ㅀ as r, ㅎ silent, ㄶ as n, ㄳ and ㅄ with
        # k and p.  ICU writes ㄹ as l at the start of a syllable too, where
        # RR writes r: those syllables are left out.
        syllables = [s for s in range(0xAC00, 0xD7A4) if (s - 0xAC00) // (21 * 28) != 5]
        before_vowel = {8: ("l", "r"), 15: ("lh", "r"), 27: ("h", ""), 6: ("nh", "n"),
                        3: ("gs", "ks"), 18: ("bs", "ps")}
        alone = gen_translit.icu_transform([chr(s) for s in syllables], "Any-Latin; Latin-ASCII")
        joined = gen_translit.icu_transform([chr(s) + "\uC544" for s in syllables],
                                            "Any-Latin; Latin-ASCII")
        ours_alone = romanized(syllables)
        ours_joined = romanized(syllables, after=0xC544)
        wrong = []
        for s, a, j, oa, oj in zip(syllables, alone, joined, ours_alone, ours_joined):
            a, j = a.replace("-", ""), j.replace("-", "")
            final = (s - 0xAC00) % 28
            if final == 0 and oa != a:
                wrong.append(f"U+{s:04X} alone: {oa!r}, ICU {a!r}")
            icu_final, rr_final = before_vowel.get(final, (None, None))
            expected = j[:-1 - len(icu_final)] + rr_final + "a" if icu_final is not None else j
            if oj != expected:
                wrong.append(f"U+{s:04X} before a vowel: {oj!r}, expected {expected!r}")
        self.assertEqual(wrong, [])


def romanized(chars, after=None):
    """What the library writes in ASCII for each character of CHARS on its
    own (None: unconvertible), or followed by AFTER."""
    lines = [f"{c:04X}" + (f" {after:04X}" if after else "") for c in chars]
    out = []
    for line in dump("encode", "ASCII//TRANSLIT", lines):
        words = line.split()
        out.append(bytes.fromhex(words[2]).decode() if words[0] == "OK" and len(words) > 2
                   else "" if words[0] == "OK" else None)
    return out


if __name__ == "__main__":
    unittest.main()
