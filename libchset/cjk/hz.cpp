// HZ (HZ-GB-2312): 7-bit GB 2312 for mail and news.  "~{" shifts to GB
// mode, where bytes 0x21..0x7E pair up as GB 2312 rows and cells; "~}"
// shifts back to ASCII; in ASCII mode "~~" is a tilde and "~" before a line
// feed joins the lines.
//
// State word 0: 1 while in GB mode, for the decoder and the encoder alike.
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

bool is_gb_byte(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

DecodeResult decode(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                    char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, n = 0;
  uint32_t gb = state.w[0];
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    if (b == '~') {
      if (i + 1 == inlen) {
        state.w[0] = gb;
        return {i, n, DecodeStatus::incomplete, 0};
      }
      const uint8_t b2 = in[i + 1];
      if (b2 == '}' && gb) {
        gb = 0;
      } else if (b2 == '{' && !gb) {
        gb = 1;
      } else if (b2 == '~' && !gb) {
        if (start) start[n] = i;
        out[n++] = '~';
      } else if (b2 != '\n' || gb) {
        state.w[0] = gb;
        return {i, n, DecodeStatus::invalid, 1};
      }
      i += 2;
      continue;
    }
    if (b >= 0x80) {
      state.w[0] = gb;
      return {i, n, DecodeStatus::invalid, 1};
    }
    if (!gb) {
      // A run of ASCII up to the next tilde.
      const size_t room = cap - n, left = inlen - i;
      const size_t m = room < left ? room : left;
      size_t k = 0;
      while (k < m && in[i + k] < 0x80 && in[i + k] != '~') {
        out[n + k] = in[i + k];
        if (start) start[n + k] = i + k;
        k++;
      }
      i += k;
      n += k;
      continue;
    }
    if (!is_gb_byte(b)) {
      state.w[0] = gb;
      return {i, n, DecodeStatus::invalid, 1};
    }
    if (i + 1 == inlen) {  // also in a row without characters: the pair is one unit
      state.w[0] = gb;
      return {i, n, DecodeStatus::incomplete, 0};
    }
    const uint8_t t = in[i + 1];
    if (!is_gb_byte(t)) {
      state.w[0] = gb;
      return {i, n, DecodeStatus::invalid, 1};
    }
    const char32_t u = dbcs_decode(gb2312_table, b | 0x80, t | 0x80);
    if (!u) {
      state.w[0] = gb;
      return {i, n, DecodeStatus::invalid, 2};
    }
    if (start) start[n] = i;
    out[n++] = u;
    i += 2;
  }
  state.w[0] = gb;
  return {i, n, DecodeStatus::ok, 0};
}

EncodeResult encode(CodecState &state, const void *, const char32_t *in, size_t n, uint8_t *out,
                    size_t cap) {
  size_t w = 0;
  uint32_t gb = state.w[0];
  for (size_t i = 0; i < n; i++) {
    const char32_t ch = in[i];
    if (ch < 0x80) {
      const size_t need = (gb ? 2 : 0) + (ch == '~' ? 2 : 1);
      if (cap - w < need) {
        state.w[0] = gb;
        return {i, w, EncodeStatus::no_room};
      }
      if (gb) {
        out[w++] = '~';
        out[w++] = '}';
        gb = 0;
      }
      if (ch == '~') out[w++] = '~';
      out[w++] = static_cast<uint8_t>(ch);
      continue;
    }
    const uint32_t code = dbcs_encode(gb2312_table, ch);
    if (!code) {
      state.w[0] = gb;
      return {i, w, EncodeStatus::unencodable};
    }
    const size_t need = gb ? 2 : 4;
    if (cap - w < need) {
      state.w[0] = gb;
      return {i, w, EncodeStatus::no_room};
    }
    if (!gb) {
      out[w++] = '~';
      out[w++] = '{';
      gb = 1;
    }
    out[w++] = static_cast<uint8_t>((code >> 8) & 0x7F);
    out[w++] = static_cast<uint8_t>(code & 0x7F);
  }
  state.w[0] = gb;
  return {n, w, EncodeStatus::ok};
}

size_t encode_flush(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (!state.w[0]) return 0;
  if (cap < 2) return SIZE_MAX;
  out[0] = '~';
  out[1] = '}';
  state = CodecState{};
  return 2;
}

}  // namespace

const Codec hz_codec = {decode, nullptr, encode, encode_flush, nullptr, true};

}  // namespace chset
