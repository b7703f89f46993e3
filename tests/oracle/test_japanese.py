#!/usr/bin/env python3
"""Holds the Japanese encodings against Python's codecs, in both directions.

Decoding: every single byte, every pair of a byte 0x80-0xFF and any byte, and
(EUC forms) every 0x8F triple; for the ISO-2022-JP forms every pair of every
double-byte set behind its designation, and every single shift.  Where the
reference decodes, the library must give the same characters; where it
refuses, the library must refuse.  Encoding: every scalar value on its own,
compared byte for byte (the ISO-2022-JP forms including the return to ASCII).
Text: random lines of mapped characters (two-character codes included) in
both directions, so that shift states and joined characters are crossed.
Deliberate differences are listed by name in DEVIATIONS.
"""
import os
import random
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

DUMP = os.environ.get("CHSET_DUMP")

# Our name: the reference codec.
ENCODINGS = {
    "EUC-JP": "euc_jp",
    "SHIFT_JIS": "shift_jis",
    "CP932": "cp932",
    "ISO-2022-JP": "iso2022_jp",
    "ISO-2022-JP-1": "iso2022_jp_1",
    "ISO-2022-JP-2": "iso2022_jp_2",
    "ISO-2022-JP-3": "iso2022_jp_3",
    "ISO-2022-JP-2004": "iso2022_jp_2004",
    "EUC-JISX0213": "euc_jisx0213",
    "EUC-JIS-2004": "euc_jis_2004",
    "SHIFT_JISX0213": "shift_jisx0213",
    "SHIFT_JIS-2004": "shift_jis_2004",
}

ESC = b"\x1b"
ISO2022_SETS = {
    "ISO-2022-JP": [b"$B", b"$@", b"$(B"],
    "ISO-2022-JP-1": [b"$B", b"$@", b"$(B", b"$(D"],
    "ISO-2022-JP-2": [b"$B", b"$@", b"$(B", b"$(D", b"$A", b"$(A", b"$(C"],
    "ISO-2022-JP-3": [b"$B", b"$(B", b"$(O", b"$(P"],
    "ISO-2022-JP-2004": [b"$B", b"$(B", b"$(Q", b"$(P", b"$(O"],
}


GREEK_2003 = {0x20AC: 0x24, 0x20AF: 0x25, 0x037A: 0x2A}  # added to ISO-8859-7 in 2003


# The deliberate differences from the reference, each excused where deviation()
# names it; EXPECTED_DEVIATIONS lists those of each encoding.
GREEK_2003_SIGNS = "ISO-8859-7 as of 2003: EURO SIGN, DRACHMA SIGN, GREEK YPOGEGRAMMENI"
G2_SETS_WRITTEN = "the reference never encodes through the G2 sets ISO-8859-1 and ISO-8859-7"
TILDE_1_2_18_READ = "1-2-18 is FULLWIDTH TILDE, as in EUC-JISX0213 (the reference reads TILDE)"
EDITION_2000_2_94_27 = "2-94-27 is U+9B1D in the 2000 edition, as in EUC-JISX0213 (the reference reads U+9B1C)"
TILDE_1_2_18_WRITTEN = "FULLWIDTH TILDE is 1-2-18, as in EUC-JISX0213"
IBM_EXTENSIONS_PREFERRED = "NEC-selected IBM extensions are written as the IBM extension codes (0xFA-0xFC)"
SHIFTS_NOT_WRITTEN = "ESC, shift out and shift in are never text: they cannot be written"
SHIFTS_NOT_READ = "shift out and shift in are not part of ISO-2022-JP"
SINGLE_SHIFT_WITHOUT_G2 = "a single shift without a G2 set is an invalid escape"

EXPECTED_DEVIATIONS = {
    "CP932": {IBM_EXTENSIONS_PREFERRED},
    "ISO-2022-JP": {SHIFTS_NOT_WRITTEN, SHIFTS_NOT_READ, SINGLE_SHIFT_WITHOUT_G2},
    "ISO-2022-JP-1": {SHIFTS_NOT_WRITTEN, SHIFTS_NOT_READ, SINGLE_SHIFT_WITHOUT_G2},
    "ISO-2022-JP-2": {SHIFTS_NOT_WRITTEN, SHIFTS_NOT_READ, SINGLE_SHIFT_WITHOUT_G2, GREEK_2003_SIGNS,
                      G2_SETS_WRITTEN},
    "ISO-2022-JP-3": {SHIFTS_NOT_WRITTEN, SHIFTS_NOT_READ, SINGLE_SHIFT_WITHOUT_G2, TILDE_1_2_18_READ, TILDE_1_2_18_WRITTEN,
                      EDITION_2000_2_94_27},
    "ISO-2022-JP-2004": {SHIFTS_NOT_WRITTEN, SHIFTS_NOT_READ, SINGLE_SHIFT_WITHOUT_G2, TILDE_1_2_18_READ, TILDE_1_2_18_WRITTEN},
}


def deviation(enc, direction, item):
    """Why the library deliberately differs from the reference here, or None."""
    if enc == "ISO-2022-JP-2":
        if direction == "decode" and item[:3] == ESC + b".F" and item[-1] in GREEK_2003.values():
            return GREEK_2003_SIGNS
        if direction == "encode" and (0xA0 <= item <= 0xFF or item in GREEK_2003
                                      or 0x370 <= item <= 0x3FF or 0x2015 <= item <= 0x2019):
            return G2_SETS_WRITTEN
    if enc in ("ISO-2022-JP-3", "ISO-2022-JP-2004"):
        if direction == "decode" and item[:3] == ESC + b"$(" and item[4:] == b"\x22\x32":
            return TILDE_1_2_18_READ
        if direction == "decode" and enc == "ISO-2022-JP-3" and item == ESC + b"$(P\x7d\x3b":
            return EDITION_2000_2_94_27
        if direction == "encode" and item == 0xFF5E:
            return TILDE_1_2_18_WRITTEN
    if enc == "CP932" and direction == "encode":
        ref = reference_encode(item, "cp932")
        if ref and 0xED40 <= int.from_bytes(ref, "big") <= 0xEEFC:
            return IBM_EXTENSIONS_PREFERRED
    if enc.startswith("ISO-2022-JP"):
        if direction == "encode" and item in (0x0E, 0x0F, 0x1B):
            return SHIFTS_NOT_WRITTEN
        if direction == "decode" and item in (b"\x0e", b"\x0f"):
            return SHIFTS_NOT_READ
        if direction == "decode" and item.startswith(ESC + b"N"):  # no G2 designated before it
            return SINGLE_SHIFT_WITHOUT_G2
    return None


USED = set()  # the (encoding, deviation) pairs that excused a difference in this job


def excused(enc, direction, item):
    """Whether a deviation excuses the difference from the reference at ITEM."""
    why = deviation(enc, direction, item)
    if why:
        USED.add((enc, why))
    return why is not None


def reference_decode(data, codec):
    try:
        return "OK", [ord(c) for c in data.decode(codec)]
    except UnicodeDecodeError:
        return "ERR", None


def reference_encode(cp, codec):
    try:
        return chr(cp).encode(codec)
    except UnicodeEncodeError:
        return None


def run_dump(mode, enc, lines):
    p = subprocess.run([DUMP, mode, enc], input="\n".join(lines) + "\n", capture_output=True,
                       text=True, check=True)
    return p.stdout.splitlines()


def decode_inputs(enc):
    if enc in ISO2022_SETS:
        inputs = [bytes([b]) for b in range(256)]
        inputs += [ESC + b"(J" + bytes([b]) for b in range(0x20, 0x80)]
        for seq in ISO2022_SETS[enc]:
            inputs += [ESC + seq + bytes([a, b]) for a in range(0x21, 0x7F) for b in range(0x21, 0x7F)]
        if enc == "ISO-2022-JP-2":
            for g2 in (b".A", b".F"):
                inputs += [ESC + g2 + ESC + b"N" + bytes([b]) for b in range(0x20, 0x80)]
        inputs += [ESC + b"N" + bytes([b]) for b in range(0x20, 0x80)]  # a single shift, no G2
        return inputs
    inputs = [bytes([b]) for b in range(256)]
    inputs += [bytes([a, b]) for a in range(0x80, 0x100) for b in range(256)]
    if enc.startswith("EUC"):
        inputs += [bytes([0x8F, a, b]) for a in range(0xA1, 0xFF) for b in range(0xA1, 0xFF)]
    return inputs


def check_decode(enc, codec):
    inputs = decode_inputs(enc)
    got = run_dump("decode", enc, [b.hex() for b in inputs])
    assert len(got) == len(inputs), (enc, len(got))
    bad = []
    for data, line in zip(inputs, got):
        fields = line.split()
        status, cps = fields[0], [int(x, 16) for x in fields[2:]]
        ref, ref_cps = reference_decode(data, codec)
        if enc == "ISO-2022-JP-2004" and data[:4] == ESC + b"$(O":
            # Plane 1 of the 2000 edition is read as that of 2004, which holds it.
            ref, ref_cps = reference_decode(ESC + b"$(Q" + data[4:], codec)
        if ref == "OK":
            ok = status == "OK" and cps == ref_cps
        else:
            ok = status != "OK"
        if not ok and not excused(enc, "decode", data):
            bad.append(f"{enc} decode {data.hex()}: library {line!r}, reference {ref} {ref_cps}")
    return bad


def check_encode(enc, codec):
    cps = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]
    got = run_dump("encode", enc, [f"{cp:X}" for cp in cps])
    assert len(got) == len(cps), (enc, len(got))
    bad = []
    for cp, line in zip(cps, got):
        fields = line.split()
        ref = reference_encode(cp, codec)
        if ref is None:
            ok = fields[0] == "ILSEQ"
        elif fields[0] != "OK":
            ok = False
        else:
            mine = bytes.fromhex(fields[2] if len(fields) > 2 else "")
            # The ISO-2022-JP forms may pick another designation for the same character.
            ok = mine == ref or enc in ISO2022_SETS and reference_decode(mine, codec) == ("OK", [cp])
        if not ok and enc == "CP932" and excused(enc, "encode", cp):
            # The deviation holds only with a code that reads back as the character.
            mine = bytes.fromhex(fields[2]) if fields[0] == "OK" and len(fields) > 2 else b""
            ok = mine[:1] in (b"\xfa", b"\xfb", b"\xfc") and reference_decode(mine, codec) == ("OK", [cp])
            if not ok:
                bad.append(f"{enc} encode U+{cp:04X}: library {line!r}, expected an IBM extension code")
            continue
        if not ok and not excused(enc, "encode", cp):
            bad.append(f"{enc} encode U+{cp:04X}: library {line!r}, reference {ref!r}")
    return bad


def two_character_codes(codec):
    """The strings of two characters that one code of the encoding stands for."""
    leads = range(0xA1, 0xFF) if codec.startswith(("euc", "iso")) else range(0x81, 0xFD)
    out = set()
    for lead in leads:
        for trail in range(0x40, 0xFF):
            d = reference_decode(bytes([lead, trail]), codec.replace("iso2022_jp_3", "euc_jisx0213")
                                 .replace("iso2022_jp_2004", "euc_jis_2004"))
            if d[0] == "OK" and len(d[1]) == 2 and all(c > 0x7F for c in d[1]):
                out.add("".join(map(chr, d[1])))
    return sorted(out)


def check_text(enc, codec):
    """Random lines of characters the reference encodes (and of two-character
    codes), through both directions: decoding the reference's bytes gives the
    line, and the library's bytes decode to the line in the reference."""
    rng = random.Random(enc)
    pool = [chr(cp) for cp in range(0x30000) if not 0xD800 <= cp <= 0xDFFF
            and reference_encode(cp, codec) is not None and not deviation(enc, "encode", cp)
            and not (enc == "ISO-2022-JP-3" and cp == 0x9B1D)]  # the reference reads it back as U+9B1C
    pool += two_character_codes(codec) * 50 if "0213" in enc or "2004" in enc or enc.endswith("-3") else []
    pool += [" ", "a", "\n"] * 200
    lines = ["".join(rng.choice(pool) for _ in range(rng.randrange(1, 24))) for _ in range(3000)]
    encoded = [line.encode(codec) for line in lines]
    bad = []
    got = run_dump("decode", enc, [b.hex() for b in encoded])
    for data, out in zip(encoded, got):
        ref = reference_decode(data, codec)  # not the line itself where it holds one-way mappings
        if out.split()[0] != "OK" or [int(x, 16) for x in out.split()[2:]] != ref[1]:
            bad.append(f"{enc} decode {data.hex()}: library {out!r}, reference {ref}")
    got = run_dump("encode", enc, [" ".join(f"{ord(c):X}" for c in line) for line in lines])
    for line, data, out in zip(lines, encoded, got):
        fields = out.split()
        mine = bytes.fromhex(fields[2]) if fields[0] == "OK" and len(fields) > 2 else None
        # The ISO-2022-JP forms may choose other designations, CP932 other codes
        # for the characters it holds twice (see check_encode).
        ok = mine == data or ((enc in ISO2022_SETS or enc == "CP932") and mine is not None
                              and reference_decode(mine, codec) == ("OK", [ord(c) for c in line]))
        if not ok:
            bad.append(f"{enc} encode {line!r}: library {out!r}, reference {data.hex()}")
    return bad


# CP932's user-defined area against ICU's Windows table: every pair of the
# leads 0xF0..0xF9, every code point of the Private Use Area.  Where the
# library (with Python) differs from ICU there:
WINDOWS_932_DEVIATIONS = {
    # The single bytes 0xA0, 0xFD..0xFF, which ICU does not map.
    0xF8F0: "A0", 0xF8F1: "FD", 0xF8F2: "FE", 0xF8F3: "FF",
    # ICU writes this one (one way) as NEC row 13's 8782, which reads as U+3231.
    0xF86F: None,
}


def check_cp932_windows(enc, codec):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
    from icu_converter import Icu
    icu = Icu("ibm-943_P15A-2003")
    bad = []
    inputs = [bytes([a, b]) for a in range(0xF0, 0xFA) for b in range(256)]
    for data, line in zip(inputs, run_dump("decode", enc, [b.hex() for b in inputs])):
        ref = icu.decode(data)
        want = f"OK 2 {ord(ref):04X}" if ref is not None and len(ref) == 1 else None
        if want != line and not (want is None and line.startswith("ILSEQ")):
            bad.append(f"{enc} decode {data.hex()}: library {line!r}, ICU {ref!r}")
    cps = list(range(0xE000, 0xF900))
    for cp, line in zip(cps, run_dump("encode", enc, [f"{cp:X}" for cp in cps])):
        ref = icu.encode(chr(cp))
        ref = ref.hex().upper() if ref else None
        if cp in WINDOWS_932_DEVIATIONS:
            if ref == WINDOWS_932_DEVIATIONS[cp]:
                bad.append(f"{enc} encode U+{cp:04X}: ICU agrees now, {ref}")
            ref = WINDOWS_932_DEVIATIONS[cp]
        want = f"OK 1 {ref}" if ref else "ILSEQ 0"
        if want != line:
            bad.append(f"{enc} encode U+{cp:04X}: library {line!r}, ICU {ref}")
    return bad


def run_job(job):
    check, enc, codec = job
    USED.clear()
    return check(enc, codec), set(USED)


def main():
    if not DUMP:
        print("CHSET_DUMP is not set", file=sys.stderr)
        return 2
    only = sys.argv[1:] or list(ENCODINGS)
    jobs = [(f, e, ENCODINGS[e]) for e in only for f in (check_decode, check_encode, check_text)]
    if "CP932" in only:
        jobs.append((check_cp932_windows, "CP932", None))
    with ProcessPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run_job, jobs))
    bad = [b for r, _ in results for b in r]
    # Every listed deviation must still excuse a difference: the sweep fails
    # when a reference gains one (above) or loses one.
    used = set().union(*(u for _, u in results))
    for enc in only:
        for why in sorted(EXPECTED_DEVIATIONS.get(enc, set()) - {w for e, w in used if e == enc}):
            bad.append(f"{enc}: the reference has lost the deviation: {why}")
        for why in sorted({w for e, w in used if e == enc} - EXPECTED_DEVIATIONS.get(enc, set())):
            bad.append(f"{enc}: a deviation not listed for it: {why}")
    for b in bad[:60]:
        print(b)
    if bad:
        print(f"{len(bad)} differences from the reference")
        return 1
    print("all Japanese mappings agree with the reference")
    return 0


if __name__ == "__main__":
    sys.exit(main())
