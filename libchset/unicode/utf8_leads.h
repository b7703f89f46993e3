// What each byte means at the start of a UTF-8 sequence, strictly: no
// overlong forms, no encoded surrogates, nothing above U+10FFFF.
#pragma once

#include <cstdint>

namespace chset {

// The range of the second byte for each lead byte; every later trail byte is
// 80..BF.  Leads without a range (80..C1, F5..FF) never begin a sequence.
struct Utf8Lead {
  uint8_t length;  // bytes in the sequence; 0 for a byte that cannot lead
  uint8_t lo, hi;  // the second byte's range
};

constexpr Utf8Lead utf8_lead(unsigned b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // below A0: overlong
  if (b == 0xED) return {3, 0x80, 0x9F};  // above 9F: surrogates
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // below 90: overlong
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // above 8F: beyond U+10FFFF
  return {0, 0, 0};
}

struct Utf8LeadTable {
  Utf8Lead v[256];
  constexpr Utf8LeadTable() : v{} {
    for (unsigned b = 0; b < 256; b++) v[b] = utf8_lead(b);
  }
};
inline constexpr Utf8LeadTable kUtf8Leads;

}  // namespace chset
