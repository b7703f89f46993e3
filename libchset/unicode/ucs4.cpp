// UCS-4 in machine byte order: the units of "UCS-4-INTERNAL" and "wchar_t".
#include <cstring>

#include "unicode/codecs.h"

namespace chset {

namespace {

bool is_scalar(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

DecodeResult decode_internal(CodecState &, const void *, const uint8_t *in, size_t inlen,
                             char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, k = 0;
  while (k < cap && inlen - i >= 4) {
    uint32_t c;
    std::memcpy(&c, in + i, 4);
    if (!is_scalar(c)) return {i, k, DecodeStatus::invalid, 4};
    if (start) start[k] = i;
    out[k++] = c;
    i += 4;
  }
  if (k < cap && i < inlen) return {i, k, DecodeStatus::incomplete, 0};
  return {i, k, DecodeStatus::ok, 0};
}

EncodeResult encode_internal(CodecState &, const void *, const char32_t *in, size_t n,
                             uint8_t *out, size_t cap) {
  size_t m = cap / 4 < n ? cap / 4 : n;
  std::memcpy(out, in, m * 4);
  if (m < n) return {m, m * 4, EncodeStatus::no_room};
  return {n, n * 4, EncodeStatus::ok};
}

}  // namespace

const Codec ucs4_internal_codec = {decode_internal, nullptr, encode_internal, nullptr, nullptr,
                                   false};
const Codec wchar_codec = {decode_internal, nullptr, encode_internal, nullptr, nullptr, false};

}  // namespace chset
