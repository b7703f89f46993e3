#!/usr/bin/env python3
"""Holds IBM's EUC and Korean code pages (libchset/cjk/ibm_euc.cpp) against
ICU's converters (libicuuc through ctypes), both ways: every byte, every
pair of bytes, every EUC-JP triple 0x8F b2 b3 and EUC-TW code 0x8E P R C
with GR bytes, and every Unicode scalar value.  Encoding is held against
what ICU writes with fallbacks off.  The deliberate deviations are listed
by name in DEVIATIONS with the encodings they apply to; the sweep fails
where ICU comes to agree with one, or where one no longer applies in one of
its encodings.

Names: every alias that ICU gives a converter and opens it with must name
the encoding here (`chset -l` lists it on the encoding's line), but those
that KEPT gives another meaning.
"""

import ctypes
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from icu_converter import Icu  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")
CHSET = os.environ.get("CHSET", "chset")

# (our name, ICU's converter, the form of its codes)
ENCODINGS = [
    ("IBM1363", "ibm-1363_P110-1997", "korean"),
    ("IBM1363C", "ibm-1363_P11B-1998", "korean"),
    ("IBM949", "ibm-949_P110-1999", "korean"),
    ("IBM949C", "ibm-949_P11A-1999", "korean"),
    ("IBM970", "ibm-970_P110_P110-2006_U2", "korean"),
    ("IBM971", "ibm-971_P100-1995", "dbcs"),
    ("IBM33722", "ibm-33722_P120-1999", "japanese"),
    ("IBM-EUCJP", "ibm-33722_P12A_P12A-2009_U2", "japanese"),
    ("IBM954", "ibm-954_P101-2007", "japanese"),
    ("IBM964", "ibm-964_P110-1999", "taiwanese"),
    ("IBM1383", "ibm-1383_P110-1999", "korean"),
]

# ICU's aliases that name another encoding here: Microsoft's code page, and
# EUC-KR and GB2312 from Python's tables, as the web and Python mean them.
KEPT = {"cp949": "CP949", "949": "CP949", "EUC-KR": "EUC-KR", "csEUCKR": "EUC-KR",
        "GB2312": "GB2312", "csGB2312": "GB2312", "EUC-CN": "GB2312"}

DEVIATIONS = {
    "bytes outside GR": (
        "in IBM971, pairs of GR bytes only, a byte outside 0xA1..0xFE is invalid "
        "at once, also at the end of the input (ICU waits for a second byte after "
        "any byte)", ["IBM971"]),
    "private-use fallback": (
        "U+F86F, which ICU writes even with fallbacks off as 8FF3B8, the code "
        "of another character, is unconvertible", ["IBM33722", "IBM-EUCJP", "IBM954"]),
    "icu drops ignorables": (
        "characters that ICU writes as nothing (default-ignorable code points "
        "such as U+034F) are unconvertible", [e[0] for e in ENCODINGS]),
}

TRUNCATED = 11  # U_TRUNCATED_CHAR_FOUND


class Sweep:
    def __init__(self):
        self.failures = []
        self.deviated = {(name, e): 0 for name, (_, encodings) in DEVIATIONS.items()
                         for e in encodings}

    def deviate(self, name, where, reference, ours):
        if (name, where[0]) not in self.deviated:
            self.failures.append(f"{name}: not listed for {where[0]}, at {where!r}")
            self.deviated[name, where[0]] = 0
        self.deviated[name, where[0]] += 1
        if reference == ours:
            self.failures.append(f"{name}: ICU agrees now at {where!r}")
        return ours

    def compare(self, encoding, what, mode, inputs, expected):
        out = subprocess.run([DUMP, mode, encoding], input="\n".join(inputs) + "\n",
                             capture_output=True, text=True, check=True).stdout
        got = out.split("\n")[:-1]
        if len(got) != len(inputs):
            sys.exit(f"chset_dump {mode} {encoding}: {len(got)} lines for {len(inputs)}")
        bad = [(i, e, g) for i, e, g in zip(inputs, expected, got) if e != g]
        self.failures.extend(f"{encoding} {what} {i}: expected '{e}', got '{g}'"
                             for i, e, g in bad[:10])
        if len(bad) > 10:
            self.failures.append(f"{encoding} {what}: {len(bad) - 10} more")
        print(f"{encoding} {what}: {len(inputs)} lines, {len(bad)} mismatches")


def scalars(text):
    return [ord(c) for c in text.encode("utf-16-le", "surrogatepass").decode("utf-16-le")]


def icu_line(icu, data):
    """What ICU makes of DATA as chset_dump prints it for a whole code: OK
    with its characters, or where the first one fails (ILSEQ or EINVAL 0)."""
    err = ctypes.c_int(0)
    icu.to_u(icu.c, icu.buf, 32, data, len(data), ctypes.byref(err))
    if err.value > 0:
        return "EINVAL 0" if err.value == TRUNCATED else "ILSEQ 0"
    text = icu.decode(data)
    return " ".join([f"OK {len(data)}"] + [f"{c:04X}" for c in scalars(text)])


def sweep_decode(s, name, icu, form):
    singles = [bytes([b]) for b in range(256)]
    expected = [icu_line(icu, b) for b in singles]
    if form == "dbcs":
        expected = [e if 0xA1 <= b <= 0xFE else s.deviate("bytes outside GR", (name, b), e, "ILSEQ 0")
                    for b, e in enumerate(expected)]
    s.compare(name, "single bytes", "decode", [b.hex() for b in singles], expected)
    # Pairs whose first byte is not a character of its own.
    leads = [b for b in range(256) if not icu_line(icu, bytes([b])).startswith("OK")]
    pairs = [bytes([lead, t]) for lead in leads for t in range(256)]
    s.compare(name, "pairs", "decode", [p.hex() for p in pairs], [icu_line(icu, p) for p in pairs])
    longer = []
    if form == "japanese":
        longer = [bytes([0x8F, b2, b3]) for b2 in range(0xA1, 0xFF) for b3 in range(0xA1, 0xFF)]
    if form == "taiwanese":
        longer = [bytes([0x8E, p, r, c]) for p in range(0xA1, 0xB1) for r in range(0xA1, 0xFF)
                  for c in range(0xA1, 0xFF)]
    if longer:
        s.compare(name, "longer codes", "decode", [c.hex() for c in longer],
                  [icu_line(icu, c) for c in longer])


def sweep_encode(s, name, icu):
    inputs, expected = [], []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        inputs.append(f"{cp:X}")
        b = icu.encode(chr(cp))
        if b == b"":
            b = s.deviate("icu drops ignorables", (name, cp), b, None)
        elif b is not None and icu.decode(b) != chr(cp):
            b = s.deviate("private-use fallback", (name, cp), b, None)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare(name, "characters", "encode", inputs, expected)


def icu_aliases(icu, converter):
    """ICU's aliases of CONVERTER that open it."""
    f = icu.f
    count, alias, name, open_ = (f("ucnv_countAliases"), f("ucnv_getAlias"), f("ucnv_getName"),
                                 f("ucnv_open"))
    count.restype, count.argtypes = ctypes.c_uint16, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    alias.restype = ctypes.c_char_p
    alias.argtypes = [ctypes.c_char_p, ctypes.c_uint16, ctypes.POINTER(ctypes.c_int)]
    name.restype, name.argtypes = ctypes.c_char_p, [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    open_.restype, open_.argtypes = ctypes.c_void_p, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    close = f("ucnv_close")
    close.argtypes = [ctypes.c_void_p]
    err = ctypes.c_int(0)
    out = []
    for i in range(count(converter.encode(), ctypes.byref(err))):
        a = alias(converter.encode(), i, ctypes.byref(err))
        c = open_(a, ctypes.byref(err))
        if name(c, ctypes.byref(err)).decode() == converter:
            out.append(a.decode())
        close(c)
    return out


def check_names(s):
    lines = subprocess.run([CHSET, "-l"], capture_output=True, text=True, check=True).stdout
    # As the library looks names up: ignoring case, then also separators.
    exact, loose = {}, {}
    for line in lines.splitlines():
        for n in line.split():
            exact[n.upper()] = line.split()[0]
            loose.setdefault(re.sub(r"[-_. ]", "", n.upper()), set()).add(line.split()[0])

    def opens(alias):
        if alias.upper() in exact:
            return exact[alias.upper()]
        found = loose.get(re.sub(r"[-_. ]", "", alias.upper()), set())
        return next(iter(found)) if len(found) == 1 else None

    for name, converter, _ in ENCODINGS:
        for alias in icu_aliases(Icu(converter), converter):
            want = KEPT.get(alias, name)
            if opens(alias) != want:
                s.failures.append(f"{converter}: ICU's alias {alias} names {opens(alias)} "
                                  f"here, not {want}")
    print(f"names: {len(ENCODINGS)} converters' aliases")


def main():
    s = Sweep()
    check_names(s)
    for name, converter, form in ENCODINGS:
        icu = Icu(converter)
        sweep_decode(s, name, icu, form)
        sweep_encode(s, name, icu)
    print("deviations from ICU:")
    for name, (what, encodings) in DEVIATIONS.items():
        print(f"  {name} ({sum(s.deviated[name, e] for e in encodings)} places in "
              f"{', '.join(encodings)}): {what}")
        for e in encodings:
            if not s.deviated[name, e]:
                s.failures.append(f"{name}: no longer needed in {e}")
    if s.failures:
        print("\n".join(s.failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
