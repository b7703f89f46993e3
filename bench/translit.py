#!/usr/bin/env python3
"""How far //TRANSLIT romanizes real text: a measurement, not a test.

One command, from the top of the tree, after building into build/:

    bench/translit.py [--build DIR] [--langs ru,uk,...] [--readme]

Over the translated messages of each language (the installed gettext
catalogues, as bench/run.py finds and caches them), it counts

- the letters (Unicode category L) beyond ASCII, and the share of them that
  chset writes in ASCII with -t ASCII//TRANSLIT (each letter on its own,
  through build/tests/chset_dump);
- the words (runs of letters, marks and digits holding a letter beyond
  ASCII), by the script of their first such letter, and how often chset
  writes a word as ICU's `Any-Latin; Latin-ASCII` writes it and as
  Text::Unidecode writes it, ignoring letter case and spaces (the
  references differ in both: Text::Unidecode capitalizes Han syllables and
  ends each with a space).

With --readme the table replaces the one in bench/README.md.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_translit  # noqa: E402
import run as corpus  # noqa: E402

LANGS = ["ru", "uk", "el", "he", "ar", "fa", "hi", "bn", "pa", "gu", "or", "ta", "te", "kn", "ml",
         "th", "lo", "hy", "ka", "ja", "zh_CN", "ko", "de"]
MARKER = ("<!-- translit table: begin -->", "<!-- translit table: end -->")


def script_of(c):
    for name, ranges, _ in gen_translit.SCRIPTS:
        if gen_translit.in_ranges(c, ranges):
            return "Kana" if name == "Kana" else name
    if gen_translit.in_ranges(c, [gen_translit.HANGUL_SYLLABLES]):
        return "Hangul"
    if c < 0x250 or 0x1E00 <= c <= 0x1EFF:
        return "Latin"
    return "other"


def words_of(line):
    return re.findall(r"[^\W_]+(?:[\u0300-\u036F\u0900-\u0DFF\u0E00-\u0EFF\u200C\u200D]+[^\W_]*)*",
                      line)


def ours(build, items, mode):
    """What chset makes of each item: "dump" gives OK or not per character."""
    if mode == "dump":
        out = subprocess.run([os.path.join(build, "tests", "chset_dump"), "encode", "ASCII//TRANSLIT"],
                             input="".join(f"{ord(c):04X}\n" for c in items), capture_output=True,
                             text=True, check=True).stdout.splitlines()
        return [line.startswith("OK") for line in out]
    out = subprocess.run([os.path.join(build, "chset"), "-c", "-f", "UTF-8", "-t", "ASCII//TRANSLIT"],
                         input="".join(w + "\n" for w in items).encode(), capture_output=True).stdout
    return out.decode("ascii").split("\n")[:len(items)]


def folded(text):
    return re.sub(r"\s+", "", text).lower()


def measure(build, lang):
    lines = corpus.messages(lang)["translated"]
    letters = collections.Counter(c for line in lines for c in line
                                  if ord(c) >= 0x80 and unicodedata.category(c).startswith("L"))
    distinct = sorted(letters)
    converted = dict(zip(distinct, ours(build, distinct, "dump")))
    total = sum(letters.values())
    done = sum(n for c, n in letters.items() if converted[c])
    missing = sorted((c for c in distinct if not converted[c]), key=lambda c: -letters[c])
    words = collections.Counter(w for line in lines for w in words_of(line)
                                if any(ord(c) >= 0x80 and unicodedata.category(c).startswith("L")
                                       for c in w))
    ws = sorted(words)
    mine = ours(build, ws, "words")
    icu = gen_translit.icu_transform(ws, "Any-Latin; Latin-ASCII")
    uni = gen_translit.unidecode_strings(ws)
    per_script = collections.defaultdict(lambda: [0, 0, 0])
    for w, m, i, u in zip(ws, mine, icu, uni):
        first = next(ord(c) for c in w if ord(c) >= 0x80 and unicodedata.category(c).startswith("L"))
        row = per_script[script_of(first)]
        n = words[w]
        row[0] += n
        row[1] += n * (folded(m) == folded(i))
        row[2] += n * (folded(m) == folded(u))
    return total, done, missing, per_script


def table(build, langs):
    rows = ["| language | letters beyond ASCII | with an ASCII form | script | words | as ICU | as Text::Unidecode |",
            "|---|---:|---:|---|---:|---:|---:|"]
    for lang in langs:
        try:
            total, done, missing, per_script = measure(build, lang)
        except SystemExit as e:
            print(f"{lang}: {e}", file=sys.stderr)
            continue
        share = f"{100 * done / total:.2f} %" if total else "-"
        if missing:
            print(f"{lang}: without an ASCII form: {''.join(missing[:40])}", file=sys.stderr)
        first = True
        for script, (n, as_icu, as_uni) in sorted(per_script.items(), key=lambda kv: -kv[1][0]):
            if n < 20 and not first:
                continue
            head = f"| {lang} | {total} | {share} |" if first else "| | | |"
            rows.append(f"{head} {script} | {n} | {100 * as_icu / n:.0f} % | {100 * as_uni / n:.0f} % |")
            first = False
    return "\n".join(rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--langs", default=",".join(LANGS))
    ap.add_argument("--readme", action="store_true")
    a = ap.parse_args()
    text = table(a.build, a.langs.split(","))
    print(text)
    if a.readme:
        path = os.path.join(HERE, "README.md")
        with open(path, encoding="utf-8") as f:
            readme = f.read()
        begin, end = readme.index(MARKER[0]), readme.index(MARKER[1])
        with open(path, "w", encoding="utf-8") as f:
            f.write(readme[:begin + len(MARKER[0])] + "\n" + text + "\n" + readme[end:])


if __name__ == "__main__":
    main()
