// The Japanese codecs, shared between their files and japanese.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"

namespace chset {

// EUC and Shift_JIS forms (japanese_mbcs.cpp).
extern const Codec euc_jp_codec, euc_jp_ms_codec, shift_jis_codec, cp932_codec;
extern const Codec euc_jisx0213_codec, euc_jis_2004_codec;
extern const Codec shift_jisx0213_codec, shift_jis_2004_codec;

// The 7-bit ISO-2022-JP forms (iso_2022_jp.cpp).
extern const Codec iso2022jp_codec, iso2022jp1_codec, iso2022jp2_codec;
extern const Codec iso2022jp3_codec, iso2022jp2004_codec;
extern const Codec jis7_codec, jis8_codec;  // ISO-2022-JP-2 with half-width katakana

// JIS X 0213 codes that stand for a base character and a combining mark.
// LIST holds kComposeCount (base, mark, code) triples.

// Whether C is one of the combining marks that such codes end in.
inline bool jis_is_compose_mark(char32_t c) {
  return c == 0x309A || c == 0x0300 || c == 0x0301 || c == 0x02E5 || c == 0x02E9;
}

// The code of BASE followed by MARK, or 0.
inline uint32_t jis_compose(const uint32_t *list, size_t count, char32_t base, char32_t mark) {
  for (size_t i = 0; i < count; i++)
    if (list[3 * i] == base && list[3 * i + 1] == mark) return list[3 * i + 2];
  return 0;
}

// Whether C begins one of those codes.
inline bool jis_is_compose_base(const uint32_t *list, size_t count, char32_t c) {
  for (size_t i = 0; i < count; i++)
    if (list[3 * i] == c) return true;
  return false;
}

}  // namespace chset
