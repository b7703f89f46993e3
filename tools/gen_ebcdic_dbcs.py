#!/usr/bin/env python3
"""Generates libchset/tables/ebcdic_dbcs.cpp, the tables of the mixed
single-/double-byte EBCDIC encodings, from ICU's converters (libicuuc through
ctypes; offline only).

Decoding takes every code that ICU reads: its round-trip mappings and its
one-way ones.  Encoding takes only what round-trips: the code ICU writes for
a character with fallbacks off, kept where reading that code gives the
character back.  The encodings of a language share most of their double-byte
rows, so the file stores each decode row once for all of them, and one
encode table per language: what the encodings of the language write for
U+0100 and above, each character's code taken from the first encoding that
has it.  An encoding takes a code from it when its own decode table reads
the code back as the character (the generator checks that this never
accepts a code the encoding does not write), else looks in its own short
list of other codes; below U+0100 it has cells of its own.  A decode row
and an encode block store only their mapped cells, with a bit per trail or
code point that tells which are mapped.  Cells are 16 bits:

  decode: 0 unmapped, 0xD800 + k the k-th code of the encoding's list of
          specials (two characters, or one outside the BMP), else the code
          point;
  encode: 0 unmapped, a value below 0x100 a single byte, else a pair.

Usage: gen_ebcdic_dbcs.py [OUTPUT]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icu_converter import Icu  # noqa: E402

# (symbol, ICU converter, has single-byte mode with SO/SI), by language;
# the first of a group gives the group's encode table where its members
# write one character differently.
GROUPS = [
    ("japanese", [("ibm1390", "ibm-1390_P110-2003", True),
                  ("ibm1399", "ibm-1399_P110-2003", True),
                  ("ibm930", "ibm-930_P120-1999", True),
                  ("ibm939", "ibm-939_P120-1999", True),
                  ("ibm16684", "ibm-16684_P110-2003", False)]),
    ("korean", [("ibm1364", "ibm-1364_P110-2007", True),
                ("ibm933", "ibm-933_P110-1995", True)]),
    ("simplified", [("ibm1388", "ibm-1388_P103-2001", True),
                    ("ibm935", "ibm-935_P110-1999", True)]),
    ("traditional", [("ibm1371", "ibm-1371_P100-1999", True),
                     ("ibm937", "ibm-937_P110-1999", True)]),
]
ENCODINGS = [e for _, members in GROUPS for e in members]

SO, SI = 0x0E, 0x0F
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFE  # the trails a row holds
LEAD_FIRST, LEAD_LAST = 0x40, 0xFE
BLOCK = 64                             # code points per encode block
PAIR_MARK = 0xD800


def mappings(converter, stateful):
    """(single bytes {byte: cp}, pairs {code: text}, encode {cp: code})."""
    icu = Icu(converter)
    singles = {}
    if stateful:
        for b in range(256):
            if b in (SO, SI):
                continue
            t = icu.decode(bytes([b]))
            if t:
                assert len(t) == 1, (converter, b)
                singles[b] = ord(t)
    pairs = {}
    prefix = bytes([SO]) if stateful else b""
    for lead in range(LEAD_FIRST, LEAD_LAST + 1):
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            t = icu.decode(prefix + bytes([lead, trail]))
            if t:
                pairs[lead << 8 | trail] = t
    # No code outside those ranges reads as a character.
    encode = {}
    supplementary = sorted({ord(c) for t in pairs.values() for c in t if ord(c) > 0xFFFF})
    for cp in [cp for cp in range(0x10000) if not 0xD800 <= cp < 0xE000] + supplementary:
        b = icu.encode(chr(cp))
        if not b:
            continue
        if stateful and b[0] == SO:
            assert len(b) == 4 and b[3] == SI, (converter, cp, b)
            b = b[1:3]
        code = int.from_bytes(b, "big")
        if len(b) == 1 and singles.get(code) == cp:
            encode[cp] = code
        elif len(b) == 2 and pairs.get(code) == chr(cp):
            encode[cp] = code
    if stateful:
        assert singles.get(0) == 0 and encode.get(0) == 0, converter
    # The two-character codes that ICU writes for their sequence, and their
    # first character on its own.
    for code, t in pairs.items():
        if len(t) > 1:
            assert len(t) == 2 and ord(t[1]) <= 0xFFFF, (converter, hex(code), t)
            assert ord(t[0]) in encode, (converter, hex(code), t)
            b = icu.encode(t)
            if stateful:
                b = b[1:3]
            assert int.from_bytes(b, "big") == code, (converter, hex(code), t)
    return singles, pairs, encode


def cells(values, per_line=12):
    return "\n".join("    " + " ".join(f"0x{v:04X}," for v in values[i:i + per_line])
                     for i in range(0, len(values), per_line))


def numbers(values, per_line=16):
    return "\n".join("    " + " ".join(f"{v}," for v in values[i:i + per_line])
                     for i in range(0, len(values), per_line))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "libchset", "tables", "ebcdic_dbcs.cpp")
    width = TRAIL_LAST - TRAIL_FIRST + 1
    rows, row_at = [], {}
    blocks, block_at = [], {}

    def row_number(row):
        if row not in row_at:
            row_at[row] = len(rows)
            rows.append(row)
        return row_at[row]

    def block_number(block):
        if block not in block_at:
            block_at[block] = len(blocks)
            blocks.append(block)
        return block_at[block]

    row_number((0,) * width)
    block_number((0,) * BLOCK)
    per, per_group = [], []
    for group, members in GROUPS:
        maps = [(m, mappings(m[1], m[2])) for m in members]
        shared = {}
        for _, (_, _, encode) in maps:
            for cp, code in encode.items():
                if cp >= 0x100:
                    shared.setdefault(cp, code)
        stage1 = [block_number(tuple(shared.get(hi * BLOCK + lo, 0) for lo in range(BLOCK)))
                  for hi in range(0x10000 // BLOCK)]
        beyond = sorted((cp, code) for cp, code in shared.items() if cp > 0xFFFF)
        per_group.append((group, stage1, beyond))
        for (symbol, converter, stateful), (singles, pairs, encode) in maps:
            def reads(code, cp):
                if code is None:
                    return False
                if code < 0x100:
                    return singles.get(code) == cp
                return pairs.get(code) == chr(cp)
            others = []
            for cp in sorted(set(shared) | {cp for cp in encode if cp >= 0x100}):
                if reads(shared.get(cp), cp):
                    assert encode.get(cp) == shared[cp], (converter, hex(cp))
                elif cp in encode:
                    others.append((cp, encode[cp]))
            # The codes that a BMP cell cannot hold: two characters, or one
            # outside the BMP.
            # The codes of two characters come first, so that the encoder
            # looks only at them when it joins a letter and a mark.
            two = (sorted(code for code, t in pairs.items() if len(t) > 1) +
                   sorted(code for code, t in pairs.items() if len(t) == 1 and ord(t) > 0xFFFF))
            assert len(two) <= 0x800
            lead_rows = []
            for lead in range(LEAD_FIRST, LEAD_LAST + 1):
                row = []
                for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
                    t = pairs.get(lead << 8 | trail)
                    if t is None:
                        row.append(0)
                    elif (lead << 8 | trail) not in two:
                        row.append(ord(t))
                    else:
                        row.append(PAIR_MARK + two.index(lead << 8 | trail))
                lead_rows.append(row_number(tuple(row)))
            single_cells = [singles.get(b, 0) for b in range(256)]
            low = [encode.get(cp, 0) for cp in range(256)]
            pair_list = [(code, ord(pairs[code][0]), ord(pairs[code][1:] or "\0")) for code in two]
            per.append((symbol, converter, stateful, group, single_cells, lead_rows, low,
                        pair_list, others))
            print(f"{converter}: {len(singles)} single bytes, {len(pairs)} pairs "
                  f"({len(two)} held apart), {len(encode)} characters encoded, "
                  f"{len(others)} apart from the {group} table")
    assert len(rows) < 0x10000 and len(blocks) < 0x10000

    def pairs_of(values):
        return "\n".join("    " + " ".join(f"{{0x{cp:05X}, 0x{code:04X}}}," for cp, code in values[i:i + 6])
                         for i in range(0, len(values), 6))

    with open(out, "w") as f:
        f.write("// Generated by tools/gen_ebcdic_dbcs.py from ICU's converters; do not edit.\n")
        f.write('#include "ebcdic/ebcdic_dbcs.h"\n\nnamespace chset {\n\nnamespace {\n\n')
        # Each decode row keeps only its mapped cells, in order, and a bit per
        # trail that tells which are mapped.
        row_cells, row_heads = [], []
        for row in rows:
            bits = sum(1 << k for k, v in enumerate(row) if v)
            row_heads.append((bits & (2**64 - 1), bits >> 64 & (2**64 - 1), bits >> 128, len(row_cells)))
            row_cells.extend(v for v in row if v)
        f.write(f"// {len(rows)} decode rows of the trails 0x{TRAIL_FIRST:02X}..0x{TRAIL_LAST:02X}.\n")
        f.write(f"const EbcdicRow decode_rows[{len(rows)}] = {{\n")
        def halves(*words):
            return ", ".join(f"0x{w & 0xFFFFFFFF:08X}, 0x{w >> 32:08X}" for w in words)
        f.write("\n".join(f"    {{{{{halves(a, b, c)}}}, {o}}},"
                          for a, b, c, o in row_heads) + "\n};\n\n")
        f.write(f"const uint16_t decode_cells[{len(row_cells)}] = {{\n{cells(row_cells)}\n}};\n\n")
        # Each encode block keeps only its mapped cells, in order, and a bit
        # per code point that tells which are mapped.
        packed, heads = [], []
        for block in blocks:
            bits = sum(1 << k for k, v in enumerate(block) if v)
            heads.append((bits, len(packed)))
            packed.extend(v for v in block if v)
        f.write(f"// {len(blocks)} encode blocks of {BLOCK} code points.\n")
        f.write(f"const EbcdicBlock encode_blocks[{len(blocks)}] = {{\n")
        f.write("\n".join("    " + " ".join(f"{{{halves(b)}, {o}}}," for b, o in heads[i:i + 3])
                          for i in range(0, len(heads), 3)) + "\n};\n\n")
        f.write(f"const uint16_t encode_cells[{max(len(packed), 1)}] = {{\n{cells(packed or [0])}\n}};\n\n")
        for group, stage1, beyond in per_group:
            f.write(f"// The {group} encode table.\n")
            f.write(f"const uint16_t {group}_stage1[{len(stage1)}] = {{\n{numbers(stage1)}\n}};\n\n")
            if beyond:
                f.write(f"const EbcdicCode {group}_beyond[{len(beyond)}] = {{\n{pairs_of(beyond)}\n}};\n\n")
        for symbol, converter, stateful, group, single_cells, lead_rows, low, pair_list, others in per:
            f.write(f"// {converter}\n")
            if stateful:
                f.write(f"const uint16_t {symbol}_singles[256] = {{\n{cells(single_cells)}\n}};\n\n")
            f.write(f"const uint16_t {symbol}_rows[{len(lead_rows)}] = {{\n{numbers(lead_rows)}\n}};\n\n")
            f.write(f"const uint16_t {symbol}_low[256] = {{\n{cells(low)}\n}};\n\n")
            if pair_list:
                f.write(f"const EbcdicSpecial {symbol}_specials[{len(pair_list)}] = {{\n")
                for code, a, b in pair_list:
                    f.write(f"    {{0x{code:04X}, 0x{b:04X}, 0x{a:05X}}},\n")
                f.write("};\n\n")
            if others:
                f.write(f"const EbcdicCode {symbol}_others[{len(others)}] = {{\n{pairs_of(others)}\n}};\n\n")
        f.write("}  // namespace\n\n")
        beyond_of = {group: len(beyond) for group, _, beyond in per_group}
        for symbol, converter, stateful, group, single_cells, lead_rows, low, pair_list, others in per:
            singles = f"{symbol}_singles" if stateful else "nullptr"
            joined = [a for _, a, b in pair_list if b]
            specials = f"{symbol}_specials, {len(pair_list)}" if pair_list else "nullptr, 0"
            specials += (f", {len(joined)}, 0x{min(joined):04X}, 0x{max(joined):04X}" if joined
                         else ", 0, 0, 0")
            beyond = f"{group}_beyond, {beyond_of[group]}" if beyond_of[group] else "nullptr, 0"
            other = f"{symbol}_others, {len(others)}" if others else "nullptr, 0"
            f.write(f"extern const EbcdicDbcsTable {symbol}_table;\n")
            f.write(f"const EbcdicDbcsTable {symbol}_table = {{{singles}, decode_rows, decode_cells, {symbol}_rows, "
                    f"{specials}, {symbol}_low, encode_blocks, encode_cells, {group}_stage1, {beyond}, "
                    f"{other}}};\n")
        f.write("\n}  // namespace chset\n")


if __name__ == "__main__":
    main()
