// Bulk encoders and decoders that stand in for a codec's own in the
// conversion loop: UTF-8 written from scalar values, and ISO-8859-1 widened
// to them and narrowed from them.  Each handles the plain cases in a tight loop and hands the first
// character it is not sure of to the codec, so the results are exactly the
// codec's; neither codec keeps state.
#include "kernels/kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

// Every byte of ISO-8859-1 is the character of the same number.
DecodeResult decode_latin1_bulk(CodecState &, const void *, const uint8_t *in, size_t inlen,
                                char32_t *out, size_t *start, size_t cap) {
  const size_t n = inlen < cap ? inlen : cap;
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

// Characters below U+0100 are the bytes of the same number: eight at a
// time while all of them are, then the codec from the first that is not
// (or where the output fills).
EncodeResult encode_latin1_bulk(CodecState &state, const void *data, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap) {
  const size_t m = n < cap ? n : cap;
  size_t i = 0;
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
