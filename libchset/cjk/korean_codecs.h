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

// True when LEAD begins at least one mapped pair of T: a lead byte that
// begins none is invalid even when the input ends right after it.
inline bool dbcs_lead_has_pairs(const DbcsTable &t, uint8_t lead) {
  return t.decode[lead].trail_first <= t.decode[lead].trail_last;
}

}  // namespace chset
