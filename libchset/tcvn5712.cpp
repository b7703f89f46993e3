// The codec of TCVN 5712 (tcvn5712.h).  A letter that a tone byte could
// follow is held back in the state when it is the last byte of the input;
// the next call's first byte decides it (at offset 0), and decode_end hands
// it over at the end.  Every byte is a character, so nothing is invalid or
// incomplete.
#include "tcvn5712.h"

#include <algorithm>

namespace chset {

namespace {

constexpr uint32_t kHeld = 0x100;

// The precomposed letter of LETTER (a byte) before the byte NEXT, or 0.
inline char32_t composed(const TcvnTable &t, uint8_t letter, uint8_t next) {
  const uint8_t row = t.letter[letter];
  if (row == 0 || next < kToneFirst || next > kToneLast) return 0;
  return t.tones[row - 1][next - kToneFirst];
}

}  // namespace

DecodeResult tcvn_decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  const TcvnTable &t = *static_cast<const TcvnTable *>(data);
  size_t i = 0, k = 0;
  if (state.w[0] != 0) {
    if (inlen == 0) return {0, 0, DecodeStatus::ok, 0};
    const uint8_t letter = static_cast<uint8_t>(state.w[0]);
    state.w[0] = 0;
    const char32_t c = composed(t, letter, in[0]);
    out[0] = c ? c : t.single[letter];
    if (start) start[0] = 0;
    k = 1;
    if (c) i = 1;
  }
  while (k < cap && i < inlen) {
    const uint8_t b = in[i];
    if (t.letter[b]) {
      if (i + 1 == inlen) {
        state.w[0] = kHeld | b;
        return {inlen, k, DecodeStatus::ok, 0};
      }
      if (const char32_t c = composed(t, b, in[i + 1])) {
        if (start) start[k] = i;
        out[k++] = c;
        i += 2;
        continue;
      }
    }
    if (start) start[k] = i;
    out[k++] = t.single[b];
    i++;
  }
  return {i, k, DecodeStatus::ok, 0};
}

size_t tcvn_decode_end(CodecState &state, const void *data, char32_t *out, size_t cap) {
  const TcvnTable &t = *static_cast<const TcvnTable *>(data);
  if (state.w[0] == 0 || cap == 0) return 0;
  out[0] = t.single[static_cast<uint8_t>(state.w[0])];
  state = CodecState{};
  return 1;
}

EncodeResult tcvn_encode(CodecState &, const void *data, const char32_t *in, size_t n, uint8_t *out,
                         size_t cap) {
  const TcvnTable &t = *static_cast<const TcvnTable *>(data);
  const TcvnCode *first = t.encode, *last = t.encode + t.encode_count;
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    uint16_t code;
    if (c < 0x80 && t.single[c] == c) {
      code = static_cast<uint16_t>(c);
    } else {
      const TcvnCode *e = std::lower_bound(first, last, c,
                                           [](const TcvnCode &x, char32_t v) { return x.c < v; });
      if (e == last || e->c != c) return {i, w, EncodeStatus::unencodable};
      code = e->code;
    }
    const size_t need = code > 0xFF ? 2 : 1;
    if (cap - w < need) return {i, w, EncodeStatus::no_room};
    if (need == 2) out[w++] = static_cast<uint8_t>(code >> 8);
    out[w++] = static_cast<uint8_t>(code);
  }
  return {i, w, EncodeStatus::ok};
}

}  // namespace chset
