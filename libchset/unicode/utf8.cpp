// UTF-8, strict: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF.  An ill-formed sequence is reported as its maximal subpart: the
// longest prefix of it that could begin a well-formed sequence, or its first
// byte when there is none.
//
// decode_step and encode_step define every result; the ASCII runs are
// copied 16 characters at a time and give exactly what the steps would.
//
// UTF-8-BOM is UTF-8 with a signature: at the start of the input (after
// each reset) its decoder drops one U+FEFF, the bytes EF BB BF, when they
// are there; its encoder writes them before the first character after each
// reset.  Its state's w[0] is 0 while the signature is still to come, 1
// after it (read, found missing, or written).
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unicode/codecs.h"
#include "unicode/utf8_leads.h"

namespace chset {

namespace {


enum class Step : uint8_t { ok, invalid, incomplete };

struct StepResult {
  Step step;
  uint8_t length;  // bytes of the character, or of the maximal invalid subpart
  char32_t c;
};

// Decodes the character at IN (N >= 1 bytes).
inline StepResult decode_step(const uint8_t *in, size_t n) {
  const uint8_t b0 = in[0];
  const Utf8Lead li = kUtf8Leads.v[b0];
  if (li.length == 1) return {Step::ok, 1, b0};
  if (li.length == 0) return {Step::invalid, 1, 0};
  if (n < 2) return {Step::incomplete, 0, 0};
  const uint8_t b1 = in[1];
  if (b1 < li.lo || b1 > li.hi) return {Step::invalid, 1, 0};
  if (li.length == 2) return {Step::ok, 2, static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F))};
  if (n < 3) return {Step::incomplete, 0, 0};
  const uint8_t b2 = in[2];
  if ((b2 & 0xC0) != 0x80) return {Step::invalid, 2, 0};
  if (li.length == 3)
    return {Step::ok, 3,
            static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F))};
  if (n < 4) return {Step::incomplete, 0, 0};
  const uint8_t b3 = in[3];
  if ((b3 & 0xC0) != 0x80) return {Step::invalid, 3, 0};
  return {Step::ok, 4,
          static_cast<char32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 |
                                (b3 & 0x3F))};
}

// The length of the run of ASCII bytes at IN, looking at most at N bytes,
// in steps of 16; a shorter tail is left to the caller.
inline size_t ascii_prefix(const uint8_t *in, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
  }
#else
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
#endif
  return i;
}

DecodeResult decode_utf8(CodecState &, const void *, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, k = 0;
  while (k < cap && i < inlen) {
    if (!start) {
      // Widen the ASCII run ahead, as far as both buffers allow.
      size_t room = cap - k < inlen - i ? cap - k : inlen - i;
      size_t run = ascii_prefix(in + i, room);
      for (size_t j = 0; j < run; j++) out[k + j] = in[i + j];
      i += run;
      k += run;
      if (k == cap || i == inlen) break;
    }
    StepResult s = decode_step(in + i, inlen - i);
    if (s.step == Step::invalid) return {i, k, DecodeStatus::invalid, s.length};
    if (s.step == Step::incomplete) return {i, k, DecodeStatus::incomplete, 0};
    if (start) start[k] = i;
    out[k++] = s.c;
    i += s.length;
  }
  return {i, k, DecodeStatus::ok, 0};
}

// The bytes of C, a scalar value, at OUT; returns their count.
inline size_t encode_step(char32_t c, uint8_t *out) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

inline size_t encoded_length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Narrows the run of ASCII characters at IN to bytes, 16 at a time, looking
// at most at N characters; returns how many it wrote.
inline size_t narrow_ascii(const char32_t *in, size_t n, uint8_t *out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi32(~0x7F);
  while (i + 16 <= n) {
    const __m128i *p = reinterpret_cast<const __m128i *>(in + i);
    __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, high), _mm_setzero_si128())) !=
        0xFFFF)
      break;
    __m128i lo = _mm_packs_epi32(a, b), hi = _mm_packs_epi32(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    i += 16;
  }
#endif
  while (i < n && in[i] < 0x80) {
    out[i] = static_cast<uint8_t>(in[i]);
    i++;
  }
  return i;
}

bool is_scalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

EncodeResult encode_utf8(CodecState &, const void *, const char32_t *in, size_t n, uint8_t *out,
                         size_t cap) {
  size_t i = 0, w = 0;
  while (i < n) {
    size_t room = cap - w < n - i ? cap - w : n - i;
    size_t run = narrow_ascii(in + i, room, out + w);
    i += run;
    w += run;
    if (i == n) break;
    const char32_t c = in[i];
    if (!is_scalar(c)) return {i, w, EncodeStatus::unencodable};
    if (cap - w < encoded_length(c)) return {i, w, EncodeStatus::no_room};
    w += encode_step(c, out + w);
    i++;
  }
  return {i, w, EncodeStatus::ok};
}

constexpr uint8_t kSignature[3] = {0xEF, 0xBB, 0xBF};

DecodeResult decode_utf8_bom(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                             char32_t *out, size_t *start, size_t cap) {
  size_t skip = 0;
  if (state.w[0] == 0) {
    if (inlen == 0) return {0, 0, DecodeStatus::ok, 0};
    const size_t n = inlen < 3 ? inlen : 3;
    if (std::memcmp(in, kSignature, n) == 0) {
      // A cut-off signature is also the start of a cut-off character.
      if (n < 3) return {0, 0, DecodeStatus::incomplete, 0};
      skip = 3;
    }
    state.w[0] = 1;
  }
  DecodeResult r = decode_utf8(state, data, in + skip, inlen - skip, out, start, cap);
  if (start)
    for (size_t k = 0; k < r.produced; k++) start[k] += skip;
  r.consumed += skip;
  return r;
}

EncodeResult encode_utf8_bom(CodecState &state, const void *data, const char32_t *in, size_t n,
                             uint8_t *out, size_t cap) {
  if (state.w[0] == 1 || n == 0) return encode_utf8(state, data, in, n, out, cap);
  // The signature goes out with the first character, or not at all.
  if (!is_scalar(in[0])) return {0, 0, EncodeStatus::unencodable};
  if (cap < 3 + encoded_length(in[0])) return {0, 0, EncodeStatus::no_room};
  std::memcpy(out, kSignature, 3);
  state.w[0] = 1;
  EncodeResult rest = encode_utf8(state, data, in, n, out + 3, cap - 3);
  return {rest.consumed, rest.written + 3, rest.status};
}

size_t encode_start_utf8_bom(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (state.w[0] == 1) return 0;
  if (cap < 3) return SIZE_MAX;
  std::memcpy(out, kSignature, 3);
  state.w[0] = 1;
  return 3;
}

}  // namespace

const Codec utf8_codec = {decode_utf8, nullptr, encode_utf8, nullptr, nullptr, false};
const Codec utf8_bom_codec = {decode_utf8_bom, nullptr, encode_utf8_bom, nullptr, nullptr,
                              true, encode_start_utf8_bom};

}  // namespace chset
