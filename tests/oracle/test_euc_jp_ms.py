#!/usr/bin/env python3
"""Holds EUC-JP-MS against its charmap (Debian's locales), both ways.

Every byte alone, every lead byte (0x8E and 0xA1-0xFE, also of rows
without characters) before every byte,
every 0x8F b2 b3 with b2 and b3 in 0xA1-0xFE, and runs of all the charmap's
codes decode as the charmap reads them: a byte that begins a code and ends
the input is incomplete (EINVAL), anything else that is no code invalid
(ILSEQ at its first byte).  Every code point of the Basic Multilingual
Plane and of the Private Use Area, three of every later block, and runs of
all characters encode to the charmap's code, the lines it marks
%IRREVERSIBLE% aside: those codes are decoded only, and their characters
written as the charmap's other code for them.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import sbcs_reference  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")
STEM = "EUC-JP-MS"
TRAILS = range(0xA1, 0xFF)


def run_dump(direction, lines):
    r = subprocess.run([DUMP, direction, STEM], input="\n".join(lines) + "\n",
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"chset_dump {direction}: {r.stderr.strip()}")
    out = r.stdout.splitlines()
    if len(out) != len(lines):
        raise AssertionError(f"chset_dump {direction}: {len(out)} lines for {len(lines)}")
    return out


def chunks(items, size=128):
    return [items[i:i + size] for i in range(0, len(items), size)]


def main():
    if not DUMP:
        print("test_euc_jp_ms: CHSET_DUMP is not set", file=sys.stderr)
        return 2
    if not sbcs_reference.charmap_available(STEM):
        print(f"test_euc_jp_ms: SKIPPED, the charmap {STEM} is missing", file=sys.stderr)
        return 0
    _, _, mappings, one_way = sbcs_reference.charmap_read(STEM)
    decode = {data: cps[0] for cps, data in mappings + one_way}
    encode = {cps[0]: data for cps, data in mappings}
    if len(one_way) != 24:
        print(f"test_euc_jp_ms: the charmap now marks {len(one_way)} codes irreversible, not 24")
        return 1
    # The byte syntax of EUC: these bytes begin codes, also in rows
    # without characters.
    leads = {0x8E, 0x8F} | set(TRAILS)
    if not {data[0] for data in decode if len(data) > 1} <= leads:
        print("test_euc_jp_ms: the charmap has codes beyond the EUC byte syntax")
        return 1
    failures = []

    inputs = [bytes([b]) for b in range(256)]
    inputs += [bytes([lead, b]) for lead in sorted(leads - {0x8F}) for b in range(256)]
    inputs += [bytes([0x8F, b2, b3]) for b2 in TRAILS for b3 in TRAILS]
    inputs += [bytes([0x8F, b2]) for b2 in TRAILS]
    for data, line in zip(inputs, run_dump("decode", [d.hex() for d in inputs])):
        if data in decode:
            want = f"OK {len(data)} {decode[data]:04X}"
        elif (len(data) == 1 and data[0] in leads) or \
                (len(data) == 2 and data[0] == 0x8F and data[1] in TRAILS):
            want = "EINVAL 0"
        else:
            want = "ILSEQ 0"
        if line != want:
            failures.append(f"decode {data.hex()}: got '{line}', want '{want}'")
    runs = chunks(sorted(decode.items(), key=lambda kv: kv[1]))
    for part, line in zip(runs, run_dump("decode", ["".join(d.hex() for d, _ in p) for p in runs])):
        want = f"OK {sum(len(d) for d, _ in part)}" + "".join(f" {c:04X}" for _, c in part)
        if line != want:
            failures.append(f"decode of a run differs: {line[:60]}")

    cps = [c for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF]
    cps += [b << 8 | lo for b in range(0x100, 0x1100) for lo in (0x00, 0x41, 0xFF)]
    for c, line in zip(cps, run_dump("encode", [f"{c:X}" for c in cps])):
        want = f"OK 1 {encode[c].hex().upper()}" if c in encode else "ILSEQ 0"
        if line != want:
            failures.append(f"encode U+{c:04X}: got '{line}', want '{want}'")
    runs = chunks(sorted(encode))
    for part, line in zip(runs, run_dump("encode", [" ".join(f"{c:X}" for c in p) for p in runs])):
        want = f"OK {len(part)} " + "".join(encode[c].hex().upper() for c in part)
        if line != want:
            failures.append(f"encode of a run differs: {line[:60]}")

    for f in failures[:20]:
        print(f"EUC-JP-MS: {f}")
    print(f"test_euc_jp_ms: {len(failures)} differences in {len(inputs)} byte sequences and "
          f"{len(cps)} code points")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
