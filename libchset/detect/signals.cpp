// The signals that tell an encoding for certain: byte-order marks, the zero
// bytes of UTF-16 and UTF-32, the escape sequences of the 7-bit encodings,
// well-formed UTF-8.  Each is confirmed by the encoding's strict decoder.
#include <cstring>
#include <initializer_list>

#include "detect.h"
#include "registry.h"

namespace chset::detect {

namespace {

// The first of NAMES whose decoder accepts the sample, or null.
const char *first_accepted(const Sample &s, std::initializer_list<const char *> names) {
  for (const char *name : names) {
    const Encoding *e = find_encoding(name);
    if (e != nullptr && accepts(*e, s)) return e->names[0];
  }
  return nullptr;
}

bool starts_with(const Sample &s, const char *prefix, size_t n) {
  return s.len >= n && memcmp(s.bytes, prefix, n) == 0;
}

bool contains(const Sample &s, const char *needle) {
  size_t n = strlen(needle);
  for (size_t i = 0; i + n <= s.len; i++)
    if (memcmp(s.bytes + i, needle, n) == 0) return true;
  return false;
}

}  // namespace

const char *by_byte_order_mark(const Sample &s) {
  if (starts_with(s, "\xEF\xBB\xBF", 3)) return first_accepted(s, {"UTF-8-BOM"});
  // FF FE 00 00 is also UTF-16LE's mark before U+0000: UTF-32 first, as the
  // longer mark.
  if (starts_with(s, "\xFF\xFE\x00\x00", 4) || starts_with(s, "\x00\x00\xFE\xFF", 4)) {
    if (const char *name = first_accepted(s, {"UTF-32"})) return name;
  }
  if (starts_with(s, "\xFF\xFE", 2) || starts_with(s, "\xFE\xFF", 2))
    return first_accepted(s, {"UTF-16"});
  return nullptr;
}

const char *by_zero_bytes(const Sample &s) {
  // Zero bytes counted by their place in a unit of four.
  size_t zeros[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < s.len; i++) zeros[i & 3] += s.bytes[i] == 0;
  const size_t units32 = s.len / 4;
  if (units32 > 0) {
    // Every character of UTF-32 has a zero top byte; most have a zero
    // byte below it too.
    if (zeros[3] >= units32 && 2 * zeros[2] >= units32)
      if (const char *name = first_accepted(s, {"UTF-32LE"})) return name;
    if (zeros[0] >= units32 && 2 * zeros[1] >= units32)
      if (const char *name = first_accepted(s, {"UTF-32BE"})) return name;
  }
  // UTF-16: ASCII, line ends included, leaves a zero high byte.  Text of
  // other scripts has fewer of them, but still far more than zero low bytes.
  const size_t units16 = s.len / 2;
  const size_t odd = zeros[1] + zeros[3], even = zeros[0] + zeros[2];
  const size_t enough = 1 + units16 / 256;
  if (odd >= enough && odd > 2 * even)
    if (const char *name = first_accepted(s, {"UTF-16LE"})) return name;
  if (even >= enough && even > 2 * odd)
    if (const char *name = first_accepted(s, {"UTF-16BE"})) return name;
  return nullptr;
}

const char *by_escapes(const Sample &s) {
  for (size_t i = 0; i < s.len; i++)
    if (s.bytes[i] >= 0x80) return nullptr;
  if (contains(s, "\x1B$)C")) return first_accepted(s, {"ISO-2022-KR"});
  if (contains(s, "\x1B$)A") || contains(s, "\x1B$)G") || contains(s, "\x1B$*H") ||
      contains(s, "\x1B$)E") || contains(s, "\x1B$+"))
    return first_accepted(s, {"ISO-2022-CN", "ISO-2022-CN-EXT"});
  if (contains(s, "\x1B$B") || contains(s, "\x1B$@") || contains(s, "\x1B(J") ||
      contains(s, "\x1B(I") || contains(s, "\x1B$("))
    return first_accepted(s, {"ISO-2022-JP", "ISO-2022-JP-1", "ISO-2022-JP-2",
                              "ISO-2022-JP-2004", "ISO-2022-JP-3"});
  if (!contains(s, "\x1B") && contains(s, "~{")) return first_accepted(s, {"HZ"});
  return nullptr;
}

const char *by_utf8(const Sample &s) { return first_accepted(s, {"UTF-8"}); }

}  // namespace chset::detect
