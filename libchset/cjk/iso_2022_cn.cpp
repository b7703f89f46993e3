// ISO-2022-CN and ISO-2022-CN-EXT: 7-bit text with GB 2312 or CNS 11643
// plane 1 designated to G1 (ESC $ ) A, ESC $ ) G) and shifted in with SO,
// CNS 11643 plane 2 designated to G2 (ESC $ * H) and reached one character
// at a time with SS2 (ESC N).  The extended form adds ISO-IR-165 to G1
// (ESC $ ) E) and CNS 11643 planes 3..7 to G3 (ESC $ + I..M), reached with
// SS3 (ESC O).  Designations last to the end of the line: CR and LF return
// to ASCII and forget them, and the encoder writes them again on the next
// line.
//
// State word 0, alike for decoder and encoder: bit 0 shifted out (SO);
// bits 1..2 the G1 set; bit 3 G2 designated; bits 4..6 the plane in G3.
#include "cjk/chinese_cns.h"
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

constexpr uint8_t kEsc = 0x1B, kSo = 0x0E, kSi = 0x0F;

enum G1 : uint32_t { g1_none = 0, g1_gb2312 = 1, g1_cns1 = 2, g1_ir165 = 3 };

constexpr uint32_t kShifted = 1;
constexpr uint32_t kG1Shift = 1, kG1Mask = 3u << kG1Shift;
constexpr uint32_t kG2 = 8;
constexpr uint32_t kG3Shift = 4, kG3Mask = 7u << kG3Shift;

uint32_t g1_of(uint32_t s) { return (s & kG1Mask) >> kG1Shift; }
uint32_t with_g1(uint32_t s, uint32_t g) { return (s & ~kG1Mask) | g << kG1Shift; }
uint32_t g3_of(uint32_t s) { return (s & kG3Mask) >> kG3Shift; }
uint32_t with_g3(uint32_t s, uint32_t plane) { return (s & ~kG3Mask) | plane << kG3Shift; }

bool is_ext(const void *data) { return data != nullptr; }
bool is_gb_byte(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

// The final byte of the designation of G1 set G.
constexpr uint8_t g1_final[] = {0, 'A', 'G', 'E'};

// The code point of the pair B1 B2 (0x21..0x7E) in G1 set G, or 0.
char32_t g1_decode(uint32_t g, uint8_t b1, uint8_t b2) {
  const uint8_t r = b1 | 0x80, c = b2 | 0x80;
  switch (g) {
    case g1_gb2312: return dbcs_decode(gb2312_table, r, c);
    case g1_cns1: return cns_decode(cns1992_table, 1, r, c);
    case g1_ir165: return dbcs_decode(ir165_table, r, c);
  }
  return 0;
}

// An escape sequence at IN (LEFT bytes, LEFT >= 1, in[0] == ESC).
struct Escape {
  DecodeStatus status;  // ok: a designation or a single shift of LENGTH bytes
  uint32_t length;
  uint32_t state;       // the state after a designation
  uint32_t single;      // a single shift: 2 (ESC N) or 3 (ESC O), else 0
};

Escape read_escape(const uint8_t *in, size_t left, uint32_t s, bool ext) {
  // The designations: ESC $ ) F, ESC $ * H, ESC $ + F; the single shifts
  // ESC N and ESC O.
  if (left < 2) return {DecodeStatus::incomplete, 0, s, 0};
  if (in[1] == 'N') return {DecodeStatus::ok, 2, s, 2};
  if (in[1] == 'O' && ext) return {DecodeStatus::ok, 2, s, 3};
  if (in[1] != '$') return {DecodeStatus::invalid, 1, s, 0};
  if (left < 3) return {DecodeStatus::incomplete, 0, s, 0};
  if (in[2] != ')' && in[2] != '*' && !(in[2] == '+' && ext)) return {DecodeStatus::invalid, 1, s, 0};
  if (left < 4) return {DecodeStatus::incomplete, 0, s, 0};
  const uint8_t f = in[3];
  if (in[2] == '*') {
    if (f == 'H') return {DecodeStatus::ok, 4, s | kG2, 0};
    return {DecodeStatus::invalid, 1, s, 0};
  }
  if (in[2] == '+') {
    if (f >= 'I' && f <= 'M') return {DecodeStatus::ok, 4, with_g3(s, f - 'I' + 3u), 0};
    return {DecodeStatus::invalid, 1, s, 0};
  }
  if (f == 'A') return {DecodeStatus::ok, 4, with_g1(s, g1_gb2312), 0};
  if (f == 'G') return {DecodeStatus::ok, 4, with_g1(s, g1_cns1), 0};
  if (f == 'E' && ext) return {DecodeStatus::ok, 4, with_g1(s, g1_ir165), 0};
  return {DecodeStatus::invalid, 1, s, 0};
}

DecodeResult decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                    char32_t *out, size_t *start, size_t cap) {
  const bool ext = is_ext(data);
  uint32_t s = state.w[0];
  size_t i = 0, n = 0;
  auto stop = [&](DecodeStatus st, uint32_t len) {
    state.w[0] = s;
    return DecodeResult{i, n, st, len};
  };
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    if (b == kEsc) {
      const Escape e = read_escape(in + i, inlen - i, s, ext);
      if (e.status != DecodeStatus::ok) return stop(e.status, e.length);
      if (!e.single) {
        s = e.state;
        i += e.length;
        continue;
      }
      // ESC N b1 b2: one character of CNS 11643 plane 2; ESC O b1 b2: of
      // the plane in G3.
      const CnsTable &t = e.single == 2 ? cns1992_table : cns_table;
      const unsigned plane = e.single == 2 ? ((s & kG2) ? 2 : 0) : g3_of(s);
      if (!plane) return stop(DecodeStatus::invalid, 1);
      if (inlen - i < 3) return stop(DecodeStatus::incomplete, 0);
      const uint8_t b1 = in[i + 2];
      if (!is_gb_byte(b1)) return stop(DecodeStatus::invalid, 1);
      if (inlen - i < 4) return stop(DecodeStatus::incomplete, 0);  // one unit of four bytes
      const uint8_t b2 = in[i + 3];
      if (!is_gb_byte(b2)) return stop(DecodeStatus::invalid, 1);
      const char32_t u = cns_decode(t, plane, b1 | 0x80, b2 | 0x80);
      if (!u) return stop(DecodeStatus::invalid, 4);
      if (start) start[n] = i;
      out[n++] = u;
      i += 4;
      continue;
    }
    if (b == kSo) {
      if (g1_of(s) == g1_none) return stop(DecodeStatus::invalid, 1);
      s |= kShifted;
      i++;
      continue;
    }
    if (b == kSi) {
      s &= ~kShifted;
      i++;
      continue;
    }
    if (b >= 0x80) return stop(DecodeStatus::invalid, 1);
    if (b == '\n' || b == '\r') {
      s = 0;
    } else if ((s & kShifted) && is_gb_byte(b)) {
      const uint32_t g = g1_of(s);
      if (i + 1 == inlen) return stop(DecodeStatus::incomplete, 0);  // the pair is one unit
      const uint8_t b2 = in[i + 1];
      if (!is_gb_byte(b2)) return stop(DecodeStatus::invalid, 1);
      const char32_t u = g1_decode(g, b, b2);
      if (!u) return stop(DecodeStatus::invalid, 2);
      if (start) start[n] = i;
      out[n++] = u;
      i += 2;
      continue;
    }
    if (start) start[n] = i;
    out[n++] = b;
    i++;
  }
  state.w[0] = s;
  return {i, n, DecodeStatus::ok, 0};
}

EncodeResult encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                    uint8_t *out, size_t cap) {
  const bool ext = is_ext(data);
  uint32_t s = state.w[0];
  size_t w = 0;
  for (size_t i = 0; i < n; i++) {
    const char32_t ch = in[i];
    if (ch == kEsc || ch == kSo || ch == kSi) {
      // Written as themselves they would be read as shifts.
      state.w[0] = s;
      return {i, w, EncodeStatus::unencodable};
    }
    if (ch < 0x80) {
      const size_t need = (s & kShifted) ? 2 : 1;
      if (cap - w < need) {
        state.w[0] = s;
        return {i, w, EncodeStatus::no_room};
      }
      if (s & kShifted) out[w++] = kSi;
      s &= ~kShifted;
      out[w++] = static_cast<uint8_t>(ch);
      if (ch == '\n' || ch == '\r') s = 0;
      continue;
    }
    uint32_t g = g1_none, code = dbcs_encode(gb2312_table, ch), g3 = 0;
    if (code) {
      g = g1_gb2312;
    } else if (ext && (code = dbcs_encode(ir165_table, ch)) != 0) {
      g = g1_ir165;
    } else if (uint32_t c = cns_encode(cns1992_table, ch); c) {
      code = c & 0xFFFF;
      g = c >> 16 == 1 ? g1_cns1 : g1_none;  // plane 2 goes through G2
    } else if (uint32_t c3 = ext ? cns_encode(cns_table, ch) : 0; c3 >> 16 >= 3 && c3 >> 16 <= 7) {
      code = c3 & 0xFFFF;
      g3 = c3 >> 16;
    }
    if (!code) {
      state.w[0] = s;
      return {i, w, EncodeStatus::unencodable};
    }
    uint8_t buf[8];
    size_t k = 0;
    uint32_t t = s;
    if (g != g1_none) {
      if (g1_of(t) != g) {
        buf[k++] = kEsc, buf[k++] = '$', buf[k++] = ')', buf[k++] = g1_final[g];
        t = with_g1(t, g);
      }
      if (!(t & kShifted)) buf[k++] = kSo, t |= kShifted;
    } else if (g3) {
      if (g3_of(t) != g3) {
        buf[k++] = kEsc, buf[k++] = '$', buf[k++] = '+', buf[k++] = static_cast<uint8_t>('I' + g3 - 3);
        t = with_g3(t, g3);
      }
      buf[k++] = kEsc, buf[k++] = 'O';
    } else {
      if (!(t & kG2)) buf[k++] = kEsc, buf[k++] = '$', buf[k++] = '*', buf[k++] = 'H', t |= kG2;
      buf[k++] = kEsc, buf[k++] = 'N';
    }
    if (cap - w < k + 2) {
      state.w[0] = s;
      return {i, w, EncodeStatus::no_room};
    }
    for (size_t j = 0; j < k; j++) out[w++] = buf[j];
    out[w++] = static_cast<uint8_t>((code >> 8) & 0x7F);
    out[w++] = static_cast<uint8_t>(code & 0x7F);
    s = t;
  }
  state.w[0] = s;
  return {n, w, EncodeStatus::ok};
}

size_t encode_flush(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (state.w[0] & kShifted) {
    if (cap < 1) return SIZE_MAX;
    out[0] = kSi;
    state = CodecState{};
    return 1;
  }
  state = CodecState{};
  return 0;
}

const int ext_marker = 1;

}  // namespace

const Codec iso2022cn_codec = {decode, nullptr, encode, encode_flush, nullptr, true};
const Codec iso2022cn_ext_codec = {decode, nullptr, encode, encode_flush, &ext_marker, true};

}  // namespace chset
