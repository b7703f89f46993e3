// TSCII (Tamil): a byte may stand for several characters (a consonant with
// its vowel sign or virama, a conjunct), and several bytes for one
// character or a few: the prefix vowel signs 0xA6, 0xA7 and 0xA8 stand
// before the consonant in byte order and after it in Unicode order, and
// 0xA1 or 0xAA after the consonant completes the two-part vowel signs.
// Both ways go by longest match over the sequences of the charmap: the
// decoder holds back bytes that a longer sequence could continue (and
// hands them over at the end through decode_end), the encoder characters
// (and writes them at its flush).  The tables are generated
// (tools/gen_tscii.py) into libchset/tables/tscii.cpp from the charmap of
// Debian's locales.
#pragma once

#include <cstdint>

#include "codec.h"

namespace chset {

inline constexpr size_t kTsciiMostBytes = 3;  // of one sequence
inline constexpr size_t kTsciiMostChars = 4;

// One sequence: its characters and its bytes.
struct TsciiSeq {
  char32_t chars[kTsciiMostChars];  // unused ones 0
  uint8_t char_count;
  uint8_t byte_count;
  uint8_t bytes[kTsciiMostBytes];
};

struct TsciiTable {
  // Every byte sequence that decodes, sorted by byte count, then bytes.
  const TsciiSeq *decode;
  uint32_t decode_count;
  // The byte sequences that a longer one continues, sorted the same way
  // (their bytes only).
  const TsciiSeq *byte_prefixes;
  uint32_t byte_prefix_count;
  // Every character sequence that encodes, sorted by character count, then
  // characters.
  const TsciiSeq *encode;
  uint32_t encode_count;
  // The character sequences that a longer one continues, sorted the same
  // way (their characters only).
  const TsciiSeq *char_prefixes;
  uint32_t char_prefix_count;
};

// The codec contract of codec.h; DATA is the TsciiTable.  The decoder's
// STATE: w[0] the count of bytes held back, w[1] those bytes (the first in
// the low byte), w[2] the characters of the sequence at the input's start
// already written (when the output filled inside it).  The encoder's: w[0]
// the count of characters held back, w[1..3] those characters.
DecodeResult tscii_decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap);
size_t tscii_decode_end(CodecState &state, const void *data, char32_t *out, size_t cap);
EncodeResult tscii_encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap);
size_t tscii_encode_flush(CodecState &state, const void *data, uint8_t *out, size_t cap);

constexpr Codec tscii_codec(const TsciiTable *table) {
  return Codec{tscii_decode,       nullptr, tscii_encode, tscii_encode_flush, table, true, nullptr,
               tscii_decode_end};
}

}  // namespace chset
