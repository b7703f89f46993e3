#!/usr/bin/env python3
"""Generates libchset/tables/lmbcs.cpp: what LMBCS-1 .. LMBCS-19 need beyond
the code pages of their groups, learnt from ICU's LMBCS converters (libicuuc
through ctypes, offline only) and held against the library's own tables of
those code pages (read through chset_dump, so that only what differs is
stored).

  * low bytes: what groups 0x01, 0x02 and 0x06 read a byte 0x01..0x7F as
    (signs, symbols and Latin letters the code pages lack), and which of
    them each form's encoder writes;
  * differences: per group, the codes that ICU reads otherwise than the
    library's table of the code page (0 where it reads nothing), and the
    characters it writes otherwise (0 where it writes none), fallbacks off;
  * kinds: for each form and range of the BMP, which groups the encoder
    tries, in which order: one group; or the single-byte groups, the
    double-byte ones or all of them, after the group of the character
    before when that group is of the kind, and after the form's own group
    or not.  Found by encoding every character from the initial state and
    after a character of each group, and choosing for each range a kind
    that gives ICU's bytes in every one of those states.  Forms whose lists
    come out alike share them.

Usage: gen_lmbcs.py CHSET_DUMP [OUTPUT]
"""
import functools
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icu_converter import Icu  # noqa: E402

CONVERTER = "LMBCS-1"  # the groups read alike in every LMBCS-N
# Group byte -> the library's encoding of that code page, ICU's converter.
GROUPS = {
    0x01: ("CP850", "ibm-850"), 0x02: ("IBM851", "ibm-851"), 0x03: ("CP1255", "windows-1255"),
    0x04: ("CP1256", "windows-1256"), 0x05: ("CP1251", "windows-1251"),
    0x06: ("CP852", "ibm-852"), 0x08: ("CP1254", "windows-1254"),
    0x0B: ("CP874", "windows-874"), 0x10: ("CP932", "windows-932"),
    0x11: ("CP949", "windows-949"), 0x12: ("CP950", "windows-950"),
    0x13: ("CP936", "windows-936"),
}
SINGLE = [0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B]
DOUBLE = [0x10, 0x11, 0x12, 0x13]
LOW = [0x01, 0x02, 0x06]  # groups whose bytes 0x01..0x7F are characters
# Kinds of a range: a group byte, or one of these.
SINGLES, DOUBLES, ALL = 0x20, 0x21, 0x22
DEFAULT_FIRST = 0x04  # with a kind: the variant's own group after the last one
KIND_NAMES = {SINGLES: "kSingleGroups", DOUBLES: "kDoubleGroups", ALL: "kAllGroups"}
# A character of each group, written before another to put the encoder in
# that group.
CONTEXT = {0x01: "\u00E9", 0x02: "\u0391", 0x03: "\u05D0", 0x04: "\u0628", 0x05: "\u0416", 0x06: "\u0104",
           0x08: "\u011E", 0x0B: "\u0E01", 0x10: "\u3042", 0x11: "\uAC00", 0x12: "\u2574",
           0x13: "\u2236"}
BMP = [c for c in range(0xA0, 0x10000) if not 0xD800 <= c < 0xE000]


def dump(chset_dump, mode, encoding, lines):
    out = subprocess.run([chset_dump, mode, encoding], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    return [line.split() for line in out]


def library_tables(chset_dump):
    """{group: (decode {code: cp}, encode {cp: code})} of the library's code
    pages, with a double-byte page's single bytes as codes 0x00..0xFF."""
    tables = {}
    for g, (ours, _) in GROUPS.items():
        codes = list(range(0x80, 0x100))
        if g in DOUBLE:
            codes = list(range(0x100)) + [lead << 8 | trail for lead in range(0x81, 0x100) for trail in range(0x40, 0x100)]
        dec = {}
        for code, parts in zip(codes, dump(chset_dump, "decode", ours,
                                            ["%02X" % c if c < 0x100 else "%04X" % c for c in codes])):
            if parts[0] == "OK" and len(parts) == 3:
                dec[code] = int(parts[2], 16)
        enc = {}
        for cp, parts in zip(BMP, dump(chset_dump, "encode", ours, ["%X" % c for c in BMP])):
            if parts[0] == "OK" and len(parts) == 3:
                code = int(parts[2], 16)
                if code >= 0x80 and (g in DOUBLE or code < 0x100):
                    enc[cp] = code
        tables[g] = (dec, enc)
    return tables


def one(text):
    return ord(text) if text is not None and len(text) == 1 else 0


def icu_tables(lmbcs):
    """ICU's reading of each group's codes, and what ICU's converter of the
    group's code page writes and reads back (the encoder writes nothing
    else)."""
    tables = {}
    for g, (_, name) in GROUPS.items():
        dec = {b: one(lmbcs.decode(bytes([g, b]))) for b in range(0x80, 0x100)} if g in SINGLE else {}
        if g in DOUBLE:
            dec = {b: one(lmbcs.decode(bytes([g, g, b]))) for b in range(0x100)}
            for lead in range(0x81, 0x100):
                for trail in range(0x40, 0x100):
                    dec[lead << 8 | trail] = one(lmbcs.decode(bytes([g, lead, trail])))
        page = Icu(name)
        enc = {}
        for cp in BMP:
            b = page.encode(chr(cp))
            if b and (len(b) == 2 or b[0] >= 0x80) and page.decode(b) == chr(cp):
                enc[cp] = int.from_bytes(b, "big")
        tables[g] = (dec, enc)
    return tables


VARIANTS = [0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B, 0x10, 0x11, 0x12, 0x13]


def variant(n, theirs, low):
    """The low bytes that ICU's LMBCS-N writes, and its encoder's kinds as
    ranges of the BMP."""
    lmbcs = Icu(f"LMBCS-{n}")
    written = set()
    default = {}
    after = {g: {} for g in CONTEXT}
    for cp in BMP:
        default[cp] = lmbcs.encode(chr(cp))
        written.add(default[cp])
    for g, first in CONTEXT.items():
        prefix = lmbcs.encode(first)
        for cp in BMP:
            b = lmbcs.encode(first + chr(cp))
            assert b.startswith(prefix)
            after[g][cp] = b[len(prefix):]
            written.add(after[g][cp])
    low_written = {(g, b): cp for g in LOW for b, cp in enumerate(low[g])
                   if cp and bytes([g, b]) in written}
    low_of = {}
    for (g, b), cp in sorted(low_written.items()):
        low_of.setdefault(cp, bytes([g, b]))

    # Each character's candidates: the groups whose table (ICU's) writes it.
    @functools.lru_cache(maxsize=None)
    def candidates(cp):
        main = {}
        for g in GROUPS:
            code = theirs[g][1].get(cp)
            if code is None:
                continue
            if g in DOUBLE and code <= 0xFF:
                main[g] = bytes([g, g, code])
            else:
                main[g] = bytes([g]) + code.to_bytes(2 if code > 0xFF else 1, "big")
        if n in main:  # the variant's own group's bytes stand alone
            main[n] = main[n][2:] if main[n][:2] == bytes([n, n]) else main[n][1:]
        return main

    def written_by(kind, cp, last):
        main = candidates(cp)
        if kind < SINGLES:
            order = [kind]
        else:
            pool = {SINGLES: SINGLE, DOUBLES: DOUBLE, ALL: SINGLE + DOUBLE}[kind & ~DEFAULT_FIRST]
            order = ([last] if last in pool else []) + ([n] if kind & DEFAULT_FIRST else []) + pool
        for g in order:
            if g in main:
                return main[g]
        return low_of.get(cp)  # None: UTF-16

    kinds = SINGLE + DOUBLE + [k | f for k in (SINGLES, DOUBLES, ALL) for f in (0, DEFAULT_FIRST)]

    def fits(kind, cp):
        states = [(None, default[cp])] + [(g, after[g][cp]) for g in CONTEXT]
        for last, expected in states:
            got = written_by(kind, cp, last)
            if got is None:
                if expected[:1] != b"\x14":
                    return False
            elif got != expected:
                return False
        return True

    fitting = {cp: [k for k in kinds if fits(k, cp)] for cp in BMP}
    unexplained = [cp for cp in BMP if not fitting[cp]]
    if unexplained:
        sys.exit(f"gen_lmbcs.py: no kind gives LMBCS-{n}'s bytes for " +
                 " ".join("U+%04X" % cp for cp in unexplained[:20]))
    # Ranges: from each start, the kind that fits the longest run.
    ranges = []
    i = 0
    while i < len(BMP):
        best, length = None, 0
        for k in fitting[BMP[i]]:
            j = i
            while j < len(BMP) and k in fitting[BMP[j]]:
                j += 1
            if j - i > length:
                best, length = k, j - i
        ranges.append((BMP[i], best))
        i += length
    return low_written, ranges


def main():
    chset_dump = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "libchset", "tables", "lmbcs.cpp")
    lmbcs = Icu(CONVERTER)
    ours = library_tables(chset_dump)
    theirs = icu_tables(lmbcs)

    # Differences between ICU's group tables and the library's.
    differences = {}
    for g in GROUPS:
        (od, oe), (td, te) = ours[g], theirs[g]
        dec = [(code, td[code]) for code in sorted(td) if td[code] != od.get(code, 0)]
        enc = [(cp, te.get(cp, 0)) for cp in BMP if te.get(cp, 0) != oe.get(cp, 0)]
        differences[g] = (dec, enc)

    # The low bytes of groups 0x01, 0x02, 0x06.
    low = {g: [one(lmbcs.decode(bytes([g, b]))) for b in range(0x80)] for g in LOW}
    variants = {n: variant(n, theirs, low) for n in VARIANTS}
    write(out, differences, low, variants)
    print(f"LMBCS: {sum(len(d) + len(e) for d, e in differences.values())} differences; " +
          ", ".join(f"LMBCS-{n}: {len(w)} low bytes written, {len(r)} ranges"
                    for n, (w, r) in variants.items()))


def write(out, differences, low, variants):
    with open(out, "w") as f:
        f.write("// Generated by tools/gen_lmbcs.py from ICU's LMBCS converters and the library's "
                "tables of their groups' code pages; do not edit.\n")
        f.write('#include "lmbcs.h"\n\nnamespace chset {\n\nnamespace {\n\n')
        lists = {}
        for g, (dec, enc) in differences.items():
            for what, pairs in (("decode", dec), ("encode", enc)):
                if pairs:
                    f.write(f"const LmbcsPair group{g:02X}_{what}[{len(pairs)}] = {{\n")
                    f.write("".join(f"    {{0x{k:04X}, 0x{v:04X}}},\n" for k, v in pairs) + "};\n\n")
        # Forms that choose alike share their lists: each list is written
        # once, under the first form's number.
        low_lists, range_lists = {}, {}
        for n, (low_written, ranges) in variants.items():
            written = sorted((cp, g << 8 | b) for (g, b), cp in low_written.items())
            seen = set()
            written = tuple((cp, code) for cp, code in written if not (cp in seen or seen.add(cp)))
            if written not in low_lists:
                low_lists[written] = n
                f.write(f"const LmbcsLow low_written_{n}[{len(written)}] = {{\n")
                f.write("".join(f"    {{0x{cp:04X}, 0x{code:04X}}},\n" for cp, code in written) +
                        "};\n\n")
            if tuple(ranges) not in range_lists:
                range_lists[tuple(ranges)] = n
                f.write(f"const LmbcsRange ranges_{n}[{len(ranges)}] = {{\n")
                for first, kind in ranges:
                    name = KIND_NAMES.get(kind & ~DEFAULT_FIRST, f"0x{kind:02X}")
                    if kind >= SINGLES and kind & DEFAULT_FIRST:
                        name += " | kDefaultFirst"
                    f.write(f"    {{0x{first:04X}, {name}}},\n")
                f.write("};\n\n")
            lists[n] = (low_lists[written], len(written), range_lists[tuple(ranges)], len(ranges))
        f.write("}  // namespace\n\n")
        f.write("extern const LmbcsDifferences lmbcs_differences[kLmbcsGroups];\n")
        f.write("const LmbcsDifferences lmbcs_differences[kLmbcsGroups] = {\n")
        for g in range(0x14):
            if g not in differences:
                f.write("    {},\n")
                continue
            dec, enc = differences[g]
            d = f"group{g:02X}_decode, {len(dec)}" if dec else "nullptr, 0"
            e = f"group{g:02X}_encode, {len(enc)}" if enc else "nullptr, 0"
            f.write(f"    {{{d}, {e}}},  // group 0x{g:02X}\n")
        f.write("};\n\n")
        f.write("extern const char16_t lmbcs_low[3][128];\n")
        f.write("const char16_t lmbcs_low[3][128] = {\n")
        for g in LOW:
            f.write(f"    {{  // group 0x{g:02X}\n")
            for row in range(0, 128, 8):
                f.write("        " + " ".join(f"0x{cp:04X}," for cp in low[g][row:row + 8]) + "\n")
            f.write("    },\n")
        f.write("};\n\n")
        for n in variants:
            m, count, r, range_count = lists[n]
            f.write(f"extern const LmbcsVariant lmbcs_{n};\n")
            f.write(f"const LmbcsVariant lmbcs_{n} = {{0x{n:02X}, low_written_{m}, {count}, "
                    f"ranges_{r}, {range_count}}};\n")
        f.write("\n}  // namespace chset\n")


if __name__ == "__main__":
    main()
