// UTF-32 and UCS-4 in every byte order, and the machine-order units of
// "UCS-4-INTERNAL" and "wchar_t".
//
// Both hold one scalar value per 4-byte unit: surrogates and values above
// U+10FFFF are invalid.  The forms without a byte order ("UTF-32", "UCS-4")
// read a byte-order mark at the start of the input (after each reset) and
// honour it; without one the input is big-endian.  On output they write a
// big-endian mark before the first character after each reset.
//
// Decoder state of the marked forms: w[0] is 0 while the byte order is still
// open, 1 for big-endian, 2 for little-endian.  Encoder state of the marked
// forms: w[0] is 1 once the mark has been written.
#include <bit>
#include <cstring>

#include "unicode/codecs.h"

namespace chset {

namespace {

enum class Order { big, little, native };

inline bool is_scalar(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

template <Order O>
inline uint32_t load32(const uint8_t *p) {
  if constexpr (O == Order::native) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
  } else if constexpr (O == Order::big) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  } else {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
  }
}

template <Order O>
inline void store32(uint8_t *p, uint32_t c) {
  if constexpr (O == Order::native) {
    std::memcpy(p, &c, 4);
  } else {
    const bool big = O == Order::big;
    p[big ? 0 : 3] = static_cast<uint8_t>(c >> 24);
    p[big ? 1 : 2] = static_cast<uint8_t>(c >> 16);
    p[big ? 2 : 1] = static_cast<uint8_t>(c >> 8);
    p[big ? 3 : 0] = static_cast<uint8_t>(c);
  }
}

// Decodes units in byte order O; START offsets are reported from BASE.
template <Order O>
DecodeResult decode_units(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                          size_t cap, size_t base) {
  size_t i = 0, k = 0;
  while (k < cap && inlen - i >= 4) {
    const uint32_t c = load32<O>(in + i);
    if (!is_scalar(c)) return {base + i, k, DecodeStatus::invalid, 4};
    if (start) start[k] = base + i;
    out[k++] = c;
    i += 4;
  }
  if (k < cap && i < inlen) return {base + i, k, DecodeStatus::incomplete, 0};
  return {base + i, k, DecodeStatus::ok, 0};
}

template <Order O>
DecodeResult decode_fixed(CodecState &, const void *, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  return decode_units<O>(in, inlen, out, start, cap, 0);
}

DecodeResult decode_marked(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                           char32_t *out, size_t *start, size_t cap) {
  size_t skip = 0;
  if (state.w[0] == 0) {
    if (inlen == 0) return {0, 0, DecodeStatus::ok, 0};
    if (inlen < 4) return {0, 0, DecodeStatus::incomplete, 0};
    const uint32_t c = load32<Order::big>(in);
    if (c == 0x0000FEFF) {
      state.w[0] = 1;
      skip = 4;
    } else if (c == 0xFFFE0000) {
      state.w[0] = 2;
      skip = 4;
    } else {
      state.w[0] = 1;
    }
  }
  return state.w[0] == 2 ? decode_units<Order::little>(in + skip, inlen - skip, out, start, cap, skip)
                         : decode_units<Order::big>(in + skip, inlen - skip, out, start, cap, skip);
}

template <Order O>
EncodeResult encode_units(const char32_t *in, size_t n, uint8_t *out, size_t cap, size_t w) {
  size_t i = 0;
  for (; i < n; i++) {
    if (!is_scalar(in[i])) return {i, w, EncodeStatus::unencodable};
    if (cap - w < 4) return {i, w, EncodeStatus::no_room};
    store32<O>(out + w, in[i]);
    w += 4;
  }
  return {i, w, EncodeStatus::ok};
}

template <Order O>
EncodeResult encode_fixed(CodecState &, const void *, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  return encode_units<O>(in, n, out, cap, 0);
}

EncodeResult encode_marked(CodecState &state, const void *, const char32_t *in, size_t n,
                           uint8_t *out, size_t cap) {
  if (state.w[0] == 1 || n == 0) return encode_units<Order::big>(in, n, out, cap, 0);
  // The mark goes out with the first character, or not at all.
  if (!is_scalar(in[0])) return {0, 0, EncodeStatus::unencodable};
  if (cap < 8) return {0, 0, EncodeStatus::no_room};
  store32<Order::big>(out, 0xFEFF);
  state.w[0] = 1;
  return encode_units<Order::big>(in, n, out, cap, 4);
}

size_t encode_start_marked(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (state.w[0] == 1) return 0;
  if (cap < 4) return SIZE_MAX;
  store32<Order::big>(out, 0xFEFF);
  state.w[0] = 1;
  return 4;
}

}  // namespace

const Codec utf32_codec = {decode_marked, nullptr, encode_marked, nullptr, nullptr, true,
                           encode_start_marked};
const Codec utf32be_codec = {decode_fixed<Order::big>, nullptr, encode_fixed<Order::big>,
                             nullptr, nullptr, false};
const Codec utf32le_codec = {decode_fixed<Order::little>, nullptr, encode_fixed<Order::little>,
                             nullptr, nullptr, false};
const Codec ucs4_internal_codec = {decode_fixed<Order::native>, nullptr,
                                   encode_fixed<Order::native>, nullptr, nullptr, false};
const Codec wchar_codec = {decode_fixed<Order::native>, nullptr, encode_fixed<Order::native>,
                           nullptr, nullptr, false};

}  // namespace chset
