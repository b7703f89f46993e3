"""Holds the UTF-7 codec against Python's.

The two encoders choose differently which characters to write directly, so
the comparison goes through decoding: what the library writes, Python must
read back as the original text, and what Python writes, the library must.
Every character of the Basic Multilingual Plane and a sample of the planes
above go through, in random company.  Random byte strings over the UTF-7
alphabet then check that the library reads what Python reads and rejects
no more than the deviations below.

Deviations (the library is stricter):
  LONE_SURROGATE  Python decodes an unpaired surrogate in a base64 run.
  TRAILING_PLUS   Python reads a '+' at the very end as an empty run.
  UNDIRECT_BYTES  Python reads '~', '\\' and control characters other than
                  tab, CR and LF directly; the alphabet below leaves them out.
"""
import os
import random
import subprocess
import sys

DUMP = os.environ["CHSET_DUMP"]
failures = []


def dump(mode, lines):
    out = subprocess.run([DUMP, mode, "UTF-7"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def parse_decode(line):
    """(status, offset, text) from a chset_dump decode line."""
    parts = line.split()
    return parts[0], int(parts[1]), "".join(chr(int(x, 16)) for x in parts[2:])


def fail(what):
    if len(failures) < 20:
        print("FAIL:", what)
    failures.append(what)


def texts():
    rng = random.Random(20261220)
    chars = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF and (c < 0x10000 or c % 97 == 0)]
    rng.shuffle(chars)
    company = "a- +.!~\\\n\t\x00"
    out, i = [], 0
    while i < len(chars):
        n = rng.randint(1, 12)
        text = []
        for c in chars[i:i + n]:
            if rng.random() < 0.4:
                text.append(rng.choice(company))
            text.append(chr(c))
        out.append("".join(text))
        i += n
    return out


def check_texts():
    samples = texts()
    # The library's encoding, read by Python.
    ours = dump("encode", [" ".join("%X" % ord(ch) for ch in t) for t in samples])
    for text, line in zip(samples, ours):
        parts = line.split()
        if parts[0] != "OK":
            fail("encode %r: %s" % (text, line))
            continue
        data = bytes.fromhex(parts[2]) if len(parts) > 2 else b""
        if any(b >= 0x80 for b in data):
            fail("encode %r wrote non-ASCII %s" % (text, data))
        try:
            back = data.decode("utf-7")
        except UnicodeDecodeError as e:
            fail("encode %r gave %r, which Python rejects: %s" % (text, data, e))
            continue
        if back != text:
            fail("encode %r gave %r, which Python reads as %r" % (text, data, back))
    # Python's encoding, read by the library.
    theirs = [t.encode("utf-7") for t in samples]
    for text, data, line in zip(samples, theirs, dump("decode", [d.hex() for d in theirs])):
        status, offset, back = parse_decode(line)
        if status != "OK" or back != text:
            fail("decode %r (Python's encoding of %r): %s" % (data, text, line))


def check_random_bytes():
    rng = random.Random(7)
    alphabet = b"+-AGEQ/az09!. \r\n" + bytes([0x80])
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 16))) for _ in range(20000)]
    for data, line in zip(inputs, dump("decode", [d.hex() for d in inputs])):
        status, offset, ours = parse_decode(line)
        try:
            theirs = data.decode("utf-7")
        except UnicodeDecodeError:
            theirs = None
        if status == "OK":
            if theirs != ours:
                fail("decode %r: library %r, Python %r" % (data, ours, theirs))
            continue
        if theirs is None:
            continue
        if any(0xD800 <= ord(c) <= 0xDFFF for c in theirs):
            continue  # LONE_SURROGATE
        if status == "EINVAL" and data.endswith(b"+") and offset == len(data) - 1:
            continue  # TRAILING_PLUS
        fail("decode %r: library %s at %d, Python reads %r" % (data, status, offset, theirs))


check_texts()
check_random_bytes()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("UTF-7 agrees with Python")
