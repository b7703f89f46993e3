// The codec of the encodings with diacritic prefix bytes (iso6937.h).
// A diacritic at the end of the input waits for its letter; a diacritic
// before a byte that it does not combine with is an invalid byte of its
// own, and decoding goes on at that byte.  Encoding writes each character's
// one code: the byte, or the diacritic and the letter.
#include "iso6937.h"

#include <algorithm>

namespace chset {

DecodeResult diacritic_decode(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                              char32_t *out, size_t *start, size_t cap) {
  const DiacriticTable &t = *static_cast<const DiacriticTable *>(data);
  size_t i = 0, k = 0;
  while (k < cap && i < inlen) {
    const uint8_t b = in[i];
    char32_t c = t.single[b];
    size_t length = 1;
    if (c == kDiacriticPrefix) {
      if (i + 1 == inlen) return {i, k, DecodeStatus::incomplete, 0};
      const uint8_t letter = in[i + 1];
      c = letter >= kBaseFirst && letter <= kBaseLast
              ? t.pairs[(b - kDiacriticFirst) * kBaseCount + (letter - kBaseFirst)]
              : 0;
      if (c == 0) return {i, k, DecodeStatus::invalid, 1};
      length = 2;
    } else if (c == kDiacriticNone) {
      return {i, k, DecodeStatus::invalid, 1};
    }
    if (start) start[k] = i;
    out[k++] = c;
    i += length;
  }
  return {i, k, DecodeStatus::ok, 0};
}

EncodeResult diacritic_encode(CodecState &, const void *data, const char32_t *in, size_t n,
                              uint8_t *out, size_t cap) {
  const DiacriticTable &t = *static_cast<const DiacriticTable *>(data);
  const DiacriticCode *first = t.encode, *last = t.encode + t.encode_count;
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    const DiacriticCode *e = std::lower_bound(
        first, last, c, [](const DiacriticCode &x, char32_t v) { return x.c < v; });
    if (e == last || e->c != c) return {i, w, EncodeStatus::unencodable};
    const size_t need = e->code > 0xFF ? 2 : 1;
    if (cap - w < need) return {i, w, EncodeStatus::no_room};
    if (need == 2) out[w++] = static_cast<uint8_t>(e->code >> 8);
    out[w++] = static_cast<uint8_t>(e->code);
  }
  return {i, w, EncodeStatus::ok};
}

}  // namespace chset
