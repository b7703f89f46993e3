#!/usr/bin/env python3
"""Holds the encodings with diacritic prefix bytes (ISO 6937, T.61 and
their kin) against their charmaps, both ways.

For each one: every byte alone, every diacritic before every byte, and runs
of all characters of the charmap; every code point of the Basic
Multilingual Plane, and three of every later block, alone, then the
charmap's characters in runs.  Expected: the charmap's one or two bytes
for each of its characters; a diacritic at the end of the input is
incomplete (EINVAL), a diacritic before a byte it does not combine with an
invalid byte (ILSEQ at the diacritic).  The deliberate deviation, held per
charmap: the bytes that the charmap gives a private-use placeholder ("not a
real character") are no character here, and their placeholders no byte.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_iso6937  # noqa: E402
import sbcs_reference  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")

# The bytes of 0xC0-0xCF that each charmap gives a private-use placeholder.
DIACRITICS = [0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF]
PLACEHOLDERS = {
    "ISO_6937": DIACRITICS + [0xC9],
    "ISO-IR-90": DIACRITICS + [0xCC],
    "ISO_6937-2-ADD": DIACRITICS + [0xCC],
    "T.61-8BIT": DIACRITICS + [0xCC],
    "ANSI_X3.110-1983": DIACRITICS + [0xC9, 0xCC],
    "T.101-G2": DIACRITICS + [0xC9, 0xCC],
    "VIDEOTEX-SUPPL": DIACRITICS + [0xC0],
}


def run_dump(direction, name, lines):
    r = subprocess.run([DUMP, direction, name], input="\n".join(lines) + "\n",
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"chset_dump {direction} {name}: {r.stderr.strip()}")
    return r.stdout.splitlines()


def sweep(stem):
    name = sbcs_reference.charmap_names(stem)[0]
    failures = []
    single, pairs = {}, {}
    placeholders = []
    for cps, data in dict.fromkeys(sbcs_reference.charmap_read(stem)[2]):
        (c,) = cps
        if len(data) == 1 and 0xE000 <= c <= 0xF8FF:
            placeholders.append(data[0])
        elif len(data) == 1:
            single[data[0]] = c
        else:
            pairs[data] = c
    if sorted(placeholders) != sorted(PLACEHOLDERS[stem]):
        failures.append(f"the charmap's placeholders are now {placeholders}; update PLACEHOLDERS")
    diacritics = sorted({d[0] for d in pairs})
    if diacritics != DIACRITICS:
        failures.append(f"the charmap's diacritics are now {diacritics}")

    # Decoding.
    inputs = [bytes([b]) for b in range(256)]
    inputs += [bytes([d, b]) for d in diacritics for b in range(256)]
    everything = sorted(list(single.items()) + [(k, v) for k, v in pairs.items()],
                        key=lambda kv: kv[1])
    # The runs: every character of the charmap, 128 to a run.
    runs = [everything[i:i + 128] for i in range(0, len(everything), 128)]
    for part in runs:
        inputs.append(b"".join(bytes([k]) if isinstance(k, int) else k for k, _ in part))
    got = run_dump("decode", name, [d.hex() for d in inputs])
    for data, line in zip(inputs[:-len(runs)], got):
        if len(data) == 1 and data[0] in diacritics:
            want = "EINVAL 0"
        elif len(data) == 1:
            want = f"OK 1 {single[data[0]]:04X}" if data[0] in single else "ILSEQ 0"
        else:
            want = f"OK 2 {pairs[data]:04X}" if data in pairs else "ILSEQ 0"
        if line != want:
            failures.append(f"decode {data.hex()}: got '{line}', want '{want}'")
    for part, data, line in zip(runs, inputs[-len(runs):], got[-len(runs):]):
        want = f"OK {len(data)}" + "".join(f" {c:04X}" for _, c in part)
        if line != want:
            failures.append(f"decode of a run of characters differs: {line[:60]}")

    # Encoding.
    codes = {c: bytes([b]) for b, c in single.items()}
    codes.update({c: k for k, c in pairs.items()})
    cps = [c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF]
    cps += [b << 8 | lo for b in range(0x100, 0x1100) for lo in (0x00, 0x41, 0xFF)]
    chars = sorted(codes)
    runs = [chars[i:i + 128] for i in range(0, len(chars), 128)]
    got = run_dump("encode", name, [f"{c:X}" for c in cps] +
                   [" ".join(f"{c:X}" for c in part) for part in runs])
    for c, line in zip(cps, got):
        want = f"OK 1 {codes[c].hex().upper()}" if c in codes else "ILSEQ 0"
        if line != want:
            failures.append(f"encode U+{c:04X}: got '{line}', want '{want}'")
    for part, line in zip(runs, got[-len(runs):]):
        want = f"OK {len(part)} " + "".join(codes[c].hex().upper() for c in part)
        if line != want:
            failures.append(f"encode of a run of characters differs: {line[:60]}")
    return name, failures


def main():
    if not DUMP:
        print("test_iso6937: CHSET_DUMP is not set", file=sys.stderr)
        return 2
    missing = [s for s in gen_iso6937.CHARMAPS if not sbcs_reference.charmap_available(s)]
    if missing:
        print(f"test_iso6937: SKIPPED, charmaps missing: {' '.join(missing)}", file=sys.stderr)
        return 0
    bad = 0
    for stem in gen_iso6937.CHARMAPS:
        name, failures = sweep(stem)
        for f in failures[:20]:
            print(f"{name}: {f}")
        bad += bool(failures)
    print(f"test_iso6937: {len(gen_iso6937.CHARMAPS) - bad} encodings agree, {bad} differ")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
