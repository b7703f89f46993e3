// UTF-16 and UCS-2 in every byte order.
//
// UTF-16 pairs a high surrogate with the low surrogate after it; a lone
// surrogate is invalid.  UCS-2 holds the Basic Multilingual Plane only: a
// surrogate unit is invalid, a character above U+FFFF unencodable.
//
// The forms without a byte order ("UTF-16", "UCS-2") read a byte-order mark
// at the start of the input (after each reset) and honour it; without one
// the input is big-endian.  On output they write a big-endian mark before
// the first character after each reset.
//
// UTF-16LE-BOM and UTF-16BE-BOM are UTF-16 with a signature in one byte
// order: the decoder drops one mark of that order at the start (after each
// reset), the encoder writes one before the first character.
//
// Decoder state of the marked forms: w[0] is 0 while the byte order is still
// open, 1 for big-endian, 2 for little-endian; of the signed forms, 1 once
// the start has been read.  Encoder state of the marked and signed forms:
// w[0] is 1 once the mark has been written.
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define CHSET_UTF16_AVX2 1
#endif

#include "kernels/cpu.h"
#include "unicode/codecs.h"

namespace chset {

namespace {

constexpr bool kNativeBig = std::endian::native == std::endian::big;

#if CHSET_UTF16_AVX2
// Runs of units or characters of the Basic Multilingual Plane outside the
// surrogates, sixteen a step with AVX2 where the processor has it: the
// loops below take over from the first step that holds anything else.
const bool avx2 = cpu_has(CpuLevel::avx2);

// Swaps the bytes of each 16-bit lane when BIG.
template <bool Big>
__attribute__((target("avx2"))) inline __m256i byte_order(__m256i v) {
  return Big ? _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8)) : v;
}

// Widens units from IN (INLEN bytes) into OUT (CAP values); returns the
// units taken.
template <bool Big>
__attribute__((target("avx2"))) size_t widen_plain_avx2(const uint8_t *in, size_t inlen, char32_t *out,
                                                        size_t cap) {
  size_t k = 0;
  for (; cap - k >= 16 && inlen - 2 * k >= 32; k += 16) {
    const __m256i v = byte_order<Big>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k)));
    const __m256i surrogates = _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800))),
                                                  _mm256_set1_epi16(static_cast<short>(0xD800)));
    if (!_mm256_testz_si256(surrogates, surrogates)) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k + 8),
                        _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)));
  }
  return k;
}

// Narrows characters from IN (N of them) into OUT (CAP bytes); returns the
// characters taken.
template <bool Big>
__attribute__((target("avx2"))) size_t narrow_plain_avx2(const char32_t *in, size_t n, uint8_t *out,
                                                         size_t cap) {
  size_t i = 0;
  const __m256i surrogate_mask = _mm256_set1_epi32(static_cast<int>(0xFFFFF800u));
  const __m256i surrogate = _mm256_set1_epi32(0xD800);
  for (; n - i >= 16 && cap - 2 * i >= 32; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 8));
    const __m256i outside = _mm256_or_si256(
        _mm256_srli_epi32(_mm256_or_si256(a, b), 16),
        _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(a, surrogate_mask), surrogate),
                        _mm256_cmpeq_epi32(_mm256_and_si256(b, surrogate_mask), surrogate)));
    if (!_mm256_testz_si256(outside, outside)) break;
    // The pack works within 128-bit halves: the quarters back in order.
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * i), byte_order<Big>(v));
  }
  return i;
}
#endif

template <bool Big>
inline uint32_t load16(const uint8_t *p) {
  return Big ? static_cast<uint32_t>(p[0]) << 8 | p[1] : static_cast<uint32_t>(p[1]) << 8 | p[0];
}

template <bool Big>
inline void store16(uint8_t *p, uint32_t u) {
  p[Big ? 0 : 1] = static_cast<uint8_t>(u >> 8);
  p[Big ? 1 : 0] = static_cast<uint8_t>(u);
}

// Decodes units in byte order BIG; START offsets are reported from BASE.
template <bool Big, bool Utf16>
DecodeResult decode_units(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                          size_t cap, size_t base) {
  size_t i = 0, k = 0;
#if CHSET_UTF16_AVX2
  if (!start && avx2) {
    k = widen_plain_avx2<Big>(in, inlen, out, cap);
    i = 2 * k;
  }
#endif
  while (k < cap && inlen - i >= 2) {
#if defined(__SSE2__)
    if (!start && cap - k >= 8 && inlen - i >= 16) {
      // Eight units with no surrogate among them, widened at once.
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      if (Big) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      const __m128i surrogates =
          _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800))),
                          _mm_set1_epi16(static_cast<short>(0xD800)));
      if (_mm_movemask_epi8(surrogates) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi16(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 4), _mm_unpackhi_epi16(v, _mm_setzero_si128()));
        i += 16;
        k += 8;
        continue;
      }
    }
#endif
    const uint32_t u = load16<Big>(in + i);
    if (u < 0xD800 || u > 0xDFFF) {
      if (start) start[k] = base + i;
      out[k++] = u;
      i += 2;
      continue;
    }
    if (!Utf16 || u > 0xDBFF) return {base + i, k, DecodeStatus::invalid, 2};
    if (inlen - i < 4) return {base + i, k, DecodeStatus::incomplete, 0};
    const uint32_t low = load16<Big>(in + i + 2);
    if (low < 0xDC00 || low > 0xDFFF) return {base + i, k, DecodeStatus::invalid, 2};
    if (start) start[k] = base + i;
    out[k++] = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    i += 4;
  }
  if (k < cap && i < inlen) return {base + i, k, DecodeStatus::incomplete, 0};
  return {base + i, k, DecodeStatus::ok, 0};
}

template <bool Big, bool Utf16>
DecodeResult decode_fixed(CodecState &, const void *, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  return decode_units<Big, Utf16>(in, inlen, out, start, cap, 0);
}

template <bool Utf16>
DecodeResult decode_marked(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                           char32_t *out, size_t *start, size_t cap) {
  size_t skip = 0;
  if (state.w[0] == 0) {
    if (inlen == 0) return {0, 0, DecodeStatus::ok, 0};
    if (inlen < 2) return {0, 0, DecodeStatus::incomplete, 0};
    if (in[0] == 0xFE && in[1] == 0xFF) {
      state.w[0] = 1;
      skip = 2;
    } else if (in[0] == 0xFF && in[1] == 0xFE) {
      state.w[0] = 2;
      skip = 2;
    } else {
      state.w[0] = 1;
    }
  }
  return state.w[0] == 2
             ? decode_units<false, Utf16>(in + skip, inlen - skip, out, start, cap, skip)
             : decode_units<true, Utf16>(in + skip, inlen - skip, out, start, cap, skip);
}

template <bool Big>
DecodeResult decode_signed(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                           char32_t *out, size_t *start, size_t cap) {
  size_t skip = 0;
  if (state.w[0] == 0) {
    if (inlen == 0) return {0, 0, DecodeStatus::ok, 0};
    if (inlen < 2) return {0, 0, DecodeStatus::incomplete, 0};
    if (load16<Big>(in) == 0xFEFF) skip = 2;
    state.w[0] = 1;
  }
  return decode_units<Big, true>(in + skip, inlen - skip, out, start, cap, skip);
}

template <bool Big, bool Utf16>
EncodeResult encode_units(const char32_t *in, size_t n, uint8_t *out, size_t cap, size_t w) {
  size_t i = 0;
#if CHSET_UTF16_AVX2
  if (avx2 && n >= 16) {
    i = narrow_plain_avx2<Big>(in, n, out + w, cap - w);
    w += 2 * i;
  }
#endif
  for (; i < n; i++) {
#if defined(__SSE2__)
    if (n - i >= 8 && cap - w >= 16) {
      // Eight characters of the BMP outside the surrogates, narrowed at
      // once (offset by -0x8000 so that the signed pack keeps them).
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 4));
      const __m128i zero = _mm_setzero_si128();
      const __m128i surrogate_mask = _mm_set1_epi32(static_cast<int>(0xFFFFF800u));
      const __m128i surrogate = _mm_set1_epi32(0xD800);
      const __m128i other = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(a, surrogate_mask), surrogate),
                       _mm_cmpeq_epi32(_mm_and_si128(b, surrogate_mask), surrogate)),
          _mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(_mm_or_si128(a, b), 16), zero), _mm_set1_epi32(-1)));
      if (_mm_movemask_epi8(other) == 0) {
        const __m128i offset = _mm_set1_epi32(0x8000);
        __m128i v = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, offset), _mm_sub_epi32(b, offset)),
                                  _mm_set1_epi16(static_cast<short>(0x8000)));
        if (Big) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + w), v);
        w += 16;
        i += 7;  // and the loop's own step
        continue;
      }
    }
#endif
    const char32_t c = in[i];
    if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
      if (cap - w < 2) return {i, w, EncodeStatus::no_room};
      store16<Big>(out + w, c);
      w += 2;
    } else if (Utf16 && c > 0xFFFF && c <= 0x10FFFF) {
      if (cap - w < 4) return {i, w, EncodeStatus::no_room};
      store16<Big>(out + w, 0xD800 + ((c - 0x10000) >> 10));
      store16<Big>(out + w + 2, 0xDC00 + ((c - 0x10000) & 0x3FF));
      w += 4;
    } else {
      return {i, w, EncodeStatus::unencodable};
    }
  }
  return {i, w, EncodeStatus::ok};
}

template <bool Big, bool Utf16>
EncodeResult encode_fixed(CodecState &, const void *, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  return encode_units<Big, Utf16>(in, n, out, cap, 0);
}

template <bool Big>
inline void put_mark(uint8_t *out) {
  out[0] = Big ? 0xFE : 0xFF;
  out[1] = Big ? 0xFF : 0xFE;
}

template <bool Utf16, bool Big = true>
EncodeResult encode_marked(CodecState &state, const void *, const char32_t *in, size_t n,
                           uint8_t *out, size_t cap) {
  if (state.w[0] == 1 || n == 0) return encode_units<Big, Utf16>(in, n, out, cap, 0);
  // The mark goes out with the first character, or not at all.
  uint8_t first[4];
  EncodeResult r = encode_units<Big, Utf16>(in, 1, first, sizeof first, 0);
  if (r.status != EncodeStatus::ok) return {0, 0, r.status};
  if (cap < 2 + r.written) return {0, 0, EncodeStatus::no_room};
  put_mark<Big>(out);
  for (size_t j = 0; j < r.written; j++) out[2 + j] = first[j];
  state.w[0] = 1;
  EncodeResult rest = encode_units<Big, Utf16>(in + 1, n - 1, out, cap, 2 + r.written);
  return {rest.consumed + 1, rest.written, rest.status};
}

template <bool Big = true>
size_t encode_start_marked(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (state.w[0] == 1) return 0;
  if (cap < 2) return SIZE_MAX;
  put_mark<Big>(out);
  state.w[0] = 1;
  return 2;
}

}  // namespace

const Codec utf16_codec = {decode_marked<true>, nullptr, encode_marked<true>, nullptr, nullptr,
                           true, encode_start_marked<>};
const Codec utf16be_bom_codec = {decode_signed<true>, nullptr, encode_marked<true, true>, nullptr,
                                 nullptr, true, encode_start_marked<true>};
const Codec utf16le_bom_codec = {decode_signed<false>, nullptr, encode_marked<true, false>, nullptr,
                                 nullptr, true, encode_start_marked<false>};
const Codec utf16be_codec = {decode_fixed<true, true>, nullptr, encode_fixed<true, true>, nullptr,
                             nullptr, false};
const Codec utf16le_codec = {decode_fixed<false, true>, nullptr, encode_fixed<false, true>,
                             nullptr, nullptr, false};
const Codec ucs2_codec = {decode_marked<false>, nullptr, encode_marked<false>, nullptr, nullptr,
                          true, encode_start_marked<>};
const Codec ucs2be_codec = {decode_fixed<true, false>, nullptr, encode_fixed<true, false>,
                            nullptr, nullptr, false};
const Codec ucs2le_codec = {decode_fixed<false, false>, nullptr, encode_fixed<false, false>,
                            nullptr, nullptr, false};
const Codec ucs2_internal_codec = {decode_fixed<kNativeBig, false>, nullptr,
                                   encode_fixed<kNativeBig, false>, nullptr, nullptr, false};

}  // namespace chset
