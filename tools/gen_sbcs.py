#!/usr/bin/env python3
"""Generates the single-byte tables: libchset/tables/sbcs_*.cpp, sbcs_list.cpp
and doc/encodings/single-byte.md.

Run from anywhere: python3 tools/gen_sbcs.py.  It needs the references
(Python's codecs, ICU's libicuuc, Perl's Encode, the POSIX charmaps of
Debian's locales package); the build does not.

Each encoding takes its mapping from one reference (Python's codecs where
they carry it, else ICU, else Perl's Encode, else the charmaps; the few that
a formula defines, such as x-user-defined, from that formula in
sbcs_reference.py).  Every single-byte charmap is looked at (see
charmap_encodings): one that names an encoding of ours, or has the table of
one, lends it the names it lacks; any other becomes an encoding of its own,
named by its code_set_name and its "% alias" lines.  The
Windows code pages are Python's tables completed by ICU's windows-NNNN
tables for the bytes that Python leaves undefined (COMPLETIONS).

Encoding holds the round-trip mapping: a character encodes to a byte exactly
when the reference maps that byte and that character both ways.  Decoding
holds it too, and besides every byte that the reference decodes one way to
a single character (a duplicate of a character that another byte encodes,
mostly): such a byte decodes and its character encodes to the round-trip
byte.  Where the reference decodes several bytes to one character, the one
that it encodes the character to round-trips (the lowest, for Python's
codecs, see round_trip).  Left out, as invalid input: bytes that the
reference decodes to a sequence of characters, and bytes that it decodes one
way to the filler U+001A.  A character that the reference encodes one way
(to a byte that decodes to something else) is unconvertible.
"""
import os
import re
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sbcs_reference  # noqa: E402
from gen_aliases import loose_key, own_encodings  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATOR = "tools/gen_sbcs.py"
E, S, O = "european", "semitic", "other"


def iso(n, year, ir, extra):
    return [f"ISO-8859-{n}", f"ISO_8859-{n}", f"ISO_8859-{n}:{year}", f"ISO8859-{n}",
            f"ISO8859{n}", f"ISO-IR-{ir}"] + extra


def cp(n, extra=()):
    return [f"CP{n}", f"IBM{n}", f"{n}"] + list(extra)


def ebcdic(n, extra=()):
    return [f"IBM{n:03d}", f"CP{n:03d}", f"IBM-{n:03d}"] + list(extra)


def euro_ebcdic(n, extra):
    return [f"IBM{n}", f"CP{n}", f"IBM0{n}", f"CCSID0{n}", f"CP0{n}", f"IBM-{n}", extra]


# (names, group, reference kind, reference name)
ENCODINGS = [
    (iso(2, 1987, 101, ["LATIN2", "L2", "CSISOLATIN2"]), E, "python", "iso8859_2"),
    (iso(3, 1988, 109, ["LATIN3", "L3", "CSISOLATIN3"]), E, "python", "iso8859_3"),
    (iso(4, 1988, 110, ["LATIN4", "L4", "CSISOLATIN4"]), E, "python", "iso8859_4"),
    (iso(5, 1988, 144, ["CYRILLIC", "CSISOLATINCYRILLIC"]), E, "python", "iso8859_5"),
    (iso(6, 1987, 127, ["ECMA-114", "ASMO-708", "ARABIC", "CSISOLATINARABIC"]), S, "python",
     "iso8859_6"),
    (iso(7, 1987, 126, ["ISO_8859-7:2003", "ECMA-118", "ELOT_928", "GREEK", "GREEK8",
                        "CSISOLATINGREEK"]), E, "python", "iso8859_7"),
    (iso(8, 1988, 138, ["HEBREW", "CSISOLATINHEBREW"]), S, "python", "iso8859_8"),
    (iso(9, 1989, 148, ["LATIN5", "L5", "CSISOLATIN5"]), E, "python", "iso8859_9"),
    (iso(10, 1992, 157, ["LATIN6", "L6", "CSISOLATIN6"]), E, "python", "iso8859_10"),
    (["ISO-8859-11", "ISO_8859-11", "ISO_8859-11:2001", "ISO8859-11", "ISO885911"], O, "python",
     "iso8859_11"),
    (["ISO-8859-13", "ISO_8859-13", "ISO8859-13", "ISO885913", "ISO-IR-179", "LATIN7", "L7",
      "CSISO885913"], E, "python", "iso8859_13"),
    (iso(14, 1998, 199, ["LATIN8", "L8", "ISO-CELTIC", "CSISO885914"]), E, "python",
     "iso8859_14"),
    (iso(15, 1998, 203, ["LATIN-9", "LATIN9", "L9", "CSISO885915"]), E, "python", "iso8859_15"),
    (iso(16, 2001, 226, ["LATIN10", "L10", "CSISO885916"]), E, "python", "iso8859_16"),
    (["KOI8-R", "CSKOI8R", "KOI8"], E, "python", "koi8_r"),
    (["KOI8-U", "CSKOI8U"], E, "python", "koi8_u"),
    (["KOI8-T"], E, "python", "koi8_t"),
    (["KOI8-F", "KOI8-UNIFIED"], E, "perl", "koi8-f"),
    (["CP1250", "WINDOWS-1250", "MS-EE", "CSWINDOWS1250"], E, "python", "cp1250"),
    (["CP1251", "WINDOWS-1251", "MS-CYRL", "CSWINDOWS1251"], E, "python", "cp1251"),
    (["CP1252", "WINDOWS-1252", "MS-ANSI", "CSWINDOWS1252"], E, "python", "cp1252"),
    (["CP1253", "WINDOWS-1253", "MS-GREEK", "CSWINDOWS1253"], E, "python", "cp1253"),
    (["CP1254", "WINDOWS-1254", "MS-TURK", "CSWINDOWS1254"], E, "python", "cp1254"),
    (["CP1255", "WINDOWS-1255", "MS-HEBR", "CSWINDOWS1255"], S, "python", "cp1255"),
    (["CP1256", "WINDOWS-1256", "MS-ARAB", "CSWINDOWS1256"], S, "python", "cp1256"),
    (["CP1257", "WINDOWS-1257", "WINBALTRIM", "CSWINDOWS1257"], E, "python", "cp1257"),
    (["CP1258", "WINDOWS-1258", "CSWINDOWS1258"], O, "python", "cp1258"),
    (["CP874", "WINDOWS-874", "MS874"], O, "python", "cp874"),
    (["X-USER-DEFINED"], O, "rule", "x-user-defined"),
    (cp(437, ["CSPC8CODEPAGE437"]), E, "python", "cp437"),
    (["CP720", "IBM720", "DOS-720"], S, "python", "cp720"),
    (cp(737), E, "python", "cp737"),
    (cp(775, ["CSPC775BALTIC"]), E, "python", "cp775"),
    (cp(850, ["CSPC850MULTILINGUAL"]), E, "python", "cp850"),
    (cp(852, ["CSPCP852"]), E, "python", "cp852"),
    (cp(855, ["CSIBM855"]), E, "python", "cp855"),
    (cp(856), S, "python", "cp856"),
    (cp(857, ["CSIBM857"]), E, "python", "cp857"),
    (cp(858, ["IBM00858", "CCSID00858", "CP00858", "PC-MULTILINGUAL-850+EURO"]), E, "python",
     "cp858"),
    (cp(860, ["CSIBM860"]), E, "python", "cp860"),
    (cp(861, ["CP-IS", "CSIBM861"]), E, "python", "cp861"),
    (cp(862, ["CSPC862LATINHEBREW"]), S, "python", "cp862"),
    (cp(863, ["CSIBM863"]), E, "python", "cp863"),
    (cp(864, ["CSIBM864"]), S, "python", "cp864"),
    (cp(865, ["CSIBM865"]), E, "python", "cp865"),
    (cp(866, ["CSIBM866"]), E, "python", "cp866"),
    (cp(869, ["CP-GR", "CSIBM869"]), E, "python", "cp869"),
    (cp(922), E, "icu", "ibm-922_P100-1999"),
    (["CP1125", "IBM1125", "1125", "CP866U", "RUSCII"], E, "python", "cp1125"),
    (["MACINTOSH", "MACROMAN", "MAC", "CSMACINTOSH", "X-MAC-ROMAN"], E, "python", "mac_roman"),
    (["MACCENTRALEUROPE", "MAC-CENTRALEUROPE", "MACLATIN2", "X-MAC-CE"], E, "python",
     "mac_latin2"),
    (["MACICELAND", "MACICELANDIC", "X-MAC-ICELANDIC"], E, "python", "mac_iceland"),
    (["MACCROATIAN", "X-MAC-CROATIAN"], E, "python", "mac_croatian"),
    (["MACROMANIA", "MACROMANIAN", "X-MAC-ROMANIAN"], E, "python", "mac_romanian"),
    (["MACRUMANIAN"], E, "perl", "MacRumanian"),
    (["MACCYRILLIC", "X-MAC-CYRILLIC"], E, "python", "mac_cyrillic"),
    (["MACUKRAINE", "MACUKRAINIAN", "X-MAC-UKRAINIAN"], E, "icu", "x-MacUkraine"),
    (["MACGREEK", "X-MAC-GREEK"], E, "python", "mac_greek"),
    (["MACTURKISH", "X-MAC-TURKISH"], E, "python", "mac_turkish"),
    (["MACSAMI"], E, "perl", "MacSami"),
    (["MACHEBREW", "X-MAC-HEBREW"], S, "perl", "MacHebrew"),
    (["MACARABIC", "X-MAC-ARABIC"], S, "python", "mac_arabic"),
    (["MACFARSI", "X-MAC-FARSI"], S, "python", "mac_farsi"),
    (["MACTHAI", "X-MAC-THAI"], O, "perl", "MacThai"),
    (["HP-ROMAN8", "ROMAN8", "R8", "CSHPROMAN8"], E, "python", "hp_roman8"),
    (["NEXTSTEP"], E, "perl", "nextstep"),
    (["PALMOS"], E, "python", "palmos"),
    (["VISCII", "VISCII1.1-1", "CSVISCII"], O, "perl", "viscii"),
    (["TIS-620", "TIS620", "TIS620-0", "TIS620.2529-1", "TIS620.2533-0", "TIS620.2533-1",
      "ISO-IR-166"], O, "python", "tis_620"),
    (["PT154", "PTCP154", "CP154", "CSPTCP154", "CYRILLIC-ASIAN"], E, "python", "ptcp154"),
    (["RK1048", "KZ-1048", "STRK1048-2002", "CSKZ1048"], E, "python", "kz1048"),
    (["CP1006", "IBM1006", "1006"], S, "python", "cp1006"),
    (["ADOBE-STANDARD-ENCODING", "CSADOBESTANDARDENCODING"], O, "icu", "ibm-1276_P100-1995"),
    (["POSIX-BC"], O, "perl", "posix-bc"),
    (ebcdic(37, ["EBCDIC-CP-US", "EBCDIC-CP-CA", "EBCDIC-CP-WT", "EBCDIC-CP-NL", "CSIBM037",
                 "IBM37", "CP37"]), O, "python", "cp037"),
    (ebcdic(273, ["CSIBM273"]), O, "python", "cp273"),
    (ebcdic(277, ["EBCDIC-CP-DK", "EBCDIC-CP-NO", "CSIBM277"]), O, "icu", "ibm-277_P100-1995"),
    (ebcdic(278, ["EBCDIC-CP-FI", "EBCDIC-CP-SE", "CSIBM278"]), O, "icu", "ibm-278_P100-1995"),
    (ebcdic(280, ["EBCDIC-CP-IT", "CSIBM280"]), O, "icu", "ibm-280_P100-1995"),
    (ebcdic(284, ["EBCDIC-CP-ES", "CSIBM284"]), O, "icu", "ibm-284_P100-1995"),
    (ebcdic(285, ["EBCDIC-CP-GB", "CSIBM285"]), O, "icu", "ibm-285_P100-1995"),
    (ebcdic(290, ["EBCDIC-JP-KANA", "CSIBM290"]), O, "icu", "ibm-290_P100-1995"),
    (ebcdic(297, ["EBCDIC-CP-FR", "CSIBM297"]), O, "icu", "ibm-297_P100-1995"),
    (ebcdic(420, ["EBCDIC-CP-AR1", "CSIBM420"]), O, "icu", "ibm-420_X120-1999"),
    (ebcdic(424, ["EBCDIC-CP-HE", "CSIBM424"]), O, "python", "cp424"),
    (ebcdic(500, ["EBCDIC-CP-BE", "EBCDIC-CP-CH", "CSIBM500"]), O, "python", "cp500"),
    (ebcdic(870, ["EBCDIC-CP-ROECE", "EBCDIC-CP-YU", "CSIBM870"]), O, "icu", "ibm-870_P100-1995"),
    (ebcdic(871, ["EBCDIC-CP-IS", "CSIBM871"]), O, "icu", "ibm-871_P100-1995"),
    (ebcdic(875), O, "python", "cp875"),
    (ebcdic(918, ["EBCDIC-CP-AR2", "CSIBM918"]), O, "icu", "ibm-918_P100-1995"),
    (ebcdic(1026, ["CSIBM1026"]), O, "python", "cp1026"),
    (ebcdic(1047), O, "icu", "ibm-1047_P100-1995"),
    (euro_ebcdic(1140, "EBCDIC-US-37+EURO"), O, "python", "cp1140"),
    (euro_ebcdic(1141, "EBCDIC-DE-273+EURO"), O, "icu", "ibm-1141_P100-1997"),
    (euro_ebcdic(1142, "EBCDIC-DK-277+EURO") + ["EBCDIC-NO-277+EURO"], O, "icu",
     "ibm-1142_P100-1997"),
    (euro_ebcdic(1143, "EBCDIC-FI-278+EURO") + ["EBCDIC-SE-278+EURO"], O, "icu",
     "ibm-1143_P100-1997"),
    (euro_ebcdic(1144, "EBCDIC-IT-280+EURO"), O, "icu", "ibm-1144_P100-1997"),
    (euro_ebcdic(1145, "EBCDIC-ES-284+EURO"), O, "icu", "ibm-1145_P100-1997"),
    (euro_ebcdic(1146, "EBCDIC-GB-285+EURO"), O, "icu", "ibm-1146_P100-1997"),
    (euro_ebcdic(1147, "EBCDIC-FR-297+EURO"), O, "icu", "ibm-1147_P100-1997"),
    (euro_ebcdic(1148, "EBCDIC-INTERNATIONAL-500+EURO"), O, "icu", "ibm-1148_P100-1997"),
    (euro_ebcdic(1149, "EBCDIC-IS-871+EURO"), O, "icu", "ibm-1149_P100-1997"),
]

# Code pages that users ask for but that no reference on this machine carries.
NOT_AVAILABLE = ["CP853", "MULELAO-1"]

# Single-byte charmaps that are not text, with the reason.
CHARMAP_LEFT_OUT = {
    "ISO_10367-BOX": "the box-drawing set of ISO/IEC 10367 (ISO-IR-155): line and block "
                     "graphics for terminals, not text",
    "ISO_2033-1983": "the E13B magnetic-ink font of bank cheques (ISO-IR-98): the digits and "
                     "four control symbols of one typeface, not text",
}

# ICU single-byte converters that are not text tables of their own: a
# 7-bit encoding with escapes, and an internal variant for XML.
ICU_SKIP = {"gsm-03.38-2009", "ebcdic-xml-us"}

# Python's tables of the Windows code pages leave out the bytes that the code
# page does not define.  ICU's windows-NNNN tables, like Windows itself and
# Node's TextDecoder, map those of 0x80-0x9F to the C1 controls of the same
# numbers, and a few above 0x9F to characters (CP1253's 0xAA to U+00AA,
# CP874's 0xDB-0xDE and 0xFC-0xFF to U+F8C1-U+F8C8), both ways; the tables
# take those round-trip mappings of ICU's for the bytes that Python leaves
# undefined.
COMPLETIONS = {f"CP{n}": ("icu", f"windows-{n}")
               for n in (1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874)}

# The character that a few EBCDIC tables decode their unassigned bytes to,
# one way; such bytes stay invalid.
FILLER = 0x1A

SEMITIC_SCRIPTS = ("HEBREW", "ARABIC")
OTHER_SCRIPTS = ("THAI", "LAO", "KATAKANA", "HIRAGANA", "CJK", "HANGUL", "DEVANAGARI",
                 "BRAILLE")


def guess_group(decode, seven_bit=False):
    """European, Semitic or other, from the letters of a table's upper half
    (EBCDIC is other); with SEVEN_BIT, from every letter beyond ASCII, for
    the 7-bit sets that put theirs in place of ASCII's."""
    if decode[0x40] == 0x20:
        return O
    counts = {E: 0, S: 0, O: 0}
    vietnamese = 0
    for c in (decode if seven_bit else decode[0x80:]):
        if c is None or (seven_bit and c < 0x80):
            continue
        name = unicodedata.name(chr(c), "")
        if name.startswith(SEMITIC_SCRIPTS):
            counts[S] += 1
        elif name.startswith(OTHER_SCRIPTS):
            counts[O] += 1
        elif "LATIN" in name and ("HORN" in name or "HOOK ABOVE" in name):
            vietnamese += 1
        else:
            counts[E] += 1
    if vietnamese >= 3:
        return O
    if counts[S] >= 16:
        return S
    if counts[O] >= 16:
        return O
    return E


def round_trip(kind, decode, encode):
    """The round-trip mapping of a reference table: {byte: code point}.

    Where several bytes decode to one character, one of them round-trips.
    Python's codecs encode such a character to the last of its bytes, an
    artefact of how their encoding maps are built (in Mac Arabic it makes
    the ASCII space one-way); for them the lowest byte round-trips.  ICU and
    Perl name their round-trip byte themselves."""
    sources = {}
    for b, c in enumerate(decode):
        if c is not None:
            sources.setdefault(c, []).append(b)
    table = {}
    for c, bytes_ in sources.items():
        if len(bytes_) > 1 and kind == "python":
            table[bytes_[0]] = c
        elif encode.get(c) in bytes_:
            table[encode[c]] = c
    return table


def complete(table, decode, kind, ref):
    """Adds to TABLE the round-trip mappings of the reference KIND REF for
    the bytes that DECODE leaves undefined and whose characters TABLE does
    not hold yet; returns {byte: code point} of those added."""
    other_decode, other_encode, _ = sbcs_reference.table(kind, ref)
    held = set(table.values())
    added = {}
    for b, c in enumerate(other_decode):
        if decode[b] is None and c is not None and other_encode.get(c) == b and c not in held:
            added[b] = c
    table.update(added)
    return added


def decode_only(decode, table):
    """{byte: code point} of the bytes that the reference decodes one way to
    a single character other than the filler: decoded, never written."""
    return {b: c for b, c in enumerate(decode)
            if c is not None and b not in table and c != FILLER}


def slug(name):
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")


def cells(values, per_line, fmt):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(fmt(v) + "," for v in values[i:i + per_line]))
    return "\n".join(lines)


def pack_blocks(rows):
    """The encode blocks of ROWS laid out in one array, each block where its
    256 cells are found already or at the end, overlapping the cells before
    it where they agree (mostly runs of zeros: a block's empty tail is the
    next one's empty head); the empty block goes last, into the first run
    of 256 zeros or over the zeros at the end.  Returns the array and
    {block: offset}."""
    zero = (0,) * 256
    order = list(dict.fromkeys(b for b in rows if b != zero)) + [zero]
    stage2 = []
    offsets = {}
    for block in order:
        n = len(stage2)
        for o in range(n + 1):
            m = min(256, n - o)
            if tuple(stage2[o:o + m]) == block[:m]:
                break
        offsets[block] = o
        stage2.extend(block[n - o:])
    return stage2, offsets


def write_table(path, symbol, canonical, mapping, one_way, source):
    decode = [mapping.get(b, one_way.get(b, 0xFFFFFFFF)) for b in range(256)]
    encode = {c: b for b, c in mapping.items()}
    ascii_lower = all(mapping.get(b) == b for b in range(0x80))
    top = max(encode) >> 8 if encode else 0
    rows = [tuple((encode[(hi << 8) | lo] | 0x100) if ((hi << 8) | lo) in encode else 0
                  for lo in range(256)) for hi in range(top + 1)]
    stage2, offsets = pack_blocks(rows)
    stage1 = [offsets[block] for block in rows]
    with open(path, "w") as f:
        f.write(f"// Generated by {GENERATOR} from {source}; do not edit.\n")
        f.write(f"// {canonical}: the round-trip mapping of the reference"
                f"{', and the bytes that it decodes one way' if one_way else ''}.\n")
        f.write('#include "sbcs.h"\n\nnamespace chset {\n\nnamespace {\n\n')
        f.write("// Byte -> code point; kSbcsInvalid for a byte that is not a character.\n")
        if one_way:
            f.write("// Decoded only (their characters encode to another byte, or to none): "
                    + ", ".join(f"0x{b:02X}" for b in sorted(one_way)) + ".\n")
        f.write("const char32_t decode_table[256] = {\n")
        f.write(cells(decode, 8, lambda v: f"0x{v:08X}" if v == 0xFFFFFFFF else f"0x{v:04X}"))
        f.write("\n};\n\n")
        f.write("// Code point >> 8 -> start of its 256 cells in encode_stage2 (blocks overlap\n"
                "// where their cells agree).\n")
        f.write(f"const uint16_t encode_stage1[{len(stage1)}] = {{\n")
        f.write(cells(stage1, 12, lambda v: f"{v}"))
        f.write("\n};\n\n")
        f.write("// 0x100 | byte, or 0 for a code point that the encoding lacks.\n")
        f.write(f"const uint16_t encode_stage2[{len(stage2)}] = {{\n")
        f.write(cells(stage2, 12, lambda v: f"0x{v:03X}"))
        f.write("\n};\n\n")
        f.write("}  // namespace\n\n")
        f.write(f"extern const SbcsTable {symbol};\n")
        f.write(f"const SbcsTable {symbol} = {{decode_table, encode_stage1, encode_stage2, "
                f"{len(stage1)}, {'true' if ascii_lower else 'false'}}};\n\n")
        f.write("}  // namespace chset\n")


def describe_icu():
    return f"ICU {sbcs_reference._icu().suffix[1:]}"


def describe_source(kind, ref):
    if kind == "python":
        return f"Python {sys.version.split()[0]} codecs '{ref}'"
    if kind == "icu":
        return f"{describe_icu()} converter '{ref}'"
    if kind == "rule":
        return f"the rule of '{ref}' in tools/sbcs_reference.py"
    if kind == "charmap":
        return f"the charmap {sbcs_reference.charmap_path(ref)} of Debian's locales"
    return f"Perl Encode '{ref}'"


def build(name, kind, ref):
    """The reference's table of encoding NAME and what is made of it: the
    reference's (decode, encode, sequences), the round-trip {byte: code
    point}, the one-way {byte: code point} that is decoded only, and the
    {byte: code point} that COMPLETIONS added."""
    decode, encode, sequences = sbcs_reference.table(kind, ref)
    table = round_trip(kind, decode, encode)
    added = complete(table, decode, *COMPLETIONS[name]) if name in COMPLETIONS else {}
    return (decode, encode, sequences), table, decode_only(decode, table), added


def icu_extras(taken, listed_tables):
    """ICU's further single-byte code pages.  One identical to a listed table
    (LISTED_TABLES: index -> (round-trip, decoded only)) lends it its IBM
    names; any other becomes an encoding of its own."""
    listed_refs = {ref for _, _, kind, ref in ENCODINGS if kind == "icu"}
    extras = []
    for name, aliases in sbcs_reference.icu_single_byte_converters():
        if name in ICU_SKIP or name in listed_refs or name.startswith("macos-"):
            continue
        if name.startswith(("windows-", "iso-8859")):
            continue
        m = re.match(r"ibm-(\d+)_[A-Z]\d+-\d+(,swaplfnl)?$", name)
        if not m:
            raise SystemExit(f"gen_sbcs: unexpected ICU converter {name}")
        number = int(m.group(1))
        suffix = "-S390" if m.group(2) else ""
        names = [f"IBM{number:03d}{suffix}", f"CP{number:03d}{suffix}", f"IBM-{number:03d}{suffix}"]
        if m.group(2):
            names += [a.upper() for a in aliases if a.upper().endswith("_LF")]
        decode, encode, _ = sbcs_reference.icu_table(name)
        mapping = round_trip("icu", decode, encode)
        same = [i for i, t in listed_tables.items() if t == (mapping, decode_only(decode, mapping))]
        if same:
            free = [n for n in names if n.upper() not in taken]
            ENCODINGS[same[0]][0].extend(free)
            taken.update(n.upper() for n in free)
            continue
        if names[0].upper() in taken:
            # ICU's own table of a code page listed from another reference.
            continue
        names = [n for n in names if n.upper() not in taken]
        taken.update(n.upper() for n in names)
        extras.append((names, guess_group(decode), "icu", name))
    return extras


# The tables of libchset/latin1.cpp, as (round-trip, decoded only).
LATIN1_TABLES = {"ASCII": ({b: b for b in range(0x80)}, {}),
                 "ISO-8859-1": ({b: b for b in range(0x100)}, {})}


def charmap_encodings(owners, listed_tables):
    """The single-byte charmaps.  OWNERS maps the loose spelling of every
    name of ours to its encoding's canonical name (updated here), and
    LISTED_TABLES an index of ENCODINGS to its (round-trip, decoded only).

    A charmap whose code_set_name spells an encoding of ours is that
    encoding: it lends it the names it lacks where their tables are equal,
    and is kept from its own reference where they are not.  A charmap with
    the table of a listed encoding lends it its names.  Any other becomes
    an encoding of its own, without the aliases that spell another of ours.
    Returns the new ENCODINGS rows and, for the documentation, the rows
    (charmap, encoding of ours or None, what became of it)."""
    index_of = {names[0]: i for i, (names, _, _, _) in enumerate(ENCODINGS)}
    new = []
    others = []
    for file in sorted(os.listdir(sbcs_reference.CHARMAP_DIR)):
        stem = file[:-3] if file.endswith(".gz") else None
        if stem is None:
            continue
        if not sbcs_reference.charmap_single_byte(stem):
            if not sbcs_reference.charmap_read(stem)[2]:
                others.append((stem, None, "no code points: the file names its characters only"))
            elif loose_key(sbcs_reference.charmap_names(stem)[0]) not in owners:
                others.append((stem, None, "not single-byte, and not an encoding here yet"))
            continue
        names = sbcs_reference.charmap_names(stem)
        decode, encode, sequences = sbcs_reference.table("charmap", stem)
        mapping = round_trip("charmap", decode, encode)
        key = (mapping, decode_only(decode, mapping))
        owner = owners.get(loose_key(names[0]))
        if owner in LATIN1_TABLES:
            if LATIN1_TABLES[owner] != key:
                others.append((stem, owner, "a table of its own; the charmap's differs"))
                continue
            free = [n for n in names if loose_key(n) not in owners]
            if free:
                raise SystemExit(f"gen_sbcs: charmap {stem} is {owner}; give its names "
                                 f"{' '.join(free)} in libchset/latin1.cpp")
            others.append((stem, owner, "the same table"))
            continue
        if owner is None:
            same = [i for i, t in listed_tables.items() if t == key]
            owner = ENCODINGS[same[0]][0][0] if same else None
        elif owner not in index_of or listed_tables[index_of[owner]] != key:
            spelt = owner if owner not in index_of else next(
                n for n in ENCODINGS[index_of[owner]][0] if loose_key(n) == loose_key(names[0]))
            why = "a table of its own reference; the charmap's differs"
            if loose_key(spelt) != loose_key(owner):
                why = f"{spelt} here is {owner}, whose table differs from the charmap's"
            others.append((stem, owner, why))
            continue
        if owner is not None:
            free = [n for n in names if loose_key(n) not in owners]
            ENCODINGS[index_of[owner]][0].extend(free)
            owners.update((loose_key(n), owner) for n in free)
            others.append((stem, owner, "the same table" +
                           (f"; names added: {' '.join(free)}" if free else "")))
            continue
        if stem in CHARMAP_LEFT_OUT:
            others.append((stem, None, "left out: " + CHARMAP_LEFT_OUT[stem]))
            continue
        if key in LATIN1_TABLES.values():
            raise SystemExit(f"gen_sbcs: charmap {stem} is ASCII or ISO-8859-1; give "
                             "its names in libchset/latin1.cpp")
        free = [n for n in names if loose_key(n) not in owners]
        owners.update((loose_key(n), names[0]) for n in free)
        seven_bit = all(c is None for c in decode[0x80:])
        new.append((free, guess_group(decode, seven_bit), "charmap", stem))
    return new, others


def hex_bytes(bytes_):
    return ", ".join(f"0x{b:02X}" for b in sorted(bytes_))


def notes_for(reference, mapping, one_way, completed, completion):
    decode, encode, sequences = reference
    notes = []
    if completed:
        c1 = [b for b, c in completed.items() if 0x80 <= b <= 0x9F and c == b]
        others = [b for b in completed if b not in c1]
        what = []
        if c1:
            what.append("the C1 controls of their numbers at " + hex_bytes(c1))
        if others:
            what.append(", ".join(f"0x{b:02X} U+{completed[b]:04X}" for b in sorted(others)))
        notes.append(f"from ICU `{completion}`, both ways: " + "; ".join(what))
    if sequences:
        notes.append("bytes decoded to sequences left out: " + hex_bytes(sequences))
    if one_way:
        notes.append("decoded only: " + hex_bytes(one_way))
    fillers = [b for b, c in enumerate(decode) if c == FILLER and mapping.get(b) != c]
    if fillers:
        notes.append(f"bytes decoded one way to the filler U+{FILLER:04X} left out: " +
                     hex_bytes(fillers))
    enc_rt = {c: b for b, c in mapping.items()}
    one_way_enc = [c for c in encode if c not in enc_rt]
    added = [c for c, b in enc_rt.items() if encode.get(c) != b and b not in completed]
    if one_way_enc:
        notes.append("one-way characters left out: " +
                     ", ".join(f"U+{c:04X}" for c in sorted(one_way_enc)))
    if added:
        notes.append("encoded to another byte than the reference does: " +
                     ", ".join(f"U+{c:04X}" for c in sorted(added)))
    return "; ".join(notes)


def main():
    # The names of libchset/latin1.cpp, which keeps ASCII and ISO-8859-1.
    taken = {"ASCII", "US-ASCII", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO646-US",
             "ISO_646.IRV:1991", "ISO-IR-6", "US", "IBM367", "CP367", "CSASCII", "646",
             "IBM891", "CP891", "IBM903", "CP903",
             "ISO-8859-1", "ISO_8859-1", "ISO_8859-1:1987", "ISO8859-1", "ISO88591",
             "ISO-IR-100", "LATIN1", "L1", "CP819", "IBM819", "CSISOLATIN1"}
    built = {}
    for i, (names, group, kind, ref) in enumerate(ENCODINGS):
        for n in names:
            if n.upper() in taken:
                raise SystemExit(f"gen_sbcs: name {n} given twice")
            taken.add(n.upper())
        built[i] = build(names[0], kind, ref)
    extras = icu_extras(taken, {i: (b[1], b[2]) for i, b in built.items()})
    start = len(ENCODINGS)
    ENCODINGS.extend(extras)
    for i in range(start, len(ENCODINGS)):
        names, _, kind, ref = ENCODINGS[i]
        built[i] = build(names[0], kind, ref)
    # The charmaps, against every name of ours: the other families' and these.
    owners = {}
    for names in own_encodings(skip=("sbcs_list.cpp",)) + [e[0] for e in ENCODINGS]:
        owners.update((loose_key(n), names[0]) for n in names)
    charmaps, charmap_rows = charmap_encodings(owners, {i: (b[1], b[2]) for i, b in built.items()})
    start = len(ENCODINGS)
    ENCODINGS.extend(charmaps)
    for i in range(start, len(ENCODINGS)):
        names, _, kind, ref = ENCODINGS[i]
        built[i] = build(names[0], kind, ref)

    outdir = os.path.join(ROOT, "libchset", "tables")
    for old in os.listdir(outdir):
        if old.startswith("sbcs_") and old != "sbcs_list.cpp":
            os.remove(os.path.join(outdir, old))
    symbols = []
    rows = []
    for i, (names, group, kind, ref) in enumerate(ENCODINGS):
        s = "sbcs_" + slug(names[0])
        symbols.append(s)
        source = describe_source(kind, ref)
        reference, table, one_way, completed = built[i]
        if names[0] in COMPLETIONS:
            source += " and " + describe_source(*COMPLETIONS[names[0]])
        write_table(os.path.join(outdir, s + ".cpp"), s, names[0], table, one_way, source)
        completion = COMPLETIONS.get(names[0], (None, None))[1]
        rows.append((names, group, kind, ref, notes_for(reference, table, one_way, completed,
                                                        completion)))

    with open(os.path.join(outdir, "sbcs_list.cpp"), "w") as f:
        f.write(f"// Generated by {GENERATOR} from its list of single-byte encodings and "
                f"{describe_icu()}'s converter list; do not edit.\n")
        f.write('#include "sbcs.h"\n\nnamespace chset {\n\n')
        for s in symbols:
            f.write(f"extern const SbcsTable {s};\n")
        f.write("\nnamespace {\n\n")
        for (names, _, _, _), s in zip(ENCODINGS, symbols):
            quoted = ", ".join(f'"{n}"' for n in names)
            f.write(f"const char *const {s}_names[] = {{{quoted}, nullptr}};\n")
        f.write("\nconstinit const Codec codecs[] = {\n")
        for s in symbols:
            f.write(f"    sbcs_codec(&{s}),\n")
        f.write("};\n\nconst Encoding encodings[] = {\n")
        for k, ((names, group, _, _), s) in enumerate(zip(ENCODINGS, symbols)):
            f.write(f"    {{{s}_names, &codecs[{k}], Group::{group}}},\n")
        f.write("};\n\n}  // namespace\n\n")
        f.write("const EncodingFamily sbcs_family = {encodings, sizeof encodings / sizeof encodings[0]};\n\n")
        f.write("}  // namespace chset\n")

    write_doc(rows, charmap_rows)


DOC_HEAD = """\
# Single-byte encodings

<!-- Generated by {generator}; do not edit. -->

Every single-byte encoding is one 256-entry decode table and a two-stage
encode table, generated by `{generator}` from one reference per encoding:
Python's codecs where they carry the encoding, else ICU, else Perl's
Encode, else the POSIX charmaps of Debian's `locales` package
(`/usr/share/i18n/charmaps/NAME.gz`, "Charmap" below).  The build does not
need the references.  X-USER-DEFINED is
defined by a rule rather than a table (the WHATWG Encoding Standard's:
0x00-0x7F are ASCII, 0x80-0xFF are U+F780-U+F7FF of the Private Use Area,
both ways); the sweep also holds it against Node's `TextDecoder` where
Node knows the label.

Choices:

- **Round trip, and duplicates decoded.** A character encodes to a byte
  exactly when the reference maps that byte and that character both ways.
  A byte decodes to the character that the reference decodes it to: both
  ways, or one way where the reference decodes it to a character that it
  writes as another byte (a duplicate, such as the right-to-left
  punctuation 0xA0-0xAF of Mac Arabic and Mac Farsi, which stands for the
  ASCII punctuation of the same look) or as none (IBM1250's 0x80).  Such a
  byte is listed as "decoded only"; its character encodes to the one
  round-trip byte, so that decoding and encoding again can change it.
  Tables with bytes decoded only: {decode_only}.
- **Fillers.** A byte that the reference decodes one way to the filler
  U+001A (the substitute control, which some EBCDIC tables give their
  unassigned bytes) is invalid input: it stands for no character.
- **Encoding one way.** A character that the reference encodes to a byte
  that decodes to something else (ICU's fallbacks, such as the private-use
  characters of IBM4517) cannot be converted.
- **Which byte round-trips.** Where the reference decodes several bytes to
  one character, one of them round-trips.  ICU and Perl name the
  round-trip byte.  Python's codecs encode such a character to the last of
  its bytes, which would make the ASCII space and punctuation of Mac Arabic
  and Mac Farsi write the right-to-left bytes, and the substitute control
  of IBM875 its filler 0xFD; for them the lowest byte round-trips (as in
  ICU's tables of the same code pages).  The notes name the bytes and
  characters.
- **Windows code pages.** CP1250-CP1258 and CP874 are Python's tables,
  completed by ICU's windows-NNNN tables where Python leaves a byte
  undefined: a byte of 0x80-0x9F that the code page does not define is the
  C1 control of the same number, both ways (0x81 is U+0081), as in Windows
  itself, ICU and Node's `TextDecoder`.  So text that was UTF-8, read as
  CP1252 and saved as UTF-8, converts back to its bytes with
  `chset -f UTF-8 -t CP1252`.  Above 0x9F the tables follow ICU and
  Node's `TextDecoder`, which agree with each other there: CP1253's 0xAA
  is U+00AA and CP874's 0xDB-0xDE and 0xFC-0xFF are U+F8C1-U+F8C8 of the
  Private Use Area, both ways; every other byte that the code page leaves
  undefined stays invalid, in all three.  (Python leaves these bytes
  undefined; Node's `TextDecoder('windows-1252')` on this machine decodes
  0x80-0x9F as ISO-8859-1 does, a fault of its own that the sweep lists.)
- **Other references.** Where another reference carries an encoding
  under one of its names, it may decode a byte that the encoding's own
  reference leaves undefined.  These are differences between tables, not
  duplicates within one, and are not followed: HP-ROMAN8's 0xFF (U+00FF in
  Perl's hp-roman8, which Python and ICU's IBM1051 write as 0xEF), TIS-620's
  0xA0 (U+00A0 in Perl's iso-8859-11, which Perl takes TIS-620 for) and
  CP864's 0x9F (U+200B in ICU's ibm-864).  The sweep holds these lists.
- **Sequences.** Bytes that the reference decodes to a sequence of
  characters (Perl's Mac Hebrew and Mac Thai: a letter with a point, a
  tone mark with a private-use variant selector) are left out, and so
  are those sequences: one byte is one character here.
- Unmapped bytes are invalid input (EILSEQ); characters without a byte are
  unconvertible.
- **Charmaps.** Every single-byte charmap is looked at.  One whose
  `<code_set_name>` spells an encoding of ours is that encoding: where
  their tables are equal it lends the encoding the names it lacks, else the
  encoding keeps its own reference (the list after the table).  One with
  the table of an encoding listed here lends it its names.  Every other one
  is an encoding of its own, named by its `<code_set_name>` in upper case
  and its `% alias` lines, less the aliases that spell another encoding of
  ours.  Where a charmap gives one character to several bytes (ARMSCII-8's
  Armenian punctuation that looks like ASCII's, ISIRI-3342's right-to-left
  controls and punctuation), all of them decode and the character encodes
  to the lowest.
- ICU's further IBM single-byte code pages are listed under their IBM
  numbers; one whose tables equal a listed encoding's is an alias of that
  encoding.  ICU's own tables of the code pages listed here from
  another reference, and its Mac and Windows tables, are not listed again.

Names are looked up ignoring ASCII case.  Groups: European, Semitic, other.

| Encoding | Aliases | Group | Reference | Notes |
|---|---|---|---|---|
"""


CHARMAP_HEAD = """
The single-byte charmaps that are not encodings of their own here: those
whose name spells an encoding of ours (kept from its reference where the
tables differ), those with the table of one, and those that are not text.
The charmaps with more than one byte to a character that name an encoding
of ours are not in this list; those that do not are.

| Charmap | Encoding | What became of it |
|---|---|---|
"""


LEFT_OUT = """
Left out on purpose: the symbol and dingbat sets of Perl's Encode
(AdobeSymbol, AdobeZdingbat, dingbats, MacDingbats, MacSymbol, symbol),
which are font encodings rather than text; GSM 03.38 (Perl's gsm0338,
ICU's gsm-03.38-2009), whose escape byte reaches a second table, so that it
is not one byte per character; and ICU's internal ebcdic-xml-us.
"""


def write_doc(rows, charmap_rows):
    with open(os.path.join(ROOT, "doc", "encodings", "single-byte.md"), "w") as f:
        decode_only = [names[0] for names, _, _, _, notes in rows if "decoded only:" in notes]
        f.write(DOC_HEAD.format(generator=GENERATOR, decode_only=", ".join(decode_only)))
        for names, group, kind, ref, notes in rows:
            label = {"python": "Python", "icu": "ICU", "perl": "Perl", "rule": "Rule",
                     "charmap": "Charmap"}[kind]
            if names[0] in COMPLETIONS:
                ref += f"` + ICU `{COMPLETIONS[names[0]][1]}"
            f.write(f"| {names[0]} | {' '.join(names[1:])} | {group} | {label} `{ref}` | {notes} |\n")
        f.write("\nNot yet available (no reference on the machine carries them): "
                + ", ".join(NOT_AVAILABLE) + ".\n")
        f.write(CHARMAP_HEAD)
        for stem, owner, what in charmap_rows:
            f.write(f"| {stem} | {owner or ''} | {what} |\n")
        f.write(LEFT_OUT)


if __name__ == "__main__":
    main()
