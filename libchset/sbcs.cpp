// The single-byte codec: table lookups in tight loops, with a fast path for
// runs of ASCII in encodings whose lower half is ASCII.  The fast path gives
// the same results as the table; it only skips the lookups.
#include "sbcs.h"

#include <cstring>

namespace chset {

namespace {

constexpr size_t kRun = 8;

// One byte is one character: character k starts at offset k.
void fill_starts(size_t *start, size_t count) {
  if (start)
    for (size_t k = 0; k < count; k++) start[k] = k;
}

}  // namespace

DecodeResult sbcs_decode(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  const SbcsTable &table = *static_cast<const SbcsTable *>(data);
  const char32_t *const decode = table.decode;
  const size_t n = inlen < cap ? inlen : cap;
  size_t i = 0;
  // Eight bytes at a time through the table, with one test for an invalid
  // byte among them: no branch per byte, so text that mixes ASCII with
  // other letters costs no mispredictions.  (Long ASCII runs seldom get
  // here: the conversion loop copies them.)  Eight that hold an invalid
  // byte are done again one at a time, which stops at it.
  // (kSbcsInvalid is the one cell with its top bit set: the cells' OR shows
  // whether one of them is invalid.)
  static_assert(kSbcsInvalid >> 31 == 1);
  while (n - i >= kRun) {
    char32_t any = 0;
    for (size_t k = 0; k < kRun; k++) {
      const char32_t c = decode[in[i + k]];
      out[i + k] = c;
      any |= c;
    }
    if (any >> 31) break;
    i += kRun;
  }
  for (; i < n; i++) {
    const char32_t c = decode[in[i]];
    if (c == kSbcsInvalid) {
      fill_starts(start, i);
      return {i, i, DecodeStatus::invalid, 1};
    }
    out[i] = c;
  }
  fill_starts(start, n);
  return {n, n, DecodeStatus::ok, 0};
}

EncodeResult sbcs_encode(CodecState &, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap) {
  // The table's fields in locals: stores to OUT may alias anything, and the
  // compiler would otherwise load them again after every byte written.
  const SbcsTable &table = *static_cast<const SbcsTable *>(data);
  const bool ascii_lower = table.ascii_lower;
  const uint32_t stage1_size = table.stage1_size;
  const auto *const stage1 = table.encode_stage1;
  const auto *const stage2 = table.encode_stage2;
  const size_t m = n < cap ? n : cap;
  size_t i = 0;
  while (i < m) {
    if (ascii_lower && in[i] < 0x80 && m - i >= kRun) {
      char32_t any = 0;
      for (size_t k = 0; k < kRun; k++) any |= in[i + k];
      if (any < 0x80) {
        for (size_t k = 0; k < kRun; k++) out[i + k] = static_cast<uint8_t>(in[i + k]);
        i += kRun;
        continue;
      }
    }
    const size_t end = m - i > kRun ? i + kRun : m;
    for (; i < end; i++) {
      const char32_t c = in[i];
      const uint32_t hi = c >> 8;
      const uint16_t v = hi < stage1_size ? stage2[stage1[hi] + (c & 0xFF)] : 0;
      if (v == 0) return {i, i, EncodeStatus::unencodable};
      out[i] = static_cast<uint8_t>(v);
    }
  }
  if (m < n) return {m, m, EncodeStatus::no_room};
  return {n, n, EncodeStatus::ok};
}

}  // namespace chset
