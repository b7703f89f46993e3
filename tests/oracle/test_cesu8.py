"""Holds CESU-8 against ICU's converter.

Every scalar value, in one stream, must encode to ICU's bytes and decode back.
Random byte strings over an alphabet of CESU-8's lead and trail bytes must
decode as ICU decodes them, up to this deviation:
  LONE_SURROGATE  ICU reads an unpaired surrogate as a UTF-16 unit; the
                  library gives only scalar values and reports it invalid.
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


def check_every_scalar_value():
    cps = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF]
    utf32 = b"".join(c.to_bytes(4, "big") for c in cps)
    theirs = run(["uconv", "-f", "UTF-32BE", "-t", "CESU-8", "--callback", "stop"], utf32)
    ours = run([CHSET, "-f", "UTF-32BE", "-t", "CESU-8"], utf32)
    if theirs.returncode or ours.returncode or ours.stdout != theirs.stdout:
        fail("encoding every scalar value differs from ICU's (%d and %d bytes)"
             % (len(ours.stdout), len(theirs.stdout)))
    back = run([CHSET, "-f", "CESU-8", "-t", "UTF-32BE"], theirs.stdout)
    if back.returncode or back.stdout != utf32:
        fail("ICU's CESU-8 of every scalar value does not decode back: %r" % back.stderr)


def icu_decode(data):
    """ICU's characters for DATA, lone surrogates kept; None when it stops
    (uconv tells that on its standard error alone)."""
    r = run(["uconv", "-f", "CESU-8", "-t", "UTF-16BE", "--callback", "stop"], data)
    if r.returncode or r.stderr:
        return None
    return r.stdout.decode("utf-16-be", "surrogatepass")


def check_random_bytes():
    rng = random.Random(1994)
    alphabet = [0x41, 0x80, 0x9F, 0xA0, 0xAF, 0xB0, 0xBF, 0xC3, 0xE0, 0xE2, 0xED, 0xF0, 0xFF]
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 9))) for _ in range(400)]
    inputs += [bytes.fromhex(h) for h in ("eda080edb080", "edafbfedbfbf", "eda080", "edb080",
                                          "eda080eda080edb080", "f0908080", "c0af", "e080af")]
    out = subprocess.run([DUMP, "decode", "CESU-8"], input="\n".join(d.hex() for d in inputs) + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    for data, line in zip(inputs, out):
        parts = line.split()
        ours = "".join(chr(int(x, 16)) for x in parts[2:])
        theirs = icu_decode(data)
        lone = [i for i, c in enumerate(theirs or "") if 0xD800 <= ord(c) <= 0xDFFF]
        if lone:
            # LONE_SURROGATE: the library stops where ICU gives the surrogate.
            if parts[0] != "ILSEQ" or ours != theirs[:lone[0]]:
                fail("decode %s: library %s, ICU %r" % (data.hex(), line, theirs))
            continue
        if parts[0] != "OK":
            ours = None
        if ours != theirs:
            fail("decode %s: library %s, ICU %r" % (data.hex(), line, theirs))


check_every_scalar_value()
check_random_bytes()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("CESU-8 agrees with ICU")
