// Writing UTF-8 from scalar values with vector instructions: sixteen
// characters a step with AVX-512 or AVX2, four or eight with SSSE3 on
// processors without either.  (The AVX-512 kernels are described where they
// stand; what follows is of the others.)
//
// Each character below U+10000 (surrogates aside) becomes one to three bytes
// in a lane of its own; a byte shuffle chosen by the lanes' lengths packs
// them together, with no branch on the lengths, so that text mixing scripts
// costs no mispredictions.  Steps whose characters are all below U+0800 or
// all three bytes long take shorter ways (with AVX2, ASCII takes the first:
// a way of its own would be a branch that accented text keeps
// mispredicting).  (Long ASCII runs never get here: the conversion loop
// copies them.)  The vector stores write up to 16 bytes, more than a
// group's output, so the groups are written to a scratch buffer and copied
// to the output only as whole, fitting pieces: nothing past the reported
// output changes, as with the codec.  Every other character (four-byte
// forms, values that are not scalar values) goes to the scalar kernel with
// the few around it, which also reports a full output exactly.
#include <bit>
#include <cstring>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "kernels/utf8_avx512.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_UTF8_SIMD 1
#endif

namespace chset {

#if CHSET_UTF8_SIMD

namespace {

struct Shuffles {
  alignas(16) uint8_t mask[256][16];
  uint8_t length[256];
};

// Index: bit k set when lane k is U+0080 or above, bit 4 + k when it is
// U+0800 or above; lane k then holds 1 + both bits bytes, first byte lowest.
constexpr Shuffles make_shuffles() {
  Shuffles s{};
  for (unsigned index = 0; index < 256; index++) {
    unsigned n = 0;
    for (unsigned k = 0; k < 4; k++) {
      const unsigned len = 1 + (index >> k & 1) + (index >> (4 + k) & 1);
      for (unsigned b = 0; b < len; b++) s.mask[index][n++] = static_cast<uint8_t>(4 * k + b);
    }
    for (unsigned b = n; b < 16; b++) s.mask[index][b] = 0x80;  // zero
    s.length[index] = static_cast<uint8_t>(n);
  }
  return s;
}

constexpr Shuffles kShuffles = make_shuffles();

// Eight characters below U+0800 in 16-bit lanes: bit k of the index set when
// lane k is U+0080 or above and takes two bytes, else one.
constexpr Shuffles make_narrow_shuffles() {
  Shuffles s{};
  for (unsigned index = 0; index < 256; index++) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; k++) {
      s.mask[index][n++] = static_cast<uint8_t>(2 * k);
      if (index >> k & 1) s.mask[index][n++] = static_cast<uint8_t>(2 * k + 1);
    }
    for (unsigned b = n; b < 16; b++) s.mask[index][b] = 0x80;
    s.length[index] = static_cast<uint8_t>(n);
  }
  return s;
}

constexpr Shuffles kNarrowShuffles = make_narrow_shuffles();

constexpr size_t kPiece = 256;  // characters per scratch piece, a multiple of 4

// Encodes IN[0..N) (N a multiple of 4) into SCRATCH as far as the vector
// path goes; returns the characters taken, and the bytes in BYTES.
__attribute__((target("ssse3"))) size_t encode_groups(const char32_t *in, size_t n,
                                                      uint8_t *scratch, size_t &bytes) {
  const __m128i ascii_limit = _mm_set1_epi32(0x7F);
  const __m128i two_limit = _mm_set1_epi32(0x7FF);
  const __m128i low6 = _mm_set1_epi32(0x3F);
  const __m128i cont = _mm_set1_epi32(0x80);
  const __m128i surrogate_mask = _mm_set1_epi32(static_cast<int>(0xFFFFF800u));
  const __m128i surrogate = _mm_set1_epi32(0xD800);
  size_t j = 0, t = 0;
  while (j < n) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j));
    if (j + 8 <= n) {
      // Eight characters below U+0800 (Latin, Greek, Cyrillic, Hebrew,
      // Arabic...): one or two bytes from each 16-bit lane.
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + j + 4));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(c, d), 11), _mm_setzero_si128())) ==
          0xFFFF) {
        const __m128i v = _mm_packs_epi32(c, d);
        const __m128i two_up = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F));
        const __m128i two = _mm_or_si128(
            _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0)),
            _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80)), 8));
        const __m128i lanes = _mm_or_si128(_mm_and_si128(two_up, two), _mm_andnot_si128(two_up, v));
        const unsigned index =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(two_up, _mm_setzero_si128()))) & 0xFF;
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(kNarrowShuffles.mask[index]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + t), _mm_shuffle_epi8(lanes, shuffle));
        t += kNarrowShuffles.length[index];
        j += 8;
        continue;
      }
    }
    // Four characters below U+10000, none of them a surrogate.
    const __m128i outside = _mm_or_si128(
        _mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(c, 16), _mm_setzero_si128()), _mm_set1_epi32(-1)),
        _mm_cmpeq_epi32(_mm_and_si128(c, surrogate_mask), surrogate));
    if (_mm_movemask_epi8(outside)) break;
    const __m128i two_up = _mm_cmpgt_epi32(c, ascii_limit);  // signed: every lane < 0x10000 here
    const __m128i three_up = _mm_cmpgt_epi32(c, two_limit);
    const __m128i last = _mm_slli_epi32(_mm_or_si128(_mm_and_si128(c, low6), cont), 8);
    // Two bytes: 110xxxxx 10xxxxxx.
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0xC0)), last);
    // Three bytes: 1110xxxx 10xxxxxx 10xxxxxx.
    const __m128i three = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
        _mm_or_si128(_mm_slli_epi32(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 6), low6), cont), 8),
                     _mm_slli_epi32(last, 8)));
    const __m128i multi = _mm_or_si128(_mm_and_si128(three_up, three), _mm_andnot_si128(three_up, two));
    const __m128i lanes = _mm_or_si128(_mm_and_si128(two_up, multi), _mm_andnot_si128(two_up, c));
    const unsigned index = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(two_up))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(three_up))) << 4;
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.mask[index]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + t), _mm_shuffle_epi8(lanes, shuffle));
    t += kShuffles.length[index];
    j += 4;
  }
  bytes = t;
  return j;
}

// Four characters below U+10000 in 32-bit lanes that hold, first byte
// lowest, the lead of a three-byte form, the second byte of a three-byte form
// or the lead of a two-byte one, the last byte of either, and the character
// itself: the shuffle takes bytes 0-2, 1-2 or 3.  Index: bit 2k set when
// lane k takes two bytes, bit 2k + 1 when it is below U+0800.  The output is 12
// bytes at most, and byte 15 of each mask (whose output byte is never kept)
// holds the length.
constexpr Shuffles make_mixed_shuffles() {
  Shuffles s{};
  for (unsigned index = 0; index < 256; index++) {
    unsigned n = 0;
    for (unsigned k = 0; k < 4; k++) {
      const bool two = index >> (2 * k) & 1, small = index >> (2 * k + 1) & 1;
      if (small && !two) {  // (two without small: U+8000 or above, three bytes)
        s.mask[index][n++] = static_cast<uint8_t>(4 * k + 3);
      } else {
        if (!small) s.mask[index][n++] = static_cast<uint8_t>(4 * k);
        s.mask[index][n++] = static_cast<uint8_t>(4 * k + 1);
        s.mask[index][n++] = static_cast<uint8_t>(4 * k + 2);
      }
    }
    for (unsigned b = n; b < 15; b++) s.mask[index][b] = 0x80;
    s.mask[index][15] = static_cast<uint8_t>(n);
    s.length[index] = static_cast<uint8_t>(n);
  }
  return s;
}

constexpr Shuffles kMixedShuffles = make_mixed_shuffles();

#define CHSET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

// The vector constants of the AVX2 kernel, read from memory: as immediate
// values the compiler rebuilds them in the loop, three instructions each.
struct Vec {
  alignas(32) uint64_t q[4];
};

struct AvxConstants {
  Vec not_narrow, not_bmp;  // the bits set in no lane below U+0800, U+10000
  Vec wf800, w7f, w3f00, w80c0;        // 16-bit lanes
  Vec w1b, w3f, w80, w80e0, w4000;
  Vec three_pick;  // bytes 0-2 of each 32-bit lane
  int32_t load_mask[16];  // lanes 0-7 from 8 - COUNT: the first COUNT characters
};

constexpr Vec dwords(uint32_t v) {
  const uint64_t q = static_cast<uint64_t>(v) << 32 | v;
  return {{q, q, q, q}};
}
constexpr Vec words(uint16_t v) { return dwords(static_cast<uint32_t>(v) << 16 | v); }

alignas(32) constexpr AvxConstants kAvx = {
    dwords(0xFFFFF800u), dwords(0xFFFF0000u),
    words(0xF800), words(0x7F), words(0x3F00), words(0x80C0),
    words(0x1B), words(0x3F), words(0x80), words(0x80E0), words(0x4000),
    {{0x0908060504020100ULL, 0xFFFFFFFF0E0D0C0AULL, 0x0908060504020100ULL, 0xFFFFFFFF0E0D0C0AULL}},
    {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0},
};

CHSET_AVX2 inline __m256i ld(const Vec &v) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(v.q)); }

CHSET_AVX2 inline __m256i mask_pair(const uint8_t *low, const uint8_t *high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(low))),
      _mm_load_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

CHSET_AVX2 inline void store_pair(uint8_t *scratch, size_t &t, __m256i bytes, size_t first, size_t second) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + t), _mm256_castsi256_si128(bytes));
  t += first;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + t), _mm256_extracti128_si256(bytes, 1));
  t += second;
}

// Sixteen characters below U+10000 in the 16-bit lanes of V, in the order
// that packing two vectors of eight gives (a0-3 b0-3 | a4-7 b4-7), to
// SCRATCH + T; advances T.  False, with nothing written, when one of them is
// a surrogate.
__attribute__((always_inline)) CHSET_AVX2 inline bool encode_step_bmp(const AvxConstants &k, __m256i packed,
                                                                      uint8_t *scratch, size_t &t) {
  if (_mm256_testz_si256(packed, ld(k.wf800))) {
    // All below U+0800: one or two bytes from each 16-bit lane, eight
    // characters to each 128-bit half.
    const __m256i v = _mm256_permute4x64_epi64(packed, 0xD8);
    const __m256i two_up = _mm256_cmpgt_epi16(v, ld(k.w7f));
    const __m256i two = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_and_si256(_mm256_slli_epi16(v, 8), ld(k.w3f00))), ld(k.w80c0));
    const __m256i lanes = _mm256_blendv_epi8(v, two, two_up);
    // Bits 0-7: characters 0-7, bits 16-23: characters 8-15.
    const unsigned index =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(two_up, _mm256_setzero_si256())));
    const __m256i out = _mm256_shuffle_epi8(
        lanes, mask_pair(kNarrowShuffles.mask[(std::rotr(index, 28) & 0xFF0) / 16], kNarrowShuffles.mask[index >> 16]));
    store_pair(scratch, t, out, 8u + static_cast<unsigned>(__builtin_popcount(index & 0xFF)),
               8u + static_cast<unsigned>(__builtin_popcount(index >> 16)));
    return true;
  }
  // All below U+10000: 16-bit lanes, a0-3 b0-3 | a4-7 b4-7.
  const __m256i v = packed;
  const __m256i top = _mm256_srli_epi16(v, 11);
  const __m256i small = _mm256_cmpeq_epi16(top, _mm256_setzero_si256());
  const __m256i surrogate = _mm256_cmpeq_epi16(top, ld(k.w1b));
  const __m256i lead_mid = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(v, 12), ld(k.w80e0)),
                                           _mm256_and_si256(_mm256_slli_epi16(v, 2), ld(k.w3f00)));
  const __m256i last = _mm256_or_si256(_mm256_and_si256(v, ld(k.w3f)), ld(k.w80));
  const __m256i short_or_surrogate = _mm256_or_si256(small, surrogate);
  if (_mm256_testz_si256(short_or_surrogate, short_or_surrogate)) {
    // All three bytes long: one fixed shuffle.
    const __m256i lo = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(lead_mid, last), ld(k.three_pick));  // a0-3 | a4-7
    const __m256i hi = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(lead_mid, last), ld(k.three_pick));  // b0-3 | b4-7
    store_pair(scratch, t, lo, 12, 12);
    store_pair(scratch, t, hi, 12, 12);
    return true;
  }
  if (!_mm256_testz_si256(surrogate, surrogate)) return false;
  // Mixed lengths: the lanes hold every form (see make_mixed_shuffles).
  // Below U+0080 or, as a signed lane, U+8000 or above.
  const __m256i ascii = _mm256_cmpgt_epi16(ld(k.w80), v);
  const __m256i lead = _mm256_or_si256(lead_mid, _mm256_and_si256(small, ld(k.w4000)));
  const __m256i tail = _mm256_or_si256(last, _mm256_slli_epi16(v, 8));
  const __m256i lo = _mm256_unpacklo_epi16(lead, tail);  // a0-3 | a4-7
  const __m256i hi = _mm256_unpackhi_epi16(lead, tail);  // b0-3 | b4-7
  // The low byte of each 16-bit lane all ones for two bytes, the high byte
  // for one or two: four indexes of 8 bits, here as offsets of 16-byte masks.
  const unsigned index =
      static_cast<unsigned>(_mm256_movemask_epi8(_mm256_xor_si256(small, _mm256_srli_epi16(ascii, 8))));
  const auto &masks = kMixedShuffles.mask;
  const uint8_t *const a0 = masks[(std::rotr(index, 28) & 0xFF0) / 16], *const b0 = masks[(std::rotr(index, 4) & 0xFF0) / 16];
  const uint8_t *const a4 = masks[(std::rotr(index, 12) & 0xFF0) / 16], *const b4 = masks[(std::rotr(index, 20) & 0xFF0) / 16];
  const __m256i lo_out = _mm256_shuffle_epi8(lo, mask_pair(a0, a4));
  const __m256i hi_out = _mm256_shuffle_epi8(hi, mask_pair(b0, b4));
  store_pair(scratch, t, lo_out, a0[15], a4[15]);
  store_pair(scratch, t, hi_out, b0[15], b4[15]);
  return true;
}

// Sixteen characters, A then B, to SCRATCH + T; advances T.  False, with
// nothing written, when one of them is U+10000 or above, a surrogate or no
// scalar value.
__attribute__((always_inline)) CHSET_AVX2 inline bool encode_step(const AvxConstants &k, __m256i a, __m256i b,
                                                                  uint8_t *scratch, size_t &t) {
  if (!_mm256_testz_si256(_mm256_or_si256(a, b), ld(k.not_bmp))) return false;
  return encode_step_bmp(k, _mm256_packus_epi32(a, b), scratch, t);
}

// Encodes IN[0..N) into SCRATCH sixteen characters a step (the last step
// may be shorter) as far as the vector path goes: a step stops it when one
// of its characters is U+10000 or above, a surrogate or no scalar value.
// Returns the characters taken, a multiple of 16 unless N, and the bytes in
// BYTES.  The stores reach at most 3 N + 32 bytes into SCRATCH.
__attribute__((always_inline)) CHSET_AVX2 inline size_t encode_steps_avx2(const char32_t *in, size_t n,
                                                                           uint8_t *scratch, size_t &bytes) {
  const AvxConstants *kp = &kAvx;
  asm("" : "+r"(kp));  // the values from memory (see AvxConstants)
  const AvxConstants &k = *kp;
  size_t t = 0;
  const char32_t *p = in, *const full_end = in + (n & ~size_t{15});
  for (; p != full_end; p += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8));
    if (!encode_step(k, a, b, scratch, t)) {
      bytes = t;
      return static_cast<size_t>(p - in);
    }
  }
  size_t j = static_cast<size_t>(p - in);
  if (j < n) {
    // The last few: lanes past the text read as U+0000, each of which
    // becomes one zero byte at the end of the step's output, then dropped.
    const size_t count = n - j;
    const __m256i a = _mm256_maskload_epi32(
        reinterpret_cast<const int *>(in + j),
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k.load_mask + (count < 8 ? 8 - count : 0))));
    const __m256i b = _mm256_maskload_epi32(
        reinterpret_cast<const int *>(in + j + 8),
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k.load_mask + (count > 8 ? 16 - count : 8))));
    if (encode_step(k, a, b, scratch, t)) {
      t -= 16 - count;
      j = n;
    }
  }
  bytes = t;
  return j;
}

// Pieces of a block through the scratch buffer, as far as they fit the
// output, while at least FEWEST characters are left; GROUPS encodes a piece,
// stopping at a step it leaves alone, and STEP is the most characters such a
// step holds (they then go one by one).
template <size_t (*Groups)(const char32_t *, size_t, uint8_t *, size_t &), size_t Piece, size_t Fewest,
          size_t Step, size_t Slack>
EncodeResult encode_pieces(CodecState &state, const void *data, const char32_t *in, size_t n, uint8_t *out,
                           size_t cap) {
  uint8_t scratch[Piece * 3 + Slack];
  size_t i = 0, w = 0;
  while (n - i >= Fewest) {
    const size_t piece = n - i < Piece ? n - i : Piece;
    size_t bytes;
    const size_t taken = Groups(in + i, piece, scratch, bytes);
    if (bytes > cap - w) break;  // the scalar kernel finds where the output fills
    std::memcpy(out + w, scratch, bytes);
    i += taken;
    w += bytes;
    if (taken < piece) {
      // A step the vector path leaves alone: its characters one by one.
      const size_t rest = n - i < Step ? n - i : Step;
      EncodeResult r = encode_utf8_scalar(state, data, in + i, rest, out + w, cap - w);
      i += r.consumed;
      w += r.written;
      if (r.status != EncodeStatus::ok) return {i, w, r.status};
    }
  }
  EncodeResult r = encode_utf8_scalar(state, data, in + i, n - i, out + w, cap - w);
  return {i + r.consumed, w + r.written, r.status};
}

// The SSSE3 kernel takes whole groups of four, the rest of a block going to
// the scalar one.
size_t encode_groups_whole(const char32_t *in, size_t n, uint8_t *scratch, size_t &bytes) {
  return encode_groups(in, n & ~size_t{3}, scratch, bytes);
}

EncodeResult encode_utf8_ssse3(CodecState &state, const void *data, const char32_t *in, size_t n,
                               uint8_t *out, size_t cap) {
  return encode_pieces<encode_groups_whole, kPiece, 4, 4, 16>(state, data, in, n, out, cap);
}

// BYTES from SCRATCH to OUT exactly.  Blocks are short, so that the copies
// of up to 64 bytes, the most common, are two overlapping stores here.
__attribute__((always_inline)) CHSET_AVX2 inline void copy_out(uint8_t *out, const uint8_t *scratch, size_t bytes) {
  if (bytes >= 32 && bytes <= 64) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(scratch));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(scratch + bytes - 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), head);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + bytes - 32), tail);
  } else if (bytes >= 16 && bytes < 32) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(scratch));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(scratch + bytes - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), head);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + bytes - 16), tail);
  } else {
    std::memcpy(out, scratch, bytes);
  }
}

// Blocks are often short (a few dozen characters between runs of ASCII
// that the loop copies), so that this is one function with nothing done
// twice at the end.
CHSET_AVX2 EncodeResult encode_utf8_avx2(CodecState &state, const void *data, const char32_t *in, size_t n,
                                         uint8_t *out, size_t cap) {
  constexpr size_t kAvxPiece = 512;
  uint8_t scratch[kAvxPiece * 3 + 32];
  size_t i = 0, w = 0;
  if (n >= 4) {
    while (true) {
      const size_t piece = n - i < kAvxPiece ? n - i : kAvxPiece;
      size_t bytes;
      const size_t taken = encode_steps_avx2(in + i, piece, scratch, bytes);
      if (bytes > cap - w) break;  // the scalar kernel finds where the output fills
      copy_out(out + w, scratch, bytes);
      i += taken;
      w += bytes;
      if (taken < piece) {
        // A step the vector path leaves alone: its characters one by one.
        const size_t rest = n - i < 16 ? n - i : 16;
        EncodeResult r = encode_utf8_scalar(state, data, in + i, rest, out + w, cap - w);
        i += r.consumed;
        w += r.written;
        if (r.status != EncodeStatus::ok) return {i, w, r.status};
      }
      if (i == n) return {i, w, EncodeStatus::ok};
    }
  }
  EncodeResult r = encode_utf8_scalar(state, data, in + i, n - i, out + w, cap - w);
  return {i + r.consumed, w + r.written, r.status};
}

// Sixteen characters a step with AVX-512 (BW, VBMI2), as the run from
// UTF-16LE below writes them: each character below U+10000 becomes its one
// to three bytes in a 32-bit lane, packed by a compress under the mask of
// the bytes kept and stored under a mask, straight into the output.  A step
// that holds anything else (four-byte forms, surrogates, values that are no
// scalar values) goes to the scalar kernel, and so does the rest of the
// block once a step's bytes do not fit.

// GCC 12 takes the undefined upper half in its own 512-bit to 256-bit
// casts and extracts, and in its masked shifts, for an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

CHSET_UTF8_AVX512 EncodeResult encode_utf8_avx512(CodecState &state, const void *data, const char32_t *in, size_t n,
                                             uint8_t *out, size_t cap) {
  size_t i = 0, w = 0;
  while (i < n) {
    const size_t count = n - i < 16 ? n - i : 16;
    const __mmask16 lanes = static_cast<__mmask16>(_bzhi_u32(0xFFFF, static_cast<unsigned>(count)));
    const __m512i c = _mm512_maskz_loadu_epi32(lanes, in + i);
    if (_mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x10000)) |
        _mm512_cmpeq_epi32_mask(_mm512_and_si512(c, _mm512_set1_epi32(~0x7FF)), _mm512_set1_epi32(0xD800))) {
      // The step's characters one by one.
      EncodeResult r = encode_utf8_scalar(state, data, in + i, count, out + w, cap - w);
      i += r.consumed;
      w += r.written;
      if (r.status != EncodeStatus::ok) return {i, w, r.status};
      continue;
    }
    const size_t length = store_utf8_of_bmp(c, lanes, out + w, cap - w);
    if (length == SIZE_MAX) break;  // the scalar kernel finds where the output fills
    i += count;
    w += length;
  }
  if (i == n) return {i, w, EncodeStatus::ok};
  EncodeResult r = encode_utf8_scalar(state, data, in + i, n - i, out + w, cap - w);
  return {i + r.consumed, w + r.written, r.status};
}

// The UTF-8 of C, below U+10000, at OUT when it fits in ROOM: the bytes
// written, or 0.
inline size_t put_utf8(unsigned c, uint8_t *out, size_t room) {
  const size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  if (length > room) return 0;
  if (length == 1) {
    out[0] = static_cast<uint8_t>(c);
  } else if (length == 2) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  } else {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  }
  return length;
}

// UTF-16LE (IN, INLEN bytes) written as UTF-8 into OUT, sixteen code units
// a step, as far as the steps go: a step that holds a surrogate ends the
// run before it, and so does the end of the input or of the room (the last
// few units, or a piece that does not fit, are the loop's).  The units below
// U+10000 are the characters.
CHSET_AVX2 DirectRun utf16le_to_utf8_avx2(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                                          const DirectPair &) {
  const AvxConstants *kp = &kAvx;
  asm("" : "+r"(kp));  // the values from memory (see AvxConstants)
  const AvxConstants &k = *kp;
  constexpr size_t kUnits = 512;
  uint8_t scratch[kUnits * 3 + 32];
  const size_t units = inlen / 2;
  size_t i = 0, w = 0;
  while (units - i >= 16) {
    size_t piece = (units - i < kUnits ? units - i : kUnits) & ~size_t{15};
    // No more than surely fits, three bytes a unit.
    if (3 * piece > outlen - w) piece = (outlen - w) / 3 & ~size_t{15};
    if (piece == 0) break;
    size_t t = 0, j = 0;
    for (; j < piece; j += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * (i + j)));
      // In the order of two packed vectors of eight, as the steps take them.
      if (!encode_step_bmp(k, _mm256_permute4x64_epi64(v, 0xD8), scratch, t)) break;
    }
    copy_out(out + w, scratch, t);
    i += j;
    w += t;
    if (j < piece) break;
  }
  return {2 * i, w};
}

// The same thirty-two code units a step with AVX-512 (BW, VBMI2), as
// encode_utf8_avx512 writes characters: each unit becomes its one to three
// bytes in a 32-bit lane, and each half's are packed by a compress and
// stored under a mask, straight into the output.
CHSET_UTF8_AVX512 DirectRun utf16le_to_utf8_avx512(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                                              const DirectPair &) {
  const size_t units = inlen / 2;
  size_t i = 0, w = 0;
  while (units - i >= 32) {
    const __m512i v = _mm512_loadu_si512(in + 2 * i);
    if (_mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF800))),
                                _mm512_set1_epi16(static_cast<short>(0xD800))))
      break;  // a surrogate: the loop's
    const uint32_t two = _mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(0x80));
    const uint32_t three = _mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(0x800));
    __m512i packed[2];
    size_t length[2];
    for (int h = 0; h < 2; h++) {
      const __m512i c = _mm512_cvtepu16_epi32(h == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1));
      packed[h] = utf8_of_bmp(c, 0xFFFF, static_cast<__mmask16>(two >> (16 * h)),
                              static_cast<__mmask16>(three >> (16 * h)), length[h]);
    }
    if (length[0] + length[1] > outlen - w) break;  // the loop finds where the output fills
    _mm512_mask_storeu_epi8(out + w, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(length[0])), packed[0]);
    _mm512_mask_storeu_epi8(out + w + length[0], _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(length[1])),
                            packed[1]);
    w += length[0] + length[1];
    i += 32;
  }
  // Careful steps of sixteen units, read under a mask, up to the first
  // surrogate, the end of the input, or the end of the room (the last of
  // them written one unit at a time while they fit).
  while (i < units) {
    const unsigned count = units - i < 16 ? static_cast<unsigned>(units - i) : 16;
    const __m512i v = _mm512_maskz_loadu_epi16(_bzhi_u32(0xFFFF, count), in + 2 * i);
    const uint32_t surrogates = _mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF800))),
                                                        _mm512_set1_epi16(static_cast<short>(0xD800)));
    const __mmask16 lanes = static_cast<__mmask16>(_bzhi_u32(_bzhi_u32(0xFFFF, count), _tzcnt_u32(surrogates)));
    if (lanes == 0) break;
    const size_t n = static_cast<size_t>(_mm_popcnt_u32(lanes));
    const size_t length = store_utf8_of_bmp(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), lanes, out + w, outlen - w);
    if (length == SIZE_MAX) {
      for (const size_t end = i + n; i < end; i++) {
        const size_t bytes = put_utf8(in[2 * i] | in[2 * i + 1] << 8, out + w, outlen - w);
        if (bytes == 0) break;
        w += bytes;
      }
      break;
    }
    w += length;
    i += n;
  }
  return {2 * i, w};
}

// The characters of a single-byte encoding's bytes IN[I..I+N) (all
// characters, by the pair's table) written as UTF-8 at OUT[W..) one at a
// time while they fit.
DirectRun sbcs_to_utf8_one_by_one(const uint8_t *in, size_t n, uint8_t *out, size_t outlen,
                                  const DirectPair &pair, size_t i, size_t w) {
  for (const size_t end = i + n; i < end; i++) {
    const size_t length = put_utf8(in[i] < 0x80 ? in[i] : pair.upper[in[i] - 0x80], out + w, outlen - w);
    if (length == 0) break;
    w += length;
  }
  return {i, w};
}

// The characters of the 64 bytes V of a single-byte encoding, 32 in the
// 16-bit lanes of each of CHARS, by the table T0..T3 of its upper half (two
// 64-entry permutes, chosen by the byte's bit 6) for the bytes HIGH.
// Returns the bytes that are no character.
struct UpperTable {
  __m512i t0, t1, t2, t3;
};

CHSET_UTF8_AVX512 inline uint64_t characters_of(const UpperTable &t, __m512i v, uint64_t high, __m512i *chars) {
  const __m256i halves[2] = {_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1)};
  uint64_t missing = 0;
  for (int h = 0; h < 2; h++) {
    const __m512i b = _mm512_cvtepu8_epi16(halves[h]);
    const __mmask32 upper = static_cast<__mmask32>(high >> (32 * h));
    const __m512i looked = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(t.t0, b, t.t1),
                                                 _mm512_test_epi16_mask(b, _mm512_set1_epi16(0x40)),
                                                 _mm512_permutex2var_epi16(t.t2, b, t.t3));
    chars[h] = _mm512_mask_mov_epi16(b, upper, looked);
    missing |= uint64_t{_mm512_mask_cmpeq_epi16_mask(upper, chars[h], _mm512_set1_epi16(static_cast<short>(kNoCharacter)))}
               << (32 * h);
  }
  return missing;
}

// A single-byte encoding into UTF-8, sixty-four bytes a step.  A step of
// ASCII alone is copied.  Otherwise the bytes become their characters by the
// table (characters_of).  A half of characters below U+0800 is written from
// its 16-bit lanes; one with a character of three bytes sixteen at a time,
// as utf16le_to_utf8_avx512 writes them.  The steps advance by whole
// windows, so that where the next one is read never waits on this one's
// characters; the run's last bytes, a byte that is no character, and the
// end of the room go to careful steps of sixteen, read under a mask, the
// last of them written one character at a time while they fit.
CHSET_UTF8_AVX512 DirectRun sbcs_to_utf8_avx512(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                                           const DirectPair &pair) {
  const UpperTable t = {_mm512_load_si512(pair.upper), _mm512_load_si512(pair.upper + 32),
                        _mm512_load_si512(pair.upper + 64), _mm512_load_si512(pair.upper + 96)};
  size_t i = 0, w = 0;
  while (inlen - i >= 64 && outlen - w >= 3 * 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const uint64_t high = _mm512_movepi8_mask(v);
    if (high == 0) {
      _mm512_storeu_si512(out + w, v);
      i += 64;
      w += 64;
      continue;
    }
    __m512i chars[2];
    if (characters_of(t, v, high, chars)) break;
    for (int h = 0; h < 2; h++) {
      const __m512i c = chars[h];
      const uint32_t two = _mm512_cmpge_epu16_mask(c, _mm512_set1_epi16(0x80));
      const uint32_t three = _mm512_cmpge_epu16_mask(c, _mm512_set1_epi16(0x800));
      if (three == 0) {
        w += store_utf8_below_0800(c, two, out + w);
      } else {
        // (The room holds a window's most: these always fit.)
        const __m256i quarters[2] = {_mm512_castsi512_si256(c), _mm512_extracti64x4_epi64(c, 1)};
        for (int q = 0; q < 2; q++)
          w += store_utf8_of_bmp(_mm512_cvtepu16_epi32(quarters[q]), 0xFFFF, out + w, outlen - w);
      }
    }
    i += 64;
  }
  // Careful steps.
  while (i < inlen) {
    const unsigned count = inlen - i < 64 ? static_cast<unsigned>(inlen - i) : 64;
    const __m512i v = _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, count), in + i);
    __m512i chars[2];
    const uint64_t missing = characters_of(t, v, _mm512_movepi8_mask(v), chars);
    // The bytes read, up to the first that is no character.
    const uint64_t take = _bzhi_u64(_bzhi_u64(~uint64_t{0}, count), static_cast<unsigned>(_tzcnt_u64(missing)));
    const __m256i quarters[4] = {_mm512_castsi512_si256(chars[0]), _mm512_extracti64x4_epi64(chars[0], 1),
                                 _mm512_castsi512_si256(chars[1]), _mm512_extracti64x4_epi64(chars[1], 1)};
    for (int q = 0; q < 4; q++) {
      const __mmask16 lanes = static_cast<__mmask16>(take >> (16 * q));
      if (lanes == 0) return {i, w};
      const size_t n = static_cast<size_t>(_mm_popcnt_u32(lanes));
      const size_t length = store_utf8_of_bmp(_mm512_cvtepu16_epi32(quarters[q]), lanes, out + w, outlen - w);
      if (length == SIZE_MAX) return sbcs_to_utf8_one_by_one(in, n, out, outlen, pair, i, w);
      w += length;
      i += n;
    }
  }
  return {i, w};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

DirectFn utf16le_to_utf8_run(int level) {
  if (level == 2) return cpu_has(CpuLevel::avx512) ? utf16le_to_utf8_avx512 : nullptr;
  return level == 1 && cpu_has(CpuLevel::avx2) ? utf16le_to_utf8_avx2 : nullptr;
}

DirectFn sbcs_to_utf8_run(int level) {
  return level == 2 && cpu_has(CpuLevel::avx512) ? sbcs_to_utf8_avx512 : nullptr;
}

EncodeFn utf8_encoder_ssse3() { return cpu_has(CpuLevel::ssse3) ? encode_utf8_ssse3 : nullptr; }

EncodeFn utf8_encoder_avx2() { return cpu_has(CpuLevel::avx2) ? encode_utf8_avx2 : nullptr; }

EncodeFn utf8_encoder_avx512() { return cpu_has(CpuLevel::avx512) ? encode_utf8_avx512 : nullptr; }

EncodeFn utf8_vector_encoder() {
  static const EncodeFn best = utf8_encoder_avx512()  ? utf8_encoder_avx512()
                               : utf8_encoder_avx2() ? utf8_encoder_avx2()
                                                     : utf8_encoder_ssse3();
  return best;
}

#else

EncodeFn utf8_encoder_ssse3() { return nullptr; }
EncodeFn utf8_encoder_avx512() { return nullptr; }
DirectFn utf16le_to_utf8_run(int) { return nullptr; }
DirectFn sbcs_to_utf8_run(int) { return nullptr; }
EncodeFn utf8_encoder_avx2() { return nullptr; }
EncodeFn utf8_vector_encoder() { return nullptr; }

#endif

}  // namespace chset
