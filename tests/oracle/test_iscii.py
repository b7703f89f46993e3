#!/usr/bin/env python3
"""Holds the nine ISCII encodings against ICU's ISCII,version=0..8
(libicuuc through ctypes), both ways and as whole texts.

Decoding: every byte pair that begins with a byte above 0x9F, LF, CR or a
letter, and every triple of the bytes that the decoder tells apart (the
bytes that are held for the next, INV, ATR and EXT and the codes after them,
letters, marks, ASCII, CR and LF, an unassigned byte); then random texts.
Where the library stops, ICU must stop too, and read what comes before the
stop as the library does.  Encoding: every character of the Basic
Multilingual Plane on its own and after a letter of each of the nine
scripts, so that the encoder switches scripts; then random texts of mixed
scripts and ASCII.  ICU writes an ATR also where the reader is in that
script already; the bytes are compared with the ATRs that change nothing
left out, and each side must read the other's bytes back alike.

The deliberate deviations are named in DEVIATIONS; a case of one where ICU
comes to agree is counted, and the sweep fails when a deviation is never
seen to differ, or when ICU differs anywhere else.
"""

import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from gen_iscii import Icu  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")

NAMES = ["ISCII-DEVANAGARI", "ISCII-BENGALI", "ISCII-GURMUKHI", "ISCII-GUJARATI", "ISCII-ORIYA",
         "ISCII-TAMIL", "ISCII-TELUGU", "ISCII-KANNADA", "ISCII-MALAYALAM"]
ATR_CODES = [0x42, 0x43, 0x4B, 0x4A, 0x47, 0x44, 0x45, 0x48, 0x49]
ATR_SCRIPT = {0x42: 0, 0x43: 1, 0x44: 5, 0x45: 6, 0x46: 1, 0x47: 4, 0x48: 7, 0x49: 8, 0x4A: 3,
              0x4B: 2}
INV, HALANT, DANDA, ATR, EXT = 0xD9, 0xE8, 0xEA, 0xEF, 0xF0
GURMUKHI = 2

DEVIATIONS = {
    "INV_AT_END":
        "ICU takes INV (0xD9) at the end of the input, or before a byte that stops "
        "it, for a truncated character; the library reads U+200D, as before any "
        "byte but a halant",
    "DANDA":
        "ICU reads and writes the danda (0xEA) only in Devanagari, and outside "
        "it reads 0xEA before an odd byte as a double danda; the library reads "
        "0xEA as U+0964 and 0xEA 0xEA as U+0965 in every script, and writes them so",
    "ADDAK":
        "ICU reads a Gurmukhi consonant, halant and the same consonant as addak "
        "and consonant, drops the consonant of a consonant and halant at the end, "
        "and writes U+0A71 by holding it for a consonant; ISCII has no addak: the "
        "library reads the bytes as they stand and cannot write U+0A71",
    "ZWNJ":
        "ICU writes U+200C as nothing where no halant is before it; the library "
        "cannot write it there",
    "ZWJ":
        "ICU writes U+200D as the nukta wherever a halant came before it, with "
        "other characters between too, where its bytes read back as a nukta; "
        "the library writes the nukta right after the halant only, INV elsewhere",
    "ICU_DROPS_IGNORABLES":
        "ICU writes other default-ignorable characters (U+00AD, U+034F...) as "
        "nothing; the library cannot write them",
    "CR":
        "after a CR, ICU's encoder writes a letter of another script than the "
        "encoding's own without an ATR, although every reader (ICU's too) goes "
        "back to the encoding's own script at a CR; the library writes the ATR",
}


icu = Icu()
failures = []
differed = {name: 0 for name in DEVIATIONS}


def fail(what):
    if len(failures) < 30:
        print("FAIL:", what)
    failures.append(what)


def dump(mode, v, lines):
    out = subprocess.run([DUMP, mode, NAMES[v]], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
    assert len(out) == len(lines), (mode, v, len(out), len(lines))
    return out


def chars(text):
    return " ".join(f"{ord(c):04X}" for c in text)


# Decoding -----------------------------------------------------------------

def codes(data):
    """The offsets of the codes of DATA that are bytes of their own (not the
    second byte of ATR or EXT)."""
    i, out = 0, []
    while i < len(data):
        out.append(i)
        i += 2 if data[i] in (ATR, EXT) else 1
    return out


def decode_deviation(v, data):
    """The deviation that DATA (an input, or the part before a stop) may show."""
    own = codes(data)
    script = v
    for i in own:
        b = data[i]
        if b in (0x0A, 0x0D):
            script = v
        elif b == ATR and i + 1 < len(data) and data[i + 1] in ATR_SCRIPT:
            script = ATR_SCRIPT[data[i + 1]]
        elif b == ATR and i + 1 < len(data) and data[i + 1] == 0x40:
            script = v
        elif b == DANDA and script != 0:
            return "DANDA"
        elif (script == GURMUKHI and b == HALANT and i > 0 and i - 1 in own
              and 0xB3 <= data[i - 1] <= 0xD8):
            return "ADDAK"
    if own and data[own[-1]] == INV:
        return "INV_AT_END"
    return None


def expect_decoding(v, data, line):
    """Checks the library's LINE for DATA against ICU."""
    parts = line.split()
    status, stop, ours = parts[0], int(parts[1]), "".join(chr(int(x, 16)) for x in parts[2:])
    whole = icu.decode(v, data)
    if status == "OK":
        theirs, part = whole, data
    else:
        # ICU stops too, and reads the part before the stop as the library does.
        part = data[:stop]
        theirs = icu.decode(v, part) if whole is None else "<reads all: %s>" % chars(whole)
    if theirs == ours:
        return
    name = decode_deviation(v, part) or decode_deviation(v, data)
    if name:
        differed[name] += 1
        return
    fail(f"{NAMES[v]} decode {data.hex()}: library {line}, ICU {theirs and chars(theirs)}")


def check_decoding(v):
    inputs = [bytes([a, b]) for a in [0x0A, 0x0D, 0x41] + list(range(0xA0, 0x100))
              for b in range(256)]
    tell = sorted({0x0A, 0x0D, 0x20, 0x21, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x4B, 0x4C,
                   0xA1, 0xA2, 0xA4, 0xA6, 0xA7, 0xAA, 0xB3, 0xB4, 0xB5, 0xB8, 0xBA, 0xBF, 0xC0,
                   0xC9, 0xCE, 0xCF, 0xD0, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xE0, 0xE8, 0xE9,
                   0xEA, 0xEF, 0xF0, 0xF1, 0xFF})
    inputs += [bytes([a, b, c]) for a in tell for b in tell for c in tell]
    for data, line in zip(inputs, dump("decode", v, [d.hex() for d in inputs])):
        expect_decoding(v, data, line)
    # Random texts of the bytes that read as something.
    rng = random.Random(v)
    pool = [b for b in range(0x20, 0x7F)] + [0x0A] * 8 + list(range(0xA1, 0xFB)) * 2
    pool += [ATR] * 30 + [EXT] * 4
    texts = []
    for _ in range(300):
        t = []
        for _ in range(rng.randrange(1, 60)):
            b = rng.choice(pool)
            t.append(b)
            if b == ATR:
                t.append(rng.choice(list(ATR_SCRIPT) + [0x40]))
            elif b == EXT:
                t.append(rng.choice([0xB8, 0xBF]))
        texts.append(bytes(t))
    for data, line in zip(texts, dump("decode", v, [d.hex() for d in texts])):
        expect_decoding(v, data, line)
    print(f"{NAMES[v]}: decoded {len(inputs)} pairs and triples, {len(texts)} texts")


# Encoding -----------------------------------------------------------------

def normal(v, data):
    """DATA as a reader takes it: each code with the script it is read in
    (none for ASCII, the controls, INV and the danda), the ATRs left out."""
    out, script, i = [], v, 0
    while i < len(data):
        b = data[i]
        if b == ATR and i + 1 < len(data):
            n = data[i + 1]
            script = v if n == 0x40 else ATR_SCRIPT.get(n, script)
            i += 2
            continue
        if b in (0x0A, 0x0D):
            script = v
        code = data[i:i + 2] if b == EXT else data[i:i + 1]
        out.append((None if b < 0xA1 or b in (INV, DANDA) else script, code))
        i += len(code)
    return out


def encode_deviation(v, text, theirs):
    if "\u0a71" in text:
        return "ADDAK"
    if "\u200c" in text:
        return "ZWNJ"
    if "\u0964" in text or "\u0965" in text:
        return "DANDA"
    if theirs is not None and normal(v, theirs) == normal(v, icu.encode(v, text[:-1])):
        return "ICU_DROPS_IGNORABLES"
    return None


def expect_encoding(v, text, line):
    parts = line.split()
    ours = bytes.fromhex(parts[2]) if parts[0] == "OK" and len(parts) > 2 else b""
    theirs = icu.encode(v, text)
    if parts[0] == "OK" and theirs is not None and normal(v, theirs) == normal(v, ours):
        # Each reads the other's bytes as its own.
        read = icu.decode(v, theirs)
        if read is None and text.endswith("\u200d"):
            differed["INV_AT_END"] += 1
        elif "\u0a4d" in text and icu.decode(v, ours) != read:
            differed["ADDAK"] += 1
        elif icu.decode(v, ours) != read:
            fail(f"{NAMES[v]} encode {chars(text)}: ICU reads {ours.hex()} otherwise than "
                 f"{theirs.hex()}")
        return
    if parts[0] != "OK" and theirs is None:
        return
    name = encode_deviation(v, text, theirs)
    if (name is None and theirs is not None and "\u200d" in text
            and normal(v, ours.replace(b"\xd9", b"\xe9")) == normal(v, theirs)):
        name = "ZWJ"
    if name:
        differed[name] += 1
        return
    fail(f"{NAMES[v]} encode {chars(text)}: library {line}, ICU {theirs and theirs.hex()}")


def check_encoding(v):
    cps = [c for c in range(0x80, 0x10000) if not 0xD800 <= c <= 0xDFFF]
    texts = [chr(c) for c in cps]
    # Every character of the blocks after a letter of each script.
    letters = [chr(0x0915 + 0x80 * s) for s in range(9)]
    block = [chr(c) for c in range(0x0900, 0x0D80)] + ["\u200c", "\u200d", "A", "\n"]
    texts += [k + c for k in letters for c in block]
    # The joiners after a halant, and U+200D after a halant and a quote.
    texts += [chr(0x094D + 0x80 * s) + j for s in range(9) for j in ("\u200c", "\u200d", '"\u200d')]
    lines = [" ".join(f"{ord(c):04X}" for c in t) for t in texts]
    for text, line in zip(texts, dump("encode", v, lines)):
        expect_encoding(v, text, line)
    # Random texts of mixed scripts and ASCII, and what each side reads back.
    rng = random.Random(100 + v)
    writable = [c for c in block if icu.encode(v, c) and len(icu.encode(v, c)) > 0
                and c not in "\u0964\u0965\u0a71\u200c"]
    pool = writable + [chr(c) for c in range(0x20, 0x7F)] * 2 + ["\n"] * 6
    texts = ["".join(rng.choice(pool) for _ in range(rng.randrange(1, 80))) for _ in range(300)]
    lines = [" ".join(f"{ord(c):04X}" for c in t) for t in texts]
    for text, line in zip(texts, dump("encode", v, lines)):
        expect_encoding(v, text, line)
    back = []
    for text, line in zip(texts, dump("encode", v, lines)):
        back.append(line.split()[2] if len(line.split()) > 2 else "")
    for data, line in zip(back, dump("decode", v, back)):
        theirs = icu.decode(v, bytes.fromhex(data))
        if line != " ".join([f"OK {len(data) // 2}"] + ([chars(theirs)] if theirs else [])):
            fail(f"{NAMES[v]} reads {data} as {line}, ICU as {theirs and chars(theirs)}")
    print(f"{NAMES[v]}: encoded {len(cps)} characters alone, the blocks after each script, "
          f"{len(texts)} texts")


def check_held_deviations():
    # ICU writes an ATR for the encoding's own script at the start, and after
    # a LF the script again.
    if icu.encode(0, "\u0915") != b"\xef\x42\xb3":
        fail("ICU no longer writes an ATR before a letter of the encoding's own script")
    if icu.encode(1, "\u0995\n\u0995") != b"\xef\x43\xb3\x0a\xef\x43\xb3":
        fail("ICU no longer writes the script's ATR again after a LF")
    text = "\u0995\r\u0995"
    line = dump("encode", 0, ["0995 000D 0995"])[0]
    ours = bytes.fromhex(line.split()[2])
    if ours != b"\xef\x43\xb3\x0d\xef\x43\xb3\xef\x42" or icu.decode(0, ours) != text:
        fail(f"CR: library writes {line}")
    if icu.decode(0, icu.encode(0, text)) != text:
        differed["CR"] += 1
    if icu.decode(0, b"\xef\x43\xb3\x0d\xb3") != "\u0995\r\u0915":
        fail("ICU's reader no longer goes back at CR")


for v in range(9):
    check_decoding(v)
    check_encoding(v)
check_held_deviations()
for name, n in differed.items():
    print(f"deviation {name}: {n} cases")
    if n == 0:
        fail(f"deviation {name} is seen nowhere: ICU agrees now, drop it")
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("ISCII agrees with ICU but for the deviations")
