#!/usr/bin/env python3
"""Generates libchset/tables/ibm_euc.cpp: how IBM's EUC-like code pages, as
ICU's converters define them, differ from the tables of ours that they
extend (EUC-JP, EUC-TW, CP949, GB2312), each read in the variant's own form.

Each variant is a base encoding of ours, a rule that keeps only the part of
the base that the variant has (ENCODINGS below; libchset/cjk/ibm_euc.cpp
applies the same rules), and the differences written here:

  decode: (code, code point or 0 where the variant reads nothing)
  encode: (code point, code or 0 where the variant writes nothing), for what
          ICU writes with fallbacks off and reads back as the character;
          ICU's one-way mappings from Unicode (its fallbacks) are not
          written, so that every code written reads back as its character.

A variant close to another (a parent) lists only its differences from
that one's mappings, which the codec looks up after its own; the entries
that the variants of a group (SHARED) have alike are listed once, as their
parent.

Both are stored as runs: consecutive keys with consecutive values.  A code
is its bytes as a big-endian number; a four-byte EUC-TW code 0x8E P R C is
keyed as P R C (its 0x8E implied).

The base's mappings are read from the library itself through chset_dump
(tests/oracle/chset_dump.cpp, built with the tests), so that the
differences hold against the tables as they are; ICU through libicuuc
(ctypes), offline only.

Usage: gen_ibm_euc.py [--dump PATH] [OUTPUT]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icu_converter import Icu  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# (identifier, ICU's converter, our base encoding, the rule that keeps the
# part of the base the variant has, the form of its codes, the variant
# whose differences it extends or None).  A parent comes before its children.
ENCODINGS = [
    ("ibm1363", "ibm-1363_P110-1997", "CP949", "all", "korean", None),
    ("ibm1363c", "ibm-1363_P11B-1998", "CP949", "all", "korean", "ibm1363"),
    ("ibm949", "ibm-949_P110-1999", "CP949", "gr", "korean", None),
    ("ibm949c", "ibm-949_P11A-1999", "CP949", "gr", "korean", "ibm949"),
    ("ibm970", "ibm-970_P110_P110-2006_U2", "CP949", "gr", "korean", None),
    ("ibm971", "ibm-971_P100-1995", "CP949", "gr pairs", "korean", None),
    ("ibm33722", "ibm-33722_P120-1999", "EUC-JP", "no 0212", "japanese", None),
    ("ibm_eucjp", "ibm-33722_P12A_P12A-2009_U2", "EUC-JP", "no 0212", "japanese", "ibm33722"),
    ("ibm954", "ibm-954_P101-2007", "EUC-JP", "all", "japanese", None),
    ("ibm964", "ibm-964_P110-1999", "EUC-TW", "planes 1 2", "taiwanese", None),
    ("ibm1383", "ibm-1383_P110-1999", "GB2312", "all", "korean", None),
]

# Groups of variants without a parent whose differences have entries alike
# (IBM's extension and user-defined rows in both IBM33722 and IBM954):
# those are listed once, as the members' parent.
SHARED = [
    ("ibm_japanese", ("ibm33722", "ibm954")),
]


def kept(rule, code):
    """Whether the variant keeps the base's CODE (its bytes as a number)."""
    if rule == "all":
        return True
    if rule == "gr":  # single bytes, and pairs of two GR bytes
        return code < 0x100 or (code >> 8 >= 0xA1 and code & 0xFF >= 0xA1)
    if rule == "gr pairs":
        return 0x100 <= code <= 0xFFFF and code >> 8 >= 0xA1 and code & 0xFF >= 0xA1
    if rule == "no 0212":  # EUC-JP without its three-byte codes
        return code <= 0xFFFF
    if rule == "planes 1 2":  # EUC-TW with CNS 11643 planes 1 and 2 only
        return code <= 0xFFFF or (code >> 16) & 0xFF == 0xA2
    raise ValueError(rule)


def sequences(form):
    """Every byte sequence that may be a code of FORM."""
    seqs = [bytes([b]) for b in range(256)]
    seqs += [bytes([lead, trail]) for lead in range(256) for trail in range(256)]
    if form == "japanese":
        seqs += [bytes([0x8F, b2, b3]) for b2 in range(0xA1, 0xFF) for b3 in range(0xA1, 0xFF)]
    if form == "taiwanese":
        seqs += [bytes([0x8E, p, r, c]) for p in range(0xA1, 0xB1) for r in range(0xA1, 0xFF)
                 for c in range(0xA1, 0xFF)]
    return seqs


def key_of(seq):
    if len(seq) == 4:
        return int.from_bytes(seq[1:], "big")
    return int.from_bytes(seq, "big")


def one_scalar(text):
    """The code point of TEXT when it is one scalar value, else None."""
    if text is None:
        return None
    units = text.encode("utf-16-le", "surrogatepass")
    s = units.decode("utf-16-le", "surrogatepass")
    if len(s) == 1:
        return ord(s)
    if len(s) == 2 and 0xD800 <= ord(s[0]) < 0xDC00:
        return 0x10000 + ((ord(s[0]) - 0xD800) << 10) + ord(s[1]) - 0xDC00
    raise SystemExit(f"a code that reads as {len(s)} characters: {text!r}")


def icu_codes(icu, form):
    """{key: code point} for every whole code ICU reads (a sequence whose
    shorter prefixes read nothing)."""
    out, whole = {}, set()
    for seq in sequences(form):
        if any(seq[:n] in whole for n in range(1, len(seq))):
            continue
        text = icu.decode(seq)
        if text:
            out[key_of(seq)] = one_scalar(text)
            whole.add(seq)
    return out


def dump(dump_path, mode, encoding, lines):
    out = subprocess.run([dump_path, mode, encoding], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")[:-1]
    assert len(out) == len(lines)
    return out


def base_codes(dump_path, base, rule, form):
    seqs = sequences(form)
    out, whole = {}, set()
    for seq, line in zip(seqs, dump(dump_path, "decode", base, [s.hex() for s in seqs])):
        f = line.split()
        if f[0] != "OK" or int(f[1]) != len(seq) or len(f) != 3:
            continue
        if any(seq[:n] in whole for n in range(1, len(seq))):
            continue
        whole.add(seq)
        if kept(rule, int.from_bytes(seq, "big")):
            out[key_of(seq)] = int(f[2], 16)
    return out


SCALARS = [cp for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]


def icu_encodes(icu):
    """{code point: code} for what ICU writes with fallbacks off and reads
    back as the character."""
    out = {}
    for cp in SCALARS:
        b = icu.encode(chr(cp))
        if b and icu.decode(b) == chr(cp):
            out[cp] = int.from_bytes(b, "big")
    return out


def base_encodes(dump_path, base, rule):
    out = {}
    for cp, line in zip(SCALARS, dump(dump_path, "encode", base, [f"{cp:X}" for cp in SCALARS])):
        f = line.split()
        if f[0] == "OK":
            code = int(f[2], 16)
            if kept(rule, code):
                out[cp] = code
    return out


def differences(reference, base):
    """[(key, value or 0)] where BASE does not give REFERENCE's value."""
    return sorted((k, reference.get(k, 0)) for k in set(reference) | set(base)
                  if reference.get(k, 0) != base.get(k, 0))


def runs(diffs):
    """(key, count, value) runs of consecutive keys with consecutive values
    (or all 0), at most 255 long."""
    out = []
    for k, v in diffs:
        if out:
            k0, n, v0 = out[-1]
            if k == k0 + n and n < 255 and (v == 0 if v0 == 0 else v == v0 + n):
                out[-1] = (k0, n + 1, v0)
                continue
        out.append((k, 1, v))
    return out


def bitmap(keys):
    words = [0] * 8
    for k in keys:
        words[k >> 5] |= 1 << (k & 31)
    return words


def lead_byte(key, form):
    """The first byte of the code keyed KEY (a four-byte EUC-TW code's is 0x8E)."""
    if form == "taiwanese" and key > 0xFFFF:
        return 0x8E
    return key >> 16 if key > 0xFFFF else key >> 8 if key > 0xFF else key


def write_runs(f, name, rs):
    f.write(f"const CodeRun {name}[{max(len(rs), 1)}] = {{\n")
    for k, n, v in rs:
        f.write(f"    {{0x{k:04X}u << 8 | {n}, 0x{v:04X}}},\n")
    if not rs:
        f.write("    {0, 0},\n")
    f.write("};\n\n")


def table(ident, dec, enc, form, parent):
    return {"ident": ident, "dr": runs(dec), "er": runs(enc), "parent": parent,
            "leads": bitmap({lead_byte(k, form) for k, _ in dec}),
            "blocks": bitmap({cp >> 8 for cp, _ in enc if cp <= 0xFFFF})}


def write_table(f, t):
    f.write(f"const IbmEucDifferences {t['ident']}_differences = {{\n")
    f.write(f"    {'&' + t['parent'] + '_differences' if t['parent'] else 'nullptr'},\n")
    f.write(f"    {t['ident']}_decode, {len(t['dr'])}, {t['ident']}_encode, {len(t['er'])},\n")
    f.write("    {" + ", ".join(f"0x{w:08X}" for w in t["leads"]) + "},\n")
    f.write("    {" + ", ".join(f"0x{w:08X}" for w in t["blocks"]) + "},\n")
    f.write("};\n\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", default=os.path.join(ROOT, "build", "tests", "chset_dump"))
    ap.add_argument("output", nargs="?", default=os.path.join(ROOT, "libchset", "tables", "ibm_euc.cpp"))
    args = ap.parse_args()
    maps, diffs, sources = {}, {}, []
    for ident, converter, base, rule, form, parent in ENCODINGS:
        icu = Icu(converter)
        maps[ident] = icu_codes(icu, form), icu_encodes(icu)
        if parent:
            # The parent's mappings are ICU's for the parent, by construction.
            base_dec, base_enc = maps[parent]
        else:
            base_dec = base_codes(args.dump, base, rule, form)
            base_enc = base_encodes(args.dump, base, rule)
        against = next(e[1] for e in ENCODINGS if e[0] == parent) if parent else f"our {base}"
        diffs[ident] = differences(maps[ident][0], base_dec), differences(maps[ident][1], base_enc)
        print(f"{converter} against {against}: {len(diffs[ident][0])} decode and "
              f"{len(diffs[ident][1])} encode differences")
        sources.append(f"{converter} (against {against})")
    # The differences that the members of a group have alike, listed once.
    shared, parents = [], {e[0]: e[5] for e in ENCODINGS}
    for group, members in SHARED:
        form = next(e[4] for e in ENCODINGS if e[0] == members[0])
        common = [set(diffs[m][0]) for m in members], [set(diffs[m][1]) for m in members]
        dec, enc = set.intersection(*common[0]), set.intersection(*common[1])
        for m in members:
            assert parents[m] is None
            parents[m] = group
            diffs[m] = [x for x in diffs[m][0] if x not in dec], [x for x in diffs[m][1] if x not in enc]
        shared.append(table(group, sorted(dec), sorted(enc), form, None))
        print(f"{group}: {len(dec)} decode and {len(enc)} encode differences of {', '.join(members)}")
    tables = [table(ident, *diffs[ident], form, parents[ident])
              for ident, _, _, _, form, _ in ENCODINGS]
    with open(args.output, "w") as f:
        sources = " and ".join(", ".join(sources).rsplit(", ", 1))
        f.write(f"// Generated by tools/gen_ibm_euc.py from ICU's {sources}; do not edit.\n")
        f.write('#include "cjk/ibm_euc.h"\n\nnamespace chset {\n\nnamespace {\n\n')
        for t in shared + tables:
            write_runs(f, f"{t['ident']}_decode", t["dr"])
            write_runs(f, f"{t['ident']}_encode", t["er"])
        for t in shared:
            write_table(f, t)
        f.write("}  // namespace\n\n")
        for t in tables:
            f.write(f"extern const IbmEucDifferences {t['ident']}_differences;\n")
            write_table(f, t)
        f.write("}  // namespace chset\n")


if __name__ == "__main__":
    main()
