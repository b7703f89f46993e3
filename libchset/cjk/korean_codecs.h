// The Korean codecs and the tables they share.
#pragma once

#include "cjk/dbcs.h"
#include "codec.h"

namespace chset {

// KS X 1001 in its EUC form: lead and trail 0xA1..0xFE (tables/ksc5601.cpp).
// Its GL form (both bytes 0x21..0x7E, as ISO 2022 designates it) is the same
// table with 0x80 added to each byte.
extern const DbcsTable ksc5601_table;
// The Hangul syllables that CP949 adds outside the KS X 1001 square: leads
// 0x81..0xC6, trails 0x41..0x5A, 0x61..0x7A, 0x81..0xFE (tables/uhc.cpp).
extern const DbcsTable uhc_extension_table;
// Every JOHAB pair (tables/johab.cpp).
extern const DbcsTable johab_table;

extern const Codec euc_kr_codec;       // euc_kr.cpp
extern const Codec cp949_codec;        // euc_kr.cpp
extern const Codec johab_codec;        // johab.cpp
extern const Codec iso_2022_kr_codec;  // iso_2022_kr.cpp
extern const Codec ibm25546_codec;     // iso_2022_kr.cpp: with IBM971's pairs

// KS X 1001 in its GL form, as ISO 2022 designates it (ESC $ ) C in
// ISO-2022-KR, ESC $ ( C in ISO-2022-JP-2): the code point of the pair
// B1 B2 (each 0x21..0x7E), or 0 when it is unmapped or outside GL.
inline char32_t ksc5601_decode_gl(uint8_t b1, uint8_t b2) {
  if (b1 < 0x21 || b1 > 0x7E || b2 < 0x21 || b2 > 0x7E) return 0;
  return dbcs_decode(ksc5601_table, b1 | 0x80, b2 | 0x80);
}

// The GL pair of CP as b1 << 8 | b2, or 0 when KS X 1001 lacks CP.
inline uint32_t ksc5601_encode_gl(char32_t cp) { return dbcs_encode(ksc5601_table, cp) & 0x7F7F; }

}  // namespace chset
