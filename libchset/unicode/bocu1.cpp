// BOCU-1, the Binary Ordered Compression for Unicode: each character is the
// difference from the one before it (its "prev"), in one to four bytes, so
// that text of a small script takes about a byte a character and byte order
// is code point order.
//
// U+0000..U+0020 are their own bytes; all but the space set prev back to
// its initial value, 0x40.  Any other character is c - prev: a lead byte
// gives the length and the top digit, trail bytes the rest in base 243
// (0x21..0xFF and the twenty C0 bytes that are not tab, LF, CR, SO, SI,
// ESC, the space or NUL).  The new prev is the middle of the character's
// 128-block, or a fixed point of Hiragana, of the CJK ideographs and of
// Hangul.  Byte 0xFF as a lead resets prev and stands for no character.
//
// Decoding takes a character only whole: a lead without all its trail bytes
// is incomplete.  A trail byte that is none, or a difference that gives no
// scalar value (a surrogate, or beyond U+10FFFF), is invalid through that
// byte, and prev starts again from 0x40.
//
// The encoder's flush writes the reset byte when prev is not 0x40, so that
// what follows (another input, a replacement) is read from the initial state.
//
// State, both ways: w[0] is prev, with 0 for the initial 0x40.
#include "unicode/codecs.h"

namespace chset {

namespace {

constexpr int32_t kAsciiPrev = 0x40;
constexpr int32_t kMin = 0x21;
constexpr int32_t kMiddle = 0x90;
constexpr int32_t kReset = 0xFF;
constexpr int32_t kTrailControls = 20;
constexpr int32_t kTrailByteOffset = kMin - kTrailControls;                // 13
constexpr int32_t kTrailCount = (0xFF - kMin + 1) + kTrailControls;       // 243
constexpr int32_t kSingle = 64, kLead2 = 43, kLead3 = 3;
constexpr int32_t kReachPos1 = kSingle - 1;
constexpr int32_t kReachNeg1 = -kSingle;
constexpr int32_t kReachPos2 = kReachPos1 + kLead2 * kTrailCount;
constexpr int32_t kReachNeg2 = kReachNeg1 - kLead2 * kTrailCount;
constexpr int32_t kReachPos3 = kReachPos2 + kLead3 * kTrailCount * kTrailCount;
constexpr int32_t kReachNeg3 = kReachNeg2 - kLead3 * kTrailCount * kTrailCount;
constexpr int32_t kStartPos2 = kMiddle + kReachPos1 + 1;  // 0xD0
constexpr int32_t kStartPos3 = kStartPos2 + kLead2;       // 0xFB
constexpr int32_t kStartPos4 = kStartPos3 + kLead3;       // 0xFE
constexpr int32_t kStartNeg2 = kMiddle + kReachNeg1;      // 0x50
constexpr int32_t kStartNeg3 = kStartNeg2 - kLead2;       // 0x25
constexpr int32_t kStartNeg4 = kStartNeg3 - kLead3;       // 0x22

// The trail digit of each C0 byte, or -1 for a byte that is no trail.
constexpr int8_t kByteToTrail[kMin] = {
    -1,   0x00, 0x01, 0x02, 0x03, 0x04, 0x05, -1,   -1,   -1,   -1,
    -1,   -1,   -1,   -1,   -1,   0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    0x0C, 0x0D, 0x0E, 0x0F, -1,   -1,   0x10, 0x11, 0x12, 0x13, -1};
constexpr uint8_t kTrailToByte[kTrailControls] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10,
                                                  0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                                  0x18, 0x19, 0x1C, 0x1D, 0x1E, 0x1F};

// The prev that character C leaves for the next one.
inline int32_t next_prev(int32_t c) {
  if (c < 0x3040 || c > 0xD7A3) return (c & ~0x7F) + kAsciiPrev;
  if (c <= 0x309F) return 0x3070;                           // Hiragana is not 128-aligned
  if (c >= 0x4E00 && c <= 0x9FA5) return 0x4E00 - kReachNeg2;  // CJK ideographs
  if (c >= 0xAC00) return (0xD7A3 + 0xAC00) / 2;             // Hangul
  return (c & ~0x7F) + kAsciiPrev;
}

inline int32_t prev_of(const CodecState &state) {
  return state.w[0] ? static_cast<int32_t>(state.w[0]) : kAsciiPrev;
}

inline bool is_scalar(int32_t c) { return c >= 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

DecodeResult decode_bocu1(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  int32_t prev = prev_of(state);
  size_t i = 0, k = 0;
  auto save = [&] { state.w[0] = static_cast<uint32_t>(prev); };
  while (k < cap && i < inlen) {
    const int32_t b = in[i];
    int32_t c;
    size_t length = 1;
    if (b <= 0x20) {
      c = b;
      if (b != 0x20) prev = kAsciiPrev;
    } else if (b >= kStartNeg2 && b < kStartPos2) {
      c = prev + (b - kMiddle);
      if (!is_scalar(c)) {
        prev = kAsciiPrev;
        save();
        return {i, k, DecodeStatus::invalid, 1};
      }
      prev = next_prev(c);
    } else if (b == kReset) {
      prev = kAsciiPrev;
      i++;
      continue;
    } else {
      // A lead byte: the difference's top digit and how many trail bytes follow.
      int32_t diff, count;
      if (b >= kStartNeg2) {
        if (b < kStartPos3) {
          diff = (b - kStartPos2) * kTrailCount + kReachPos1 + 1;
          count = 1;
        } else if (b < kStartPos4) {
          diff = (b - kStartPos3) * kTrailCount * kTrailCount + kReachPos2 + 1;
          count = 2;
        } else {
          diff = kReachPos3 + 1;
          count = 3;
        }
      } else if (b >= kStartNeg3) {
        diff = (b - kStartNeg2) * kTrailCount + kReachNeg1;
        count = 1;
      } else if (b > kMin) {
        diff = (b - kStartNeg3) * kTrailCount * kTrailCount + kReachNeg2;
        count = 2;
      } else {
        diff = -kTrailCount * kTrailCount * kTrailCount + kReachNeg3;
        count = 3;
      }
      int32_t scale = count == 3 ? kTrailCount * kTrailCount : count == 2 ? kTrailCount : 1;
      for (int32_t j = 1; j <= count; j++) {
        if (i + j == inlen) {
          save();
          return {i, k, DecodeStatus::incomplete, 0};
        }
        const int32_t t = in[i + j] <= 0x20 ? kByteToTrail[in[i + j]] : in[i + j] - kTrailByteOffset;
        if (t < 0) {
          prev = kAsciiPrev;
          save();
          return {i, k, DecodeStatus::invalid, static_cast<uint32_t>(j + 1)};
        }
        diff += t * scale;
        scale /= kTrailCount;
      }
      length = static_cast<size_t>(count) + 1;
      c = prev + diff;
      if (!is_scalar(c)) {
        prev = kAsciiPrev;
        save();
        return {i, k, DecodeStatus::invalid, static_cast<uint32_t>(length)};
      }
      prev = next_prev(c);
    }
    if (start) start[k] = i;
    out[k++] = static_cast<char32_t>(c);
    i += length;
  }
  save();
  return {i, k, DecodeStatus::ok, 0};
}

inline uint8_t trail_byte(int32_t t) {
  return t >= kTrailControls ? static_cast<uint8_t>(t + kTrailByteOffset) : kTrailToByte[t];
}

// Writes the bytes of DIFF at OUT, when they fit in ROOM; returns their
// count, or 0 when they do not fit.
inline size_t put_diff(int32_t diff, uint8_t *out, size_t room) {
  if (diff >= kReachNeg1 && diff <= kReachPos1) {
    if (room < 1) return 0;
    out[0] = static_cast<uint8_t>(kMiddle + diff);
    return 1;
  }
  int32_t lead, count;
  if (diff > kReachPos1) {
    if (diff <= kReachPos2) {
      diff -= kReachPos1 + 1;
      lead = kStartPos2;
      count = 1;
    } else if (diff <= kReachPos3) {
      diff -= kReachPos2 + 1;
      lead = kStartPos3;
      count = 2;
    } else {
      diff -= kReachPos3 + 1;
      lead = kStartPos4;
      count = 3;
    }
  } else if (diff >= kReachNeg2) {
    diff -= kReachNeg1;
    lead = kStartNeg2;
    count = 1;
  } else if (diff >= kReachNeg3) {
    diff -= kReachNeg2;
    lead = kStartNeg3;
    count = 2;
  } else {
    diff -= kReachNeg3;
    lead = kStartNeg4;
    count = 3;
  }
  if (room < static_cast<size_t>(count) + 1) return 0;
  // The trail digits, least significant last, with a floor division so
  // that negative differences give digits 0..242.
  for (int32_t j = count; j >= 1; j--) {
    int32_t m = diff % kTrailCount;
    diff /= kTrailCount;
    if (m < 0) {
      diff--;
      m += kTrailCount;
    }
    out[j] = trail_byte(m);
  }
  out[0] = static_cast<uint8_t>(lead + diff);
  return static_cast<size_t>(count) + 1;
}

EncodeResult encode_bocu1(CodecState &state, const void *, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  int32_t prev = prev_of(state);
  size_t i = 0, w = 0;
  EncodeStatus status = EncodeStatus::ok;
  for (; i < n; i++) {
    const int32_t c = static_cast<int32_t>(in[i]);
    if (in[i] > 0x10FFFF || !is_scalar(c)) {
      status = EncodeStatus::unencodable;
      break;
    }
    if (c <= 0x20) {
      if (w == cap) {
        status = EncodeStatus::no_room;
        break;
      }
      out[w++] = static_cast<uint8_t>(c);
      if (c != 0x20) prev = kAsciiPrev;
      continue;
    }
    const size_t written = put_diff(c - prev, out + w, cap - w);
    if (!written) {
      status = EncodeStatus::no_room;
      break;
    }
    w += written;
    prev = next_prev(c);
  }
  state.w[0] = static_cast<uint32_t>(prev);
  return {i, w, status};
}

// A reader carries prev from the bytes before: the output returns to the
// initial state only through the reset byte, written when prev is not 0x40
// already (text that ends with a line feed needs none).
size_t encode_flush_bocu1(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (prev_of(state) == kAsciiPrev) {
    state = CodecState{};
    return 0;
  }
  if (cap < 1) return SIZE_MAX;
  out[0] = kReset;
  state = CodecState{};
  return 1;
}

}  // namespace

const Codec bocu1_codec = {decode_bocu1, nullptr, encode_bocu1, encode_flush_bocu1, nullptr, true};

}  // namespace chset
