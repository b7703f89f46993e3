#!/usr/bin/env python3
"""How often detection is right: chset against libuchardet's `uchardet`
command and ICU's detector, on the same samples.

One command: bench/detect.py [--build DIR] [--samples N] [--readme]

The samples are made from the translated messages installed on this
machine, as bench/run.py makes its corpus: for each encoding, lines of the
languages written in it, kept when the encoding holds all their characters,
joined in a shuffled order into samples of whole lines of at most 256 B,
2 KB, 16 KB and 64 KB, encoded by chset.  A detection is right when
converting the sample from the encoding named gives exactly the text it was
made from (a leading U+FEFF aside, so that a marked UTF-16 sample named
UTF-16LE counts as right too): CP1252 is right for Latin-1 text without C1
controls, SHIFT_JIS is wrong for CP932 text with a fullwidth tilde.

chset is asked through chset_detect in build/libchset.so (what --detect and
-f AUTO call), ICU through ucsdet in libicui18n (its best match), uchardet
through its command, one process per sample.  The names of the peers are
resolved by chset's own name lookup; a name chset does not know counts as
wrong.  With --readme the table replaces the one in bench/README.md.
"""
import argparse
import collections
import ctypes
import ctypes.util
import glob
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import run as corpus  # noqa: E402  (the corpus of translated messages)

SIZES = [256, 2048, 16384, 65536]
SIZE_NAMES = {256: "256 B", 2048: "2 KB", 16384: "16 KB", 65536: "64 KB"}

# Each encoding and the languages whose translations its samples are made
# of, in turn.
ENCODINGS = [
    ("CP1252", ["fr", "de", "es", "pt", "it"]),
    ("ISO-8859-1", ["fr", "de", "es", "pt", "it"]),
    ("ISO-8859-15", ["fr", "de", "es", "pt", "it"]),
    ("CP1250", ["cs", "pl", "hu", "sk", "sl", "hr"]),
    ("ISO-8859-2", ["cs", "pl", "hu", "sk", "sl", "hr"]),
    ("CP1251", ["ru", "uk", "bg"]),
    ("ISO-8859-5", ["ru", "bg"]),
    ("KOI8-R", ["ru"]),
    ("KOI8-U", ["uk"]),
    ("CP866", ["ru"]),
    ("CP1253", ["el"]),
    ("ISO-8859-7", ["el"]),
    ("CP1254", ["tr"]),
    ("ISO-8859-9", ["tr"]),
    ("CP1255", ["he"]),
    ("ISO-8859-8", ["he"]),
    ("CP1256", ["ar"]),
    ("ISO-8859-6", ["ar"]),
    ("CP1257", ["lt", "lv", "et"]),
    ("ISO-8859-13", ["lt", "lv", "et"]),
    ("TIS-620", ["th"]),
    ("CP874", ["th"]),
    ("EUC-JP", ["ja"]),
    ("SHIFT_JIS", ["ja"]),
    ("CP932", ["ja"]),
    ("ISO-2022-JP", ["ja"]),
    ("GB18030", ["zh_CN"]),
    ("GBK", ["zh_CN"]),
    ("BIG5", ["zh_TW"]),
    ("BIG5-HKSCS", ["zh_HK"]),
    ("EUC-KR", ["ko"]),
    ("CP949", ["ko"]),
    ("ISO-2022-KR", ["ko"]),
    ("UTF-8", ["fr", "ru", "el", "ja", "zh_CN", "ko", "ar", "he", "th", "tr"]),
    ("UTF-16LE", ["fr", "ru", "ja", "zh_CN", "ko", "ar"]),
    ("UTF-16BE", ["fr", "ru", "ja", "zh_CN", "ko", "ar"]),
    ("UTF-16LE+mark", ["fr", "ru", "ja", "zh_CN", "ko", "ar"]),
    ("UTF-16BE+mark", ["fr", "ru", "ja", "zh_CN", "ko", "ar"]),
]
MARKS = {"UTF-16LE+mark": b"\xff\xfe", "UTF-16BE+mark": b"\xfe\xff"}

# ICU's names that chset knows by another name.
ICU_RENAMES = {"ISO-8859-8-I": "ISO-8859-8", "ISO-8859-6-I": "ISO-8859-6",
               "IBM424_rtl": "IBM424", "IBM424_ltr": "IBM424",
               "IBM420_rtl": "IBM420", "IBM420_ltr": "IBM420"}


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ------------------------------------------------------------ the library

class Library:
    """chset_detect and conversions through build/libchset.so."""

    def __init__(self, build):
        self.lib = ctypes.CDLL(os.path.join(build, "libchset.so"))
        self.lib.chset_detect.restype = ctypes.c_char_p
        self.lib.chset_detect.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
        self.lib.libchset_open.restype = ctypes.c_void_p
        self.lib.libchset_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.lib.libchset.restype = ctypes.c_size_t
        self.lib.libchset.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                                      ctypes.POINTER(ctypes.c_size_t),
                                      ctypes.POINTER(ctypes.c_char_p),
                                      ctypes.POINTER(ctypes.c_size_t)]
        self.lib.libchset_close.argtypes = [ctypes.c_void_p]

    def detect(self, data):
        name = self.lib.chset_detect(data, len(data), 1)
        return name.decode() if name else None

    def convert(self, data, tocode, fromcode):
        """DATA converted, or None when the names are unknown or it fails."""
        cd = self.lib.libchset_open(tocode.encode(), fromcode.encode())
        if cd is None or cd == ctypes.c_void_p(-1).value:
            return None
        try:
            room = len(data) * 4 + 64
            out = ctypes.create_string_buffer(room)
            inp = ctypes.c_char_p(data)
            inleft = ctypes.c_size_t(len(data))
            outp = ctypes.cast(out, ctypes.c_char_p)
            outleft = ctypes.c_size_t(room)
            failed = ctypes.c_size_t(-1).value
            if self.lib.libchset(cd, ctypes.byref(inp), ctypes.byref(inleft),
                                 ctypes.byref(outp), ctypes.byref(outleft)) == failed:
                return None
            if self.lib.libchset(cd, None, None, ctypes.byref(outp),
                                 ctypes.byref(outleft)) == failed:
                return None
            return out.raw[:room - outleft.value]
        finally:
            self.lib.libchset_close(cd)


class Icu:
    """ICU's detector, ucsdet, through libicui18n."""

    def __init__(self):
        path = ctypes.util.find_library("icui18n")
        if path is None:
            sys.exit("libicui18n is missing (libicu-dev)")
        self.lib = ctypes.CDLL(path)
        version = None
        for v in range(99, 40, -1):
            if hasattr(self.lib, "ucsdet_open_%d" % v):
                version = v
                break
        if version is None:
            sys.exit("no ucsdet in " + path)

        def fn(name, restype, *argtypes):
            f = getattr(self.lib, "%s_%d" % (name, version))
            f.restype = restype
            f.argtypes = list(argtypes)
            return f

        p = ctypes.c_void_p
        err = ctypes.POINTER(ctypes.c_int)
        self.open = fn("ucsdet_open", p, err)
        self.set_text = fn("ucsdet_setText", None, p, ctypes.c_char_p, ctypes.c_int32, err)
        self.detect_one = fn("ucsdet_detect", p, p, err)
        self.get_name = fn("ucsdet_getName", ctypes.c_char_p, p, err)
        self.close = fn("ucsdet_close", None, p)
        self.version = version

    def detect(self, data):
        status = ctypes.c_int(0)
        det = self.open(ctypes.byref(status))
        try:
            buf = ctypes.create_string_buffer(data, len(data))
            self.set_text(det, buf, len(data), ctypes.byref(status))
            match = self.detect_one(det, ctypes.byref(status))
            if not match or status.value > 0:
                return None
            name = self.get_name(match, ctypes.byref(status)).decode()
            return ICU_RENAMES.get(name, name)
        finally:
            self.close(det)


def uchardet(path):
    out = subprocess.run(["uchardet", path], capture_output=True, text=True).stdout.strip()
    return None if out in ("", "unknown") else out


# ------------------------------------------------------------ the samples

def encodable_lines(lib, lines, encoding):
    """The lines whose characters ENCODING holds and reads back alike."""
    target = encoding.split("+")[0]
    chars = sorted({c for line in lines for c in line if c != "\n"})
    kept = set()
    for c in chars:
        raw = lib.convert(c.encode(), target, "UTF-8")
        if raw is not None and lib.convert(raw, "UTF-8", target) == c.encode():
            kept.add(c)
    return [line for line in lines if all(c in kept or c == "\n" for c in line)]


def make_samples(lib, encoding, langs, count, seed):
    """COUNT samples of each size: (size, bytes, text)."""
    target = encoding.split("+")[0]
    mark = MARKS.get(encoding, b"")
    pools = []
    for lang in langs:
        lines = encodable_lines(lib, corpus.messages(lang)["translated"], encoding)
        # Lines that say something: a few words at least.
        lines = [line for line in lines if len(line) >= 12]
        if lines:
            pools.append(lines)
    if not pools:
        sys.exit("no lines for " + encoding)
    rng = random.Random(seed)
    samples = []
    for size in SIZES:
        for k in range(count):
            pool = pools[k % len(pools)]
            text = []
            used = len(mark)
            for _ in range(100000):
                line = rng.choice(pool)
                raw = lib.convert(line.encode(), target, "UTF-8")
                if raw is None:
                    continue
                if used + len(raw) > size:
                    if used > size * 3 // 4 or len(text) > 0 and used + 64 > size:
                        break
                    continue
                text.append(line)
                used += len(raw)
            while text:
                data = lib.convert("".join(text).encode(), target, "UTF-8")
                if len(mark) + len(data) <= size:
                    break
                text.pop()
            if not text:
                continue
            samples.append((size, mark + data, "".join(text)))
    return samples


def right(lib, data, text, name):
    if name is None:
        return False
    out = lib.convert(data, "UTF-8", name)
    if out is None:
        return False
    got = out.decode("utf-8", "replace")
    if got.startswith("\ufeff"):
        got = got[1:]
    return got == text


# ------------------------------------------------------------ the table

def render(results, counts):
    tools = ["chset", "uchardet", "ICU"]
    head = "| Encoding | " + " | ".join(
        "%s %s" % (SIZE_NAMES[s], t) for s in SIZES for t in tools) + " |"
    lines = [head, "|---|" + "---:|" * (len(SIZES) * len(tools))]

    def cell(ok, n):
        return "%.0f" % (100.0 * ok / n) if n else "-"

    for encoding, _ in ENCODINGS:
        row = [encoding]
        for s in SIZES:
            for t in tools:
                row.append(cell(results[(encoding, s, t)], counts[(encoding, s)]))
        lines.append("| " + " | ".join(row) + " |")
    row = ["**all**"]
    for s in SIZES:
        n = sum(counts[(e, s)] for e, _ in ENCODINGS)
        for t in tools:
            ok = sum(results[(e, s, t)] for e, _ in ENCODINGS)
            row.append("**%.1f**" % (100.0 * ok / n))
    lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def update_readme(table, note):
    path = os.path.join(HERE, "README.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin, end = "<!-- detect table begin -->", "<!-- detect table end -->"
    block = begin + "\n" + note + "\n\n" + table + "\n" + end
    if begin in text:
        text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda m: block, text,
                      flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--samples", type=int, default=40, help="samples per encoding and size")
    ap.add_argument("--only", help="encodings, separated by commas")
    ap.add_argument("--readme", action="store_true")
    ap.add_argument("--misses", action="store_true", help="log chset's wrong answers")
    a = ap.parse_args()
    lib = Library(a.build)
    icu = Icu()
    only = set(a.only.split(",")) if a.only else None
    results = collections.Counter()
    counts = collections.Counter()
    tmp = os.path.join(corpus.CORPUS, "detect")
    os.makedirs(tmp, exist_ok=True)
    for f in glob.glob(os.path.join(tmp, "*")):
        os.remove(f)
    for index, (encoding, langs) in enumerate(ENCODINGS):
        if only and encoding not in only:
            continue
        samples = make_samples(lib, encoding, langs, a.samples, 1000 + index)
        for k, (size, data, text) in enumerate(samples):
            path = os.path.join(tmp, "sample")
            with open(path, "wb") as f:
                f.write(data)
            answers = {"chset": lib.detect(data), "uchardet": uchardet(path),
                       "ICU": icu.detect(data)}
            counts[(encoding, size)] += 1
            for tool, name in answers.items():
                ok = right(lib, data, text, name)
                results[(encoding, size, tool)] += ok
                if a.misses and tool == "chset" and not ok:
                    log("  %s %s: chset says %s (uchardet %s, ICU %s)" % (
                        encoding, SIZE_NAMES[size], name, answers["uchardet"], answers["ICU"]))
        log("%-14s %s" % (encoding, "  ".join(
            "%s %3.0f/%3.0f/%3.0f" % (SIZE_NAMES[s], *(
                100.0 * results[(encoding, s, t)] / max(counts[(encoding, s)], 1)
                for t in ("chset", "uchardet", "ICU"))) for s in SIZES)))
    table = render(results, counts) if not only else None
    if table:
        print(table)
        if a.readme:
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libuchardet0"],
                                     capture_output=True, text=True).stdout or "?"
            note = ("Per cent right, %d samples per encoding and size; uchardet %s, ICU %d." %
                    (a.samples, version, icu.version))
            update_readme(table, note)


if __name__ == "__main__":
    main()
