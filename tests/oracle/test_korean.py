#!/usr/bin/env python3
"""Holds EUC-KR, CP949, JOHAB and ISO-2022-KR against Python's codecs, and
CP949 also against ICU's windows-949-2000, the reference of its
user-defined rows.

Decoding: every pair of a byte 0x80..0xFF and any byte (ISO-2022-KR: every
pair of GL bytes after the header and SO), every lone lead byte.  Encoding:
every Unicode scalar value on its own.  Python is asked at test time; the
library through chset_dump.  The deliberate deviations are listed by name in
DEVIATIONS and applied where the expectation is built; the sweep fails where
a reference comes to agree with one, or where one no longer applies at all.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from icu_converter import Icu  # noqa: E402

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
    "cp949 user-defined rows":
        "C9A1..C9FE and FEA1..FEFE are U+E000..U+E0BB of the Private Use Area "
        "both ways, as Windows and ICU's windows-949-2000 map them (Python "
        "leaves them unmapped; EUC-KR keeps them invalid)",
    "cp949 single bytes 0x80 and 0xFF":
        "stay invalid, as in Python (ICU's windows-949-2000 reads them as U+0080 "
        "and U+F8F7 and writes those back)",
    "icu drops ignorables":
        "characters that ICU writes as nothing (default-ignorable code points "
        "such as U+034F) are unconvertible to CP949",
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
        self.deviated = {name: 0 for name in DEVIATIONS}

    def deviate(self, name, where, reference, ours):
        """OURS in place of what the reference gives at WHERE, under the
        deviation NAME: a failure when the two agree (the reference has lost
        the deviation there)."""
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


# The bytes that begin a pair, whether or not their row holds characters.
LEAD_BYTES = {
    "EUC-KR": set(range(0xA1, 0xFF)),
    "CP949": set(range(0x81, 0xFF)),
    "JOHAB": set(range(0x84, 0xD4)) | set(range(0xD8, 0xFA)),
}


WINDOWS_949 = Icu("windows-949-2000")


def user_defined_pair(encoding, data):
    return encoding == "CP949" and data[0] in (0xC9, 0xFE) and 0xA1 <= data[1] <= 0xFE


def sweep_dbcs(s, encoding, codec):
    # Every pair from a byte 0x80..0xFF: mapped, or invalid at its first byte.
    pairs, expected, leads = [], [], set()
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            data = bytes([lead, trail])
            text = py_decode(codec, data)
            if encoding == "EUC-KR" and data == b"\xa4\xd4":
                text = s.deviate("euc-kr hangul filler", data, text, "\u3164")
            if user_defined_pair(encoding, data):
                text = s.deviate("cp949 user-defined rows", data, text, WINDOWS_949.decode(data))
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
    expected = [ok_line(1, chr(b)) if b < 0x80 else "EINVAL 0" if b in leads
                else s.deviate("empty rows wait", b, "ILSEQ 0", "EINVAL 0") if b in LEAD_BYTES[encoding]
                else "ILSEQ 0" for b in range(0x100)]
    s.compare("single bytes", encoding, "decode", singles, expected)

    lines, expected = [], []
    for cp in SCALARS:
        lines.append(f"{cp:X}")
        b = py_encode(codec, chr(cp))
        if encoding == "EUC-KR" and b is not None and len(b) == 8:
            b = s.deviate("euc-kr no make-up sequences", cp, b, None)
        if encoding == "CP949" and 0xE000 <= cp <= 0xF8FF:
            w = WINDOWS_949.encode(chr(cp))
            if w and user_defined_pair(encoding, w):
                b = s.deviate("cp949 user-defined rows", cp, b, w)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("characters", encoding, "encode", lines, expected)


def sweep_cp949_windows(s):
    """CP949 against windows-949-2000 itself: every byte, every pair from a
    byte 0x80..0xFF, every scalar value."""
    icu = WINDOWS_949
    inputs, expected = [], []
    for b in range(0x80, 0x100):
        data = bytes([b])
        text = icu.decode(data)
        inputs.append(data.hex())
        if data in (b"\x80", b"\xff"):
            text = s.deviate("cp949 single bytes 0x80 and 0xFF", data, text, None)
        if text is not None:
            expected.append(ok_line(1, text))
        else:
            expected.append("EINVAL 0" if b in LEAD_BYTES["CP949"] else "ILSEQ 0")
        for trail in range(0x100):
            data = bytes([b, trail])
            text = icu.decode(data)
            inputs.append(data.hex())
            if data[:1] in (b"\x80", b"\xff"):  # cp949 single bytes 0x80 and 0xFF
                text = None
            expected.append(ok_line(2, text) if text is not None and len(text) == 1 else "ILSEQ 0")
    s.compare("windows-949-2000 bytes", "CP949", "decode", inputs, expected)

    lines, expected = [], []
    for cp in SCALARS[0x80:]:
        lines.append(f"{cp:X}")
        b = icu.encode(chr(cp))
        if cp in (0x80, 0xF8F7):
            b = s.deviate("cp949 single bytes 0x80 and 0xFF", cp, b, None)
        if b == b"":
            b = s.deviate("icu drops ignorables", cp, b, None)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("windows-949-2000 characters", "CP949", "encode", lines, expected)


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
        if cp in (0x0E, 0x0F, 0x1B):
            b = s.deviate("iso-2022-kr shift controls", cp, b, None)
        elif cp < 0x80:
            b = s.deviate("iso-2022-kr header first", cp, b, HEADER + b)
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    s.compare("characters", enc, "encode", lines, expected)


def main():
    s = Sweep()
    sweep_dbcs(s, "EUC-KR", "euc_kr")
    sweep_dbcs(s, "CP949", "cp949")
    sweep_cp949_windows(s)
    sweep_dbcs(s, "JOHAB", "johab")
    sweep_iso_2022_kr(s)
    print("deviations from the references:")
    for name, what in DEVIATIONS.items():
        print(f"  {name} ({s.deviated[name]} places): {what}")
        if not s.deviated[name]:
            s.failures.append(f"{name}: no longer needed anywhere")
    if s.failures:
        print("\n".join(s.failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
