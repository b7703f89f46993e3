#!/usr/bin/env python3
"""Holds LMBCS-1 against ICU's LMBCS-1 converter (libicuuc through ctypes),
both ways; test_lmbcs_forms.py holds the other forms with the same sweep,
lighter (sweep(name, full=False)).

Decoding: every byte alone, every group byte before every byte, the
double-byte groups and the UTF-16 group before every pair of bytes, and
pairs of UTF-16 groups around surrogates.  Encoding: every Unicode scalar
value from the initial state, and every character of the BMP after a
character of each group (the encoder keeps to the group it last wrote in
where that group has the character).  Whole random texts both ways.

The deliberate deviations are listed by name in DEVIATIONS; the sweep fails
where ICU comes to agree with one, or where one no longer applies at all.
"""
import ctypes
import os
import random
import subprocess
import sys

import icu

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")
CHSET = os.environ.get("CHSET", "chset")

DEVIATIONS = {
    "LONE_SURROGATE":
        "ICU reads a UTF-16 group whose unit is half of a surrogate pair, with no "
        "other half after it, as that half alone; the library reads only scalar "
        "values: a low half, or a high half before anything but a UTF-16 group, is "
        "invalid, and a high half at the end of the input waits for its other half",
    "UTF16_FFFE_FFFF":
        "ICU writes U+FFFE and U+FFFF behind the UTF-16 group but refuses to read "
        "them there; the library reads them as what they are",
}
TRUNCATED = 11  # U_TRUNCATED_CHAR_FOUND

# A character of each group, which puts the encoder in that group.
CONTEXT = ["\u00E9", "\u0391", "\u05D0", "\u0628", "\u0416", "\u0104", "\u011E", "\u0E01",
           "\u3042", "\uAC00", "\u2574", "\u2236", "\u263A"]
OWN = dict(zip([0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B, 0x10, 0x11, 0x12, 0x13], CONTEXT))


def dump(encoding, mode, lines):
    out = subprocess.run([DUMP, mode, encoding], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    got = out.split("\n")[:-1]
    if len(got) != len(lines):
        sys.exit(f"chset_dump {mode} {encoding}: {len(got)} lines for {len(lines)}")
    return got


def has_lone_surrogate(units):
    k = 0
    while k < len(units):
        if 0xD800 <= units[k] < 0xDC00 and k + 1 < len(units) and 0xDC00 <= units[k + 1] < 0xE000:
            k += 2
            continue
        if 0xD800 <= units[k] < 0xE000:
            return True
        k += 1
    return False


def scalars(units):
    return [ord(c) for c in icu.units_to_text(units)]


def sweep(encoding, full=True):
    """Holds the library's encoding against ICU's converter of that name; FULL:
    every byte sequence class and every context, else the form's own
    bytes and a few contexts.  Returns the failures."""
    own = int(encoding.split("-")[1])
    failures = []
    deviated = {name: 0 for name in DEVIATIONS}

    def compare(what, mode, inputs, expected):
        got = dump(encoding, mode, inputs)
        bad = [(i, e, g) for i, e, g in zip(inputs, expected, got) if e != g]
        failures.extend(f"{what} {i}: expected '{e}', got '{g}'" for i, e, g in bad[:10])
        print(f"{encoding} {what}: {len(inputs)} lines, {len(bad)} mismatches")

    def expect_decoded(data):
        """What chset_dump must print for DATA, one character or none, from ICU."""
        whole, units = icu.decode(encoding, data)
        if whole and units:
            if has_lone_surrogate(units):
                deviated["LONE_SURROGATE"] += 1
                high = 0xD800 <= units[0] < 0xDC00
                return "EINVAL 0" if high and len(data) == 3 else "ILSEQ 0"
            return f"OK {len(data)} " + " ".join(f"{c:04X}" for c in scalars(units))
        if data in (b"\x14\xff\xfe", b"\x14\xff\xff"):
            deviated["UTF16_FFFE_FFFF"] += 1
            return f"OK 3 {data[1]:02X}{data[2]:02X}"
        return "EINVAL 0" if truncated(data) else "ILSEQ 0"

    def truncated(data):
        err = ctypes.c_int(0)
        cnv = icu._open(encoding.encode(), ctypes.byref(err))
        try:
            icu._set_to_u(cnv, icu._stop, None, None, None, ctypes.byref(err))
            src = ctypes.create_string_buffer(data, len(data))
            dst = (ctypes.c_uint16 * 64)()
            s = ctypes.c_void_p(ctypes.addressof(src))
            d = ctypes.c_void_p(ctypes.addressof(dst))
            icu._to_unicode(cnv, ctypes.byref(d), ctypes.addressof(dst) + 128, ctypes.byref(s),
                            ctypes.addressof(src) + len(data), None, 1, ctypes.byref(err))
            return err.value == TRUNCATED
        finally:
            icu._close(cnv)

    # One character (or none) per input.
    groups = [g for g in range(0x20) if truncated(bytes([g]))]
    inputs = [bytes([b]) for b in range(256)]
    inputs += [bytes([g, b]) for g in groups if g < 0x10 for b in range(256)]
    if own >= 0x10:  # the form's own pairs stand alone
        inputs += [bytes([l, t]) for l in range(0x80, 256) for t in range(256)
                   if truncated(bytes([l]))]
    inputs += [bytes([g, l, t]) for g in groups if g >= 0x10 and (full or g == own)
               for l in range(256) for t in range(256)]
    inputs += [bytes([0x14, h >> 8, h & 0xFF, 0x14, lo >> 8, lo & 0xFF])
               for h in (0xD800, 0xD83D, 0xDBFF) for lo in (0xDC00, 0xDE00, 0xDFFF, 0xD800, 0x0041)]
    inputs += [bytes.fromhex(h) for h in ("14D83D41", "14D83D14", "14D83D1400", "14DC0014DC00")]
    if not full:
        inputs += [b"\x14\xff\xfe", b"\x14\xff\xff"]
    expected = [expect_decoded(data) for data in inputs]
    compare("byte sequences", "decode", [d.hex() for d in inputs], expected)

    # Every scalar value from the initial state.
    cps = [c for c in range(0x110000 if full else 0x10000) if not 0xD800 <= c < 0xE000]
    expected = []
    for c in cps:
        b = icu.encode(encoding, chr(c))
        expected.append("ILSEQ 0" if b is None else f"OK 1 {b.hex().upper()}")
    compare("characters", "encode", [f"{c:X}" for c in cps], expected)

    # Every BMP character after a character of each group.
    bmp = [c for c in range(0xA0, 0x10000) if not 0xD800 <= c < 0xE000]
    for first in CONTEXT if full else ["\u00E9", "\u05D0", "\u3042", OWN[own]]:
        expected = [f"OK 2 {icu.encode(encoding, first + chr(c)).hex().upper()}" for c in bmp]
        compare(f"characters after U+{ord(first):04X}", "encode",
                [f"{ord(first):X} {c:X}" for c in bmp], expected)

    # Whole random texts, both ways.
    rng = random.Random(20)
    # ASCII, controls, characters of several groups and of the groups' own
    # low bytes, characters of no group, and any others.
    pool = ([chr(c) for c in range(0x20, 0x7F)] + ["\t", "\n", "\x01", "\x19", "\x85", "\U0001F600"] +
            list("\u00a7\u00b0\u00d7\u2018\u2013\u0152\u2264\u2552\u2660\u0391\u0401\u4e00"
                 "\u0100\u0101\u0126\u263a\u2190\u221f\u2603\u0200\uff61") * 20 +
            [chr(c) for c in rng.sample(bmp, 3000)])
    bad = 0
    for round_ in range(300 if full else 100):
        text = "".join(rng.choice(pool) for _ in range(rng.randrange(1, 80)))
        theirs = icu.encode(encoding, text)
        ours = subprocess.run([CHSET, "-f", "UTF-8", "-t", encoding], input=text.encode("utf-8"),
                              capture_output=True).stdout
        back = subprocess.run([CHSET, "-f", encoding, "-t", "UTF-8"], input=theirs,
                              capture_output=True).stdout.decode("utf-8", "replace")
        whole, units = icu.decode(encoding, theirs)
        if ours != theirs or back != icu.units_to_text(units) or not whole:
            bad += 1
            if bad <= 5:
                failures.append(f"text {text!r}: library {ours.hex()} reads back {back!r}, "
                                f"ICU {theirs.hex()}")
    print(f"{encoding} random texts: {round_ + 1}, {bad} mismatches")

    # Random byte sequences: what each reads before it stops.
    pieces = ["41", "09", "19", "82", "FF", "07", "0182", "0172", "012D", "0100", "02A4", "0201",
              "0391", "0341", "0F21", "0F1E", "0F85", "108140", "1010A1", "104141", "10", "11B0A1",
              "12A440", "13B0A1", "13", "1400E9", "14D83D14DE00", "0E", "05C6", "06", "20"]
    bad = 0
    for round_ in range(2000 if full else 300):
        data = bytes.fromhex("".join(rng.choice(pieces) for _ in range(rng.randrange(1, 10))))
        whole, units = icu.decode(encoding, data)
        got = dump(encoding, "decode", [data.hex()])[0].split()
        ours = [int(x, 16) for x in got[2:]]
        if has_lone_surrogate(units):
            continue
        theirs = scalars(units)
        ok = (got[0] == "OK") == whole and ours == theirs
        if not ok:
            bad += 1
            if bad <= 5:
                failures.append(f"bytes {data.hex()}: library {' '.join(got)}, ICU {whole} {theirs}")
    print(f"{encoding} random bytes: {round_ + 1}, {bad} mismatches")

    print("deviations from ICU:")
    for name, what in DEVIATIONS.items():
        print(f"  {name} ({deviated[name]} places): {what}")
        if not deviated[name]:
            failures.append(f"{encoding} {name}: no longer needed anywhere")
    return failures


def main(names, full):
    failures = []
    for name in names:
        failures += sweep(name, full)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(", ".join(names), "agree with ICU")


if __name__ == "__main__":
    main(["LMBCS-1"], True)
