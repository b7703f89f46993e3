#!/usr/bin/env python3
"""Holds EUC-KR, CP949, JOHAB and ISO-2022-KR against Python's codecs.

Decoding: every pair of a byte 0x80..0xFF and any byte (ISO-2022-KR: every
pair of GL bytes after the header and SO), every lone lead byte.  Encoding:
every Unicode scalar value on its own.  Python is asked at test time; the
library through chset_dump.  The deliberate deviations are listed by name in
DEVIATIONS and applied where the expectation is built.
"""

import os
import subprocess
import sys

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")

HEADER = b"\x1b$)C"
SO = b"\x0e"

DEVIATIONS = {
    "euc-kr hangul filler":
        "A4D4 alone decodes to U+3164 (Python reads it only as the start of an "
        "eight-byte make-up sequence, though it encodes U+3164 as A4D4)",
    "euc-kr no make-up sequences":
        "the syllables that KS X 1001 lacks are unconvertible to EUC-KR (Python "
        "writes them as eight-byte make-up sequences; use CP949 for them)",
    "empty rows wait":
        "a lone lead byte of a row without characters is incomplete at the end of "
        "the input, like any other lead byte, so that a pair is one unit wherever "
        "the input is cut (Python calls it invalid at once)",
    "iso-2022-kr header first":
        "the header ESC $ ) C is written with the first character of the output, "
        "ASCII included (Python writes it before the first SO)",
    "iso-2022-kr shift controls":
        "U+000E, U+000F and U+001B are unconvertible to ISO-2022-KR, since they "
        "would be read back as SO, SI and an escape (Python writes them as they are)",
}

SCALARS = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]


def dump(mode, encoding, lines):
    out = subprocess.run([DUMP, mode, encoding], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    got = out.split("\n")[:-1]
    if len(got) != len(lines):
        sys.exit(f"chset_dump {mode} {encoding}: {len(got)} lines for {len(lines)}")
    return got


def py_decode(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def py_encode(codec, ch):
    try:
        return ch.encode(codec)
    except UnicodeEncodeError:
        return None


def ok_line(consumed, text):
    return " ".join([f"OK {consumed}"] + [f"{ord(c):04X}" for c in text])


class Sweep:
    def __init__(self):
        self.failures = []

    def compare(self, what, encoding, mode, inputs, expected):
        got = dump(mode, encoding, inputs)
        bad = [(i, e, g) for i, e, g in zip(inputs, expected, got) if e != g]
        for i, e, g in bad[:10]:
            self.failures.append(f"{encoding} {what} {i}: expected '{e}', got '{g}'")
        if len(bad) > 10:
            self.failures.append(f"{encoding} {what}: {len(bad) - 10} more")
        print(f"{encoding} {what}: {len(inputs)} lines, {len(bad)} mismatches")


# The bytes that begin a pair, whether or not their row holds characters.
LEAD_BYTES = {
    "EUC-KR": set(range(0xA1, 0xFF)),
    "CP949": set(range(0x81, 0xFF)),
    "JOHAB": set(range(0x84, 0xD4)) | set(range(0xD8, 0xFA)),
}


def sweep_dbcs(s, encoding, codec):
    # Every pair from a byte 0x80..0xFF: mapped, or invalid at its first byte.
    pairs, expected, leads = [], [], set()
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            data = bytes([lead, trail])
            text = py_decode(codec, data)
            if encoding == "EUC-KR" and data == b"\xa4\xd4":  # euc-kr hangul filler
                text = "\u3164"
            pairs.append(data.hex())
            if text is not None and len(text) == 1:
                expected.append(ok_line(2, text))
                leads.add(lead)
            else:
                expected.append("ILSEQ 0")
    s.compare("pairs", encoding, "decode", pairs, expected)

    # A lone byte: ASCII, the start of a pair that may still come, or invalid.
    singles = [f"{b:02X}" for b in range(0x100)]
    assert leads <= LEAD_BYTES[encoding]
    expected = [ok_line(1, chr(b)) if b < 0x80 else "EINVAL 0" if b in LEAD_BYTES[encoding]  # empty rows wait
                else "ILSEQ 0" for b in range(0x100)]
    s.compare("single bytes", encoding, "decode", singles, expected)

    lines, expected = [], []
    for cp in SCALARS:
        lines.append(f"{cp:X}")
        b = py_encode(codec, chr(cp))
        if encoding == "EUC-KR" and b is not None and len(b) == 8:  # euc-kr no make-up sequences
            b = None
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("characters", encoding, "encode", lines, expected)


def sweep_iso_2022_kr(s):
    enc = "ISO-2022-KR"
    prefix = HEADER + SO
    inputs, expected = [], []
    for lead in range(0x21, 0x7F):
        for trail in range(0x100):
            data = prefix + bytes([lead, trail])
            text = py_decode("iso2022_kr", data)
            inputs.append(data.hex())
            if text is not None and len(text) == 1:
                expected.append(ok_line(len(data), text))
            else:
                expected.append(f"ILSEQ {len(prefix)}")
    s.compare("pairs", enc, "decode", inputs, expected)

    inputs = [(prefix + bytes([b])).hex() for b in range(0x21, 0x7F)]
    expected = [f"EINVAL {len(prefix)}" for b in range(0x21, 0x7F)]  # empty rows wait
    s.compare("lone leads", enc, "decode", inputs, expected)

    lines, expected = [], []
    for cp in SCALARS:
        lines.append(f"{cp:X}")
        b = py_encode("iso2022_kr", chr(cp))
        if cp in (0x0E, 0x0F, 0x1B):  # iso-2022-kr shift controls
            b = None
        elif cp < 0x80:  # iso-2022-kr header first
            b = HEADER + b
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("characters", enc, "encode", lines, expected)


def main():
    s = Sweep()
    sweep_dbcs(s, "EUC-KR", "euc_kr")
    sweep_dbcs(s, "CP949", "cp949")
    sweep_dbcs(s, "JOHAB", "johab")
    sweep_iso_2022_kr(s)
    print("deviations from Python's codecs:")
    for name, what in DEVIATIONS.items():
        print(f"  {name}: {what}")
    if s.failures:
        print("\n".join(s.failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
