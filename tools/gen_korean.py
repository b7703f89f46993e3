#!/usr/bin/env python3
"""Generates the Korean mapping tables from Python's codecs, and CP949's
user-defined rows from ICU's windows-949-2000.

    python3 tools/gen_korean.py        (from the repository root)

Writes, in the layout of libchset/cjk/dbcs.h:
  libchset/tables/ksc5601.cpp  ksc5601_table: KS X 1001 in its EUC form
                               (lead and trail 0xA1..0xFE), from euc_kr
  libchset/tables/uhc.cpp      uhc_extension_table: the pairs that CP949 adds
                               outside the KS X 1001 square, from cp949, and
                               its user-defined rows 0xC9 and 0xFE (in the
                               square, where KS X 1001 has nothing) to and
                               from the Private Use Area, from ICU
  libchset/tables/johab.cpp    johab_table: every JOHAB pair, from johab
"""

import os
import sys
import platform

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dbcs_table import write_table  # noqa: E402
from icu_converter import Icu  # noqa: E402

SOURCE = f"Python {platform.python_version()} codecs"
WINDOWS = "ICU 72 windows-949-2000"
USER_ROWS = (0xC9, 0xFE)
GENERATOR = "tools/gen_korean.py"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def decode_pairs(codec, leads, trails):
    """{(lead, trail): code point} for every pair that CODEC decodes to one character."""
    out = {}
    for lead in leads:
        for trail in trails:
            try:
                s = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(s) == 1:
                out[(lead, trail)] = ord(s)
    return out


def py_pair(lead, trail):
    """What cp949 reads LEAD TRAIL as, or None."""
    try:
        return bytes([lead, trail]).decode("cp949")
    except UnicodeDecodeError:
        return None


def encode_all(codec):
    """{code point: two-byte code} for every non-ASCII scalar value that CODEC
    writes as exactly two bytes (longer forms are not table entries)."""
    out = {}
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            b = chr(cp).encode(codec)
        except UnicodeEncodeError:
            continue
        if len(b) == 2:
            out[cp] = b[0] << 8 | b[1]
    return out


def check_round_trip(name, decode, encode):
    # Every encoded code must decode back to its character.
    for cp, code in encode.items():
        got = decode.get((code >> 8, code & 0xFF))
        if got != cp:
            sys.exit(f"{name}: U+{cp:04X} encodes to {code:04X}, which decodes to {got}")


def main():
    gr = range(0xA1, 0xFF)
    ksc_dec = decode_pairs("euc_kr", gr, gr)
    ksc_enc = encode_all("euc_kr")
    # euc_kr reads A4D4 as the start of an eight-byte make-up sequence and
    # so never decodes it alone; on its own it is the Hangul filler, which
    # euc_kr itself encodes as A4D4 (and cp949 decodes).
    ksc_dec[(0xA4, 0xD4)] = 0x3164
    check_round_trip("euc_kr", ksc_dec, ksc_enc)

    uhc_dec_all = decode_pairs("cp949", range(0x81, 0xFF), range(0x41, 0xFF))
    uhc_enc_all = encode_all("cp949")
    check_round_trip("cp949", uhc_dec_all, uhc_enc_all)
    # Inside the KS X 1001 square CP949 is KS X 1001.
    in_square = lambda l, t: l >= 0xA1 and t >= 0xA1  # noqa: E731
    for (l, t), cp in uhc_dec_all.items():
        if in_square(l, t) and ksc_dec.get((l, t)) != cp:
            sys.exit(f"cp949 and euc_kr differ at {l:02X}{t:02X}")
    if set(k for k in uhc_dec_all if in_square(*k)) != set(ksc_dec):
        sys.exit("cp949 and euc_kr cover different pairs of the KS X 1001 square")
    uhc_dec = {k: v for k, v in uhc_dec_all.items() if not in_square(*k)}
    uhc_enc = {cp: c for cp, c in uhc_enc_all.items() if not in_square(c >> 8, c & 0xFF)}
    for cp, c in uhc_enc_all.items():
        if in_square(c >> 8, c & 0xFF) and ksc_enc.get(cp) != c:
            sys.exit(f"cp949 and euc_kr encode U+{cp:04X} differently")

    # The user-defined rows, as Windows maps them: every pair to a code
    # point of the Private Use Area and back.  Elsewhere the Windows table is
    # Python's cp949 pair for pair.
    icu = Icu("windows-949-2000")
    for lead in USER_ROWS:
        for trail in gr:
            s = icu.decode(bytes([lead, trail]))
            cp = ord(s)
            assert len(s) == 1 and 0xE000 <= cp <= 0xF8FF and (lead, trail) not in ksc_dec
            assert icu.encode(s) == bytes([lead, trail])
            uhc_dec[(lead, trail)] = cp
            uhc_enc[cp] = lead << 8 | trail
    for lead in range(0x81, 0xFF):
        for trail in range(0x41, 0xFF):
            if lead not in USER_ROWS and icu.decode(bytes([lead, trail])) != py_pair(lead, trail):
                sys.exit(f"windows-949-2000 and cp949 differ at {lead:02X}{trail:02X}")

    johab_dec = decode_pairs("johab", range(0x84, 0xFA), range(0x31, 0xFF))
    johab_enc = encode_all("johab")
    check_round_trip("johab", johab_dec, johab_enc)

    tables = os.path.join(ROOT, "libchset", "tables")
    write_table(os.path.join(tables, "ksc5601.cpp"), "ksc5601_table", ksc_dec, ksc_enc,
                GENERATOR, f"{SOURCE} euc_kr")
    write_table(os.path.join(tables, "uhc.cpp"), "uhc_extension_table", uhc_dec, uhc_enc,
                GENERATOR, f"{SOURCE} cp949 and {WINDOWS} (rows 0xC9, 0xFE)")
    write_table(os.path.join(tables, "johab.cpp"), "johab_table", johab_dec, johab_enc,
                GENERATOR, f"{SOURCE} johab")
    for name, dec, enc in (("ksc5601", ksc_dec, ksc_enc), ("uhc", uhc_dec, uhc_enc),
                           ("johab", johab_dec, johab_enc)):
        print(f"{name}: {len(dec)} pairs, {len(enc)} code points")


if __name__ == "__main__":
    main()
