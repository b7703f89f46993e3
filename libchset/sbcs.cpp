// The single-byte codec: table lookups in tight loops, and in encodings whose
// lower half is ASCII, lookups only for the bytes of the upper half (and, in
// encoding, none for ASCII characters).  Both give the results of the table.
#include "sbcs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The invalid mark is the one cell with its top bit set, so the OR of
  // several cells shows whether one of them is invalid; bytes that hold one
  // are done again one at a time at the end, which stops at it.
  static_assert(kSbcsInvalid >> 31 == 1);
#if defined(__SSE2__)
  if (table.ascii_lower) {
    // Sixteen bytes widened at once, which is right for the ASCII ones;
    // then the others, found by their top bits, through the table.
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
      auto *o = reinterpret_cast<__m128i *>(out + i);
      _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
      char32_t any = 0;
      for (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b)); high; high &= high - 1) {
        const size_t k = i + static_cast<size_t>(__builtin_ctz(high));
        const char32_t c = decode[in[k]];
        out[k] = c;
        any |= c;
      }
      if (any >> 31) break;
      i += 16;
    }
  }
#endif
  // Eight bytes at a time through the table, with one test for an invalid
  // byte among them: no branch per byte, so text that mixes ASCII with
  // other letters costs no mispredictions.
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
  // Eight characters at a time: all ASCII, copied where the lower half is
  // ASCII; or all below U+0100, looked up in the first block of the table
  // (a cell is 0x100 | byte, so the AND of eight cells shows whether each
  // has a byte) and stored only when each has one.  Any other eight go one
  // by one, which stops at a character without a byte.
  const uint16_t *const first_block = stage1_size ? stage2 + stage1[0] : nullptr;
  while (i < m) {
    if (m - i >= kRun) {
#if defined(__SSE2__)
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 4));
      const __m128i any = _mm_or_si128(a, b);
      const __m128i zero = _mm_setzero_si128();
      const bool ascii = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), zero)) == 0xFFFF;
      const bool below_0100 = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 8), zero)) == 0xFFFF;
      if (ascii && ascii_lower) {
        const __m128i units = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
        i += kRun;
        continue;
      }
#else
      char32_t any = 0;
      for (size_t k = 0; k < kRun; k++) any |= in[i + k];
      const bool ascii = any < 0x80, below_0100 = any < 0x100;
      if (ascii && ascii_lower) {
        for (size_t k = 0; k < kRun; k++) out[i + k] = static_cast<uint8_t>(in[i + k]);
        i += kRun;
        continue;
      }
#endif
      if (below_0100 && first_block) {
        uint8_t bytes[kRun];
        unsigned all = 0x100;
        for (size_t k = 0; k < kRun; k++) {
          const uint16_t v = first_block[in[i + k]];
          bytes[k] = static_cast<uint8_t>(v);
          all &= v;
        }
        if (all) {
          std::memcpy(out + i, bytes, kRun);
          i += kRun;
          continue;
        }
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
