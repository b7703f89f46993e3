// CESU-8: UTF-8 of UTF-16 code units.  Characters of the Basic Multilingual
// Plane are their UTF-8 bytes; a character above U+FFFF is its surrogate
// pair, each half written as a three-byte sequence (ED A0..AF xx, then
// ED B0..BF xx), never as a four-byte sequence.
//
// Only scalar values come out: a high surrogate not followed by a low one,
// or a low one on its own, is invalid.  An ill-formed sequence is reported
// as its maximal subpart, the longest prefix of it that could begin a
// well-formed sequence (a pair counts as one), or its first byte when there
// is none.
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

inline bool is_trail(uint8_t b) { return (b & 0xC0) == 0x80; }

// A high surrogate ED A0..AF xx at IN (N >= 3 bytes, the three checked),
// followed by its low half or not.
inline StepResult decode_pair(const uint8_t *in, size_t n) {
  if (n < 4) return {Step::incomplete, 0, 0};
  if (in[3] != 0xED) return {Step::invalid, 3, 0};
  if (n < 5) return {Step::incomplete, 0, 0};
  if (in[4] < 0xB0 || in[4] > 0xBF) return {Step::invalid, 4, 0};
  if (n < 6) return {Step::incomplete, 0, 0};
  if (!is_trail(in[5])) return {Step::invalid, 5, 0};
  const char32_t high = (in[1] & 0x0F) << 6 | (in[2] & 0x3F);
  const char32_t low = (in[4] & 0x0F) << 6 | (in[5] & 0x3F);
  return {Step::ok, 6, 0x10000 + (high << 10 | low)};
}

inline StepResult decode_step(const uint8_t *in, size_t n) {
  const uint8_t b0 = in[0];
  if (b0 < 0x80) return {Step::ok, 1, b0};
  const Utf8Lead li = kUtf8Leads.v[b0];
  if (li.length == 0 || li.length == 4) return {Step::invalid, 1, 0};
  if (n < 2) return {Step::incomplete, 0, 0};
  const uint8_t b1 = in[1];
  const bool high_surrogate = b0 == 0xED && b1 >= 0xA0 && b1 <= 0xAF;
  if ((b1 < li.lo || b1 > li.hi) && !high_surrogate) return {Step::invalid, 1, 0};
  if (li.length == 2) return {Step::ok, 2, static_cast<char32_t>((b0 & 0x1F) << 6 | (b1 & 0x3F))};
  if (n < 3) return {Step::incomplete, 0, 0};
  const uint8_t b2 = in[2];
  if (!is_trail(b2)) return {Step::invalid, 2, 0};
  if (high_surrogate) return decode_pair(in, n);
  return {Step::ok, 3, static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F))};
}

DecodeResult decode_cesu8(CodecState &, const void *, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, k = 0;
  while (k < cap && i < inlen) {
    if (in[i] < 0x80) {
      if (start) start[k] = i;
      out[k++] = in[i++];
      continue;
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

// The three bytes of the 16-bit unit U at OUT.
inline void put_unit(uint32_t u, uint8_t *out) {
  out[0] = static_cast<uint8_t>(0xE0 | u >> 12);
  out[1] = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
}

EncodeResult encode_cesu8(CodecState &, const void *, const char32_t *in, size_t n, uint8_t *out,
                          size_t cap) {
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {i, w, EncodeStatus::unencodable};
    const size_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 6;
    if (cap - w < need) return {i, w, EncodeStatus::no_room};
    if (c < 0x80) {
      out[w] = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
      out[w] = static_cast<uint8_t>(0xC0 | c >> 6);
      out[w + 1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put_unit(c, out + w);
    } else {
      put_unit(0xD800 + ((c - 0x10000) >> 10), out + w);
      put_unit(0xDC00 + ((c - 0x10000) & 0x3FF), out + w + 3);
    }
    w += need;
  }
  return {i, w, EncodeStatus::ok};
}

}  // namespace

const Codec cesu8_codec = {decode_cesu8, nullptr, encode_cesu8, nullptr, nullptr, false};

}  // namespace chset
