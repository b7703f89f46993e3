// GSM 03.38 as SMS gateways exchange it, a byte per septet (0x00..0x7F).
// 0x1B followed by a septet of the extension table is that character
// ({, }, [, ], ~, \, |, ^, the euro sign and the form feed).  0x1B before
// any other septet is that septet's own character, as the alphabet asks a
// reader to show an extension it does not know, and 0x1B 0x1B a space.
// 0x1B at the end of the input waits for its septet; before a byte that is
// no septet it is a space on its own.  Bytes 0x80..0xFF are not septets.
// Encoding writes each character's one code: a space is 0x20.
#include "gsm0338.h"

#include <algorithm>

#include "codec.h"

namespace chset {

namespace {

constexpr uint8_t kEscape = 0x1B;

DecodeResult decode_gsm(CodecState &, const void *, const uint8_t *in, size_t inlen,
                        char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, k = 0;
  while (k < cap && i < inlen) {
    const uint8_t b = in[i];
    if (b >= 0x80) return {i, k, DecodeStatus::invalid, 1};
    char32_t c = gsm0338_basic[b];
    size_t length = 1;
    if (b == kEscape) {
      if (i + 1 == inlen) return {i, k, DecodeStatus::incomplete, 0};
      const uint8_t next = in[i + 1];
      c = ' ';
      if (next < 0x80 && gsm0338_extension[next] != kGsmNone) {
        c = gsm0338_extension[next];
        length = 2;
      } else if (next == kEscape) {
        length = 2;
      } else if (next < 0x80) {
        // An extension that the table does not have reads as the septet's
        // own character, as the alphabet asks a reader to show it.
        c = gsm0338_basic[next];
        length = 2;
      }
    }
    if (start) start[k] = i;
    out[k++] = c;
    i += length;
  }
  return {i, k, DecodeStatus::ok, 0};
}

EncodeResult encode_gsm(CodecState &, const void *, const char32_t *in, size_t n, uint8_t *out,
                        size_t cap) {
  const GsmEncoding *first = gsm0338_encode, *last = gsm0338_encode + gsm0338_encode_count;
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    const GsmEncoding *e =
        std::lower_bound(first, last, c, [](const GsmEncoding &x, char32_t v) { return x.c < v; });
    if (e == last || e->c != c) return {i, w, EncodeStatus::unencodable};
    const size_t need = e->code > 0xFF ? 2 : 1;
    if (cap - w < need) return {i, w, EncodeStatus::no_room};
    if (need == 2) out[w++] = kEscape;
    out[w++] = static_cast<uint8_t>(e->code);
  }
  return {i, w, EncodeStatus::ok};
}

const Codec gsm_codec = {decode_gsm, nullptr, encode_gsm, nullptr, nullptr, false};

const char *const gsm_names[] = {"GSM-03.38-2009", "GSM0338", "GSM-03.38", "GSM_03.38", nullptr};

const Encoding encodings[] = {
    {gsm_names, &gsm_codec, Group::other},
};

}  // namespace

const EncodingFamily gsm_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
