#!/usr/bin/env python3
"""Holds TSCII against its charmap, both ways.

The charmap maps byte sequences to character sequences; read by longest
match, both ways, it gives what the library must give.  Decoding: every
byte alone, every sequence of the charmap alone and before a space, every
byte that a longer sequence continues before every byte, the same for the
two-byte ones, and runs of all sequences.  Encoding: every code point of the
Basic Multilingual Plane and three of every later block alone, every
character sequence of the charmap, every one that a longer sequence
continues before every Tamil character, and runs of all sequences.  The
line the charmap marks irreversible decodes only.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import sbcs_reference  # noqa: E402

DUMP = os.environ.get("CHSET_DUMP")
STEM = "TSCII"
TAMIL = range(0x0B80, 0x0C00)


def run_dump(direction, name, lines):
    r = subprocess.run([DUMP, direction, name], input="\n".join(lines) + "\n",
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f"chset_dump {direction} {name}: {r.stderr.strip()}")
    out = r.stdout.splitlines()
    if len(out) != len(lines):
        raise AssertionError(f"chset_dump {direction} {name}: {len(out)} lines for {len(lines)}")
    return out


def read_longest(table, seq):
    """(values, taken): SEQ read by longest match over TABLE's keys, up to
    the first item it lacks."""
    longest = max(len(k) for k in table)
    out, pos = [], 0
    while pos < len(seq):
        n = next((n for n in range(min(longest, len(seq) - pos), 0, -1)
                  if seq[pos:pos + n] in table), 0)
        if not n:
            break
        out += list(table[seq[pos:pos + n]])
        pos += n
    return out, pos


def sweep():
    name = sbcs_reference.charmap_names(STEM)[0]
    _, _, mappings, one_way = sbcs_reference.charmap_read(STEM)
    decode = {data: cps for cps, data in mappings + one_way}
    encode = {cps: data for cps, data in mappings}
    byte_prefixes = sorted({d[:n] for d in decode for n in range(1, len(d))})
    char_prefixes = sorted({c[:n] for c in encode for n in range(1, len(c))})
    failures = []

    # Decoding.
    inputs = [bytes([b]) for b in range(256)]
    inputs += sorted(decode) + [d + b" " for d in sorted(decode)]
    inputs += [p + bytes([b]) for p in byte_prefixes for b in range(256)]
    seqs = sorted(decode)
    inputs += [b" ".join(seqs[i:i + 64]) for i in range(0, len(seqs), 64)]
    got = run_dump("decode", name, [d.hex() for d in inputs])
    for data, line in zip(inputs, got):
        chars, taken = read_longest(decode, data)
        status = "OK" if taken == len(data) else "ILSEQ"
        want = f"{status} {taken}" + "".join(f" {c:04X}" for c in chars)
        if line != want:
            failures.append(f"decode {data.hex()}: got '{line}', want '{want}'")

    # Encoding.
    cps = [(c,) for c in range(0x10000) if not 0xD800 <= c <= 0xDFFF]
    cps += [(b << 8 | lo,) for b in range(0x100, 0x1100) for lo in (0x00, 0x41, 0xFF)]
    cps += sorted(encode)
    cps += [p + (c,) for p in char_prefixes for c in TAMIL]
    chars = sorted(encode)
    cps += [sum((c + (0x20,) for c in chars[i:i + 64]), ()) for i in range(0, len(chars), 64)]
    got = run_dump("encode", name, [" ".join(f"{c:X}" for c in seq) for seq in cps])
    for seq, line in zip(cps, got):
        data, taken = read_longest(encode, seq)
        status = "OK" if taken == len(seq) else "ILSEQ"
        want = f"{status} {taken}" + (f" {bytes(data).hex().upper()}" if data else "")
        if line != want:
            failures.append(f"encode {' '.join(f'{c:04X}' for c in seq)}: got '{line}', "
                            f"want '{want}'")
    return name, failures


def main():
    if not DUMP:
        print("test_tscii: CHSET_DUMP is not set", file=sys.stderr)
        return 2
    if not sbcs_reference.charmap_available(STEM):
        print(f"test_tscii: SKIPPED, charmap missing: {STEM}", file=sys.stderr)
        return 0
    name, failures = sweep()
    for f in failures[:20]:
        print(f"{name}: {f}")
    print(f"test_tscii: {name} {'differs' if failures else 'agrees'}"
          + (f" ({len(failures)} failures)" if failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
