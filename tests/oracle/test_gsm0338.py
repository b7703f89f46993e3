"""Holds GSM 03.38 against ICU's gsm-03.38-2009 converter.

Every septet alone, and 0x1B before every byte, decodes as ICU decodes it;
every character of the Basic Multilingual Plane encodes to ICU's bytes, or
fails where ICU fails.  Deviations:
  TRAILING_ESCAPE    ICU reads 0x1B at the very end of the input as a space;
                     the library waits for the septet after it, so the input
                     ends inside a character.
  UNKNOWN_EXTENSION  ICU reads 0x1B before a septet that has no extension as a
                     space and then the septet; the library reads the two bytes
                     as the septet's own character, as the alphabet asks.
"""
import os
import subprocess
import sys

DUMP = os.environ["CHSET_DUMP"]
CHSET = os.environ["CHSET"]
ICU = "gsm-03.38-2009"
failures = []


def fail(what):
    if len(failures) < 20:
        print("FAIL:", what)
    failures.append(what)


def icu_decode(data):
    r = subprocess.run(["uconv", "-f", ICU, "-t", "UTF-32BE", "--callback", "stop"],
                       input=data, capture_output=True)
    if r.returncode or r.stderr:  # uconv may report a stop on stderr alone
        return None
    return [int.from_bytes(r.stdout[i:i + 4], "big") for i in range(0, len(r.stdout), 4)]


def check_decoding():
    inputs = [bytes([b]) for b in range(256) if b != 0x1B]
    inputs += [bytes([0x1B, b]) for b in range(256)] + [bytes([0x1B, 0x1B, 0x41])]
    out = subprocess.run([DUMP, "decode", "GSM0338"], input="\n".join(d.hex() for d in inputs) + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    for data, line in zip(inputs, out):
        parts = line.split()
        ours = [int(x, 16) for x in parts[2:]]
        theirs = icu_decode(data)
        if (len(data) == 2 and data[0] == 0x1B and data[1] < 0x80 and data[1] != 0x1B
                and theirs and len(theirs) == 2 and theirs[0] == 0x20):
            theirs = theirs[1:]  # UNKNOWN_EXTENSION
        if parts[0] == "OK" and ours != theirs:
            fail("decode %s: library %s, ICU %s" % (data.hex(), line, theirs))
        elif parts[0] != "OK" and theirs is not None:
            # What the library read before it stopped is what ICU read first.
            if ours != theirs[:len(ours)] or data[int(parts[1]):] != data[-1:] or data[-1] < 0x80:
                fail("decode %s: library %s, ICU %s" % (data.hex(), line, theirs))
    trailing = subprocess.run([DUMP, "decode", "GSM0338"], input="411b\n", capture_output=True,
                              text=True, check=True).stdout.split()
    if trailing[:2] != ["EINVAL", "1"] or icu_decode(b"A\x1b") != [0x41, 0x20]:
        fail("TRAILING_ESCAPE: library %s, ICU %s" % (trailing, icu_decode(b"A\x1b")))


def check_encoding():
    # '@' is septet 0x00, a byte that no other character's code holds: it
    # separates the characters' codes, and unencodable ones leave theirs empty.
    cps = [c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF and c != 0x40]
    text = b"".join(c.to_bytes(4, "big") + b"\0\0\0@" for c in cps)
    theirs = subprocess.run(["uconv", "-f", "UTF-32BE", "-t", ICU, "--callback", "skip"],
                            input=text, capture_output=True, check=True).stdout.split(b"\0")
    ours = subprocess.run([CHSET, "-c", "-f", "UTF-32BE", "-t", "GSM0338"], input=text,
                          capture_output=True).stdout.split(b"\0")
    if len(ours) != len(theirs):
        fail("encoding the BMP: %d codes against ICU's %d" % (len(ours), len(theirs)))
        return
    for c, a, b in zip(cps, ours, theirs):
        if a != b:
            fail("encode U+%04X: library %s, ICU %s" % (c, a.hex(), b.hex()))
    if subprocess.run([CHSET, "-f", "UTF-8", "-t", "GSM0338"], input=b"@", capture_output=True).stdout != b"\0":
        fail("encode U+0040")


check_decoding()
check_encoding()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("GSM 03.38 agrees with ICU")
