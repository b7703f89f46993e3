#!/usr/bin/env python3
"""Holds TCVN5712-1 against its charmap, both ways.

Decoding: every byte alone and before a space, every byte before every tone
byte, and a run of every byte.  Encoding: every code point of the Basic
Multilingual Plane, three of every later block, and runs of all characters
that encode.  Expected: what the charmap gives, read by longest match, with
the one deliberate deviation held here: a letter and a tone byte that
Unicode composes are the precomposed letter also where the charmap lists no
such pair (the letter with its tone has a byte of its own, or the charmap
lacks it); the letters it lacks, BEYOND, are written as their pair.  The
sweep fails when the charmap gains or loses one of these.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_tcvn5712  # noqa: E402
import sbcs_reference  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")

# The precomposed letters that the decoder makes and the charmap lacks, by
# their letter and tone bytes.
BEYOND = {(0x94, 0xB3): 0x1E4C, (0xE2, 0xB3): 0x1E4D, (0x9F, 0xB3): 0x1E78, (0xF2, 0xB3): 0x1E79}
# The pairs that the charmap does not list but that the decoder composes.
COMPOSED_BEYOND_CHARMAP = 124


def run_dump(direction, name, lines):
    r = subprocess.run([DUMP, direction, name], input="\n".join(lines) + "\n",
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"chset_dump {direction} {name}: {r.stderr.strip()}")
    out = r.stdout.splitlines()
    if len(out) != len(lines):
        raise AssertionError(f"chset_dump {direction} {name}: {len(out)} lines for {len(lines)}")
    return out


def charmap_decode(single, pairs, data):
    """The charmap's characters of DATA, by longest match."""
    out, i = [], 0
    while i < len(data):
        if data[i:i + 2] in pairs:
            out.append(pairs[data[i:i + 2]])
            i += 2
        else:
            out.append(single[data[i]])
            i += 1
    return out


def sweep():
    stem = gen_tcvn5712.STEM
    name = sbcs_reference.charmap_names(stem)[0]
    failures = []
    single, pairs = {}, {}
    for (c,), data in sbcs_reference.charmap_read(stem)[2]:
        if len(data) == 1:
            single[data[0]] = c
        else:
            pairs[data] = c
    composed = {}
    for b, c in single.items():
        for t, mark in gen_tcvn5712.TONES.items():
            x = gen_tcvn5712.compose(c, mark)
            if x is not None:
                composed[bytes([b, t])] = x
    deviations = {k: v for k, v in composed.items() if k not in pairs}
    if len(deviations) != COMPOSED_BEYOND_CHARMAP:
        failures.append(f"{len(deviations)} pairs compose beyond the charmap's, "
                        f"not {COMPOSED_BEYOND_CHARMAP}")
    beyond = {tuple(k): v for k, v in deviations.items() if v not in single.values()}
    if beyond != BEYOND:
        failures.append(f"the letters beyond the charmap are now {beyond}")

    def expect(data):
        out, i = [], 0
        while i < len(data):
            if data[i:i + 2] in deviations:
                out.append(deviations[data[i:i + 2]])
                i += 2
            else:
                # Up to the next deviation, as the charmap reads it.
                j = i + 1
                while j < len(data) and data[j:j + 2] not in deviations:
                    j += 1
                out += charmap_decode(single, pairs, data[i:j])
                i = j
        return out

    # Decoding.
    inputs = [bytes([b]) for b in range(256)]
    inputs += [bytes([b, 0x20]) for b in range(256)]
    inputs += [bytes([b, t]) for b in range(256) for t in gen_tcvn5712.TONES]
    inputs += [bytes([b, t, t]) for b in range(256) for t in (0xB0, 0xB4)]
    inputs.append(bytes(range(256)))
    got = run_dump("decode", name, [d.hex() for d in inputs])
    for data, line in zip(inputs, got):
        want = f"OK {len(data)}" + "".join(f" {c:04X}" for c in expect(data))
        if line != want:
            failures.append(f"decode {data.hex()}: got '{line}', want '{want}'")

    # Encoding.
    codes = {c: bytes([b]) for b, c in single.items()}
    codes.update({c: k for k, c in pairs.items()})
    codes.update({c: bytes(k) for k, c in BEYOND.items()})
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

    # Every character that encodes decodes again to itself.
    data = [codes[c] for c in chars]
    got = run_dump("decode", name, [d.hex() for d in data])
    for c, d, line in zip(chars, data, got):
        if line != f"OK {len(d)} {c:04X}":
            failures.append(f"U+{c:04X} as {d.hex()} decodes to '{line}'")
    return name, failures


def main():
    if not DUMP:
        print("test_tcvn5712: CHSET_DUMP is not set", file=sys.stderr)
        return 2
    if not sbcs_reference.charmap_available(gen_tcvn5712.STEM):
        print(f"test_tcvn5712: SKIPPED, charmap missing: {gen_tcvn5712.STEM}", file=sys.stderr)
        return 0
    name, failures = sweep()
    for f in failures[:20]:
        print(f"{name}: {f}")
    print(f"test_tcvn5712: {name} {'differs' if failures else 'agrees'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
