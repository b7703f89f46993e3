// CNS 11643 planes: per plane, a dense slice of cells per row over its
// cells (rows and cells as 0xA1..0xFE); one encode lookup for all planes
// whose cells hold plane << 16 | row << 8 | cell.
#pragma once

#include "cjk/dbcs.h"

namespace chset {

struct CnsTable {
  const DecodeSlice *planes[17];  // indexed by plane number; null for a plane without characters
  const uint16_t *cells;          // as decode_cells and decode_high in DbcsTable
  const uint8_t *cells_high;
  const uint32_t *encode_stage1;  // as in DbcsTable
  char32_t encode_end;
  const uint16_t *encode_cells;
  const uint8_t *encode_high;
};

// The code point of ROW CELL in PLANE (1..16), or 0.
inline char32_t cns_decode(const CnsTable &t, unsigned plane, uint8_t row, uint8_t cell) {
  const DecodeSlice *p = t.planes[plane];
  if (!p) return 0;
  const DecodeSlice &s = p[row];
  if (cell < s.trail_first || cell > s.trail_last) return 0;
  return table_cell(t.cells, t.cells_high, s.offset + (cell - s.trail_first));
}

// plane << 16 | row << 8 | cell for CP, or 0.
inline uint32_t cns_encode(const CnsTable &t, char32_t cp) {
  if (cp >= t.encode_end) return 0;
  return table_cell(t.encode_cells, t.encode_high, t.encode_stage1[cp >> 8] + (cp & 0xFF));
}

extern const CnsTable cns_table;      // CNS 11643 as EUC-TW has it
extern const CnsTable cns1992_table;  // planes 1 and 2 as ISO-2022-CN has them
extern const char32_t euc_tw_singles[128];

}  // namespace chset
