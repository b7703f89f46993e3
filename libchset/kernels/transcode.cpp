// Bulk encoders and decoders that stand in for a codec's own in the
// conversion loop: UTF-8 written from scalar values, and ISO-8859-1 widened
// to them and narrowed from them.  Each handles the plain cases in a tight loop and hands the first
// character it is not sure of to the codec, so the results are exactly the
// codec's; neither codec keeps state.
#include "kernels/kernels.h"

#include "kernels/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_LATIN1_AVX2 1
#endif

#include "registry.h"
#include "sbcs.h"
#include "unicode/codecs.h"

namespace chset {

EncodeResult encode_utf8_scalar(CodecState &state, const void *data, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap) {
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    if (c < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
      if (cap - w < 2) return {i, w, EncodeStatus::no_room};
      out[w] = static_cast<uint8_t>(0xC0 | c >> 6);
      out[w + 1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      w += 2;
    } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
      if (cap - w < 3) return {i, w, EncodeStatus::no_room};
      out[w] = static_cast<uint8_t>(0xE0 | c >> 12);
      out[w + 1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[w + 2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      w += 3;
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      if (cap - w < 4) return {i, w, EncodeStatus::no_room};
      out[w] = static_cast<uint8_t>(0xF0 | c >> 18);
      out[w + 1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
      out[w + 2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[w + 3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      w += 4;
    } else {
      // Not a scalar value: the codec says what becomes of it.
      EncodeResult r = utf8_codec.encode(state, data, in + i, n - i, out + w, cap - w);
      return {i + r.consumed, w + r.written, r.status};
    }
  }
  return {i, w, EncodeStatus::ok};
}

namespace {

#if CHSET_LATIN1_AVX2
const bool latin1_avx2 = cpu_has(CpuLevel::avx2);

// Widens the N >= 8 bytes at IN to OUT: 32 a step, then 8, the last step of
// each ending where the bytes do, overlapping the one before it.
__attribute__((target("avx2"))) void widen_latin1_avx2(const uint8_t *in, size_t n, char32_t *out) {
  size_t i = 0;
  if (n >= 32) {
    while (i < n) {
      if (n - i < 32) i = n - 32;
      auto *o = reinterpret_cast<__m256i *>(out + i);
      for (int k = 0; k < 4; k++) {
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i + 8 * k));
        _mm256_storeu_si256(o + k, _mm256_cvtepu8_epi32(b));
      }
      i += 32;
    }
    return;
  }
  while (i < n) {
    if (n - i < 8) i = n - 8;
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_cvtepu8_epi32(b));
    i += 8;
  }
}

// Narrows characters below U+0100 at IN to bytes at OUT, 32 a step, while
// all of them are; returns the characters done, a multiple of 32.
__attribute__((target("avx2"))) size_t narrow_latin1_avx2(const char32_t *in, size_t n, uint8_t *out) {
  const __m256i above_ff = _mm256_set1_epi32(~0xFF);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  for (; n - i >= 32; i += 32) {
    const auto *p = reinterpret_cast<const __m256i *>(in + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    const __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
    if (!_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)), above_ff)) break;
    // Packing works within lanes: the groups of four come out as A0 B0 C0
    // D0 A1 B1 C1 D1.
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d)), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), bytes);
  }
  return i;
}
#endif

// Every byte of ISO-8859-1 is the character of the same number.
DecodeResult decode_latin1_bulk(CodecState &, const void *, const uint8_t *in, size_t inlen,
                                char32_t *out, size_t *start, size_t cap) {
  const size_t n = inlen < cap ? inlen : cap;
#if CHSET_LATIN1_AVX2
  if (latin1_avx2 && n >= 8)
    widen_latin1_avx2(in, n, out);
  else
#endif
    for (size_t i = 0; i < n; i++) out[i] = in[i];
  if (start)
    for (size_t i = 0; i < n; i++) start[i] = i;
  return {n, n, DecodeStatus::ok, 0};
}

const Codec *latin1() {
  static const Codec *const codec = [] {
    const Encoding *e = find_encoding("ISO-8859-1");
    return e ? e->codec : nullptr;
  }();
  return codec;
}

// Characters below U+0100 are the bytes of the same number: 32 at a time
// with AVX2 and eight at a time while all of them are, then the codec from the first that is not
// (or where the output fills).
EncodeResult encode_latin1_bulk(CodecState &state, const void *data, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap) {
  const size_t m = n < cap ? n : cap;
  size_t i = 0;
#if CHSET_LATIN1_AVX2
  if (latin1_avx2) i = narrow_latin1_avx2(in, m, out);
#endif
#if defined(__SSE2__)
  for (; m - i >= 8; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 4));
    const __m128i high = _mm_srli_epi32(_mm_or_si128(a, b), 8);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i units = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
  }
#endif
  const EncodeResult r = latin1()->encode(state, data, in + i, n - i, out + i, cap - i);
  return {i + r.consumed, i + r.written, r.status};
}

size_t utf8_lengths(const char32_t *chars, size_t n) {
  size_t total = 0;
  for (size_t i = 0; i < n; i++) {
    const char32_t c = chars[i];
    total += 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
  }
  return total;
}

size_t utf16_lengths(const char32_t *chars, size_t n) {
  size_t total = 0;
  for (size_t i = 0; i < n; i++) total += chars[i] > 0xFFFF ? 4 : 2;
  return total;
}

size_t byte_lengths(const char32_t *, size_t n) { return n; }

}  // namespace

size_t max_output(const Codec &to) {
  if (!fast_paths()) return 0;
  if (to.encode == sbcs_encode || (latin1() && to.encode == latin1()->encode)) return 1;
  // UTF-8, UTF-16 and the stateless multibyte encodings write at most four
  // bytes a character; shift sequences may exceed it, which costs only time.
  return 4;
}

LengthFn input_lengths(const Codec &from) {
  if (!fast_paths()) return nullptr;
  if (from.decode == utf8_codec.decode) return utf8_lengths;
  if (from.decode == utf16le_codec.decode || from.decode == utf16be_codec.decode)
    return utf16_lengths;
  // ASCII and ISO-8859-1 share one decoder, as every single-byte table does.
  if (latin1() && from.decode == latin1()->decode) return byte_lengths;
  if (from.decode == sbcs_decode) return byte_lengths;
  return nullptr;
}

DecodeFn latin1_block_decoder(const Codec &from) {
  return &from == latin1() ? decode_latin1_bulk : nullptr;
}

bool encodes_as_read(const Codec &from, const Codec &to) {
  return fast_paths() && from.decode == utf8_codec.decode && to.encode == utf8_codec.encode;
}

EncodeFn block_encoder(const Codec &to) {
  if (!fast_paths()) return to.encode;
  if (to.encode == utf8_codec.encode) {
    static const EncodeFn vector = utf8_vector_encoder();
    return vector ? vector : encode_utf8_scalar;
  }
  if (&to == latin1()) return encode_latin1_bulk;
  return to.encode;
}

}  // namespace chset
