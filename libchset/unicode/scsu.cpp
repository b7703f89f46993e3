// SCSU, the Standard Compression Scheme for Unicode.
//
// In single-byte mode, NUL, tab, LF, CR and 0x20..0x7F are themselves and
// 0x80..0xFF are characters of the active dynamic window, one of eight
// 128-character windows whose offsets tags can move.  Tags: SQ0..SQ7
// (0x01..0x08) quote one character from a static window (byte below 0x80) or
// a dynamic one; SDX (0x0B) defines a window above U+FFFF and makes it
// active; SQU (0x0E) quotes a UTF-16 unit; SCU (0x0F) switches to Unicode
// mode; SC0..SC7 (0x10..0x17) make a window active; SD0..SD7 (0x18..0x1F)
// define a window's offset and make it active.  0x0C is reserved.
//
// In Unicode mode, bytes come in pairs, UTF-16 units in big-endian order,
// except the tags UC0..UC7 (0xE0..0xE7: back to single-byte mode with that
// window active), UD0..UD7 (0xE8..0xEF: define it too), UQU (0xF0: quote a
// unit whose first byte is a tag) and UDX (0xF1); 0xF2 is reserved.
//
// Only scalar values come out: a unit of a surrogate pair is a character only
// with its other half next to it (quoted by SQU twice in single-byte mode,
// in the units of Unicode mode, either of them quoted by UQU or not); a lone
// half is invalid as its own item.  A reserved tag or a window offset of a
// reserved byte is invalid, through the offset byte.  Tags are consumed as
// shift sequences; a quoted character begins at its tag.
//
// The encoder decides from the character and the state alone, never from
// the characters after it, so that its output does not depend on how the
// input is cut: characters of the active window are one byte, of another
// window a select tag and a byte; a character that a window can hold but none
// does defines a window, each in turn from the last; other controls are quoted; the
// ideographs, Hangul and the rest that no window holds switch to Unicode
// mode, which any character a window holds leaves again.  The flush returns
// the output to the initial state (single-byte mode, the initial windows,
// window 0 active), writing only the tags that differ, so that another input
// after it reads right.
//
// State, both ways: w[0] bit 0 Unicode mode, bits 1..3 the active window,
// bits 4..6 how many windows the encoder has defined, modulo 8; then eight 14-bit window
// codes from bit 8 of w[0] on (an SD offset byte, or 0x2000 | an SDX value),
// each stored as its difference (XOR) from the window's initial code, so
// that all zero is the initial state.
#include "unicode/codecs.h"

namespace chset {

namespace {

constexpr uint8_t SQ0 = 0x01, SDX = 0x0B, SQU = 0x0E, SCU = 0x0F, SC0 = 0x10, SD0 = 0x18;
constexpr uint8_t UC0 = 0xE0, UD0 = 0xE8, UQU = 0xF0, UDX = 0xF1;
constexpr uint16_t kExtended = 0x2000;
constexpr uint16_t kInitialCode[8] = {0x01, 0xF9, 0x08, 0x0C, 0x12, 0xFD, 0xFE, 0xA6};
constexpr char32_t kStaticOffset[8] = {0x0000, 0x0080, 0x0100, 0x0300,
                                       0x2000, 0x2080, 0x2100, 0x3000};
constexpr char32_t kNoOffset = 0xFFFFFFFF;

// The offset that an SD offset byte X names, or kNoOffset for a reserved one.
constexpr char32_t offset_of_byte(uint32_t x) {
  if (x >= 0x01 && x <= 0x67) return x * 0x80;
  if (x >= 0x68 && x <= 0xA7) return x * 0x80 + 0xAC00;
  switch (x) {
    case 0xF9: return 0x00C0;
    case 0xFA: return 0x0250;
    case 0xFB: return 0x0370;
    case 0xFC: return 0x0530;
    case 0xFD: return 0x3040;
    case 0xFE: return 0x30A0;
    case 0xFF: return 0xFF60;
    default: return kNoOffset;
  }
}

inline char32_t offset_of_code(uint16_t code) {
  return code & kExtended ? 0x10000 + (code & 0x1FFF) * 0x80u : offset_of_byte(code & 0xFF);
}

struct Scsu {
  bool unicode = false;
  uint8_t active = 0, next = 0;
  uint16_t code[8];
  char32_t offset[8];

  explicit Scsu(const CodecState &s) {
    unicode = s.w[0] & 1;
    active = s.w[0] >> 1 & 7;
    next = s.w[0] >> 4 & 7;
    for (int n = 0; n < 8; n++) {
      code[n] = static_cast<uint16_t>(bits(s, 8 + 14 * n) ^ kInitialCode[n]);
      offset[n] = offset_of_code(code[n]);
    }
  }
  void store(CodecState &s) const {
    s = CodecState{};
    s.w[0] = (unicode ? 1u : 0u) | static_cast<uint32_t>(active) << 1 | static_cast<uint32_t>(next) << 4;
    for (int n = 0; n < 8; n++) set_bits(s, 8 + 14 * n, code[n] ^ kInitialCode[n]);
  }
  void define(int n, uint16_t c) {
    code[n] = c;
    offset[n] = offset_of_code(c);
    active = static_cast<uint8_t>(n);
  }

  static uint32_t bits(const CodecState &s, int at) {
    uint64_t v = s.w[at / 32] >> (at % 32);
    if (at % 32 + 14 > 32) v |= static_cast<uint64_t>(s.w[at / 32 + 1]) << (32 - at % 32);
    return static_cast<uint32_t>(v & 0x3FFF);
  }
  static void set_bits(CodecState &s, int at, uint32_t v) {
    s.w[at / 32] |= v << (at % 32);
    if (at % 32 + 14 > 32) s.w[at / 32 + 1] |= v >> (32 - at % 32);
  }
};

inline bool is_direct(char32_t c) {
  return c == 0 || c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7F);
}
inline bool is_high(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline char32_t pair(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

DecodeResult decode_scsu(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  Scsu s(state);
  size_t i = 0, k = 0;
  DecodeStatus status = DecodeStatus::ok;
  uint32_t invalid_length = 0;
  auto need = [&](size_t n) { return i + n <= inlen; };
  while (k < cap && i < inlen) {
    const uint8_t b = in[i];
    char32_t c = kNoOffset;  // no character: a tag
    size_t length = 1;
    uint32_t bad = 0;  // the length of an invalid item
    bool short_input = false;
    if (!s.unicode) {
      if (is_direct(b)) {
        c = b;
      } else if (b >= 0x80) {
        c = s.offset[s.active] + (b - 0x80);
      } else if (b >= SQ0 && b < SQ0 + 8) {
        if (!need(2)) {
          short_input = true;
        } else {
          const uint8_t x = in[i + 1];
          c = x < 0x80 ? kStaticOffset[b - SQ0] + x : s.offset[b - SQ0] + (x - 0x80);
          length = 2;
        }
      } else if (b == SDX) {
        if (!need(3)) {
          short_input = true;
        } else {
          s.define(in[i + 1] >> 5, static_cast<uint16_t>(kExtended | (in[i + 1] & 0x1F) << 8 | in[i + 2]));
          length = 3;
        }
      } else if (b == SQU) {
        if (!need(3)) {
          short_input = true;
        } else {
          const uint32_t u = static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
          length = 3;
          if (is_low(u)) {
            bad = 3;
          } else if (!is_high(u)) {
            c = u;
          } else if (!need(4) || (in[i + 3] == SQU && !need(6))) {
            short_input = true;
          } else if (in[i + 3] != SQU || !is_low(static_cast<uint32_t>(in[i + 4]) << 8 | in[i + 5])) {
            bad = 3;
          } else {
            c = pair(u, static_cast<uint32_t>(in[i + 4]) << 8 | in[i + 5]);
            length = 6;
          }
        }
      } else if (b == SCU) {
        s.unicode = true;
      } else if (b >= SC0 && b < SC0 + 8) {
        s.active = b - SC0;
      } else if (b >= SD0 && b < SD0 + 8) {
        if (!need(2)) {
          short_input = true;
        } else if (offset_of_byte(in[i + 1]) == kNoOffset) {
          bad = 2;
        } else {
          s.define(b - SD0, in[i + 1]);
          length = 2;
        }
      } else {
        bad = 1;  // 0x0C, reserved
      }
    } else {
      if (b >= UC0 && b < UC0 + 8) {
        s.unicode = false;
        s.active = b - UC0;
      } else if (b >= UD0 && b < UD0 + 8) {
        if (!need(2)) {
          short_input = true;
        } else if (offset_of_byte(in[i + 1]) == kNoOffset) {
          bad = 2;
        } else {
          s.define(b - UD0, in[i + 1]);
          s.unicode = false;
          length = 2;
        }
      } else if (b == UDX) {
        if (!need(3)) {
          short_input = true;
        } else {
          s.define(in[i + 1] >> 5, static_cast<uint16_t>(kExtended | (in[i + 1] & 0x1F) << 8 | in[i + 2]));
          s.unicode = false;
          length = 3;
        }
      } else if (b == 0xF2) {
        bad = 1;
      } else {
        // A unit, quoted by UQU when its first byte is a tag; a high half
        // takes the unit after it as its low half.
        const size_t lead = b == UQU ? 1 : 0;
        if (!need(lead + 2)) {
          short_input = true;
        } else {
          const uint32_t u = static_cast<uint32_t>(in[i + lead]) << 8 | in[i + lead + 1];
          length = lead + 2;
          if (is_low(u)) {
            bad = static_cast<uint32_t>(length);
          } else if (!is_high(u)) {
            c = u;
          } else {
            // The low half may be quoted by UQU too.
            const size_t at = length + (need(length + 1) && in[i + length] == UQU ? 1 : 0);
            if (!need(at + 1) || (is_low(static_cast<uint32_t>(in[i + at]) << 8) && !need(at + 2))) {
              short_input = true;
            } else if (!need(at + 2) || !is_low(static_cast<uint32_t>(in[i + at]) << 8 | in[i + at + 1])) {
              // The last byte of the input cannot begin a low half: the high
              // half stands alone, and the byte is read again on its own.
              bad = static_cast<uint32_t>(length);
            } else {
              c = pair(u, static_cast<uint32_t>(in[i + at]) << 8 | in[i + at + 1]);
              length = at + 2;
            }
          }
        }
      }
    }
    if (short_input) {
      status = DecodeStatus::incomplete;
      break;
    }
    if (bad) {
      status = DecodeStatus::invalid;
      invalid_length = bad;
      break;
    }
    if (c != kNoOffset) {
      if (start) start[k] = i;
      out[k++] = c;
    }
    i += length;
  }
  s.store(state);
  return {i, k, status, invalid_length};
}

// Whether a window can hold C: below the ideographs, in the Private Use Area
// and compatibility forms, or above U+FFFF.  Returns the window code.
inline bool window_code_for(char32_t c, uint16_t *code) {
  if (c >= 0x80 && c < 0x3380) {
    *code = static_cast<uint16_t>(c >> 7);
    return true;
  }
  if (c >= 0xE000 && c <= 0xFFFF) {
    *code = static_cast<uint16_t>((c - 0xAC00) >> 7);
    return true;
  }
  if (c >= 0x10000) {
    *code = static_cast<uint16_t>(kExtended | (c - 0x10000) >> 7);
    return true;
  }
  return false;
}

inline bool in_window(const Scsu &s, int n, char32_t c) {
  return c >= s.offset[n] && c - s.offset[n] < 0x80;
}

// The bytes of C from state S at OUT (room for 8), S updated; returns their count.
size_t encode_one(Scsu &s, char32_t c, uint8_t *out) {
  size_t w = 0;
  if (s.unicode) {
    bool leave = is_direct(c);
    uint16_t code;
    for (int n = 0; n < 8 && !leave; n++) leave = in_window(s, n, c);
    if (!leave && c >= 0x20 && (c < 0x3380 || c > 0xDFFF)) leave = window_code_for(c, &code);
    if (!leave) {
      uint32_t units[2] = {static_cast<uint32_t>(c), 0};
      size_t count = 1;
      if (c > 0xFFFF) {
        units[0] = 0xD800 + ((c - 0x10000) >> 10);
        units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
        count = 2;
      }
      if (units[0] >> 8 >= UC0 && units[0] >> 8 <= 0xF2) out[w++] = UQU;
      for (size_t u = 0; u < count; u++) {
        out[w++] = static_cast<uint8_t>(units[u] >> 8);
        out[w++] = static_cast<uint8_t>(units[u]);
      }
      return w;
    }
    out[w++] = static_cast<uint8_t>(UC0 + s.active);
    s.unicode = false;
  }
  if (is_direct(c)) {
    out[w++] = static_cast<uint8_t>(c);
    return w;
  }
  if (c < 0x20) {
    out[w++] = SQ0;
    out[w++] = static_cast<uint8_t>(c);
    return w;
  }
  if (in_window(s, s.active, c)) {
    out[w++] = static_cast<uint8_t>(0x80 + (c - s.offset[s.active]));
    return w;
  }
  for (int n = 0; n < 8; n++)
    if (in_window(s, n, c)) {
      out[w++] = static_cast<uint8_t>(SC0 + n);
      out[w++] = static_cast<uint8_t>(0x80 + (c - s.offset[n]));
      s.active = static_cast<uint8_t>(n);
      return w;
    }
  uint16_t code;
  if (window_code_for(c, &code)) {
    // Windows are redefined from the last, fullwidth forms, to the first,
    // Latin-1, which text outside Latin-1 needs least.
    const int n = 7 - s.next;
    s.next = static_cast<uint8_t>((s.next + 1) & 7);
    if (code & kExtended) {
      out[w++] = SDX;
      out[w++] = static_cast<uint8_t>(n << 5 | (code >> 8 & 0x1F));
      out[w++] = static_cast<uint8_t>(code);
    } else {
      out[w++] = static_cast<uint8_t>(SD0 + n);
      out[w++] = static_cast<uint8_t>(code);
    }
    s.define(n, code);
    out[w++] = static_cast<uint8_t>(0x80 + (c - s.offset[n]));
    return w;
  }
  out[w++] = SCU;
  s.unicode = true;
  out[w++] = static_cast<uint8_t>(c >> 8);
  out[w++] = static_cast<uint8_t>(c);
  return w;
}

EncodeResult encode_scsu(CodecState &state, const void *, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap) {
  Scsu s(state);
  size_t i = 0, w = 0;
  EncodeStatus status = EncodeStatus::ok;
  uint8_t bytes[8];
  for (; i < n; i++) {
    const char32_t c = in[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      status = EncodeStatus::unencodable;
      break;
    }
    Scsu after = s;
    const size_t count = encode_one(after, c, bytes);
    if (cap - w < count) {
      status = EncodeStatus::no_room;
      break;
    }
    for (size_t j = 0; j < count; j++) out[w + j] = bytes[j];
    w += count;
    s = after;
  }
  s.store(state);
  return {i, w, status};
}

size_t encode_flush_scsu(CodecState &state, const void *, uint8_t *out, size_t cap) {
  Scsu s(state);
  uint8_t bytes[1 + 2 * 8 + 1];
  size_t w = 0;
  if (s.unicode) {
    bytes[w++] = UC0;
    s.active = 0;
  }
  for (int n = 0; n < 8; n++)
    if (s.code[n] != kInitialCode[n]) {
      bytes[w++] = static_cast<uint8_t>(SD0 + n);
      bytes[w++] = static_cast<uint8_t>(kInitialCode[n]);
      s.active = static_cast<uint8_t>(n);
    }
  if (s.active != 0) bytes[w++] = SC0;
  if (w > cap) return SIZE_MAX;
  for (size_t j = 0; j < w; j++) out[j] = bytes[j];
  state = CodecState{};
  return w;
}

}  // namespace

const Codec scsu_codec = {decode_scsu, nullptr, encode_scsu, encode_flush_scsu, nullptr, true};

}  // namespace chset
