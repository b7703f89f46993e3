"""Holds the modified UTF-7 of IMAP mailbox names against ICU's
IMAP-mailbox-name converter.

Random texts over every plane, in one stream with '@' between them (a direct
character, so every run closes before it), must encode to ICU's bytes and
decode back; random byte strings over the form's alphabet must decode as ICU
decodes them, or fail where ICU fails.
"""
import os
import random
import subprocess
import sys

DUMP = os.environ["CHSET_DUMP"]
CHSET = os.environ["CHSET"]
ICU = "IMAP-mailbox-name"
failures = []


def fail(what):
    if len(failures) < 20:
        print("FAIL:", what)
    failures.append(what)


def run(cmd, data):
    return subprocess.run(cmd, input=data, capture_output=True)


def texts():
    rng = random.Random(3501)
    chars = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF and c != 0x40
             and (c < 0x10000 or c % 101 == 0)]
    rng.shuffle(chars)
    company = "a&-~\\ ,/+\t\x7f"
    out, i = [], 0
    while i < len(chars):
        n = rng.randint(1, 12)
        out.append("".join(rng.choice(company) + chr(c) if rng.random() < 0.4 else chr(c)
                           for c in chars[i:i + n]))
        i += n
    return out


def check_texts():
    samples = texts()
    stream = "@".join(samples).encode("utf-32-be")
    theirs = run(["uconv", "-f", "UTF-32BE", "-t", ICU, "--callback", "stop"], stream)
    ours = run([CHSET, "-f", "UTF-32BE", "-t", "UTF-7-IMAP"], stream)
    if ours.returncode or theirs.stderr:
        fail("encoding the texts failed: %r %r" % (ours.stderr, theirs.stderr))
        return
    for text, a, b in zip(samples, ours.stdout.split(b"@"), theirs.stdout.split(b"@")):
        if a != b:
            fail("encode %r: library %r, ICU %r" % (text, a, b))
    back = run([CHSET, "-f", "UTF-7-IMAP", "-t", "UTF-32BE"], theirs.stdout)
    if back.returncode or back.stdout != stream:
        fail("ICU's encoding of the texts does not decode back: %r" % back.stderr)


def icu_decode(data):
    """ICU's characters for DATA, or None when it stops (uconv tells that on
    its standard error alone)."""
    r = run(["uconv", "-f", ICU, "-t", "UTF-32BE", "--callback", "stop"], data)
    if r.returncode or r.stderr:
        return None
    return [int.from_bytes(r.stdout[i:i + 4], "big") for i in range(0, len(r.stdout), 4)]


def check_random_bytes():
    rng = random.Random(9)
    alphabet = b"&-AGEOk2D3e,/a+~\t" + bytes([0x80])
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 10))) for _ in range(500)]
    out = subprocess.run([DUMP, "decode", "UTF-7-IMAP"], input="\n".join(d.hex() for d in inputs) + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    for data, line in zip(inputs, out):
        parts = line.split()
        ours = [int(x, 16) for x in parts[2:]] if parts[0] == "OK" else None
        theirs = icu_decode(data)
        if ours != theirs:
            fail("decode %r: library %s, ICU %s" % (data, line, theirs))


check_texts()
check_random_bytes()
if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("UTF-7-IMAP agrees with ICU")
