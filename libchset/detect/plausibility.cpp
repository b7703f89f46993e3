// Decoding a sample with a strict decoder, and weighing how much the text it
// gives looks like text: the step that chooses among encodings that a
// language model confuses, and among those its guess is related to.
#include <cstdint>

#include "detect.h"

namespace chset::detect {

namespace {

// Decodes the whole sample with E, handing every run of characters to SINK;
// false when the decoder rejects it.  A character cut off by the end of an
// incomplete sample is no rejection.
template <typename Sink>
bool decode_sample(const Encoding &e, const Sample &s, Sink sink) {
  CodecState state{};
  char32_t out[512];
  size_t pos = 0;
  for (;;) {
    DecodeResult r = e.codec->decode(state, e.codec->data, s.bytes + pos, s.len - pos, out,
                                     nullptr, sizeof out / sizeof out[0]);
    pos += r.consumed;
    if (r.produced > 0) sink(out, r.produced);
    if (r.status == DecodeStatus::invalid) return false;
    if (r.status == DecodeStatus::incomplete) return !s.complete;
    if (pos == s.len) break;
  }
  if (s.complete && e.codec->decode_finish != nullptr &&
      !e.codec->decode_finish(state, e.codec->data))
    return false;
  return true;
}

enum class Kind : uint8_t {
  space,
  digit,
  punct,    // ASCII punctuation, and the punctuation that scripts share
  upper,    // letters with case
  lower,
  letter,   // letters without case
  mark,     // combining marks
  format,   // invisible characters that join or direct text
  quote,    // quotation marks, dashes, the ellipsis
  symbol,   // other signs of ordinary text
  rare,     // signs that text seldom has (¤, ¦, ½, box drawing...)
  control,  // control characters other than the line and tab ones
  private_use,
};

enum class Script : uint8_t { none, latin, greek, cyrillic, hebrew, arabic, thai, other };

struct Class {
  Kind kind;
  Script script;
};

bool is_letter(Kind k) { return k == Kind::upper || k == Kind::lower || k == Kind::letter; }

// A letter of a script that spaces its words: signs inside such words are
// suspect.  Chinese, Japanese and Korean text puts signs between its
// characters as a matter of course.
bool in_word(const Class &c) { return is_letter(c.kind) && c.script != Script::other; }

// Case in Latin Extended-A: pairs whose upper form is at the even place,
// but for the runs where it is at the odd one.
Kind latin_extended_a_case(char32_t c) {
  if (c == 0x138 || c == 0x149 || c == 0x17F) return Kind::lower;
  bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c == 0x178) return Kind::upper;
  return ((c & 1) == 1) == odd_upper ? Kind::upper : Kind::lower;
}

Class classify(char32_t c) {
  using K = Kind;
  using S = Script;
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') return {K::upper, S::latin};
    if (c >= 'a' && c <= 'z') return {K::lower, S::latin};
    if (c >= '0' && c <= '9') return {K::digit, S::none};
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return {K::space, S::none};
    if (c < 0x20 || c == 0x7F) return {K::control, S::none};
    return {K::punct, S::none};
  }
  if (c < 0xA0) return {K::control, S::none};
  if (c == 0xA0) return {K::space, S::none};
  if (c < 0xC0) {
    switch (c) {
      case 0xA4: case 0xA6: case 0xA8: case 0xAC: case 0xAF: case 0xB4: case 0xB8:
      case 0xB9: case 0xBC: case 0xBD: case 0xBE:
        return {K::rare, S::none};
      case 0xAB: case 0xBB:
        return {K::quote, S::none};
      default:
        return {K::symbol, S::none};
    }
  }
  if (c < 0x100) {
    if (c == 0xD7 || c == 0xF7) return {K::symbol, S::none};
    return {c < 0xDF ? K::upper : K::lower, S::latin};
  }
  if (c < 0x180) return {latin_extended_a_case(c), S::latin};
  if (c < 0x250) return {K::letter, S::latin};
  if (c < 0x2B0) return {K::letter, S::latin};
  if (c < 0x300) return {K::rare, S::none};  // spacing accents: ˇ ˘ ˙ ˛ ˝ ˆ ˜
  if (c < 0x370) return {K::mark, S::none};
  if (c < 0x400) {
    if (c == 0x384 || c == 0x385) return {K::rare, S::none};
    if (c == 0x387 || c == 0x37E) return {K::punct, S::none};
    if (c == 0x386 || (c >= 0x388 && c <= 0x38F) || (c >= 0x391 && c <= 0x3AB))
      return {K::upper, S::greek};
    if (c >= 0x3AC && c <= 0x3CE) return {K::lower, S::greek};
    return {K::letter, S::greek};
  }
  if (c < 0x500) {
    if (c < 0x430) return {K::upper, S::cyrillic};
    if (c < 0x460) return {K::lower, S::cyrillic};
    if (c >= 0x482 && c <= 0x489) return {K::mark, S::cyrillic};
    return {(c & 1) == 0 ? K::upper : K::lower, S::cyrillic};
  }
  if (c >= 0x590 && c < 0x600) {
    if (c == 0x5BE || c == 0x5C0 || c == 0x5C3 || c == 0x5C6 || c >= 0x5F3)
      return {K::punct, S::hebrew};
    if (c < 0x5D0) return {K::mark, S::hebrew};
    return {K::letter, S::hebrew};
  }
  if (c >= 0x600 && c < 0x700) {
    if (c == 0x60C || c == 0x61B || c == 0x61F || c == 0x6D4) return {K::punct, S::none};
    if (c >= 0x660 && c <= 0x669) return {K::digit, S::none};
    if ((c >= 0x64B && c <= 0x65F) || c == 0x670) return {K::mark, S::arabic};
    if (c >= 0x621) return {K::letter, S::arabic};
    return {K::symbol, S::none};
  }
  if (c >= 0xE00 && c < 0xE80) {
    if (c == 0xE31 || (c >= 0xE34 && c <= 0xE3A) || (c >= 0xE47 && c <= 0xE4E))
      return {K::mark, S::thai};
    if (c >= 0xE50 && c <= 0xE59) return {K::digit, S::none};
    if (c == 0xE3F || c >= 0xE4F) return {K::symbol, S::none};
    return {K::letter, S::thai};
  }
  if (c >= 0x2000 && c < 0x2070) {
    if (c <= 0x200A) return {K::space, S::none};
    if (c <= 0x200F) return {K::format, S::none};
    if (c <= 0x2015 || (c >= 0x2018 && c <= 0x201F) || c == 0x2026 || c == 0x2039 ||
        c == 0x203A)
      return {K::quote, S::none};
    if (c == 0x2030) return {K::rare, S::none};
    return {K::symbol, S::none};
  }
  if (c >= 0x2500 && c < 0x2600) return {K::rare, S::none};  // box drawing, blocks, shapes
  if (c >= 0xE000 && c < 0xF900) return {K::private_use, S::none};
  if (c >= 0xFB1D && c < 0xFE00) return {K::rare, S::none};  // presentation forms
  if (c >= 0xFE70 && c < 0xFF00) return {K::rare, S::none};
  if (c == 0xFFFD) return {K::rare, S::none};
  if (c >= 0x2E80) return {K::letter, S::other};  // CJK, Hangul and the rest
  return {K::symbol, S::none};
}

// What speaks against the middle character of three, with the characters
// before and after it.
long weigh(const Class &left, const Class &mid, const Class &right, char32_t c) {
  const bool letter_left = in_word(left), letter_right = in_word(right);
  switch (mid.kind) {
    case Kind::control:
      return 10;
    case Kind::private_use:
      return 5;
    case Kind::rare:
      return 2 + (letter_left || letter_right ? 2 : 0);
    case Kind::symbol:
      return letter_left && letter_right ? 3 : letter_left || letter_right ? 1 : 0;
    case Kind::quote:
      // An apostrophe inside a word is ordinary; other quotes are not.
      return letter_left && letter_right && c != 0x2019 ? 2 : 0;
    case Kind::upper:
    case Kind::lower:
    case Kind::letter:
      if (!is_letter(left.kind)) return 0;
      if (left.script != mid.script) return 3;
      return left.kind == Kind::lower && mid.kind == Kind::upper ? 1 : 0;
    case Kind::mark:
      return is_letter(left.kind) || left.kind == Kind::mark ? 0 : 2;
    default:
      return 0;
  }
}

}  // namespace

bool accepts(const Encoding &e, const Sample &s) {
  return decode_sample(e, s, [](const char32_t *, size_t) {});
}

long implausibility(const Encoding &e, const Sample &s) {
  long total = 0;
  Class before = {Kind::space, Script::none}, mid = before;
  char32_t mid_char = ' ';
  bool have_mid = false;
  const bool accepted = decode_sample(e, s, [&](const char32_t *chars, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const Class next = classify(chars[i]);
      if (have_mid) total += weigh(before, mid, next, mid_char);
      before = mid;
      mid = next;
      mid_char = chars[i];
      have_mid = true;
    }
  });
  if (!accepted) return -1;
  if (have_mid) total += weigh(before, mid, Class{Kind::space, Script::none}, mid_char);
  return total;
}

}  // namespace chset::detect
