// GB 2312 as pairs of GL bytes (0x21..0x7E), with an encoding's own
// differences from the GB 2312 table of EUC-CN (tables/ibm5478.cpp,
// generated).
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// KEY (a GL code, or a code point) reads or writes as VALUE (a code point,
// or a GL code), 0 for none.
struct GlDifference {
  char32_t key;
  uint32_t value;
};

struct GlDifferences {
  const GlDifference *decode;  // by GL code
  size_t decode_count;
  const GlDifference *encode;  // by code point
  size_t encode_count;
};

extern const GlDifferences ibm5478_differences;

}  // namespace chset
