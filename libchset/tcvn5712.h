// TCVN 5712 (Vietnamese): one byte per character, and five bytes that are
// combining tone marks (0xB0-0xB4: grave, hook above, tilde, acute, dot
// below).  A letter followed by a tone byte is decoded as the precomposed
// letter where Unicode has one, otherwise the letter and the combining
// mark stay two characters.  So the decoder holds a letter back until the
// byte after it is known, and hands it over at the end of the input through
// decode_end.  Encoding writes a character's byte, or, for a precomposed
// letter that has none, its letter and tone bytes; a combining mark in the
// input is its tone byte.  The tables are generated
// (tools/gen_tcvn5712.py) into libchset/tables/tcvn5712.cpp from the
// charmap of Debian's locales.
#pragma once

#include <cstdint>

#include "codec.h"

namespace chset {

inline constexpr uint8_t kToneFirst = 0xB0;  // the tone bytes, in the order of TcvnTable::tones
inline constexpr uint8_t kToneLast = 0xB4;
inline constexpr unsigned kToneCount = kToneLast - kToneFirst + 1;

struct TcvnCode {
  char32_t c;
  uint16_t code;  // the byte, or letter << 8 | tone byte
};

struct TcvnTable {
  const char32_t *single;   // 256 entries: each byte's character
  const uint8_t *letter;    // 256 entries: 1 + the row in TONES of a byte that a tone combines with, or 0
  const uint16_t (*tones)[kToneCount];  // per such letter and tone byte: the precomposed letter, or 0
  const TcvnCode *encode;   // every character that encodes, sorted by code point
  uint32_t encode_count;
};

// The codec contract of codec.h; DATA is the TcvnTable.  STATE.w[0] holds
// 0x100 | the byte of the letter held back, or 0.
DecodeResult tcvn_decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap);
size_t tcvn_decode_end(CodecState &state, const void *data, char32_t *out, size_t cap);
EncodeResult tcvn_encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap);

constexpr Codec tcvn_codec(const TcvnTable *table) {
  return Codec{tcvn_decode, nullptr, tcvn_encode, nullptr, table, true, nullptr, tcvn_decode_end};
}

}  // namespace chset
