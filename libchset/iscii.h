// ISCII, the Indian script code: ASCII below 0x80, and above 0xA0 one
// layout for nine scripts, each read into its own Unicode block.  ATR
// (0xEF) and a script code switch the script until the end of the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// Two bytes that read as other characters than the two bytes alone.
struct IsciiPair {
  uint8_t first, second;
  char32_t out[3];  // 0 after the last
};

struct IsciiScript {
  char32_t decode[96];     // byte 0xA0..0xFF -> code point; 0 where none
  uint16_t encode[128];    // block offset -> bytes, the first in the high byte of two; 0: none
  uint32_t holds[3];       // bit (byte - 0xA0): a byte that may pair with the next
  const IsciiPair *pairs;  // sorted by (first, second); EXT's codes have first 0xF0
  uint8_t pair_count;
  uint8_t atr_code;        // the byte after ATR that selects the script
};

// tables/iscii.cpp (generated); in the order of the scripts' Unicode blocks
// from U+0900: Devanagari, Bengali, Gurmukhi, Gujarati, Oriya, Tamil,
// Telugu, Kannada, Malayalam.
extern const IsciiScript iscii_scripts[9];

}  // namespace chset
