"""Holds SCSU against ICU's converter.

The two encoders choose differently how to compress (the library never looks
at the characters ahead, so that its output does not depend on how the input
is cut), so encoding is held through decoding: every scalar value, in code
point order and in random texts of every script, encodes to bytes that ICU
reads back as the text, and ICU's own encoding of them the library reads
back.  Random byte strings over SCSU's tags and window bytes then decode as
ICU decodes them, with the same characters before the same stop.
Deviations:
  LONE_SURROGATE   ICU reads an unpaired half of a surrogate pair as a UTF-16
                   unit; the library gives only scalar values and stops there.
  RESERVED_OFFSET  ICU drops a window tag whose offset byte is reserved (0x00,
                   0xA8..0xF8), and the byte after it, without an error; the
                   library reports the tag and its byte invalid.
"""
import os
import random
import subprocess
import sys

import icu

DUMP = os.environ["CHSET_DUMP"]
CHSET = os.environ["CHSET"]
failures = []


def fail(what):
    if len(failures) < 20:
        print("FAIL:", what)
    failures.append(what)


def run(cmd, data):
    return subprocess.run(cmd, input=data, capture_output=True)


def texts():
    rng = random.Random(1212)
    scripts = [(0x20, 0x7F), (0xA0, 0x250), (0x370, 0x530), (0x5D0, 0x6FF), (0x900, 0xDFF),
               (0x3040, 0x30FF), (0x4E00, 0x9FA5), (0xAC00, 0xD7A3), (0xE000, 0xFFFF),
               (0x10000, 0x10FFFF), (0, 0x1F)]
    out = []
    for _ in range(3000):
        lo, hi = rng.choice(scripts)
        chars = []
        for _ in range(rng.randint(1, 20)):
            lo2, hi2 = rng.choice(scripts) if rng.random() < 0.25 else (lo, hi)
            c = rng.randint(lo2, hi2)
            if not 0xD800 <= c <= 0xDFFF:
                chars.append(chr(c))
        out.append("".join(chars))
    return out


def check_encoding():
    every = "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF)
    for name, text in [("every scalar value", every), ("random texts", "\n".join(texts()))]:
        utf32 = text.encode("utf-32-be")
        ours = run([CHSET, "-f", "UTF-32BE", "-t", "SCSU"], utf32)
        read = run(["uconv", "-f", "SCSU", "-t", "UTF-32BE", "--callback", "stop"], ours.stdout)
        if ours.returncode or read.stderr or read.stdout != utf32:
            fail("ICU does not read the library's SCSU of %s back" % name)
        theirs = run(["uconv", "-f", "UTF-32BE", "-t", "SCSU", "--callback", "stop"], utf32)
        back = run([CHSET, "-f", "SCSU", "-t", "UTF-32BE"], theirs.stdout)
        if theirs.stderr or back.returncode or back.stdout != utf32:
            fail("the library does not read ICU's SCSU of %s back: %r" % (name, back.stderr))


def reserved_offset_at(data, at):
    """Whether a window tag with a reserved offset byte stands at offset AT
    (SD0..SD7 in single-byte mode, UD0..UD7 in Unicode mode)."""
    return (at + 1 < len(data) and (0x18 <= data[at] <= 0x1F or 0xE8 <= data[at] <= 0xEF)
            and (data[at + 1] == 0 or 0xA8 <= data[at + 1] <= 0xF8))


def check_random_bytes():
    rng = random.Random(1213)
    alphabet = [0x00, 0x01, 0x05, 0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x13, 0x18, 0x1C, 0x41, 0x7F,
                0x80, 0xA6, 0xD8, 0xDC, 0xE0, 0xE9, 0xF0, 0xF1, 0xF2, 0xF9, 0xFF]
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 10))) for _ in range(400)]
    lines = subprocess.run([DUMP, "decode", "SCSU"], input="\n".join(d.hex() for d in inputs) + "\n",
                           capture_output=True, text=True, check=True).stdout.splitlines()
    for data, line in zip(inputs, lines):
        complete, units = icu.decode("SCSU", data)
        text = icu.units_to_text(units)
        parts = line.split()
        ours = "".join(chr(int(x, 16)) for x in parts[2:])
        lone = [i for i, c in enumerate(text) if 0xD800 <= ord(c) <= 0xDFFF]
        if lone:
            # LONE_SURROGATE: the library stops where ICU gives the half.
            if parts[0] != "ILSEQ" or ours != text[:lone[0]]:
                fail("decode %s: library %s, ICU %r" % (data.hex(), line, text))
            continue
        if parts[0] == "ILSEQ" and reserved_offset_at(data, int(parts[1])) and text.startswith(ours):
            continue  # RESERVED_OFFSET
        if (parts[0] == "OK") != complete or ours != text:
            fail("decode %s: library %s, ICU %s %r" % (data.hex(), line, complete, text))


check_encoding()
check_random_bytes()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("SCSU agrees with ICU")
