#!/usr/bin/env python3
"""Generates libchset/tables/translit.cpp: close equivalents of characters,
used when a target encoding lacks a character and //TRANSLIT is asked for.

Sources, in order of preference for each character:
  1. ICU's Latin-ASCII transform (through `uconv -x Latin-ASCII`): accented
     letters, ligatures, typographic punctuation, fractions, fullwidth forms;
  2. the compatibility decomposition (NFKD) computed by libunistring, with the
     combining marks dropped: superscripts, circled and styled letters, ...;
  3. for symbols and punctuation only, Perl's Text::Unidecode: currency and
     other common symbols.
An equivalent that still holds characters with equivalents of their own is
expanded until it is stable.  Python's unicodedata only classifies.

No equivalent may change what the text means.  A character whose
decomposition holds an overlay or an enclosing mark (the stroke of "not
equal", the slash of "does not exist", the circle and backslash of "no") is
the negation or the qualification of its base: dropping the mark, as the
references do, would say the opposite.  Such a character gets only an
equivalent that keeps the negation (NEGATED_FORMS), else none, so that it
stays unconvertible like any other character without an equivalent.

It also generates libchset/tables/romanize.cpp: the romanization of the
letters of scripts beyond Latin (see the part below).

Usage: tools/gen_translit.py [DIRECTORY]   (default: libchset/tables)
Needs: uconv (icu-devtools), libunistring-dev, a C compiler, libtext-unidecode-perl.
"""
import os
import subprocess
import sys
import tempfile
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "libchset", "tables", "translit.cpp")
ICU_VERSION = subprocess.run(['uconv', '--version'], capture_output=True, text=True).stdout.split()[-1]
SOURCE = f"ICU {ICU_VERSION} Latin-ASCII, libunistring NFKD, Text::Unidecode"
ROMAN_SOURCE = f"ICU {ICU_VERSION} Any-Latin and Han-Latin, Text::Unidecode, the Unicode character names"
LIMIT = 0x30000

# Negated symbols with an established ASCII form of their own.
NEGATED_FORMS = {0x2260: "!="}


def is_meaning_mark(c):
    """An overlay or enclosing mark: what it covers is negated or qualified."""
    ch = chr(c)
    cat = unicodedata.category(ch)
    return cat == "Me" or (cat == "Mn" and "OVERLAY" in unicodedata.name(ch, ""))


def holds_meaning_mark(c):
    return any(is_meaning_mark(ord(x)) for x in unicodedata.normalize("NFKD", chr(c)))


def candidates():
    for c in range(0xA0, LIMIT):
        if 0xD800 <= c < 0xE000:
            continue
        cat = unicodedata.category(chr(c))
        if cat in ("Cn", "Co", "Cs", "Cc"):
            continue
        yield c


# Characters go to the transform between private-use delimiters, which it
# leaves alone, so that no character sees its neighbours and the results
# stay aligned whatever they hold.
DELIMITER = "\ue000"


def icu_transform(items, transform):
    """What ICU's TRANSFORM makes of each string of ITEMS, on its own."""
    if not items:
        return []
    text = DELIMITER.join(items)
    out = subprocess.run(["uconv", "-f", "UTF-8", "-t", "UTF-8", "-x", transform],
                         input=text.encode(), capture_output=True, check=True).stdout.decode()
    results = out.split(DELIMITER)
    if len(results) == len(items):
        return results
    # A rule that repeats its neighbour (the kana iteration marks) took a
    # delimiter with it: the halves on their own.
    assert len(items) > 1, items
    half = len(items) // 2
    return icu_transform(items[:half], transform) + icu_transform(items[half:], transform)


def icu_latin_ascii(chars):
    results = icu_transform([chr(c) for c in chars], "Latin-ASCII")
    return {c: results[i] for i, c in enumerate(chars) if results[i] != chr(c)}


def unidecode_strings(items):
    """What Text::Unidecode makes of each string of ITEMS."""
    script = 'local $/ = "\\0"; while (<STDIN>) { chomp; print unidecode($_), "\\0" }'
    out = subprocess.run(["perl", "-CS", "-MText::Unidecode", "-e", script],
                         input="".join(i + "\0" for i in items).encode(), capture_output=True,
                         check=True).stdout.decode()
    results = out.split("\0")[:-1]
    assert len(results) == len(items)
    return results


def unistring_nfkd():
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "nfkd")
        subprocess.run(["cc", "-O2", os.path.join(ROOT, "tools", "unistring_nfkd.c"), "-o", exe,
                        "-lunistring"], check=True)
        out = subprocess.run([exe], capture_output=True, check=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        words = [int(w, 16) for w in line.split()]
        kept = "".join(chr(x) for x in words[1:] if not unicodedata.category(chr(x)).startswith("M"))
        if kept and kept != chr(words[0]):
            result[words[0]] = kept
    return result


def unidecode(chars):
    text = "".join(f"{c:X}\n" for c in chars)
    script = 'chomp; print unidecode(chr(hex($_))), "\\0"'
    out = subprocess.run(["perl", "-CS", "-MText::Unidecode", "-ne", script],
                         input=text.encode(), capture_output=True, check=True).stdout.decode()
    results = out.split("\0")[:-1]
    assert len(results) == len(chars)
    return {c: r.strip() if r.strip() else r for c, r in zip(chars, results)
            if r.strip() and "[?]" not in r and r.isascii() and r != chr(c)}


# ---------------------------------------------------------------------------
# Romanization of the letters of scripts beyond Latin: one scheme per script.
#
# Each letter gets its ASCII letters and a class that says how its neighbours
# change them (the classes of libchset/romanize.h, in the same order):
#   consonant       an Indic consonant: its inherent "a" is written unless a
#                   vowel sign, virama or nukta follows;
#   nukta           writes nothing and owes the inherent "a" in its place;
#   sign            an Indic vowel sign or virama;
#   lead_vowel      a Thai or Lao vowel written before the consonant that it
#                   follows in speech: written after that consonant;
#   thai_consonant  a Thai or Lao consonant, that takes such a vowel;
#   kana            a kana of a consonant and a vowel, whose vowel gives way
#                   to a small kana after it (ki + ya = kya, fu + a = fa);
#                   kana_palatal when a small ya/yu/yo loses its y too
#                   (shi + ya = sha);
#   small_y         the small ya, yu, yo;
#   small_vowel     the small a, i, u, e, o;
#   sokuon          the small tsu: the next consonant written twice;
#   han             a Han character: a space before a next Han character;
#   repeat          the Arabic gemination sign, the iteration marks: the
#                   letter before again;
#   pair_first      a letter that with the next one is a digraph of one
#                   sound (Armenian ու u): nothing of its own then;
#   pair_second     the second letter of such a digraph: the digraph's
#                   letters after the first.
CLASSES = ["plain", "consonant", "nukta", "sign", "lead_vowel", "thai_consonant", "kana",
           "kana_palatal", "small_y", "small_vowel", "sokuon", "han", "repeat", "pair_first",
           "pair_second"]

# Digraphs of one sound, as ICU writes the Armenian vowel u (ICU writes the
# capitalized one "Ow", its letters one by one; it is "U" here as in upper
# case).
DIGRAPHS = {"\u0578\u0582": "u", "\u0548\u0582": "U", "\u0548\u0552": "U"}
C = {name: i for i, name in enumerate(CLASSES)}

INDIC = [(0x0900, "Devanagari"), (0x0980, "Bengali"), (0x0A00, "Gurmukhi"), (0x0A80, "Gujarati"),
         (0x0B00, "Oriya"), (0x0B80, "Tamil"), (0x0C00, "Telugu"), (0x0C80, "Kannada"),
         (0x0D00, "Malayalam")]

# (script, ranges, reference).  ICU's transforms are "Any-Latin; Latin-ASCII",
# Han's "Han-Latin; Latin-ASCII"; the scheme of each is named in
# doc/encodings.md.
SCRIPTS = [
    ("Cyrillic", [(0x0400, 0x052F), (0x1C80, 0x1C8F), (0x2DE0, 0x2DFF), (0xA640, 0xA69F)], "unidecode"),
    ("Greek", [(0x0370, 0x03FF), (0x1F00, 0x1FFF)], "icu"),
    ("Armenian", [(0x0530, 0x058F)], "icu"),
    ("Georgian", [(0x10A0, 0x10FF), (0x1C90, 0x1CBF), (0x2D00, 0x2D2F)], "icu"),
    ("Hebrew", [(0x0590, 0x05FF)], "unidecode"),
    ("Arabic", [(0x0600, 0x06FF), (0x0750, 0x077F), (0x08A0, 0x08FF)], "icu"),
] + [(name, [(base, base + 0x7F)], "indic") for base, name in INDIC] + [
    ("Thai", [(0x0E00, 0x0E7F)], "icu"),
    ("Lao", [(0x0E80, 0x0EFF)], "unidecode"),
    ("Hangul jamo", [(0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F), (0xD7B0, 0xD7FF)], "icu"),
    ("Kana", [(0x3040, 0x30FF), (0x31F0, 0x31FF)], "icu"),
    ("Han", [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFF)], "han"),
]

# Hangul syllables are romanized from their jamo (libchset/romanize.cpp).
HANGUL_SYLLABLES = (0xAC00, 0xD7A3)

# Marks that only accent or point the letter before them, and characters
# that only join or separate: nothing of their own in ASCII, as the accents
# of precomposed letters.  The overlays and enclosing marks are not among
# them.
SILENT = [(0x0300, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF), (0xFE20, 0xFE2F),
          (0x200B, 0x200F), (0x2060, 0x2060), (0xFEFF, 0xFEFF), (0x061C, 0x061C), (0xFE00, 0xFE0F),
          (0x0640, 0x0640), (0x30FC, 0x30FC)]

# Emoji and symbols with an established ASCII form (emoticons), by name.
EMOTICONS = {
    "WHITE SMILING FACE": ":)", "SLIGHTLY SMILING FACE": ":)", "SMILING FACE WITH SMILING EYES": ":)",
    "WHITE FROWNING FACE": ":(", "SLIGHTLY FROWNING FACE": ":(", "FROWNING FACE": ":(",
    "DISAPPOINTED FACE": ":(", "GRINNING FACE": ":D", "SMILING FACE WITH OPEN MOUTH": ":D",
    "SMILING FACE WITH OPEN MOUTH AND SMILING EYES": ":D", "GRINNING FACE WITH SMILING EYES": ":D",
    "WINKING FACE": ";)", "FACE WITH STUCK-OUT TONGUE": ":P",
    "FACE WITH STUCK-OUT TONGUE AND WINKING EYE": ";P", "CRYING FACE": ":'(",
    "FACE WITH OPEN MOUTH": ":O", "NEUTRAL FACE": ":|", "HEAVY BLACK HEART": "<3",
    "BLACK HEART SUIT": "<3", "RED HEART": "<3", "BROKEN HEART": "</3", "THUMBS UP SIGN": "(y)",
    "THUMBS DOWN SIGN": "(n)",
}

LETTER_CATEGORIES = ("L", "M", "N")


def in_ranges(c, ranges):
    return any(lo <= c <= hi for lo, hi in ranges)


def assigned(c):
    return unicodedata.category(chr(c)) not in ("Cn", "Co", "Cs")


# The half rings by which ICU writes the hamza and the ain, in ASCII.
HALF_RINGS = {0x02BE: "'", 0x02BF: "`"}


class Cleaner:
    """ASCII letters from a reference's output: marks dropped, other
    characters through the equivalents; None when something is left that
    ASCII lacks."""

    def __init__(self, table):
        self.table = {**HALF_RINGS, **table}

    def __call__(self, text):
        if text is None:
            return None
        out = []
        for ch in text:
            if unicodedata.category(ch).startswith("M"):
                continue
            if ord(ch) >= 0x80:
                ch = self.table.get(ord(ch), ch)
            out.append(ch)
        text = "".join(out)
        if "[?]" in text or not all(0x20 <= ord(ch) < 0x7F for ch in text):
            return None
        return text


def script_letters(table, nukta_forms):
    """{code point: (letters, class)} for the letters of SCRIPTS; the nukta
    forms of consonants go to NUKTA_FORMS."""
    clean = Cleaner(table)
    roman = {}
    for name, ranges, reference in SCRIPTS:
        chars = [c for lo, hi in ranges for c in range(lo, min(hi, LIMIT - 1) + 1)
                 if assigned(c) and unicodedata.category(chr(c))[0] in LETTER_CATEGORIES
                 and not is_meaning_mark(c)]
        strings = [chr(c) for c in chars]
        if reference == "han":
            icu = icu_transform(strings, "Han-Latin; Latin-ASCII")
            uni = unidecode_strings(strings)
            for c, a, b in zip(chars, icu, uni):
                reading = clean(a) if a != chr(c) else None
                if not reading or not reading.strip():
                    reading = clean(b.strip().lower())
                if reading and reading.strip():
                    roman[c] = (reading.strip(), C["han"])
            continue
        icu = icu_transform(strings, "Any-Latin; Latin-ASCII") if reference != "unidecode" else None
        uni = unidecode_strings(strings)
        for i, c in enumerate(chars):
            mark = unicodedata.category(chr(c)).startswith("M")
            first = clean(icu[i]) if icu and icu[i] != chr(c) else None
            second = clean(uni[i].strip() if not mark else "".join(x for x in uni[i] if x.isalnum()))
            letters = first if first is not None else second
            # An upper-case letter alone reads "TH" in ICU; in a word of
            # lower case it is "Th", and the library writes "TH" within
            # upper case.
            if letters and len(letters) > 1 and letters.isupper() and letters.isalpha():
                letters = letters[0] + letters[1:].lower()
            if letters is not None:
                roman[c] = (letters, C["plain"])
        # A letter that the references lack reads as the letter its name
        # builds on: "CYRILLIC SMALL LETTER EL WITH TAIL" as EL, "... KOMI
        # DE" as DE.
        for c in chars:
            if c in roman or not unicodedata.category(chr(c)).startswith("L"):
                continue
            base = named_base(c)
            if base is not None and base in roman and roman[base][0]:
                roman[c] = (roman[base][0], C["plain"])
        # A capital that the references lack reads as its small letter,
        # capitalized (Georgian Mtavruli).
        for c in chars:
            small = chr(c).lower()
            if c not in roman and len(small) == 1 and ord(small) in roman and roman[ord(small)][0]:
                roman[c] = (roman[ord(small)][0].capitalize(), C["plain"])
        if reference == "indic":
            indic_classes(ranges[0][0], chars, roman, clean, nukta_forms)
        elif name in ("Thai", "Lao"):
            for c in chars:
                if c in roman and unicodedata.category(chr(c)) == "Lo":
                    lead = 0x40 <= (c & 0x7F) <= 0x44
                    consonant = 0x01 <= (c & 0x7F) <= 0x2E
                    if lead or consonant:
                        roman[c] = (roman[c][0], C["lead_vowel" if lead else "thai_consonant"])
        elif name == "Kana":
            kana_classes(chars, roman, clean)
        elif name == "Arabic":
            arabic_marks(chars, roman, clean)
    return roman


def named_base(c):
    """The letter that C's name builds on, when another letter has that name:
    the name without its "WITH ..." part, or without one qualifying word
    after "LETTER"."""
    name = unicodedata.name(chr(c), "")
    head, sep, rest = name.partition(" LETTER ")
    if not sep:
        return None
    words = rest.split(" WITH ")[0].split()
    tries = [words] + [words[:i] + words[i + 1:] for i in range(len(words))]
    for w in tries:
        if not w:
            continue
        try:
            other = ord(unicodedata.lookup(f"{head} LETTER {' '.join(w)}"))
        except KeyError:
            continue
        if other != c:
            return other
    return None


def indic_classes(base, chars, roman, clean, nukta_forms):
    """Consonants without their inherent vowel, signs and nuktas: ICU's
    reading of each after the script's KA and before its virama; and the
    consonants that a nukta after them makes another (क + ़ = q)."""
    ka, virama = chr(base + 0x15), chr(base + 0x4D)
    consonants = [c for c in chars if unicodedata.category(chr(c)) == "Lo"]
    alone = icu_transform([chr(c) for c in consonants], "Any-Latin; Latin-ASCII")
    dead = icu_transform([chr(c) + virama for c in consonants], "Any-Latin; Latin-ASCII")
    for c, a, d in zip(consonants, alone, dead):
        a, d = clean(a), clean(d)
        if a and d is not None and a.endswith("a") and a[:-1] == d:
            roman[c] = (d, C["consonant"])
    # A chillu letter is its consonant without a vowel (Malayalam).
    by_name = {unicodedata.name(chr(c), ""): c for c in consonants}
    chillus = [c for c in chars if "CHILLU" in unicodedata.name(chr(c), "") and c not in roman]
    bases = [by_name.get(unicodedata.name(chr(c)).replace("CHILLU ", "") + "A") for c in chillus]
    found = [(c, b) for c, b in zip(chillus, bases) if b is not None]
    for (c, b), d in zip(found, icu_transform([chr(b) + virama for _, b in found],
                                               "Any-Latin; Latin-ASCII")):
        if clean(d):
            roman[c] = (clean(d), C["plain"])
    marks = [c for c in chars if unicodedata.category(chr(c)).startswith("M")]
    ka_alone, ka_dead = (clean(x) for x in icu_transform([ka, ka + virama], "Any-Latin; Latin-ASCII"))
    after = icu_transform([ka + chr(c) for c in marks], "Any-Latin; Latin-ASCII")
    nukta = None
    for c, x in zip(marks, after):
        x = clean(x)
        name = unicodedata.name(chr(c), "")
        if "NUKTA" in name:
            roman[c] = ("", C["nukta"])
            nukta = chr(c)
        elif x is None:
            continue
        elif ("VOWEL SIGN" in name or "VIRAMA" in name) and x.startswith(ka_dead):
            roman[c] = (x[len(ka_dead):], C["sign"])
        elif x.startswith(ka_alone):
            roman[c] = (x[len(ka_alone):], C["plain"])
    if nukta is None:
        return
    plain = [c for c in consonants if roman.get(c, (None, -1))[1] == C["consonant"]]
    dotted = icu_transform([chr(c) + nukta + virama for c in plain], "Any-Latin; Latin-ASCII")
    for c, d in zip(plain, dotted):
        d = clean(d)
        if d and d != roman[c][0]:
            nukta_forms[c] = d


def kana_classes(chars, roman, clean):
    """ICU marks a small kana alone by "~"; the classes come from its
    reading of each kana before a small ya of its own script."""
    small = {}
    for c in chars:
        name = unicodedata.name(chr(c), "")
        if c in roman and name.split()[1:2] == ["LETTER"] and " SMALL " in name:
            last = name.split()[-1]
            cls = ("small_y" if last in ("YA", "YU", "YO") else
                   "small_vowel" if last in ("A", "I", "U", "E", "O") else
                   "sokuon" if last == "TU" else None)
            if cls:
                small[c] = cls
    for c in chars:
        if c in roman:
            roman[c] = (roman[c][0].lstrip("~"), C[small.get(c, "plain")])
    syllables = [c for c in chars if c in roman and c not in small and len(roman[c][0]) > 1
                 and roman[c][0][-1] in "aiueo" and roman[c][0][-2] not in "aiueo"]
    joined = icu_transform([chr(c) + ("\u30E3" if c >= 0x30A0 else "\u3083") for c in syllables],
                           "Any-Latin; Latin-ASCII")
    for c, j in zip(syllables, joined):
        stem = roman[c][0][:-1]
        palatal = roman[c][0].endswith("i") and clean(j) == stem + "a"
        roman[c] = (roman[c][0], C["kana_palatal" if palatal else "kana"])


def arabic_marks(chars, roman, clean):
    """The vowel marks as ICU reads them after BEH; the shadda repeats."""
    marks = [c for c in chars if unicodedata.category(chr(c)).startswith("M")]
    after = icu_transform(["\u0628" + chr(c) for c in marks], "Any-Latin; Latin-ASCII")
    for c, x in zip(marks, after):
        x = clean(x)
        if c == 0x0651:
            roman[c] = ("", C["repeat"])
        elif x is not None and x.startswith("b"):
            roman[c] = (x[1:], C["plain"])


# The classes whose letters a compatibility form joins as they are: the
# square katakana words read letter by letter.
JOINED = (C["plain"], C["kana"], C["kana_palatal"])

# The iteration marks of Han and kana (the voiced ones aside).
ITERATION_MARKS = (0x3005, 0x309D, 0x30FD)


def romanization(table, chars, nukta_forms):
    roman = script_letters(table, nukta_forms)
    for c in ITERATION_MARKS:
        roman[c] = ("", C["repeat"])
    for pair in DIGRAPHS:
        first, second = (ord(x) for x in pair)
        roman[first] = (roman[first][0], C["pair_first"])
        roman[second] = (roman[second][0], C["pair_second"])
    for lo, hi in SILENT:
        for c in range(lo, hi + 1):
            if assigned(c) and not is_meaning_mark(c) and c not in table:
                roman.setdefault(c, ("", C["plain"]))
    for c in chars:
        name = unicodedata.name(chr(c), "")
        if name in EMOTICONS and c not in table:
            roman[c] = (EMOTICONS[name], C["plain"])
    # Compatibility forms (halfwidth kana, presentation forms, circled and
    # parenthesized letters) read as what they decompose to; not the Greek
    # letters that stand for units and quantities (the micro sign as "m"
    # would make micrometres millimetres).
    greek = next(ranges for name, ranges, _ in SCRIPTS if name == "Greek")
    for c in chars:
        if c in roman or holds_meaning_mark(c) or in_ranges(c, [HANGUL_SYLLABLES]):
            continue
        parts = unicodedata.normalize("NFKD", chr(c))
        if any(in_ranges(ord(p), greek) for p in parts):
            continue
        if parts == chr(c):
            continue
        if len(parts) == 1 and ord(parts) in roman:
            roman[c] = roman[ord(parts)]
        elif all(ord(p) < 0x80 or roman.get(ord(p), (None, -1))[1] in JOINED for p in parts) \
                and any(roman.get(ord(p), ("",))[0] for p in parts):
            roman[c] = ("".join(p if ord(p) < 0x80 else roman[ord(p)][0] for p in parts), C["plain"])
    return roman


def write_romanization(roman, nukta_forms, out):
    """Runs of code points of one class, each letter an offset into a pool
    of NUL-terminated ASCII strings (0xFFFF: none); the nukta forms as pairs
    of a consonant and an offset."""
    pool = bytearray()
    where = {}

    def intern(text):
        if text not in where:
            where[text] = len(pool)
            pool.extend(text.encode() + b"\0")
        return where[text]

    runs = []  # [first, count, class, start]
    index = []
    for c in sorted(roman):
        letters, cls = roman[c]
        last = runs[-1] if runs else None
        if last and last[2] == cls and c - (last[0] + last[1]) < 8:
            gap = c - (last[0] + last[1])
            index.extend([0xFFFF] * gap)
            last[1] += gap + 1
        else:
            runs.append([c, 1, cls, len(index)])
        index.append(intern(letters))
    assert len(pool) < 0xFFFF and all(r[1] < 0x10000 for r in runs)

    def rows(values, fmt):
        return "\n".join("    " + " ".join(fmt(v) for v in values[i:i + 12])
                         for i in range(0, len(values), 12))

    def pool_rows():
        lines, line = [], ""
        for b in pool:
            ch = chr(b)
            piece = "\\000" if b == 0 else ("\\" + ch if ch in "\\\"" else ch)
            line += piece
            if b == 0 and len(line) > 90:
                lines.append(f'    "{line}"')
                line = ""
        if line:
            lines.append(f'    "{line}"')
        return "\n".join(lines)

    with open(out, "w") as f:
        f.write(f"// Generated by tools/gen_translit.py from {ROMAN_SOURCE}; do not edit.\n")
        f.write('#include "romanize.h"\n\nnamespace chset {\n\n')
        f.write(f"const size_t roman_run_count = {len(runs)};\n\n")
        f.write("// {first code point, count, class, first index}, in ascending order.\n")
        f.write(f"const RomanRun roman_runs[{len(runs)}] = {{\n")
        f.write(rows(runs, lambda r: f"{{0x{r[0]:04X}, {r[1]}, RomanClass::{CLASSES[r[2]]}, {r[3]}}},")
                .replace("}, {", "}, {"))
        f.write("\n};\n\n")
        f.write("// Where each letter's ASCII form begins in roman_pool; 0xFFFF: none.\n")
        f.write(f"const uint16_t roman_index[{len(index)}] = {{\n{rows(index, lambda v: f'0x{v:04X},')}\n}};\n\n")
        pairs = [(ord(p[0]), ord(p[1]), intern(DIGRAPHS[p])) for p in sorted(DIGRAPHS)]
        f.write(f"const size_t roman_pair_count = {len(pairs)};\n\n")
        f.write("// {first letter, second letter, the digraph's letters}, in ascending order.\n")
        f.write(f"const RomanPair roman_pairs[{len(pairs)}] = {{\n")
        f.write(rows(pairs, lambda p: f"{{0x{p[0]:04X}, 0x{p[1]:04X}, {p[2]}}},"))
        f.write("\n};\n\n")
        forms = [(c, intern(nukta_forms[c])) for c in sorted(nukta_forms)]
        f.write(f"const size_t roman_nukta_form_count = {len(forms)};\n\n")
        f.write("// {consonant, its letters before a nukta}, in ascending order.\n")
        f.write(f"const RomanForm roman_nukta_forms[{len(forms)}] = {{\n")
        f.write(rows(forms, lambda p: f"{{0x{p[0]:04X}, {p[1]}}},"))
        f.write("\n};\n\n")
        f.write(f"const char roman_pool[{len(pool) + 1}] =\n{pool_rows()};\n\n")
        f.write("}  // namespace chset\n")
    print(f"{out}: {len(roman)} characters in {len(runs)} runs, {len(pool)} pool bytes")


def main(out_dir=os.path.dirname(OUT)):
    chars = list(candidates())
    icu = icu_latin_ascii(chars)
    nfkd = unistring_nfkd()
    symbols = [c for c in chars if unicodedata.category(chr(c))[0] in "SPZ"]
    uni = unidecode(symbols)
    table = {}
    for c in chars:
        if holds_meaning_mark(c):
            if c in NEGATED_FORMS:
                table[c] = NEGATED_FORMS[c]
            continue
        for source in (icu, nfkd, uni):
            r = source.get(c)
            if r and "\ufffd" not in r:
                table[c] = r
                break

    def resolve(c, seen):
        if c not in table or c in seen:
            return chr(c)
        return "".join(resolve(ord(ch), seen | {c}) for ch in table[c])

    table = {c: "".join(resolve(ord(ch), {c}) for ch in r) for c, r in table.items()}

    write_equivalents(table, os.path.join(out_dir, "translit.cpp"))
    nukta_forms = {}
    roman = romanization(table, chars, nukta_forms)
    write_romanization(roman, nukta_forms, os.path.join(out_dir, "romanize.cpp"))


def write_equivalents(table, out):
    keys = sorted(table)
    pool = []
    offsets = []
    for c in keys:
        offsets.append(len(pool))
        pool.extend(ord(ch) for ch in table[c])
    offsets.append(len(pool))

    def rows(values, width):
        return "\n".join("    " + " ".join(f"0x{v:0{width}X}," for v in values[i:i + 12])
                         for i in range(0, len(values), 12))

    with open(out, "w") as f:
        f.write(f"// Generated by tools/gen_translit.py from {SOURCE}; do not edit.\n")
        f.write('#include "translit.h"\n\nnamespace chset {\n\n')
        f.write(f"const size_t translit_count = {len(keys)};\n\n")
        f.write(f"// The characters that have an equivalent, in ascending order.\n")
        f.write(f"const char32_t translit_keys[{len(keys)}] = {{\n{rows(keys, 5)}\n}};\n\n")
        f.write(f"// Where each equivalent begins in translit_pool; one more marks the end.\n")
        f.write(f"const uint32_t translit_offsets[{len(offsets)}] = {{\n{rows(offsets, 5)}\n}};\n\n")
        f.write(f"const char32_t translit_pool[{len(pool)}] = {{\n{rows(pool, 4)}\n}};\n\n")
        f.write("}  // namespace chset\n")
    print(f"{out}: {len(keys)} characters, {len(pool)} pool entries")


if __name__ == "__main__":
    main(*sys.argv[1:])
