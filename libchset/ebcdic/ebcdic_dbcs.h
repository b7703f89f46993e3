// Table layout of the mixed single-/double-byte EBCDIC encodings
// (tables/ebcdic_dbcs.cpp, generated).
//
// The encodings of one language share most of their double-byte rows, so
// the decode rows are stored once for all of them and each encoding lists
// the numbers of its own; they share one encode table, checked against the
// encoding's own decode table.  Cells are 16 bits; the few codes of
// characters outside the BMP, and of two characters, are listed apart.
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

// A decode row: bit k of MAPPED (64 trails a word) tells whether the pair
// of trail kEbcdicTrailFirst + k has a character; the cells of those that
// have one follow each other from OFFSET.
struct EbcdicRow {
  uint32_t mapped[6];  // the 64-bit words in halves, low half first, so that no padding follows
  uint32_t offset;
  uint64_t word(unsigned w) const { return uint64_t{mapped[2 * w + 1]} << 32 | mapped[2 * w]; }
};

// An encode block of kEbcdicBlock code points: bit k of MAPPED tells
// whether the block's code point k has a code; the codes of those that have
// one follow each other from CELLS[OFFSET].
struct EbcdicBlock {
  uint32_t mapped_low, mapped_high;  // halves, so that no padding follows
  uint32_t offset;
  uint64_t mapped() const { return uint64_t{mapped_high} << 32 | mapped_low; }
};

// The code of a character, in a list sorted by code point.
struct EbcdicCode {
  char32_t cp;
  uint16_t code;
};

struct EbcdicDbcsTable {
  // What each byte decodes to in single-byte mode (0: not a character, but
  // for byte 0x00 itself, which is U+0000); null for an encoding with only
  // pairs and no SO/SI.
  const uint16_t *singles;
  // Decode rows of the trails from kEbcdicTrailFirst, their cells in
  // ROW_CELLS: kEbcdicSpecialMark + k the code specials[k], else the code
  // point.
  const EbcdicRow *rows;
  const uint16_t *row_cells;
  const uint16_t *lead_rows;  // lead - kEbcdicLeadFirst -> row number
  // The codes of two characters first (sorted by code), then those of one
  // character outside the BMP (sorted by code).
  const EbcdicSpecial *specials;
  size_t special_count;
  size_t pair_count;                  // the codes of two characters
  char32_t pair_first_min, pair_first_max;  // the range of their first characters
  // Encoding.  Cells: 0 unmapped, below 0x100 a single byte, else the pair
  // as lead << 8 | trail.  LOW holds the encoding's own cells of
  // U+0000..U+00FF.  Above, the encodings of one language share a table
  // (BLOCKS and CELLS through STAGE1 for the BMP, BEYOND past it) whose code an
  // encoding takes when it reads the code back as the character; else the
  // code is in OTHERS, or there is none.
  const uint16_t *low;
  const EbcdicBlock *blocks;
  const uint16_t *cells;
  const uint16_t *stage1;     // cp / kEbcdicBlock -> block number, for the BMP
  const EbcdicCode *beyond;
  size_t beyond_count;
  const EbcdicCode *others;
  size_t other_count;
};

constexpr unsigned kEbcdicLeadFirst = 0x40, kEbcdicLeadLast = 0xFE;
constexpr unsigned kEbcdicTrailFirst = 0x40, kEbcdicTrailLast = 0xFE;
constexpr unsigned kEbcdicBlock = 64;
constexpr uint16_t kEbcdicSpecialMark = 0xD800;

// The cell of the pair LEAD TRAIL: 0 when it is unmapped or outside the
// rows.
inline uint16_t ebcdic_decode_pair(const EbcdicDbcsTable &t, uint8_t lead, uint8_t trail) {
  if (lead < kEbcdicLeadFirst || lead > kEbcdicLeadLast || trail < kEbcdicTrailFirst ||
      trail > kEbcdicTrailLast)
    return 0;
  const EbcdicRow &r = t.rows[t.lead_rows[lead - kEbcdicLeadFirst]];
  const unsigned k = trail - kEbcdicTrailFirst, word = k / 64, bit = k % 64;
  const uint64_t m = r.word(word);
  if (!((m >> bit) & 1)) return 0;
  unsigned rank = static_cast<unsigned>(__builtin_popcountll(m & ((uint64_t{1} << bit) - 1)));
  for (unsigned w = 0; w < word; w++) rank += static_cast<unsigned>(__builtin_popcountll(r.word(w)));
  return t.row_cells[r.offset + rank];
}

// The code of CP in the list L of N, or 0.
inline uint16_t ebcdic_find(const EbcdicCode *l, size_t n, char32_t cp) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (l[mid].cp < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && l[lo].cp == cp ? l[lo].code : 0;
}

// Whether the encoding reads CODE as the one character CP.
inline bool ebcdic_reads(const EbcdicDbcsTable &t, uint16_t code, char32_t cp) {
  if (code < 0x100) return t.singles && t.singles[code] == cp;
  const uint16_t u = ebcdic_decode_pair(t, static_cast<uint8_t>(code >> 8),
                                        static_cast<uint8_t>(code));
  if (u >= kEbcdicSpecialMark && u < kEbcdicSpecialMark + t.special_count) {
    const EbcdicSpecial &s = t.specials[u - kEbcdicSpecialMark];
    return s.first == cp && !s.second;
  }
  return u == cp;
}

// The cell of CP: 0 when it is unmapped (U+0000 included; the codec knows it).
inline uint16_t ebcdic_encode(const EbcdicDbcsTable &t, char32_t cp) {
  if (cp < 0x100) return t.low[cp];
  uint16_t shared = 0;
  if (cp < 0x10000) {
    const EbcdicBlock &b = t.blocks[t.stage1[cp / kEbcdicBlock]];
    const unsigned k = cp % kEbcdicBlock;
    const uint64_t m = b.mapped();
    if ((m >> k) & 1)
      shared = t.cells[b.offset + static_cast<unsigned>(__builtin_popcountll(m & ((uint64_t{1} << k) - 1)))];
  } else {
    shared = ebcdic_find(t.beyond, t.beyond_count, cp);
  }
  if (shared && ebcdic_reads(t, shared, cp)) return shared;
  return ebcdic_find(t.others, t.other_count, cp);
}

}  // namespace chset
