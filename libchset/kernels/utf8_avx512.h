// Making the UTF-8 of characters below U+10000 in vector lanes with AVX-512
// (BW, VBMI2): each character's bytes in its own lane, packed together by a
// compress under the mask of the bytes used.  Shared by the kernels that
// write UTF-8 from scalar values, from UTF-16LE and from single bytes.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define CHSET_UTF8_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")))

namespace chset {

// The UTF-8 of sixteen characters below U+10000 in the 32-bit lanes of C,
// packed from the first byte, and in LENGTH its bytes.  LANES: the lanes
// that hold characters; TWO, THREE: those of U+0080, U+0800 and above.
CHSET_UTF8_AVX512 inline __m512i utf8_of_bmp(__m512i c, __mmask16 lanes, __mmask16 two, __mmask16 three,
                                             size_t &length) {
  const __m512i six = _mm512_set1_epi32(0x3F), cont = _mm512_set1_epi32(0x80);
  const __m512i last = _mm512_or_si512(_mm512_and_si512(c, six), cont);
  const __m512i middle = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(c, 6), six), cont);
  __m512i bytes = _mm512_mask_mov_epi32(
      c, two,
      _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0xC0)),
                      _mm512_slli_epi32(last, 8)));
  bytes = _mm512_mask_mov_epi32(
      bytes, three,
      _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 12), _mm512_set1_epi32(0xE0)),
                      _mm512_or_si512(_mm512_slli_epi32(middle, 8), _mm512_slli_epi32(last, 16))));
  const uint64_t keep = _pdep_u64(lanes, 0x1111111111111111u) | _pdep_u64(two, 0x2222222222222222u) |
                        _pdep_u64(three, 0x4444444444444444u);
  length = static_cast<size_t>(__builtin_popcountll(keep));
  return _mm512_maskz_compress_epi8(keep, bytes);
}

// The UTF-8 of the characters LANES of the sixteen 32-bit lanes of C (all
// below U+10000), stored at OUT when they fit in ROOM: the bytes written, or
// SIZE_MAX when they do not fit (nothing is written then).
CHSET_UTF8_AVX512 inline size_t store_utf8_of_bmp(__m512i c, __mmask16 lanes, uint8_t *out, size_t room) {
  size_t length;
  const __m512i packed = utf8_of_bmp(c, lanes, _mm512_mask_cmpge_epu32_mask(lanes, c, _mm512_set1_epi32(0x80)),
                                     _mm512_mask_cmpge_epu32_mask(lanes, c, _mm512_set1_epi32(0x800)), length);
  if (length > room) return SIZE_MAX;
  _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(length)), packed);
  return length;
}

// The UTF-8 of 32 characters below U+0800 in the 16-bit lanes of C (TWO:
// those of U+0080 and above), each its first byte low in the lane and its
// second high, the second packed out for ASCII, stored at OUT exactly.
// Returns the bytes written.
CHSET_UTF8_AVX512 inline size_t store_utf8_below_0800(__m512i c, uint32_t two, uint8_t *out) {
  const __m512i lead = _mm512_or_si512(_mm512_srli_epi16(c, 6), _mm512_set1_epi16(0xC0));
  const __m512i trail = _mm512_slli_epi16(
      _mm512_or_si512(_mm512_and_si512(c, _mm512_set1_epi16(0x3F)), _mm512_set1_epi16(0x80)), 8);
  const __m512i pairs = _mm512_mask_mov_epi16(c, two, _mm512_or_si512(lead, trail));
  const uint64_t keep = 0x5555555555555555u | _pdep_u64(two, 0xAAAAAAAAAAAAAAAAu);
  const size_t n = 32 + static_cast<size_t>(_mm_popcnt_u32(two));
  _mm512_mask_storeu_epi8(out, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)),
                          _mm512_maskz_compress_epi8(keep, pairs));
  return n;
}

}  // namespace chset

#endif
