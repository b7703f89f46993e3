// One table-driven codec for every single-byte encoding.
//
// Decoding is one 256-entry table from byte to code point; encoding a
// two-stage lookup, stage2[stage1[cp >> 8] + (cp & 0xFF)].  The tables are
// generated (tools/gen_sbcs.py) into libchset/tables/sbcs_*.cpp.  Encoding
// holds round-trip mappings only; decoding holds them and a few bytes that
// stand for a character another byte is written as (decoded only), so that
// each character that encodes goes to a byte that decodes to it.
#pragma once

#include "codec.h"

namespace chset {

// The decode entry of a byte that is not a character of the encoding.
inline constexpr char32_t kSbcsInvalid = 0xFFFFFFFF;

struct SbcsTable {
  const char32_t *decode;         // 256 entries: the byte's code point, or kSbcsInvalid
  const uint16_t *encode_stage1;  // cp >> 8 -> start of the 256-entry block in encode_stage2
  const uint16_t *encode_stage2;  // 0x100 | byte, or 0 for a code point without a byte
  uint32_t stage1_size;           // code points from stage1_size << 8 on have no byte
  bool ascii_lower;               // bytes 0x00-0x7F are U+0000-U+007F, both ways
};

// The codec contract of codec.h; DATA is the encoding's SbcsTable.
DecodeResult sbcs_decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap);
EncodeResult sbcs_encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap);

// The widest vectors sbcs_decode uses: 2 AVX-512BW, 1 AVX2, 0 none (the
// narrower loops alone).  sbcs_limit_vectors lowers it to LEVEL, or raises
// it back as far as the kernels' level (kernels/cpu.h) allows, and returns
// the level set; it is there for tests, which hold each level against the
// table.
int sbcs_vector_level();
int sbcs_limit_vectors(int level);

// The byte that TABLE encodes C to, or -1 when C has none.
inline int sbcs_encode_step(const SbcsTable &table, char32_t c) {
  const uint32_t hi = c >> 8;
  if (hi >= table.stage1_size) return -1;
  const uint16_t v = table.encode_stage2[table.encode_stage1[hi] + (c & 0xFF)];
  return v ? static_cast<uint8_t>(v) : -1;
}

constexpr Codec sbcs_codec(const SbcsTable *table) {
  return Codec{sbcs_decode, nullptr, sbcs_encode, nullptr, table, false};
}

}  // namespace chset
