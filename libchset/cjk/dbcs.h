// Table layout shared by the East Asian codecs.
//
// Decoding: for each lead byte, a dense slice of cells over its trail range;
// a cell holds the code point, or 0 for an unmapped pair (U+0000 is never the
// value of a two-byte code).  Encoding: two stages on the code point,
// cells[stage1[cp >> 8] + (cp & 0xFF)]; a cell holds the code's bytes as
// a big-endian number (lead << 8 | trail for two bytes), or 0 when unmapped.
// Decode cells hold a code point's low 16 bits, and a table with code points
// above U+FFFF has their bits 16-23 in a parallel array of bytes: most
// tables' code points all lie in the BMP, and take two bytes a cell rather
// than four.  Encode cells hold 16 bits too: a table with three-byte codes
// (EUC's, all beginning with single shift 3) has all its two-byte codes
// begin with a byte of 0x80 or more, and holds a three-byte code as its last
// two bytes with bit 7 of the first of them cleared, 0x100 to 0x7FFF;
// adding encode_three puts back the first byte and that bit.  The tables of
// the encoders that bulk conversions lean on most (Shift_JIS's and GB18030's
// families) keep cells of 32 bits instead, which the vector encoder takes
// as they are, with no mask and no unfolding.
#pragma once

#include <cstdint>

namespace chset {

struct DecodeSlice {
  uint8_t trail_first;  // an empty slice has trail_first > trail_last
  uint8_t trail_last;
  uint32_t offset;      // of the slice's first cell in DbcsTable::decode_cells
};

struct DbcsTable {
  const DecodeSlice *decode;       // 256 slices, indexed by lead byte
  const uint16_t *decode_cells;    // the low 16 bits of each code point
  const uint8_t *decode_high;      // bits 16-23 of each, as decode_cells; null when all are 0
  const uint32_t *encode_stage1;   // cp >> 8 -> offset into encode_cells, below encode_end
  char32_t encode_end;             // 256 * the rows of encode_stage1: no code point from it on has a code
  const uint16_t *encode_cells;    // one more than the blocks', for lookups that load 32 bits
  uint32_t encode_three;           // first byte << 16 | 0x8000 of the three-byte codes, or 0
  const uint32_t *encode_wide;     // the cells as codes of 32 bits; then encode_cells is null
};

// The value at INDEX of an array of cells and its high bytes (or null).
inline uint32_t table_cell(const uint16_t *cells, const uint8_t *high, uint32_t index) {
  const uint32_t low = cells[index];
  return high ? low | uint32_t{high[index]} << 16 : low;
}

// The code point of the pair LEAD TRAIL, or 0 when it is unmapped.
inline char32_t dbcs_decode(const DbcsTable &t, uint8_t lead, uint8_t trail) {
  const DecodeSlice &s = t.decode[lead];
  if (trail < s.trail_first || trail > s.trail_last) return 0;
  return table_cell(t.decode_cells, t.decode_high, s.offset + (trail - s.trail_first));
}

// The code of CELL, an encode cell of T.
inline uint32_t dbcs_unfold(const DbcsTable &t, uint32_t cell) {
  const uint32_t three = 0u - (cell - 0x100 < 0x7F00);
  return cell + (t.encode_three & three);
}

// The code of CP, or 0 when it is unmapped.
inline uint32_t dbcs_encode(const DbcsTable &t, char32_t cp) {
  if (cp >= t.encode_end) return 0;
  const uint32_t at = t.encode_stage1[cp >> 8] + (cp & 0xFF);
  if (t.encode_wide) return t.encode_wide[at];
  return t.encode_three ? dbcs_unfold(t, t.encode_cells[at]) : t.encode_cells[at];
}

}  // namespace chset
