// GB18030's four-byte codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// A run of four-byte codes whose linear numbers and code points rise
// together: linear number FIRST is code point CP, for LENGTH codes.  The
// linear number of b1 b2 b3 b4 is
// (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30).
struct Gb18030Run {
  uint32_t first;
  uint32_t cp;
  uint32_t length;
};

// The runs of the BMP, ascending in both linear number and code point (generated).
extern const Gb18030Run gb18030_runs[];
extern const size_t gb18030_run_count;

// The linear number of 0x90308130, the code of U+10000; the supplementary
// planes follow in order up to U+10FFFF.
constexpr uint32_t kGb18030Supplementary = 189000;

}  // namespace chset
