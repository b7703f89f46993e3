#!/usr/bin/env python3
"""Holds IBM5478 (GB 2312 as pairs of GL bytes) against ICU's
ibm-5478_P100-1995 (libicuuc through ctypes), both ways: every byte, every
pair of bytes, every Unicode scalar value.  The deliberate deviations are
listed by name in DEVIATIONS; the sweep fails where ICU comes to agree with
one, or where one no longer applies at all.
"""

import ctypes
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from icu_converter import Icu  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")
NAME, CONVERTER = "IBM5478", "ibm-5478_P100-1995"

DEVIATIONS = {
    "icu drops ignorables":
        "characters that ICU writes as nothing (default-ignorable code points "
        "such as U+034F) are unconvertible",
    "bytes outside GL":
        "a byte outside 0x21..0x7E is invalid at once, also at the end of the "
        "input (ICU waits for a second byte after any byte)",
}


def dump(mode, lines):
    out = subprocess.run([DUMP, mode, NAME], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    got = out.split("\n")[:-1]
    if len(got) != len(lines):
        sys.exit(f"chset_dump {mode} {NAME}: {len(got)} lines for {len(lines)}")
    return got


TRUNCATED = 11  # U_TRUNCATED_CHAR_FOUND


def icu_waits(icu, data):
    """Whether ICU calls DATA incomplete: a sequence that more bytes could end."""
    err = ctypes.c_int(0)
    icu.to_u(icu.c, icu.buf, 32, data, len(data), ctypes.byref(err))
    return err.value == TRUNCATED


def main():
    icu = Icu(CONVERTER)
    failures = []
    deviated = {name: 0 for name in DEVIATIONS}

    def deviate(name, where, reference, ours):
        deviated[name] += 1
        if reference == ours:
            failures.append(f"{name}: ICU agrees now at {where!r}")
        return ours

    def compare(what, mode, inputs, expected):
        got = dump(mode, inputs)
        bad = [(i, e, g) for i, e, g in zip(inputs, expected, got) if e != g]
        failures.extend(f"{what} {i}: expected '{e}', got '{g}'" for i, e, g in bad[:10])
        print(f"{NAME} {what}: {len(inputs)} lines, {len(bad)} mismatches")

    gl = range(0x21, 0x7F)
    inputs, expected = [], []
    for b in range(256):
        inputs.append(f"{b:02X}")
        assert icu.decode(bytes([b])) is None
        waits = icu_waits(icu, bytes([b]))
        if b not in gl:
            waits = deviate("bytes outside GL", b, waits, False)
        expected.append("EINVAL 0" if waits else "ILSEQ 0")
    compare("single bytes", "decode", inputs, expected)

    inputs, expected = [], []
    for lead in range(256):
        for trail in range(256):
            data = bytes([lead, trail])
            text = icu.decode(data)
            inputs.append(data.hex())
            expected.append(f"OK 2 {ord(text):04X}" if text else "ILSEQ 0")
    compare("pairs", "decode", inputs, expected)

    inputs, expected = [], []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        inputs.append(f"{cp:X}")
        b = icu.encode(chr(cp))
        if b == b"":
            b = deviate("icu drops ignorables", cp, b, None)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    compare("characters", "encode", inputs, expected)

    print("deviations from ICU:")
    for name, what in DEVIATIONS.items():
        print(f"  {name} ({deviated[name]} places): {what}")
        if not deviated[name]:
            failures.append(f"{name}: no longer needed anywhere")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
