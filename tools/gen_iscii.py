#!/usr/bin/env python3
"""Generates the ISCII tables from ICU's converters ISCII,version=0..8.

    python3 tools/gen_iscii.py        (from anywhere)

ISCII lays out nine scripts alike: the same byte stands for the same letter
in each script's Unicode block.  For every script this asks ICU (libicuuc
through ctypes) what each byte reads as on its own, which pairs of bytes it
reads otherwise than byte by byte (a letter and a nukta, two halants, a
Gurmukhi letter before the bindi that becomes a tippi, the codes after EXT),
and what bytes each character of the nine Unicode blocks is written as, and
writes libchset/tables/iscii.cpp.

Where ICU is at fault the tables take the sound reading, each named in
DEVIATIONS below and held against ICU by tests/oracle/test_iscii.py.
"""

import ctypes
import ctypes.util
import os

GENERATOR = "tools/gen_iscii.py"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "libchset", "tables", "iscii.cpp")

SCRIPTS = ["Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya", "Tamil", "Telugu",
           "Kannada", "Malayalam"]
INV, HALANT, NUKTA, DANDA, ATR, EXT = 0xD9, 0xE8, 0xE9, 0xEA, 0xEF, 0xF0

DEVIATIONS = {
    # ICU reads the danda only in Devanagari, although the Devanagari danda
    # and double danda are the ones that every Indic script uses.
    "DANDA": "0xEA is U+0964 and 0xEA 0xEA U+0965 in every script",
    # ICU reads a Gurmukhi consonant, halant and the same consonant as
    # addak and consonant, and drops the consonant of a consonant and halant
    # at the end of the input.  ISCII has no addak: the bytes read as they
    # stand, so that the text writes back as it was read.
    "ADDAK": "a Gurmukhi consonant and halant are no pair",
}


class Icu:
    """ICU's nine ISCII converters, each call a whole text from the initial
    state (tests/oracle/test_iscii.py uses it too)."""

    def __init__(self):
        lib = ctypes.CDLL(ctypes.util.find_library("icuuc"))
        self.version = next(v for v in range(90, 40, -1) if hasattr(lib, f"ucnv_open_{v}"))
        c = ctypes
        err = c.POINTER(c.c_int)

        def fn(name, restype, *args):
            f = getattr(lib, f"{name}_{self.version}")
            f.restype, f.argtypes = restype, list(args)
            return f

        self.open = fn("ucnv_open", c.c_void_p, c.c_char_p, err)
        self.reset = fn("ucnv_reset", None, c.c_void_p)
        setter = [c.c_void_p] * 5 + [err]
        set_to = fn("ucnv_setToUCallBack", None, *setter)
        set_from = fn("ucnv_setFromUCallBack", None, *setter)
        self.to_u = fn("ucnv_toUChars", c.c_int32, c.c_void_p, c.c_void_p, c.c_int32, c.c_char_p,
                       c.c_int32, err)
        self.from_u = fn("ucnv_fromUChars", c.c_int32, c.c_void_p, c.c_char_p, c.c_int32,
                         c.c_void_p, c.c_int32, err)
        self.converters = []
        for v in range(9):
            e = c.c_int(0)
            cnv = self.open(f"ISCII,version={v}".encode(), c.byref(e))
            for setter_fn, cb in ((set_to, "UCNV_TO_U_CALLBACK_STOP"),
                                  (set_from, "UCNV_FROM_U_CALLBACK_STOP")):
                setter_fn(cnv, c.cast(getattr(lib, f"{cb}_{self.version}"), c.c_void_p), None,
                          None, None, c.byref(e))
            self.converters.append(cnv)
        self.buf = c.create_string_buffer(1 << 16)

    def decode(self, v, data):
        """The text ICU reads from DATA as a whole text, or None on an error."""
        e = ctypes.c_int(0)
        n = self.to_u(self.converters[v], self.buf, 1 << 15, data, len(data), ctypes.byref(e))
        if e.value > 0:
            return None
        return self.buf.raw[:2 * n].decode("utf-16-le")

    def encode(self, v, text):
        """The bytes ICU writes for TEXT as a whole text, or None on an error."""
        u = text.encode("utf-16-le")
        e = ctypes.c_int(0)
        n = self.from_u(self.converters[v], self.buf, 1 << 16, u, len(u) // 2, ctypes.byref(e))
        if e.value > 0:
            return None
        return self.buf.raw[:n]


def script_tables(icu, v):
    """(single, pairs, encode) of script V: byte 0xA0..0xFF -> code point or
    None; (first, second) -> the characters of the pair; block offset ->
    the bytes that write the character (without the ATR in front)."""
    single = {}
    for b in range(0xA0, 0x100):
        if b in (INV, ATR, EXT):
            single[b] = None
            continue
        t = icu.decode(v, bytes([b]))
        single[b] = ord(t) if t and len(t) == 1 else None
    if v != 0:
        assert single[DANDA] is None
        single[DANDA] = 0x0964  # DANDA
    pairs = {}
    for a in range(0xA0, 0x100):
        if single[a] is None and a != EXT or v != 0 and a == DANDA:
            continue
        for b in range(0xA0, 0x100):
            if b in (INV, ATR, EXT):
                continue
            # A pair is what ICU reads otherwise than byte by byte, with a
            # byte after it that completes it ('A'), so that a byte that ICU
            # merely holds back for the one after it makes no pair.
            t = icu.decode(v, bytes([a, b, 0x41]))
            if t is None or not t.endswith("A"):
                continue
            t = t[:-1]
            alone = None if single[a] is None or single[b] is None else chr(single[a]) + chr(single[b])
            if t != alone:
                pairs[(a, b)] = [ord(x) for x in t]
    if v != 0:
        pairs[(DANDA, DANDA)] = [0x0965]  # DANDA
    # ADDAK: ICU's Gurmukhi consonant and halant read through 'A' byte by
    # byte, so the rule above leaves them out; the assertion keeps it so.
    assert all(b != HALANT or a == HALANT for a, b in pairs), v
    assert all(1 <= len(chars) <= 3 for chars in pairs.values())
    encode = {}
    base = 0x0900 + 0x80 * v
    atr = bytes([ATR, ATR_CODES[v]])
    for off in range(0x80):
        c = base + off
        if c in (0x0964, 0x0965):
            continue
        b = icu.encode(v, chr(c))
        if b is None:
            continue
        assert b.startswith(atr), (hex(c), b)
        b = b[len(atr):]
        if not b:
            continue  # ADDAK: ICU holds it for the consonant after it
        assert 1 <= len(b) <= 2, (hex(c), b)
        encode[off] = b
    return single, pairs, encode


# The code after ATR that selects each script, in the order of SCRIPTS.
ATR_CODES = [0x42, 0x43, 0x4B, 0x4A, 0x47, 0x44, 0x45, 0x48, 0x49]


def main():
    icu = Icu()
    tables = [script_tables(icu, v) for v in range(9)]
    lines = [f"// Generated by {GENERATOR} from ICU {icu.version}'s ISCII,version=0..8; do not edit.",
             "// Where ICU is at fault: 0xEA is the danda and 0xEA 0xEA the double danda",
             "// in every script, and a Gurmukhi consonant and halant make no pair.",
             '#include "iscii.h"', "", "namespace chset {", ""]
    for v, (single, pairs, encode) in enumerate(tables):
        name = SCRIPTS[v].lower()
        lines.append(f"// {SCRIPTS[v]}: the pairs, sorted by their bytes.")
        lines.append(f"const IsciiPair iscii_{name}_pairs[{len(pairs)}] = {{")
        for (a, b), chars in sorted(pairs.items()):
            cells = ", ".join(f"0x{x:04X}" for x in chars + [0] * (3 - len(chars)))
            lines.append(f"    {{0x{a:02X}, 0x{b:02X}, {{{cells}}}}},")
        lines.append("};")
        lines.append("")
    lines.append("const IsciiScript iscii_scripts[9] = {")
    for v, (single, pairs, encode) in enumerate(tables):
        name = SCRIPTS[v].lower()
        holds = [0, 0, 0]
        for (a, b) in pairs:
            if a != EXT:
                holds[(a - 0xA0) // 32] |= 1 << ((a - 0xA0) % 32)
        lines.append(f"    // {SCRIPTS[v]}")
        lines.append("    {")
        lines.append("        // Bytes 0xA0..0xFF -> code point; 0 where none.")
        lines.append("        {")
        cells = [f"0x{single[b]:04X}" if single[b] else "0" for b in range(0xA0, 0x100)]
        for i in range(0, 96, 8):
            lines.append("            " + ", ".join(cells[i:i + 8]) + ",")
        lines.append("        },")
        lines.append("        // Block offset -> its bytes, first in the high byte when two; 0 where none.")
        lines.append("        {")
        cells = []
        for off in range(0x80):
            b = encode.get(off)
            cells.append("0" if b is None else f"0x{int.from_bytes(b, 'big'):04X}")
        for i in range(0, 128, 8):
            lines.append("            " + ", ".join(cells[i:i + 8]) + ",")
        lines.append("        },")
        lines.append("        // The bytes that are held for the byte after them: the first bytes of pairs.")
        lines.append("        {" + ", ".join(f"0x{h:08X}" for h in holds) + "},")
        lines.append(f"        iscii_{name}_pairs,")
        lines.append(f"        {len(pairs)},")
        lines.append(f"        0x{ATR_CODES[v]:02X},")
        lines.append("    },")
    lines += ["};", "", "}  // namespace chset", ""]
    with open(OUT, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
