// LMBCS-1 .. LMBCS-19: ASCII as itself, the bytes of one code page as they
// are (CP850 for LMBCS-1), and every other character behind a group byte
// that names the code page its bytes come from (0x01..0x0B single-byte
// pages, 0x10..0x13 double-byte ones, 0x0F controls and Latin-1, 0x14
// UTF-16).  The code pages are the
// library's own tables; tables/lmbcs.cpp (generated) holds what the groups
// have beside them and the encoder's order of groups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"

namespace chset {

// KEY (a code, or a code point) reads or writes as VALUE; sorted by key.
struct LmbcsPair {
  uint32_t key;
  uint32_t value;
};

// Where a group's code page reads or writes otherwise than the library's
// table of it: VALUE 0 where it reads or writes nothing.  Codes of a
// double-byte page are lead << 8 | trail, its single bytes 0x00..0xFF.
struct LmbcsDifferences {
  const LmbcsPair *decode;
  size_t decode_count;
  const LmbcsPair *encode;  // by code point
  size_t encode_count;
};

inline constexpr size_t kLmbcsGroups = 0x14;

// Kinds of a range of the encoder's table: a group byte (that group only),
// or these, which try the group of the last character written behind a
// group byte or in the variant's own group when it is of the kind, then
// with kDefaultFirst the variant's own group, then the groups of the kind
// in the order of their bytes.
inline constexpr uint8_t kSingleGroups = 0x20;
inline constexpr uint8_t kDoubleGroups = 0x21;
inline constexpr uint8_t kAllGroups = 0x22;
inline constexpr uint8_t kDefaultFirst = 0x04;

// A character written as a low byte of group 0x01, 0x02 or 0x06.
struct LmbcsLow {
  char16_t cp;
  uint16_t code;  // group << 8 | byte
};

struct LmbcsRange {
  char16_t first;  // the range runs to the next one's first
  uint8_t kind;
};

// One of LMBCS-1 .. LMBCS-19: the group whose bytes stand without their
// group byte, and how its encoder chooses.
struct LmbcsVariant {
  uint8_t group;
  // The characters that the encoder writes as a low byte of group 0x01,
  // 0x02 or 0x06, by code point; it tries them after the groups of their
  // range, and starts again from its initial state after one.
  const LmbcsLow *low_written;
  size_t low_written_count;
  const LmbcsRange *ranges;  // from U+00A0 on
  size_t range_count;
};

extern const LmbcsDifferences lmbcs_differences[kLmbcsGroups];
// What bytes 0x00..0x7F read as after the group bytes 0x01, 0x02 and 0x06
// (0 for none).
extern const char16_t lmbcs_low[3][128];
extern const LmbcsVariant lmbcs_1, lmbcs_2, lmbcs_3, lmbcs_4, lmbcs_5, lmbcs_6, lmbcs_8, lmbcs_11,
    lmbcs_16, lmbcs_17, lmbcs_18, lmbcs_19;

}  // namespace chset
