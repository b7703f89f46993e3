// The generated Japanese tables (libchset/tables/jis_*.cpp, tools/gen_japanese.py).
#pragma once

#include <cstdint>

#include "cjk/dbcs.h"

namespace chset {

// Two-byte codes by lead byte; the encode stages hold every code of the
// encoding (one, two or three bytes as a big-endian number).
extern const DbcsTable euc_jp_table, euc_jp_ms_table, shift_jis_table, cp932_table;
extern const DbcsTable euc_jisx0213_table, euc_jis_2004_table;
extern const DbcsTable shift_jisx0213_table, shift_jis_2004_table;
// Three-byte EUC codes 0x8F b2 b3, by b2 and b3 (decode only).
extern const DbcsTable euc_jp_0212_table, euc_jp_ms_0212_table, euc_jisx0213_plane2_table,
    euc_jis_2004_plane2_table;
// GB 2312 and KS C 5601 in EUC form, for ISO-2022-JP-2 (the Chinese and
// Korean tables).
extern const DbcsTable gb2312_table, ksc5601_table;

// Single-byte characters by byte; 0 where the byte is not one (byte 0 is U+0000).
extern const char32_t euc_jp_singles[256], euc_jp_ms_singles[256], shift_jis_singles[256],
    cp932_singles[256];
extern const char32_t euc_jisx0213_singles[256], euc_jis_2004_singles[256];
extern const char32_t shift_jisx0213_singles[256], shift_jis_2004_singles[256];

// Decode cells from kPairBase up are two-character codes: base and combining
// mark at jisx0213_pairs[2 * (cell - kPairBase)].
constexpr char32_t kPairBase = 0x110000;
extern const char32_t jisx0213_pairs[50];
// The same codes for the encoder: (base, mark, code) triples sorted by base, mark.
constexpr size_t kComposeCount = 25;
extern const uint32_t euc_jisx0213_compose[75], euc_jis_2004_compose[75];
extern const uint32_t shift_jisx0213_compose[75], shift_jis_2004_compose[75];

// ISO-8859-7 0xA0-0xFF; 0 where unassigned.
extern const char32_t iso2022jp_greek_high[96];

}  // namespace chset
