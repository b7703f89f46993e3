#!/usr/bin/env python3
"""Holds the mixed single-/double-byte EBCDIC encodings against ICU's
converters (libicuuc through ctypes), both ways.

Decoding: every byte on its own; every pair after SO (IBM16684, which has
no SO/SI: every pair on its own), shift bytes within the pair left to the
replay vectors; every lone byte after SO.  Encoding: every Unicode scalar
value on its own, with ICU's fallbacks off, and every letter-and-mark
sequence that a code stands for.  The deliberate deviations are listed by
name in DEVIATIONS and applied where the expectation is built; the sweep
fails where ICU comes to agree with one, or where one no longer applies at
all.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from icu_converter import Icu  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")

# (our name, ICU's converter, has SO/SI)
ENCODINGS = [
    ("IBM930", "ibm-930_P120-1999", True),
    ("IBM939", "ibm-939_P120-1999", True),
    ("IBM1390", "ibm-1390_P110-2003", True),
    ("IBM1399", "ibm-1399_P110-2003", True),
    ("IBM16684", "ibm-16684_P110-2003", False),
    ("IBM933", "ibm-933_P110-1995", True),
    ("IBM1364", "ibm-1364_P110-2007", True),
    ("IBM935", "ibm-935_P110-1999", True),
    ("IBM1388", "ibm-1388_P103-2001", True),
    ("IBM937", "ibm-937_P110-1999", True),
    ("IBM1371", "ibm-1371_P100-1999", True),
]

SO, SI = 0x0E, 0x0F

DEVIATIONS = {
    "icu drops ignorables":
        "characters that ICU writes as nothing (default-ignorable code points "
        "such as U+034F) are unconvertible",
    "private-use fallback":
        "a Private Use character that ICU writes, even with fallbacks off, as "
        "the code of another character (U+F86F as 0x446E) is unconvertible: "
        "only what reads back as itself is written",
}

SCALARS = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]


def dump(mode, encoding, lines):
    out = subprocess.run([DUMP, mode, encoding], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    got = out.split("\n")[:-1]
    if len(got) != len(lines):
        sys.exit(f"chset_dump {mode} {encoding}: {len(got)} lines for {len(lines)}")
    return got


def ok_line(consumed, text):
    return " ".join([f"OK {consumed}"] + [f"{ord(c):04X}" for c in text])


class Sweep:
    def __init__(self):
        self.failures = []
        self.deviated = {name: 0 for name in DEVIATIONS}

    def deviate(self, name, where, reference, ours):
        self.deviated[name] += 1
        if reference == ours:
            self.failures.append(f"{name}: the reference agrees now at {where!r}")
        return ours

    def compare(self, what, encoding, mode, inputs, expected):
        got = dump(mode, encoding, inputs)
        bad = [(i, e, g) for i, e, g in zip(inputs, expected, got) if e != g]
        for i, e, g in bad[:10]:
            self.failures.append(f"{encoding} {what} {i}: expected '{e}', got '{g}'")
        if len(bad) > 10:
            self.failures.append(f"{encoding} {what}: {len(bad) - 10} more")
        print(f"{encoding} {what}: {len(inputs)} lines, {len(bad)} mismatches")


def sweep(s, name, converter, shifts):
    icu = Icu(converter)
    prefix = bytes([SO]) if shifts else b""
    shift_bytes = (SO, SI) if shifts else ()

    # Single bytes in the initial state.
    inputs, expected = [], []
    for b in range(256):
        if b in shift_bytes:
            continue
        text = icu.decode(bytes([b]))
        inputs.append(f"{b:02X}")
        if shifts:
            expected.append(ok_line(1, text) if text else "ILSEQ 0")
        else:
            assert text is None
            expected.append("EINVAL 0")  # every byte begins a pair
    s.compare("single bytes", name, "decode", inputs, expected)

    # Lone bytes in double-byte mode wait for their second.
    if shifts:
        inputs = [(prefix + bytes([b])).hex() for b in range(256) if b not in shift_bytes]
        for line in inputs:
            assert icu.decode(bytes.fromhex(line)) is None
        s.compare("lone bytes after SO", name, "decode", inputs, ["EINVAL 1"] * len(inputs))

    # Every pair.
    inputs, expected, pairs = [], [], []
    for lead in range(256):
        if lead in shift_bytes:
            continue
        for trail in range(256):
            if trail in shift_bytes:
                continue
            data = prefix + bytes([lead, trail])
            text = icu.decode(data)
            inputs.append(data.hex())
            if text:
                expected.append(ok_line(len(data), text))
                if len(text) == 2 and ord(text[1]) < 0x10000:
                    pairs.append((text, data))
            else:
                expected.append(f"ILSEQ {len(prefix)}")
    s.compare("pairs", name, "decode", inputs, expected)

    # Every scalar value on its own.
    inputs, expected = [], []
    for cp in SCALARS:
        inputs.append(f"{cp:X}")
        b = icu.encode(chr(cp))
        if b == b"":
            b = s.deviate("icu drops ignorables", cp, b, None)
        elif b is not None and icu.decode(b) != chr(cp):
            b = s.deviate("private-use fallback", cp, b, None)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("characters", name, "encode", inputs, expected)

    # A letter and a mark that one code stands for; the letter alone, and
    # the letter before a character that does not join it, stay apart.
    if pairs:
        inputs, expected = [], []
        for text, data in pairs:
            for seq in (text, text[0] + "\u3000", text[1] + text[0]):
                inputs.append(" ".join(f"{ord(c):X}" for c in seq))
                b = icu.encode(seq)
                expected.append("ILSEQ 0" if b is None else f"OK {len(seq)} {b.hex().upper()}")
        s.compare("sequences", name, "encode", inputs, expected)


def main():
    s = Sweep()
    only = sys.argv[1:]
    for name, converter, shifts in ENCODINGS:
        if not only or name in only:
            sweep(s, name, converter, shifts)
    print("deviations from ICU:")
    for name, what in DEVIATIONS.items():
        print(f"  {name} ({s.deviated[name]} places): {what}")
        if not s.deviated[name] and not only:
            s.failures.append(f"{name}: no longer needed anywhere")
    if s.failures:
        print("\n".join(s.failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
