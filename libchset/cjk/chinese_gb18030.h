// GB18030's four-byte codes, and its editions.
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

// The runs of the BMP, ascending in both linear number and code point, and
// the codes whose characters lie out of that order, one a run (generated).
extern const Gb18030Run gb18030_runs[];
extern const size_t gb18030_run_count;
extern const Gb18030Run gb18030_strays[];
extern const size_t gb18030_stray_count;

// The linear number of 0x90308130, the code of U+10000; the supplementary
// planes follow in order up to U+10FFFF.
constexpr uint32_t kGb18030Supplementary = 189000;

// A code and a character: CODE (two or four bytes, big-endian) read as CP,
// or CP written as CODE.
struct Gb18030Change {
  uint32_t code;
  char32_t cp;
};

// An earlier edition of GB18030, as the places where it maps otherwise than
// the current one (the tables above), which it shares for the rest.  The
// earlier editions read 0x80 as nothing (the current one, as the euro sign).
struct Gb18030Edition {
  const Gb18030Change *reads;  // the codes it reads otherwise, by code
  size_t read_count;
  const Gb18030Change *writes;  // the characters it writes otherwise, by code point
  size_t write_count;
  uint64_t read_leads[4];   // the first bytes of the codes in READS, as a set
  uint64_t write_pages[4];  // the 256-character pages of the characters in WRITES, as a set

  bool reads_lead(uint8_t b) const { return (read_leads[b >> 6] >> (b & 63)) & 1; }
  bool writes_page(char32_t c) const {
    return c < 0x10000 && ((write_pages[c >> 14] >> ((c >> 8) & 63)) & 1);
  }
  // What CODE reads as in this edition, given U, what it reads as now.
  char32_t read(uint32_t code, char32_t u) const {
    for (size_t k = 0; k < read_count; k++)
      if (reads[k].code == code) return reads[k].cp;
    return u;
  }
  // The code of C in this edition when it differs from now, or 0.
  uint32_t written(char32_t c) const {
    for (size_t k = 0; k < write_count; k++)
      if (writes[k].cp == c) return writes[k].code;
    return 0;
  }
};

// GB18030-2005 and GB18030-2000 (generated).
extern const Gb18030Edition gb18030_2005;
extern const Gb18030Edition gb18030_2000;

}  // namespace chset
