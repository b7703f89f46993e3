#!/usr/bin/env python3
"""Holds the ISO-2022 encodings that follow ICU's ISO_2022 converters against
them (libicuuc through ctypes), both ways: JIS7 and JIS8 (ISO-2022-JP-2 with
half-width katakana, ICU's versions 3 and 4 of ISO-2022-JP) and IBM25546
(ICU's version 1 of ISO-2022-KR).

Decoding: every single byte, and every byte or pair of bytes behind each
designation and shift; where ICU reads the input to its end, the library must
give the same characters, and where ICU refuses, the library must refuse.
Encoding: every scalar value on its own; the bytes must be ICU's, or (where
the library picks another designation for the character) bytes that ICU
reads back as the character.  Text: random lines of characters through both
directions, each side reading the other's bytes, so that the shift states
are crossed.  Names: every name ICU gives these converters and those of
ISO-2022-CN is one of ours (ICU's version 2 of ISO-2022-CN, which reads as
its version 1, is a name of ISO-2022-CN-EXT).  The deliberate differences
are listed by name per encoding; the sweep fails where one no longer
applies, or where an unlisted one shows.
"""
import ctypes
import os
import random
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import icu  # noqa: E402
from icu_converter import Icu  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP", "chset_dump")
ESC = b"\x1b"

HEADER, SO = ESC + b"$)C", b"\x0e"
JP2_SETS = [ESC + s for s in (b"$B", b"$@", b"$(D", b"$A", b"$(C", b"$(B")]
# JIS7 and JIS8: the G2 sets, and each set across a line end.
JIS_EXTRA = ([ESC + g2 + ESC + b"N" + bytes([b]) for g2 in (b".A", b".F") for b in range(0x20, 0x80)]
             + [p + end + b"0!" for end in (b"\n", b"\r")
                for p in JP2_SETS + [ESC + b"(J", ESC + b"(I", SO, ESC + b"$B" + SO]]
             + [ESC + b".A" + end + ESC + b"Ni" for end in (b"\n", b"\r")])

# Our name: ICU's converter, the prefixes behind which the sweep tries every
# pair of GL bytes, those behind which it tries every byte, and more inputs.
ENCODINGS = {
    "JIS7": ("ISO_2022,locale=ja,version=3", JP2_SETS,
             [ESC + b"(J", ESC + b"(H", ESC + b"(I", ESC + b"$B", SO, ESC + b"$B" + SO], JIS_EXTRA),
    "JIS8": ("ISO_2022,locale=ja,version=4", JP2_SETS,
             [ESC + b"(J", ESC + b"(H", ESC + b"(I", ESC + b"$B"], JIS_EXTRA),
    "IBM25546": ("ISO_2022,locale=ko,version=1", [HEADER + SO, SO], [HEADER, HEADER + SO, SO],
                 [HEADER + SO + b"0!" + end + b"0!" for end in (b"\n", b"\r")]),
}

# The deliberate differences, by name: what each means.
DEVIATIONS = {
    "long form of JIS X 0208":
        "ESC $ ( B designates JIS X 0208 as ESC $ B does (ICU refuses it)",
    "controls among katakana":
        "controls, space and delete read as themselves after SO or ESC ( I "
        "(ICU refuses all but the line ends)",
    "controls among JIS X 0208":
        "controls read as themselves after ESC $ B, as after every other "
        "designation (ICU refuses them there)",
    "KS C 5601 user-defined rows":
        "rows 41 and 94 of KS C 5601 (0x49 and 0x7E) are not read, and the "
        "Private Use Area is not written there (ICU reads them as U+E000..)",
    "GB 2312 0x2327":
        "GB 2312's 0x2327 is FULLWIDTH APOSTROPHE, as in GB2312 (ICU reads "
        "U+00B4, and writes U+00B4 there while GB 2312 is in G0)",
    "U+F86F":
        "U+F86F is unconvertible (ICU writes it, one way, as the code of "
        "U+3231 in NEC's row 13)",
    "designations across lines":
        "a line end keeps the sets designated to G0 and G2 (ICU returns to "
        "ASCII and forgets G2 there, but for JIS X 0201 Roman)",
    "SO before the header":
        "SO before the header ESC $ ) C is invalid: nothing is designated to "
        "shift to (ICU reads KS X 1001 there)",
    "controls in the shift":
        "while shifted out, controls, space and delete are themselves, and a "
        "line feed ends the shift (ICU refuses them)",
    "another designation":
        "the library writes the character through another set than ICU "
        "(the first set of its list that holds it), bytes ICU reads back as it",
    "icu drops ignorables":
        "characters that ICU writes as nothing (default-ignorable code points "
        "such as U+034F) are unconvertible",
}

JIS_DEVIATIONS = {"long form of JIS X 0208", "designations across lines", "controls among katakana",
                  "controls among JIS X 0208", "KS C 5601 user-defined rows", "GB 2312 0x2327",
                  "U+F86F", "another designation", "icu drops ignorables"}
EXPECTED = {"JIS7": JIS_DEVIATIONS, "JIS8": JIS_DEVIATIONS,
            "IBM25546": {"SO before the header", "controls in the shift", "icu drops ignorables"}}


def decode_deviation(enc, data, icu_ok, mine_ok):
    """The deviation that excuses a different reading of DATA, or None."""
    last = data[-1]
    if enc == "IBM25546":
        if data.startswith(SO) and icu_ok and not mine_ok:
            return "SO before the header"
        if data.startswith(HEADER + SO) and mine_ok and not icu_ok and \
                (data[5] <= 0x20 or data[5] == 0x7F or data.count(b"\n") or data.count(b"\r")):
            return "controls in the shift"
        return None
    if data.endswith((b"\n0!", b"\r0!", b"\n\x1bNi", b"\r\x1bNi")):
        return "designations across lines"
    if data.startswith(ESC + b"$(B") and mine_ok and not icu_ok:
        return "long form of JIS X 0208"
    if data.startswith((b"\x0e", ESC + b"$B\x0e", ESC + b"(I")) and mine_ok and not icu_ok \
            and (last <= 0x20 or last == 0x7F):
        return "controls among katakana"
    if data.startswith(ESC + b"$B") and len(data) == 4 and mine_ok and not icu_ok and last < 0x20:
        return "controls among JIS X 0208"
    if data.startswith(ESC + b"$(C") and data[4] in (0x49, 0x7E) and icu_ok and not mine_ok:
        return "KS C 5601 user-defined rows"
    if data == ESC + b"$A\x23\x27":
        return "GB 2312 0x2327"
    return None


def encode_deviation(cp, mine, ref, icu_reads_mine):
    if ref in (b"", HEADER) and mine is None:
        return "icu drops ignorables"
    if 0xE000 <= cp <= 0xE0BB and mine is None and ref.startswith(ESC + b"$(C"):
        return "KS C 5601 user-defined rows"
    if cp == 0xF86F and mine is None:
        return "U+F86F"
    if ref is not None and mine is not None and icu_reads_mine == chr(cp):
        return "another designation"
    return None


def dump(mode, enc, lines):
    out = subprocess.run([DUMP, mode, enc], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
    if len(out) != len(lines):
        sys.exit(f"chset_dump {mode} {enc}: {len(out)} lines for {len(lines)}")
    return out


def decode_inputs(pair_prefixes, byte_prefixes, extra):
    gl = range(0x21, 0x7F)
    inputs = [bytes([b]) for b in range(256)]
    inputs += [p + bytes([a, b]) for p in pair_prefixes for a in gl for b in gl]
    inputs += [p + bytes([b]) for p in byte_prefixes for b in range(256)]
    return inputs + extra


def check_decode(enc):
    converter, pair_prefixes, byte_prefixes, extra = ENCODINGS[enc]
    inputs = decode_inputs(pair_prefixes, byte_prefixes, extra)
    bad, used = [], set()
    for data, line in zip(inputs, dump("decode", enc, [b.hex() for b in inputs])):
        fields = line.split()
        mine_ok, mine = fields[0] == "OK", [int(x, 16) for x in fields[2:]]
        icu_ok, units = icu.decode(converter, data)
        ref = [ord(c) for c in icu.units_to_text(units)]
        if icu_ok == mine_ok and (not icu_ok or ref == mine):
            continue
        why = decode_deviation(enc, data, icu_ok, mine_ok)
        if why:
            used.add(why)
        else:
            bad.append(f"{enc} decode {data.hex()}: library {line!r}, ICU {icu_ok} {ref}")
    return bad, used


def icu_encode(conv, text):
    """ICU's bytes for TEXT (None where it refuses a character)."""
    u = text.encode("utf-16-le")
    cap = 8 * len(text) + 16
    buf = ctypes.create_string_buffer(cap)
    err = ctypes.c_int(0)
    n = conv.from_u(conv.c, buf, cap, u, len(u) // 2, ctypes.byref(err))
    return None if err.value > 0 else buf.raw[:n]


def icu_reads(converter, data):
    ok, units = icu.decode(converter, data)
    return icu.units_to_text(units) if ok else None


def check_encode(enc):
    converter = ENCODINGS[enc][0]
    conv = Icu(converter)
    cps = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]
    bad, used = [], set()
    for cp, line in zip(cps, dump("encode", enc, [f"{cp:X}" for cp in cps])):
        fields = line.split()
        mine = bytes.fromhex(fields[2] if len(fields) > 2 else "") if fields[0] == "OK" else None
        ref = icu_encode(conv, chr(cp))
        if mine == ref:
            continue
        why = encode_deviation(cp, mine, ref, mine is not None and icu_reads(converter, mine))
        if why:
            used.add(why)
        else:
            bad.append(f"{enc} encode U+{cp:04X}: library {line!r}, ICU {ref!r}")
    return bad, used


def check_text(enc):
    """Random lines of characters both sides write, each side's bytes read by
    the other."""
    converter = ENCODINGS[enc][0]
    conv = Icu(converter)
    rng = random.Random(enc)
    cps = [cp for cp in range(0x10000) if not 0xD800 <= cp <= 0xDFFF and cp not in (0x0E, 0x0F, 0x1B)]
    lines = dump("encode", enc, [f"{cp:X}" for cp in cps])
    both = [cp for cp, line in zip(cps, lines) if line.startswith("OK") and icu_encode(conv, chr(cp))]
    # Not those whose code in ICU reads otherwise here (a deviation).
    back = dump("decode", enc, [icu_encode(conv, chr(cp)).hex() for cp in both])
    # Nor U+00B4, which ICU writes as GB 2312's 0x2327 while that set is in G0.
    pool = [chr(cp) for cp, line in zip(both, back) if line.split()[2:] == [f"{cp:04X}"]
            and cp != 0xB4]
    pool += [" ", "a", "\n", "\r\n"] * 200
    if enc.startswith("JIS"):
        pool += [chr(c) for c in range(0xFF61, 0xFFA0)] * 20
    texts = ["".join(rng.choice(pool) for _ in range(rng.randrange(1, 24))) for _ in range(3000)]
    bad = []
    theirs = [icu_encode(conv, t) for t in texts]
    for text, data, line in zip(texts, theirs, dump("decode", enc, [b.hex() for b in theirs])):
        if line.split()[2:] != [f"{ord(c):04X}" for c in text] or not line.startswith("OK"):
            bad.append(f"{enc} decode ICU's {data.hex()}: library {line!r}, text {text!r}")
    ours = dump("encode", enc, [" ".join(f"{ord(c):X}" for c in t) for t in texts])
    for text, line in zip(texts, ours):
        fields = line.split()
        mine = bytes.fromhex(fields[2]) if fields[0] == "OK" and len(fields) > 2 else None
        if mine is None or icu_reads(converter, mine) != text:
            bad.append(f"{enc} encode {text!r}: library {line!r}, ICU reads "
                       f"{mine and icu_reads(converter, mine)!r}")
    return bad, set()


def icu_aliases(converter):
    lib = Icu.lib
    count = getattr(lib, "ucnv_countAliases_72")
    count.restype, count.argtypes = ctypes.c_uint16, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    alias = getattr(lib, "ucnv_getAlias_72")
    alias.restype = ctypes.c_char_p
    alias.argtypes = [ctypes.c_char_p, ctypes.c_uint16, ctypes.POINTER(ctypes.c_int)]
    err = ctypes.c_int(0)
    return [alias(converter.encode(), i, ctypes.byref(err)).decode()
            for i in range(count(converter.encode(), ctypes.byref(err)))]


# ICU's converters whose every name is one of ours: our encoding.
NAMED = {
    "ISO_2022,locale=ja,version=3": "JIS7",
    "ISO_2022,locale=ja,version=4": "JIS8",
    "ISO_2022,locale=ko,version=1": "IBM25546",
    "ISO_2022,locale=zh,version=0": "ISO-2022-CN",
    "ISO_2022,locale=zh,version=1": "ISO-2022-CN-EXT",
    "ISO_2022,locale=zh,version=2": "ISO-2022-CN-EXT",
}


def check_names():
    """Every name ICU gives the converters of NAMED (ucnv_getAlias) is a name
    of the encoding."""
    Icu("ISO-2022-CN")
    listing = subprocess.run([os.environ.get("CHSET", "chset"), "-l"], capture_output=True,
                             text=True, check=True).stdout.splitlines()
    bad = []
    for converter, enc in NAMED.items():
        ours = next(line.split() for line in listing if line.split()[0] == enc)
        bad += [f"{enc}: ICU's name {n} for {converter} is not one of ours {ours}"
                for n in icu_aliases(converter) if n.upper() not in ours]
    return bad


def check_cn_version_2():
    """ICU's version 2 of ISO-2022-CN, ISO-2022-CN-CNS, reads every input of
    the sweep as its version 1 (ISO-2022-CN-EXT) does, which is why it is a
    name of ours for that; ICU 72 writes no character outside ASCII in it,
    and crashes on reading ISO-IR-165 (ESC $ ) E) text there, which the sweep
    leaves out.  Fails when either changes."""
    sets = [b"$)A\x0e", b"$)G\x0e", b"$*H\x1bN"]
    inputs = [ESC + s + bytes([a, b]) for s in sets for a in range(0x21, 0x7F) for b in range(0x21, 0x7F)]
    inputs += [bytes([b]) for b in range(256)] + [ESC + bytes([b]) for b in range(256)]
    inputs += [ESC + p + bytes([b]) for p in (b"$", b"$)", b"$*", b"$+") for b in range(256)
               if p + bytes([b]) != b"$)E"]
    inputs += [ESC + b"$)A\x0e" + bytes([b]) for b in range(256)]
    inputs += [ESC + b"$+" + bytes([f]) + ESC + b"O" + bytes([a, b])
               for f in b"IJKLM" for a in range(0x21, 0x7F, 3) for b in range(0x21, 0x7F, 3)]
    bad = [f"ISO-2022-CN-CNS decode {x.hex()}: ICU's version 2 reads otherwise than its version 1"
           for x in inputs if icu.decode("ISO-2022-CN-CNS", x) != icu.decode("ISO-2022-CN-EXT", x)]
    v2 = Icu("ISO-2022-CN-CNS")
    bad += [f"ISO-2022-CN-CNS encode U+{cp:04X}: ICU's version 2 writes it now"
            for cp in range(0x80, 0x10000) if not 0xD800 <= cp <= 0xDFFF and v2.encode(chr(cp))]
    return bad


def run_job(job):
    check, enc = job
    return enc, check(enc)


def main():
    only = sys.argv[1:] or list(ENCODINGS)
    jobs = [(f, e) for e in only for f in (check_decode, check_encode, check_text)]
    with ProcessPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run_job, jobs))
        names = pool.submit(check_names)
        cn2 = pool.submit(check_cn_version_2)
        bad = names.result() + cn2.result()
    bad += [b for _, (r, _) in results for b in r]
    for enc in only:
        used = set().union(*(u for e, (_, u) in results if e == enc))
        for why in sorted(EXPECTED[enc] - used):
            bad.append(f"{enc}: ICU has lost the deviation: {why}")
        for why in sorted(used - EXPECTED[enc]):
            bad.append(f"{enc}: a deviation not listed for it: {why}")
        print(f"{enc}: deviations from ICU: " + "; ".join(f"{w} ({DEVIATIONS[w]})" for w in sorted(used)))
    for b in bad[:60]:
        print(b)
    if bad:
        print(f"{len(bad)} differences from ICU")
        return 1
    print("all agree with ICU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
