"""Holds BOCU-1 against ICU's converter.

Every scalar value, in code point order and in random texts of every script
with controls and spaces among them, encodes to exactly ICU's bytes and
decodes back; random byte strings decode as ICU decodes them, stopping where
ICU stops and, with invalid input dropped, giving what ICU gives when it skips
it.  Deviations:
  FINAL_RESET     the library ends output whose last character leaves prev
                  elsewhere than at its initial value with the reset byte
                  0xFF, so that what follows it (another input, a
                  replacement) reads right; ICU writes nothing.  The texts
                  here end with a line feed, after which neither writes it.
  LONE_SURROGATE  ICU reads a difference that lands on a surrogate as that
                  code point; the library gives only scalar values.
"""
import os
import random
import subprocess
import sys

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
    rng = random.Random(6)
    scripts = [(0x20, 0x7F), (0xA0, 0x250), (0x370, 0x530), (0x5D0, 0x6FF), (0x900, 0xDFF),
               (0x3040, 0x30FF), (0x4E00, 0x9FA5), (0xAC00, 0xD7A3), (0xE000, 0xFFFF),
               (0x10000, 0x10FFFF)]
    out = []
    for _ in range(3000):
        lo, hi = rng.choice(scripts)
        chars = []
        for _ in range(rng.randint(1, 20)):
            if rng.random() < 0.15:
                chars.append(rng.choice(" \t\n\x00\x1f"))
            else:
                lo2, hi2 = rng.choice(scripts) if rng.random() < 0.2 else (lo, hi)
                c = rng.randint(lo2, hi2)
                if not 0xD800 <= c <= 0xDFFF:
                    chars.append(chr(c))
        out.append("".join(chars))
    return out


def check_encoding():
    every = "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF) + "\n"
    for name, text in [("every scalar value", every), ("random texts", "\n".join(texts()) + "\n")]:
        utf32 = text.encode("utf-32-be")
        theirs = run(["uconv", "-f", "UTF-32BE", "-t", "BOCU-1", "--callback", "stop"], utf32)
        ours = run([CHSET, "-f", "UTF-32BE", "-t", "BOCU-1"], utf32)
        if theirs.stderr or ours.returncode or ours.stdout != theirs.stdout:
            fail("encoding %s differs from ICU's (%d and %d bytes)"
                 % (name, len(ours.stdout), len(theirs.stdout)))
        back = run([CHSET, "-f", "BOCU-1", "-t", "UTF-32BE"], theirs.stdout)
        if back.returncode or back.stdout != utf32:
            fail("ICU's BOCU-1 of %s does not decode back: %r" % (name, back.stderr))
    # FINAL_RESET: the one byte more, and only where prev is not initial.
    for text, tail in [("\u00e9", b"\xff"), ("\u00e9\n", b""), ("\u00e9 ", b"\xff"), ("a", b""), ("", b"")]:
        ours = run([CHSET, "-f", "UTF-8", "-t", "BOCU-1"], text.encode()).stdout
        theirs = run(["uconv", "-f", "UTF-8", "-t", "BOCU-1"], text.encode()).stdout
        if ours != theirs + tail:
            fail("FINAL_RESET of %r: library %s, ICU %s" % (text, ours.hex(), theirs.hex()))


def icu_decode(data, skip):
    """ICU's characters for DATA (stopping at the first error, or skipping
    every invalid sequence), as (read to the end, text); None for a text
    with a surrogate."""
    r = run(["uconv", "-f", "BOCU-1", "-t", "UTF-32BE", "--from-callback", "skip" if skip else "stop",
             "--to-callback", "stop"], data)
    if b"from Unicode" in r.stderr:
        return None
    return not r.stderr, r.stdout


def check_random_bytes():
    rng = random.Random(1215)
    alphabet = [0x00, 0x07, 0x0A, 0x20, 0x21, 0x22, 0x25, 0x30, 0x4F, 0x50, 0x61, 0x90, 0xB1,
                0xCF, 0xD0, 0xE5, 0xFA, 0xFB, 0xFD, 0xFE, 0xFF]
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 12))) for _ in range(300)]
    lines = subprocess.run([DUMP, "decode", "BOCU-1"], input="\n".join(d.hex() for d in inputs) + "\n",
                           capture_output=True, text=True, check=True).stdout.splitlines()
    for data, line in zip(inputs, lines):
        stop, skip = icu_decode(data, False), icu_decode(data, True)
        if stop is None or skip is None:
            continue  # LONE_SURROGATE
        parts = line.split()
        if (parts[0] == "OK") != stop[0]:
            fail("decode %s: library %s, ICU %s" % (data.hex(), line, stop))
        elif stop[0] and b"".join(int(x, 16).to_bytes(4, "big") for x in parts[2:]) != stop[1]:
            fail("decode %s: library %s, ICU %s" % (data.hex(), line, stop[1].hex()))
        dropped = run([CHSET, "-c", "-f", "BOCU-1", "-t", "UTF-32BE"], data).stdout
        if dropped != skip[1]:
            fail("decode %s dropping invalid input: library %s, ICU %s"
                 % (data.hex(), dropped.hex(), skip[1].hex()))


check_encoding()
check_random_bytes()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("BOCU-1 agrees with ICU")
