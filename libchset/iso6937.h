// ISO 6937 and the sets built like it (T.61, ANSI X3.110, ISO 6937-2 and
// its addition, the G2 set of T.101, the supplementary set of Videotex): a
// byte of 0xC1-0xCF is a non-spacing diacritic that stands before the
// letter it marks, and the two bytes are one character (the precomposed
// letter, or the spacing accent before a space).  Every other byte is a
// character on its own.  The tables are generated (tools/gen_iso6937.py)
// into libchset/tables/iso6937.cpp from the charmaps of Debian's locales.
#pragma once

#include <cstdint>

#include "codec.h"

namespace chset {

// The entries of DiacriticTable::single that are no character on their own.
inline constexpr char32_t kDiacriticNone = 0xFFFFFFFF;    // not a character
inline constexpr char32_t kDiacriticPrefix = 0xFFFFFFFE;  // a diacritic: a letter follows

inline constexpr uint8_t kDiacriticFirst = 0xC1;  // the rows of DiacriticTable::pairs
inline constexpr uint8_t kDiacriticLast = 0xCF;
inline constexpr uint8_t kBaseFirst = 0x20;       // the letters a diacritic may stand before
inline constexpr uint8_t kBaseLast = 0x7F;
inline constexpr unsigned kBaseCount = kBaseLast - kBaseFirst + 1;

struct DiacriticCode {
  char32_t c;
  uint16_t code;  // the byte, or diacritic << 8 | letter
};

struct DiacriticTable {
  const char32_t *single;  // 256 entries: the byte's code point, or kDiacriticNone/Prefix
  const uint16_t *pairs;   // (diacritic - kDiacriticFirst) * kBaseCount + letter - kBaseFirst
                           // -> code point, or 0 for a pair that is no character
  const DiacriticCode *encode;  // every character that encodes, sorted by code point
  uint32_t encode_count;
};

// The codec contract of codec.h; DATA is the encoding's DiacriticTable.
DecodeResult diacritic_decode(CodecState &state, const void *data, const uint8_t *in,
                              size_t inlen, char32_t *out, size_t *start, size_t cap);
EncodeResult diacritic_encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                              uint8_t *out, size_t cap);

constexpr Codec diacritic_codec(const DiacriticTable *table) {
  return Codec{diacritic_decode, nullptr, diacritic_encode, nullptr, table, false};
}

}  // namespace chset
