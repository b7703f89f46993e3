// Table layout of the mixed single-/double-byte EBCDIC encodings
// (tables/ebcdic_dbcs.cpp, generated).
//
// The encodings of one language share most of their double-byte rows, so
// the decode rows and the encode blocks are stored once for all of them and
// each encoding lists the numbers of its own.  Cells are 16 bits; the few
// codes of characters outside the BMP, and of two characters, are listed
// apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// A code that a 16-bit cell cannot hold: one character outside the BMP
// (SECOND 0), or two characters, a letter and a combining mark.
struct EbcdicSpecial {
  uint16_t code;
  uint16_t second;
  char32_t first;
};

// The code of a character outside the BMP.
struct EbcdicBeyond {
  char32_t cp;
  uint16_t code;
};

struct EbcdicDbcsTable {
  // What each byte decodes to in single-byte mode (0: not a character, but
  // for byte 0x00 itself, which is U+0000); null for an encoding with only
  // pairs and no SO/SI.
  const uint16_t *singles;
  // Decode rows of kEbcdicTrailCount cells, for the trails from
  // kEbcdicTrailFirst: 0 unmapped, kEbcdicSpecialMark + k the code
  // specials[k], else the code point.
  const uint16_t *rows;
  const uint16_t *lead_rows;  // lead - kEbcdicLeadFirst -> row number
  // Encode blocks of kEbcdicBlock cells: 0 unmapped, below 0x100 a single
  // byte, else the pair as lead << 8 | trail.
  const uint16_t *blocks;
  const uint16_t *stage1;     // cp / kEbcdicBlock -> block number, for the BMP
  const EbcdicSpecial *specials;  // sorted by code
  size_t special_count;
  const EbcdicBeyond *beyond;     // sorted by code point
  size_t beyond_count;
};

constexpr unsigned kEbcdicLeadFirst = 0x40, kEbcdicLeadLast = 0xFE;
constexpr unsigned kEbcdicTrailFirst = 0x40, kEbcdicTrailLast = 0xFE;
constexpr unsigned kEbcdicTrailCount = kEbcdicTrailLast - kEbcdicTrailFirst + 1;
constexpr unsigned kEbcdicBlock = 64;
constexpr uint16_t kEbcdicSpecialMark = 0xD800;

// The cell of the pair LEAD TRAIL: 0 when it is unmapped or outside the
// rows.
inline uint16_t ebcdic_decode_pair(const EbcdicDbcsTable &t, uint8_t lead, uint8_t trail) {
  if (lead < kEbcdicLeadFirst || lead > kEbcdicLeadLast || trail < kEbcdicTrailFirst ||
      trail > kEbcdicTrailLast)
    return 0;
  return t.rows[t.lead_rows[lead - kEbcdicLeadFirst] * kEbcdicTrailCount +
                (trail - kEbcdicTrailFirst)];
}

// The cell of CP: 0 when it is unmapped (U+0000 included; the codec knows it).
inline uint16_t ebcdic_encode(const EbcdicDbcsTable &t, char32_t cp) {
  if (cp < 0x10000) return t.blocks[t.stage1[cp / kEbcdicBlock] * kEbcdicBlock + cp % kEbcdicBlock];
  size_t lo = 0, hi = t.beyond_count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (t.beyond[mid].cp < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < t.beyond_count && t.beyond[lo].cp == cp ? t.beyond[lo].code : 0;
}

}  // namespace chset
