#!/usr/bin/env python3
"""Generates the Japanese mapping tables under libchset/tables/ from Python's codecs
and, for EUC-JP-MS, which Python lacks, from its POSIX charmap (Debian's locales).

Every table is read off its reference codec: the decode cells by decoding every
byte pair (or 0x8F triple), the encode cells by encoding every scalar value, so
one-way mappings of the reference (U+00A5 to 0x5C in EUC-JP, for instance)
come out as they are.  Run from the repository root: python3 tools/gen_japanese.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbcs_table import write_tables  # noqa: E402
import sbcs_reference  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "libchset", "tables")
GENERATOR = "tools/gen_japanese.py"
SOURCE = f"Python {sys.version_info.major}.{sys.version_info.minor} codecs"
PAIR_BASE = 0x110000  # decode cells at or above this index the table of two-character codes


def dec(b, enc):
    try:
        return b.decode(enc)
    except UnicodeDecodeError:
        return None


def enc_all(enc, skip_ascii_identity=True):
    """{code point: code as a big-endian number} for every scalar value the codec encodes."""
    out = {}
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            b = chr(cp).encode(enc)
        except UnicodeEncodeError:
            continue
        if skip_ascii_identity and cp < 0x80 and b == bytes([cp]):
            continue
        out[cp] = int.from_bytes(b, "big")
    return out


def singles(enc):
    return [ord(d) if (d := dec(bytes([b]), enc)) is not None and len(d) == 1 else 0 for b in range(256)]


class Pairs:
    """Codes that decode to two characters: a base and a combining mark."""

    def __init__(self):
        self.items = []  # (first, second)

    def index(self, s):
        t = (ord(s[0]), ord(s[1]))
        if t not in self.items:
            self.items.append(t)
        return PAIR_BASE + self.items.index(t)


def two_byte(enc, single, trails, pairs=None, leads=range(0x80, 0x100)):
    table = {}
    for lead in leads:
        if single[lead] or lead == 0x8F and enc.startswith("euc"):
            continue
        for trail in trails:
            d = dec(bytes([lead, trail]), enc)
            if d is None:
                continue
            if len(d) == 1:
                table[(lead, trail)] = ord(d)
            elif len(d) == 2 and pairs is not None:
                table[(lead, trail)] = pairs.index(d)
    return table


def three_byte(enc, pairs=None):
    table = {}
    for b2 in range(0xA1, 0xFF):
        for b3 in range(0xA1, 0xFF):
            d = dec(bytes([0x8F, b2, b3]), enc)
            if d is None:
                continue
            if len(d) == 1:
                table[(b2, b3)] = ord(d)
            elif pairs is not None:
                table[(b2, b3)] = pairs.index(d)
    return table


def charmap_euc(stem):
    """The tables of an EUC charmap: (singles, two-byte {(lead, trail): code
    point}, three-byte 0x8F {(b2, b3): code point}, encode {code point: code}).
    The charmap must give each code one character and each character one
    code, but for the codes it marks irreversible, which are decoded only."""
    single = [0] * 256
    two, three, encode = {}, {}, {}
    _, _, mappings, one_way = sbcs_reference.charmap_read(stem)
    one_way = set(one_way)
    for cps, data in dict.fromkeys(mappings + sorted(one_way)):
        if len(cps) != 1 or (cps[0] in encode and (cps, data) not in one_way):
            raise SystemExit(f"gen_japanese: {stem}: {data.hex()} is not one-to-one")
        c = cps[0]
        if len(data) == 1:
            single[data[0]] = c
        elif len(data) == 2 and data[0] != 0x8F and all(b in EUC_TRAILS for b in data[1:]):
            two[(data[0], data[1])] = c
        elif len(data) == 3 and data[0] == 0x8F and all(b in EUC_TRAILS for b in data[1:]):
            three[(data[1], data[2])] = c
        else:
            raise SystemExit(f"gen_japanese: {stem}: {data.hex()} is no EUC code")
        if not (c < 0x80 and data == bytes([c])) and (cps, data) not in one_way:
            encode[c] = int.from_bytes(data, "big")
    if any(single[lead] for lead, _ in two) or single[0x8F]:
        raise SystemExit(f"gen_japanese: {stem}: a lead byte is a character too")
    return single, two, three, encode


def compose_list(enc, pairs, dec_table, three=None):
    """(base, mark, code) for every two-character code, checked against the encoder."""
    codes = {}
    for (lead, trail), v in dec_table.items():
        if v >= PAIR_BASE:
            codes[pairs.items[v - PAIR_BASE]] = lead << 8 | trail
    for (b2, b3), v in (three or {}).items():
        if v >= PAIR_BASE:
            codes[pairs.items[v - PAIR_BASE]] = 0x8F0000 | b2 << 8 | b3
    out = []
    for (a, b), code in sorted(codes.items()):
        assert (chr(a) + chr(b)).encode(enc) == code.to_bytes(3 if code > 0xFFFF else 2, "big")
        out.append((a, b, code))
    return out


def shared_tables(path, tables, source, wide=False):
    write_tables(os.path.join(OUT, path), tables, GENERATOR, source, wide)


EUC_TRAILS = range(0xA1, 0xFF)
EUC_JP_MS = "EUC-JP-MS"  # the charmap
SJIS_TRAILS = [t for t in range(0x40, 0xFD) if t != 0x7F]


def main():
    extra = []  # (C declaration text) for jis_extra.cpp

    def put_array(ctype, name, values, width=4):
        lines = []
        for i in range(0, len(values), 8):
            lines.append("    " + " ".join(f"0x{v:0{width}X}," for v in values[i:i + 8]))
        extra.append(f"extern const {ctype} {name}[{len(values)}];\n"
                     f"const {ctype} {name}[{len(values)}] = {{\n" + "\n".join(lines) + "\n};\n")

    # All the tables of one form go into one file, so that the slices and
    # blocks they have in common (most of the kanji) are stored once.
    euc, sjis = [], []

    # EUC-JP: JIS X 0208 and half-width katakana (0x8E) in one table, JIS X 0212 (0x8F) in another.
    s = singles("euc_jp")
    put_array("char32_t", "euc_jp_singles", s)
    euc += [("euc_jp_table", two_byte("euc_jp", s, EUC_TRAILS), enc_all("euc_jp")),
            ("euc_jp_0212_table", three_byte("euc_jp"), {})]

    # EUC-JP-MS: JIS X 0208 and 0212 with the NEC and IBM extensions and the
    # user-defined rows as the Private Use Area, from its charmap.
    s, two, three, encode = charmap_euc(EUC_JP_MS)
    put_array("char32_t", "euc_jp_ms_singles", s)
    euc += [("euc_jp_ms_table", two, encode), ("euc_jp_ms_0212_table", three, {})]

    for name, sym in (("shift_jis", "shift_jis"), ("cp932", "cp932")):
        s = singles(name)
        put_array("char32_t", f"{sym}_singles", s)
        two = two_byte(name, s, SJIS_TRAILS)
        encode = enc_all(name)
        if name == "cp932":
            # The characters of the NEC-selected IBM extensions (rows 0xED, 0xEE)
            # are also in the IBM extensions (0xFA-0xFC); the encoder writes
            # the latter, as Windows does (the reference writes the former).
            ibm = {v: l << 8 | t for (l, t), v in two.items() if l >= 0xFA}
            for cp, code in encode.items():
                if 0xED40 <= code <= 0xEEFC and cp in ibm:
                    encode[cp] = ibm[cp]
        sjis.append((f"{sym}_table", two, encode))

    # JIS X 0213, both editions, in EUC and Shift_JIS form.
    pairs = Pairs()
    composes = {}
    for name in ("euc_jisx0213", "euc_jis_2004"):
        s = singles(name)
        put_array("char32_t", f"{name}_singles", s)
        two = two_byte(name, s, EUC_TRAILS, pairs)
        three = three_byte(name, pairs)
        euc += [(f"{name}_table", two, enc_all(name)), (f"{name}_plane2_table", three, {})]
        composes[name] = compose_list(name, pairs, two, three)
    shared_tables("jis_euc.cpp", euc, f"{SOURCE} (euc_jp, euc_jisx0213, euc_jis_2004) and "
                  f"the charmap {sbcs_reference.charmap_path(EUC_JP_MS)}")
    for name in ("shift_jisx0213", "shift_jis_2004"):
        s = singles(name)
        put_array("char32_t", f"{name}_singles", s)
        two = two_byte(name, s, SJIS_TRAILS, pairs)
        sjis.append((f"{name}_table", two, enc_all(name)))
        composes[name] = compose_list(name, pairs, two)
    # Shift_JIS is a workload's encoder: its cells of 32 bits.
    shared_tables("jis_shift_jis.cpp", sjis,
                  f"{SOURCE} (shift_jis, cp932, shift_jisx0213, shift_jis_2004)", wide=True)

    put_array("char32_t", "jisx0213_pairs", [c for p in pairs.items for c in p])
    for sym, items in composes.items():
        put_array("uint32_t", f"{sym}_compose", [x for it in items for x in it], 6)

    # The high part of ISO-8859-7 (0xA0-0xFF), for the single shifts of ISO-2022-JP-2.
    put_array("char32_t", "iso2022jp_greek_high",
              [ord(d) if (d := dec(bytes([b]), "iso8859_7")) else 0 for b in range(0xA0, 0x100)])

    with open(os.path.join(OUT, "jis_extra.cpp"), "w") as f:
        f.write(f"// Generated by {GENERATOR} from {SOURCE} and the charmap "
                f"{sbcs_reference.charmap_path(EUC_JP_MS)}; do not edit.\n")
        f.write("// Single-byte decode tables (0: not a single-byte character), the two-character\n")
        f.write("// codes of JIS X 0213 and their compositions (base, mark, code).\n")
        f.write("#include <cstdint>\n\nnamespace chset {\n\n")
        f.write("\n".join(extra))
        f.write("\n}  // namespace chset\n")


if __name__ == "__main__":
    main()
