// Writing UTF-8 from scalar values four at a time, with SSSE3.
//
// Each group of four characters below U+10000 (surrogates aside) becomes one
// to three bytes per character in its 32-bit lane (and each group of eight
// below U+0800 one or two bytes in a 16-bit lane); a byte shuffle chosen by
// the lanes' lengths packs them together, with no branch on the lengths, so
// that text mixing scripts costs no mispredictions.  (Long ASCII runs never
// get here: the conversion loop copies them.)  The vector stores write up to 16 bytes, more than
// a group's output, so the groups are written to a scratch buffer and copied
// to the output only as whole, fitting pieces: nothing past the reported
// output changes, as with the codec.  Every other character (four-byte
// forms, values that are not scalar values) and the last few of a block go
// to the scalar kernel, which also reports a full output exactly.
#include <cstring>

#include "kernels/kernels.h"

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

EncodeResult encode_utf8_ssse3(CodecState &state, const void *data, const char32_t *in, size_t n,
                               uint8_t *out, size_t cap) {
  uint8_t scratch[kPiece * 3 + 16];  // room for the last store's 16 bytes
  size_t i = 0, w = 0;
  while (n - i >= 4) {
    const size_t piece = n - i < kPiece ? (n - i) & ~size_t{3} : kPiece;
    size_t bytes;
    const size_t taken = encode_groups(in + i, piece, scratch, bytes);
    if (bytes > cap - w) break;  // the scalar kernel finds where the output fills
    std::memcpy(out + w, scratch, bytes);
    i += taken;
    w += bytes;
    if (taken < piece) {
      // A group the vector path leaves alone: its characters one by one.
      EncodeResult r = encode_utf8_scalar(state, data, in + i, 4, out + w, cap - w);
      i += r.consumed;
      w += r.written;
      if (r.status != EncodeStatus::ok) return {i, w, r.status};
    }
  }
  EncodeResult r = encode_utf8_scalar(state, data, in + i, n - i, out + w, cap - w);
  return {i + r.consumed, w + r.written, r.status};
}

}  // namespace

EncodeFn utf8_vector_encoder() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported ? encode_utf8_ssse3 : nullptr;
}

#else

EncodeFn utf8_vector_encoder() { return nullptr; }

#endif

}  // namespace chset
