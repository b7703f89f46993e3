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

Usage: tools/gen_translit.py [OUTPUT]   (default: libchset/tables/translit.cpp)
Needs: uconv (icu-devtools), libunistring-dev, a C compiler, libtext-unidecode-perl.
"""
import os
import subprocess
import sys
import tempfile
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "libchset", "tables", "translit.cpp")
SOURCE = f"ICU {subprocess.run(['uconv', '--version'], capture_output=True, text=True).stdout.split()[-1]} Latin-ASCII, libunistring NFKD, Text::Unidecode"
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


def icu_latin_ascii(chars):
    text = DELIMITER.join(chr(c) for c in chars)
    out = subprocess.run(["uconv", "-f", "UTF-8", "-t", "UTF-8", "-x", "Latin-ASCII"],
                         input=text.encode(), capture_output=True, check=True).stdout.decode()
    results = out.split(DELIMITER)
    assert len(results) == len(chars)
    return {c: results[i] for i, c in enumerate(chars) if results[i] != chr(c)}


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


def main(out=OUT):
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
