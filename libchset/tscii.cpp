// The codec of TSCII (tscii.h): longest match over the charmap's
// sequences, both ways.  Bytes (characters) at the end of a call that a
// longer sequence could continue are held back in the state and matched
// with the next call's first ones: the decoder's characters of them are
// that call's first output, at offset 0.  A sequence that the output has no
// room for whole is written in part (decoding) or not at all (encoding),
// and the state keeps where it stands.
#include "tscii.h"

#include <algorithm>
#include <cstring>

namespace chset {

namespace {

const TsciiTable &table_of(const void *data) { return *static_cast<const TsciiTable *>(data); }

// The sequence of LIST[0..COUNT) whose bytes are B[0..N), or null.
const TsciiSeq *find_bytes(const TsciiSeq *list, uint32_t count, const uint8_t *b, size_t n) {
  const TsciiSeq *end = list + count;
  const TsciiSeq *s = std::lower_bound(list, end, b, [n](const TsciiSeq &x, const uint8_t *v) {
    return x.byte_count != n ? x.byte_count < n : std::memcmp(x.bytes, v, n) < 0;
  });
  return s != end && s->byte_count == n && std::memcmp(s->bytes, b, n) == 0 ? s : nullptr;
}

// The sequence of LIST[0..COUNT) whose characters are C[0..N), or null.
const TsciiSeq *find_chars(const TsciiSeq *list, uint32_t count, const char32_t *c, size_t n) {
  const TsciiSeq *end = list + count;
  const TsciiSeq *s = std::lower_bound(list, end, c, [n](const TsciiSeq &x, const char32_t *v) {
    if (x.char_count != n) return x.char_count < n;
    return std::lexicographical_compare(x.chars, x.chars + n, v, v + n);
  });
  return s != end && s->char_count == n && std::equal(c, c + n, s->chars) ? s : nullptr;
}

// The longest sequence that decodes at the bytes B[0..N).
const TsciiSeq *longest_bytes(const TsciiTable &t, const uint8_t *b, size_t n) {
  const TsciiSeq *best = nullptr;
  for (size_t len = 1; len <= n; len++) {
    if (const TsciiSeq *s = find_bytes(t.decode, t.decode_count, b, len)) best = s;
    if (len < n && !find_bytes(t.byte_prefixes, t.byte_prefix_count, b, len)) break;
  }
  return best;
}

// The longest sequence that encodes at the characters C[0..N).
const TsciiSeq *longest_chars(const TsciiTable &t, const char32_t *c, size_t n) {
  const TsciiSeq *best = nullptr;
  for (size_t len = 1; len <= n; len++) {
    if (const TsciiSeq *s = find_chars(t.encode, t.encode_count, c, len)) best = s;
    if (len < n && !find_chars(t.char_prefixes, t.char_prefix_count, c, len)) break;
  }
  return best;
}

void hold_bytes(CodecState &state, const uint8_t *b, size_t n, uint32_t skip) {
  state = CodecState{};
  state.w[0] = static_cast<uint32_t>(n);
  for (size_t j = 0; j < n; j++) state.w[1] |= static_cast<uint32_t>(b[j]) << (8 * j);
  state.w[2] = skip;
}

void hold_chars(CodecState &state, const char32_t *c, size_t n) {
  state = CodecState{};
  state.w[0] = static_cast<uint32_t>(n);
  for (size_t j = 0; j < n; j++) state.w[1 + j] = c[j];
}

}  // namespace

DecodeResult tscii_decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  const TsciiTable &t = table_of(data);
  const size_t held = state.w[0];
  uint8_t window[kTsciiMostBytes];
  uint32_t skip = state.w[2];
  auto byte_at = [&](size_t j) {
    return j < held ? static_cast<uint8_t>(state.w[1] >> (8 * j)) : in[j - held];
  };
  const size_t total = held + inlen;
  size_t pos = 0, k = 0;
  while (k < cap && pos < total) {
    const size_t rem = total - pos;
    const size_t wn = rem < kTsciiMostBytes ? rem : kTsciiMostBytes;
    for (size_t j = 0; j < wn; j++) window[j] = byte_at(pos + j);
    if (rem < kTsciiMostBytes && find_bytes(t.byte_prefixes, t.byte_prefix_count, window, rem)) {
      // All that is left could begin a longer sequence.
      hold_bytes(state, window, rem, skip);
      return {inlen, k, DecodeStatus::ok, 0};
    }
    const TsciiSeq *s = longest_bytes(t, window, wn);
    if (!s) {  // (held bytes always begin a sequence, so POS >= HELD)
      state = CodecState{};
      return {pos - held, k, DecodeStatus::invalid, 1};
    }
    const size_t at = pos < held ? 0 : pos - held;
    for (; skip < s->char_count && k < cap; skip++, k++) {
      out[k] = s->chars[skip];
      if (start) start[k] = at;
    }
    if (skip < s->char_count) break;  // the output is full inside the sequence
    skip = 0;
    pos += s->byte_count;
  }
  if (pos < held) {
    for (size_t j = pos; j < held; j++) window[j - pos] = byte_at(j);
    hold_bytes(state, window, held - pos, skip);
    return {0, k, DecodeStatus::ok, 0};
  }
  state = CodecState{};
  state.w[2] = skip;
  return {pos - held, k, DecodeStatus::ok, 0};
}

size_t tscii_decode_end(CodecState &state, const void *data, char32_t *out, size_t cap) {
  const TsciiTable &t = table_of(data);
  const size_t held = state.w[0];
  uint8_t bytes[kTsciiMostBytes];
  for (size_t j = 0; j < held; j++) bytes[j] = static_cast<uint8_t>(state.w[1] >> (8 * j));
  uint32_t skip = state.w[2];
  size_t pos = 0, k = 0;
  while (pos < held) {
    const TsciiSeq *s = longest_bytes(t, bytes + pos, held - pos);
    if (!s) break;  // (not reached: held bytes are sequences or begin one)
    for (; skip < s->char_count && k < cap; skip++) out[k++] = s->chars[skip];
    skip = 0;
    pos += s->byte_count;
  }
  state = CodecState{};
  return k;
}

EncodeResult tscii_encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  const TsciiTable &t = table_of(data);
  const size_t held = state.w[0];
  char32_t window[kTsciiMostChars];
  auto char_at = [&](size_t j) { return j < held ? static_cast<char32_t>(state.w[1 + j]) : in[j - held]; };
  const size_t total = held + n;
  size_t pos = 0, w = 0;
  while (pos < total) {
    if (pos >= held && in[pos - held] < 0x80) {
      // ASCII stands for itself and begins no longer sequence.
      if (w == cap) {
        state = CodecState{};
        return {pos - held, w, EncodeStatus::no_room};
      }
      out[w++] = static_cast<uint8_t>(in[pos - held]);
      pos++;
      continue;
    }
    const size_t rem = total - pos;
    const size_t wn = rem < kTsciiMostChars ? rem : kTsciiMostChars;
    for (size_t j = 0; j < wn; j++) window[j] = char_at(pos + j);
    if (rem < kTsciiMostChars && find_chars(t.char_prefixes, t.char_prefix_count, window, rem)) {
      hold_chars(state, window, rem);
      return {n, w, EncodeStatus::ok};
    }
    const TsciiSeq *s = longest_chars(t, window, wn);
    if (!s || cap - w < s->byte_count) {
      // (held characters always begin a sequence: a character that none
      // begins stands at POS >= HELD)
      const size_t keep = pos < held ? held - pos : 0;
      for (size_t j = 0; j < keep; j++) window[j] = char_at(pos + j);
      hold_chars(state, window, keep);
      return {pos < held ? 0 : pos - held, w, s ? EncodeStatus::no_room : EncodeStatus::unencodable};
    }
    std::memcpy(out + w, s->bytes, s->byte_count);
    w += s->byte_count;
    pos += s->char_count;
  }
  state = CodecState{};
  return {n, w, EncodeStatus::ok};
}

size_t tscii_encode_flush(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  const TsciiTable &t = table_of(data);
  const size_t held = state.w[0];
  char32_t chars[kTsciiMostChars];
  for (size_t j = 0; j < held; j++) chars[j] = state.w[1 + j];
  uint8_t bytes[kTsciiMostChars * kTsciiMostBytes];
  size_t pos = 0, w = 0;
  while (pos < held) {
    const TsciiSeq *s = longest_chars(t, chars + pos, held - pos);
    if (!s) break;  // (not reached: held characters are sequences or begin one)
    std::memcpy(bytes + w, s->bytes, s->byte_count);
    w += s->byte_count;
    pos += s->char_count;
  }
  if (w > cap) return SIZE_MAX;
  if (w) std::memcpy(out, bytes, w);
  state = CodecState{};
  return w;
}

}  // namespace chset
