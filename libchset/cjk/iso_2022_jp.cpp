// ISO-2022-JP and its extensions: 7-bit text that switches character sets by
// escape sequences.
//
//   ESC ( B      ASCII                      all
//   ESC ( J      JIS X 0201 Roman           all but -3 and -2004
//   ESC $ @      JIS X 0208-1978            all but -3 and -2004
//   ESC $ B      JIS X 0208-1983            all
//   ESC $ ( B    JIS X 0208 (long form)     all
//   ESC $ ( D    JIS X 0212                 -1, -2
//   ESC $ ( C    KS C 5601                  -2
//   ESC $ A      GB 2312                    -2
//   ESC $ ( A    GB 2312 (long form)        -2
//   ESC . A      ISO-8859-1 high part as G2 -2
//   ESC . F      ISO-8859-7 high part as G2 -2
//   ESC N c      one character from G2      -2
//   ESC $ ( O    JIS X 0213 plane 1 (2000)  -3 (and read in -2004)
//   ESC $ ( Q    JIS X 0213 plane 1 (2004)  -2004
//   ESC $ ( P    JIS X 0213 plane 2         -3, -2004
//   ESC ( I      JIS X 0201 katakana        JIS7, JIS8
//   ESC ( H      JIS X 0201 Roman (read)    JIS7, JIS8
//
// JIS7 and JIS8 are ISO-2022-JP-2 with the half-width katakana of JIS X 0201
// besides: JIS7 shifts to them with SO (bytes 0x21..0x5F) and back with SI,
// whatever G0 holds, and a line end ends the shift; JIS8 writes them as the
// bytes 0xA1..0xDF while G0 is ASCII, JIS X 0201 Roman or katakana, and
// designates JIS X 0201 Roman for them after a double-byte set.  They also
// read ESC ( H, which old JIS texts wrote for JIS X 0201 Roman.
//
// The text begins and ends in ASCII.  Control characters stand for
// themselves in every set, except ESC, SO and SI, which are never text.  The encoder designates the first set of the list
// above that holds a character, and designates G2 again at the start of each
// line; the decoder keeps G2 across lines.
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cjk/dbcs.h"
#include "cjk/japanese_codecs.h"
#include "cjk/japanese_tables.h"
#include "kernels/cpu.h"
#include "kernels/kernels.h"

namespace chset {

namespace {

constexpr uint8_t ESC = 0x1B;

// Designations of G0.
enum : uint32_t { ascii = 0, roman, jis0208, jis0212, ksc5601, gb2312, x0213_1, x0213_2, katakana };
// Beside the G0 set in w[0]: JIS7's shift to katakana (SO) is in effect.
constexpr uint32_t kShifted = 0x100;
// How the half-width katakana are written, if at all.
enum : uint8_t { no_kana = 0, kana_shift, kana_8bit };
// Designations of G2.
enum : uint32_t { g2_none = 0, g2_latin1, g2_greek };

struct Iso2022JpData {
  bool legacy;                 // JIS X 0201 Roman and ESC $ @
  bool jis0212;
  bool multilingual;           // GB 2312, KS C 5601 and the G2 sets
  const DbcsTable *plane1;     // JIS X 0213 plane 1 (EUC form), or null
  const DbcsTable *plane2;     // JIS X 0213 plane 2 by row and cell (EUC form)
  const uint32_t *compose;
  uint8_t plane1_final;        // 'O' or 'Q'
  uint8_t kana;                // no_kana, kana_shift (JIS7) or kana_8bit (JIS8)
  bool windows;                // JIS X 0208 as CP932 has it, NEC's and IBM's rows too
};

// Decoder state: w[0] the G0 set, w[1] the G2 set, w[2] the mark of a
// two-character code whose base was written without consuming the code.
// Encoder state: w[0] the G0 set, w[1] the G2 set, w[2] a base character not
// yet written.

const DbcsTable *table_of(const Iso2022JpData &d, uint32_t set) {
  switch (set) {
    case jis0208: return &euc_jp_table;
    case jis0212: return &euc_jp_0212_table;
    case gb2312: return &gb2312_table;
    case ksc5601: return &ksc5601_table;
    case x0213_1: return d.plane1;
    case x0213_2: return d.plane2;
  }
  return nullptr;
}

// Plane 2 of JIS X 0213 has rows 1, 3-5, 8, 12-15 and 78-94; the other rows
// of the EUC form's 0x8F table are JIS X 0212, which ISO-2022-JP-3 lacks.
bool is_plane2_row(uint8_t row_byte) {
  const unsigned row = (row_byte & 0x7F) - 0x20;
  return row == 1 || (row >= 3 && row <= 5) || row == 8 || (row >= 12 && row <= 15) || row >= 78;
}

// The Shift_JIS code of the row and cell bytes B1 B2 (0x21..0x7E each).
uint32_t sjis_of(uint8_t b1, uint8_t b2) {
  const unsigned r = b1 - 0x21u, c = b2 - 0x21u;
  const unsigned lead = r < 62 ? 0x81 + r / 2 : 0xE0 + (r - 62) / 2;
  const unsigned trail = r % 2 ? 0x9F + c : 0x40 + c + (c >= 63);
  return lead << 8 | trail;
}

// The row and cell bytes of a two-byte Shift_JIS code, in EUC form (with
// bit 7 set), or 0 when the code lies past row 94.
uint32_t euc_of_sjis(uint32_t code) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  unsigned r = lead <= 0x9F ? (lead - 0x81) * 2 : (lead - 0xE0) * 2 + 62;
  unsigned c = trail >= 0x9F ? (r++, trail - 0x9F) : trail - 0x40 - (trail >= 0x80);
  if (r > 93) return 0;
  return (0xA1 + r) << 8 | (0xA1 + c);
}

// The character of the pair B1 B2 (0x21..0x7E each) in the double-byte set
// SET, 0 when it has none.
char32_t decode_pair(const Iso2022JpData &d, uint32_t set, uint8_t b1, uint8_t b2) {
  if (set == jis0208 && d.windows) {
    const uint32_t code = sjis_of(b1, b2);
    return dbcs_decode(cp932_table, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
  }
  return dbcs_decode(*table_of(d, set), b1 | 0x80, b2 | 0x80);
}

// Parses an escape sequence at P (LEFT bytes).  Returns its length with the
// set it designates in SET (G0) or G2SET, 0 when it is not a valid one, or
// SIZE_MAX when the input ends inside what may still become one.
size_t parse_escape(const Iso2022JpData &d, const uint8_t *p, size_t left, uint32_t &set,
                    uint32_t &g2set) {
  if (left < 2) return SIZE_MAX;
  set = g2set = UINT32_MAX;
  switch (p[1]) {
    case '(':
      if (left < 3) return SIZE_MAX;
      if (p[2] == 'B') set = ascii;
      else if (p[2] == 'J' && d.legacy) set = roman;
      else if (p[2] == 'I' && d.kana) set = katakana;
      else if (p[2] == 'H' && d.kana) set = roman;
      else return 0;
      return 3;
    case '$':
      if (left < 3) return SIZE_MAX;
      if (p[2] == 'B' || (p[2] == '@' && d.legacy)) set = jis0208;
      else if (p[2] == 'A' && d.multilingual) set = gb2312;
      else if (p[2] == '(') {
        if (left < 4) return SIZE_MAX;
        const uint8_t f = p[3];
        if (f == 'B') set = jis0208;
        else if (f == 'D' && d.jis0212) set = jis0212;
        else if (f == 'C' && d.multilingual) set = ksc5601;
        else if (f == 'A' && d.multilingual) set = gb2312;
        else if (d.plane1 && (f == d.plane1_final || f == 'O')) set = x0213_1;
        else if (d.plane1 && f == 'P') set = x0213_2;
        else return 0;
        return 4;
      } else
        return 0;
      return 3;
    case '.':
      if (!d.multilingual) return 0;
      if (left < 3) return SIZE_MAX;
      if (p[2] == 'A') g2set = g2_latin1;
      else if (p[2] == 'F') g2set = g2_greek;
      else return 0;
      return 3;
  }
  return 0;
}

// JIS X 0208, the set of most ISO-2022-JP text, as one grid of 94 by 94
// characters indexed by row and cell: one load a code, where the table's
// slices take two that wait on each other.  Made once per process from the
// table itself (EUC-JP's, or CP932's for WINDOWS); 0 for a code the table
// lacks.  One cell past the end: the vector step reads four bytes at each
// cell.
struct Jis0208Grid {
  uint16_t cells[94 * 94 + 1];
};

const Jis0208Grid *make_jis0208_grid(const Iso2022JpData &d) {
  auto *g = new Jis0208Grid{};
  for (unsigned row = 0; row < 94; row++)
    for (unsigned cell = 0; cell < 94; cell++) {
      const char32_t u = decode_pair(d, jis0208, static_cast<uint8_t>(0x21 + row),
                                     static_cast<uint8_t>(0x21 + cell));
      g->cells[row * 94 + cell] = u <= 0xFFFF ? static_cast<uint16_t>(u) : 0;
    }
  return g;
}

const Jis0208Grid &jis0208_grid(const Iso2022JpData &d) {
  if (d.windows) {
    static const Jis0208Grid *const grid = make_jis0208_grid(d);
    return *grid;
  }
  static const Jis0208Grid *const grid = make_jis0208_grid(d);
  return *grid;
}

#if defined(__x86_64__)
const bool grid_avx2 = cpu_has(CpuLevel::avx2);

// The text's runs, 32 bytes a window while there are 32 bytes and room for
// all the window's characters: each window's values are stored whole, and
// only those before the first byte that does not belong to the run are
// taken (the values past them, in the room, mean nothing).  The run goes on
// only after a whole window, so that it ends with one branch the processor
// cannot foresee, where a loop over its characters would take one more.
// (Masked stores, which would leave the room past the values untouched,
// cost more than the rest of a window here.)  Each returns the characters
// taken.

// ASCII: every byte but ESC, SO and SI and those from 0x80 up.
__attribute__((target("avx2,bmi"))) size_t ascii_steps(const uint8_t *in, size_t inlen, char32_t *out,
                                                       size_t cap) {
  size_t i = 0;
  while (inlen - i >= 32 && cap - i >= 32) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i shift = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(0x0E)),
                                          _mm256_cmpeq_epi8(b, _mm256_set1_epi8(0x0F)));
    const __m256i other = _mm256_or_si256(_mm256_or_si256(b, _mm256_cmpeq_epi8(b, _mm256_set1_epi8(ESC))), shift);
    const uint32_t stops = static_cast<uint32_t>(_mm256_movemask_epi8(other));
    const size_t n = stops ? static_cast<size_t>(_tzcnt_u32(stops)) : 32;
    for (int g = 0; g < 4; g++)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 8 * g),
                          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i + 8 * g))));
    i += n;
    if (n < 32) break;
  }
  return i;
}

// JIS X 0208: pairs of bytes from 0x21 to 0x7E that the grid holds, sixteen
// a window.
__attribute__((target("avx2,bmi"))) size_t jis0208_steps(const uint16_t *cells, const uint8_t *in,
                                                         size_t inlen, char32_t *out, size_t cap) {
  const __m256i first = _mm256_set1_epi8(0x21), last_offset = _mm256_set1_epi8(0x7E - 0x21);
  const __m256i low_bytes = _mm256_set1_epi16(0xFF), width = _mm256_set1_epi16(94);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const int *const table = reinterpret_cast<const int *>(cells);
  size_t i = 0, k = 0;
  while (inlen - i >= 32 && cap - k >= 16) {
    const __m256i b = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)), first);
    const __m256i in_range = _mm256_cmpeq_epi8(_mm256_min_epu8(b, last_offset), b);
    // One byte a pair, 0xFF when both its bytes are in range (the packing
    // works within each half: pairs 0-7 twice, then pairs 8-15 twice).
    const __m256i whole_v = _mm256_cmpeq_epi16(in_range, _mm256_set1_epi16(-1));
    const uint32_t packed = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(whole_v, whole_v)));
    const uint32_t whole = (packed & 0xFF) | (packed >> 8 & 0xFF00);
    // Codes out of range are read as code 0, which the grid holds: they end
    // the window by the range test, not the grid's.
    const __m256i index = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(b, low_bytes), width),
                                           _mm256_srli_epi16(b, 8));
    const __m256i in_grid = _mm256_min_epu16(index, _mm256_set1_epi16(94 * 94 - 1));
    const __m256i v0 = _mm256_and_si256(
        _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(in_grid)), 2), low16);
    const __m256i v1 = _mm256_and_si256(
        _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(in_grid, 1)), 2), low16);
    const __m256i zero = _mm256_setzero_si256();
    const uint32_t unmapped =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v0, zero)))) |
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v1, zero)))) << 8;
    const uint32_t cut = (~whole & 0xFFFF) | unmapped;
    const size_t n = cut ? static_cast<size_t>(_tzcnt_u32(cut)) : 16;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k + 8), v1);
    i += 2 * n;
    k += n;
    if (n < 16) break;
  }
  return k;
}
#endif

DecodeResult decode_iso2022jp(CodecState &state, const void *data, const uint8_t *in,
                              size_t inlen, char32_t *out, size_t *start, size_t cap) {
  const Iso2022JpData &d = *static_cast<const Iso2022JpData *>(data);
  size_t i = 0, k = 0;
  if (state.w[2]) {
    // The second half of a two-character code at IN.
    if (inlen < 2) return {0, 0, DecodeStatus::incomplete, 0};
    out[0] = state.w[2];
    if (start) start[0] = 0;
    state.w[2] = 0;
    i = 2;
    k = 1;
  }
#if defined(__x86_64__)
  const bool vectors = grid_avx2 && fast_paths();
#endif
  while (i < inlen && k < cap) {
    uint8_t b = in[i];
    const uint32_t g0 = state.w[0];
    // The bulk of the text, in loops of their own: a run of ASCII, or of
    // double-byte codes of one character each.  Whatever else comes (an
    // escape sequence, a control, a code the steps below must look at)
    // ends the run.
    if (g0 == ascii) {
      const size_t from = i;
#if defined(__x86_64__)
      if (vectors) {
        const size_t n = ascii_steps(in + i, inlen - i, out + k, cap - k);
        if (start)
          for (size_t j = 0; j < n; j++) start[k + j] = i + j;
        i += n;
        k += n;
      }
#endif
      for (; i < inlen && k < cap; i++) {
        const uint8_t c = in[i];
        if (c >= 0x80 || c == ESC || c == 0x0E || c == 0x0F) break;
        if (start) start[k] = i;
        out[k++] = c;
      }
      // What ended the run is for the steps below.
      if (i != from) {
        if (i == inlen || k == cap) break;
        b = in[i];
      }
    } else if (g0 == jis0208) {
      const uint16_t *const cells = jis0208_grid(d).cells;
      const size_t from = i;
#if defined(__x86_64__)
      if (vectors) {
        const size_t n = jis0208_steps(cells, in + i, inlen - i, out + k, cap - k);
        if (start)
          for (size_t j = 0; j < n; j++) start[k + j] = i + 2 * j;
        i += 2 * n;
        k += n;
      }
#endif
      for (; inlen - i >= 2 && k < cap; i += 2) {
        const unsigned row = in[i] - 0x21u, cell = in[i + 1] - 0x21u;
        if ((row > 93) | (cell > 93)) break;
        const char32_t u = cells[row * 94 + cell];
        if (u == 0) break;
        if (start) start[k] = i;
        out[k++] = u;
      }
      if (i != from) {
        if (i == inlen || k == cap) break;
        b = in[i];
      }
    } else if (g0 - jis0212 <= x0213_1 - jis0212) {
      const DbcsTable &table = *table_of(d, g0);
      const size_t from = i;
      for (; inlen - i >= 2 && k < cap; i += 2) {
        const uint8_t lead = in[i], trail = in[i + 1];
        if ((lead - 0x21u > 0x7E - 0x21) | (trail - 0x21u > 0x7E - 0x21)) break;
        const char32_t u = dbcs_decode(table, lead | 0x80, trail | 0x80);
        if (u - 1 >= kPairBase - 1) break;
        if (start) start[k] = i;
        out[k++] = u;
      }
      if (i != from) continue;
    }
    if (b == ESC) {
      if (d.multilingual && inlen - i >= 2 && in[i + 1] == 'N') {
        // Single shift: one character from G2.
        if (inlen - i < 3) return {i, k, DecodeStatus::incomplete, 0};
        const uint8_t c = in[i + 2];
        if (state.w[1] == g2_none || c < 0x20 || c > 0x7F) return {i, k, DecodeStatus::invalid, 1};
        char32_t u = state.w[1] == g2_latin1 ? c + 0x80 : iso2022jp_greek_high[c - 0x20];
        if (u == 0) return {i, k, DecodeStatus::invalid, 3};
        out[k] = u;
        if (start) start[k] = i;
        k++;
        i += 3;
        continue;
      }
      uint32_t set, g2set;
      const size_t len = parse_escape(d, in + i, inlen - i, set, g2set);
      if (len == SIZE_MAX) return {i, k, DecodeStatus::incomplete, 0};
      if (len == 0) return {i, k, DecodeStatus::invalid, 1};
      if (set != UINT32_MAX) state.w[0] = set | (g0 & kShifted);
      if (g2set != UINT32_MAX) state.w[1] = g2set;
      i += len;
      continue;
    }
    if (d.kana) {
      if (d.kana == kana_shift && (b == 0x0E || b == 0x0F)) {
        state.w[0] = b == 0x0E ? g0 | kShifted : g0 & ~kShifted;
        i++;
        continue;
      }
      const uint32_t set = g0 & kShifted ? katakana : g0;
      char32_t u = 0;
      if (d.kana == kana_8bit && b >= 0xA1 && b <= 0xDF && (set <= roman || set == katakana))
        u = 0xFF61 + (b - 0xA1);
      else if (set == katakana && b >= 0x21 && b <= 0x5F)
        u = 0xFF61 + (b - 0x21);
      else if (set == katakana && (b <= 0x20 || b == 0x7F) && b != 0x0E && b != 0x0F) {
        // Controls and space keep their meaning among the katakana; a line
        // end ends JIS7's shift.
        u = b;
        if (b == '\n' || b == '\r') state.w[0] = g0 & ~kShifted;
      } else if (set == katakana)
        return {i, k, DecodeStatus::invalid, 1};
      if (u) {
        out[k] = u;
        if (start) start[k] = i;
        k++;
        i++;
        continue;
      }
    }
    if (b >= 0x80 || b == 0x0E || b == 0x0F) return {i, k, DecodeStatus::invalid, 1};
    if (g0 == ascii || g0 == roman || b < 0x20) {
      char32_t u = b;
      if (g0 == roman && b == 0x5C) u = 0xA5;
      else if (g0 == roman && b == 0x7E) u = 0x203E;
      out[k] = u;
      if (start) start[k] = i;
      k++;
      i++;
      continue;
    }
    if (b < 0x21 || b > 0x7E) return {i, k, DecodeStatus::invalid, 1};
    if (inlen - i < 2) return {i, k, DecodeStatus::incomplete, 0};
    const uint8_t t = in[i + 1];
    if (t < 0x21 || t > 0x7E) return {i, k, DecodeStatus::invalid, 1};
    if (g0 == x0213_2 && !is_plane2_row(b)) return {i, k, DecodeStatus::invalid, 2};
    char32_t u = decode_pair(d, g0, b, t);
    if (u == 0) return {i, k, DecodeStatus::invalid, 2};
    if (u >= kPairBase) {
      const char32_t *p = jisx0213_pairs + 2 * (u - kPairBase);
      out[k] = p[0];
      if (start) start[k] = i;
      k++;
      if (k == cap) {
        state.w[2] = p[1];
        break;
      }
      u = p[1];
    }
    out[k] = u;
    if (start) start[k] = i;
    k++;
    i += 2;
  }
  return {i, k, DecodeStatus::ok, 0};
}

bool decode_finish_iso2022jp(const CodecState &state, const void *) { return state.w[2] == 0; }

// Where a character goes: a G0 set and its code (EUC form for the double-byte
// sets), or a G2 set and its byte.
struct Place {
  uint32_t set;
  uint32_t code;
  bool g2;
};

bool greek_byte(char32_t c, uint32_t &code) {
  for (uint32_t b = 0; b < 96; b++)
    if (iso2022jp_greek_high[b] == c) {
      code = b + 0x20;
      return true;
    }
  return false;
}

bool place_of(const Iso2022JpData &d, char32_t c, Place &p) {
  p.g2 = false;
  if (c == ESC || c == 0x0E || c == 0x0F) return false;  // they would read as switches
  if (c < 0x80) {
    p = {ascii, c, false};
    return true;
  }
  if (d.kana && c >= 0xFF61 && c <= 0xFF9F) {
    p = {katakana, c - 0xFF61 + 0x21, false};
    return true;
  }
  if (d.legacy && (c == 0xA5 || c == 0x203E)) {
    p = {roman, c == 0xA5 ? 0x5Cu : 0x7Eu, false};
    return true;
  }
  uint32_t code;
  if (d.windows) {
    // Only the codes that read back as C: CP932's table also writes some
    // characters as the code of a look-alike.
    code = dbcs_encode(cp932_table, c);
    const uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
    if (code > 0xFF && dbcs_decode(cp932_table, lead, trail) == c && (code = euc_of_sjis(code))) {
      p = {jis0208, code, false};
      return true;
    }
  }
  code = dbcs_encode(euc_jp_table, c);
  if (code >= 0xA1A1 && code <= 0xFEFE && !d.windows) {
    p = {jis0208, code, false};
    return true;
  }
  if (d.jis0212 && code > 0xFFFF) {
    p = {jis0212, code & 0xFFFF, false};
    return true;
  }
  if (d.plane1) {
    code = dbcs_encode(*d.plane1, c);
    if (code >= 0xA1A1 && code <= 0xFEFE) {
      p = {x0213_1, code, false};
      return true;
    }
    if (code > 0xFFFF && is_plane2_row(static_cast<uint8_t>(code >> 8))) {
      p = {x0213_2, code & 0xFFFF, false};
      return true;
    }
  }
  if (d.multilingual) {
    if ((code = dbcs_encode(ksc5601_table, c))) {
      p = {ksc5601, code, false};
      return true;
    }
    if ((code = dbcs_encode(gb2312_table, c))) {
      p = {gb2312, code, false};
      return true;
    }
    if (c >= 0xA0 && c <= 0xFF) {
      p = {g2_latin1, c - 0x80, true};
      return true;
    }
    if (greek_byte(c, code)) {
      p = {g2_greek, code, true};
      return true;
    }
  }
  return false;
}

// Writes the designation of SET (G0) into BUF; returns its length.
size_t designate(const Iso2022JpData &d, uint32_t set, uint8_t *buf) {
  static const char *const seqs[] = {"\x1b(B", "\x1b(J", "\x1b$B", "\x1b$(D",
                                     "\x1b$(C", "\x1b$A", "\x1b$(O", "\x1b$(P"};
  const size_t len = std::strlen(seqs[set]);
  std::memcpy(buf, seqs[set], len);
  if (set == x0213_1) buf[3] = d.plane1_final;
  return len;
}

// Appends the bytes of P (with the designations it needs) to BUF; returns
// the new length, and updates the G0 and G2 sets in STATE.
size_t put_place(const Iso2022JpData &d, CodecState &state, const Place &p, uint8_t *buf,
                 size_t len) {
  if (p.g2) {
    if (state.w[1] != p.set) {
      buf[len++] = ESC;
      buf[len++] = '.';
      buf[len++] = p.set == g2_latin1 ? 'A' : 'F';
      state.w[1] = p.set;
    }
    buf[len++] = ESC;
    buf[len++] = 'N';
    buf[len++] = static_cast<uint8_t>(p.code);
    return len;
  }
  if (p.set == katakana) {
    if (d.kana == kana_shift) {
      if (!(state.w[0] & kShifted)) {
        buf[len++] = 0x0E;
        state.w[0] |= kShifted;
      }
      buf[len++] = static_cast<uint8_t>(p.code);
    } else {
      if (state.w[0] != ascii && state.w[0] != roman) {
        len += designate(d, roman, buf + len);
        state.w[0] = roman;
      }
      buf[len++] = static_cast<uint8_t>(p.code | 0x80);
    }
    return len;
  }
  if (state.w[0] & kShifted) {
    buf[len++] = 0x0F;
    state.w[0] &= ~kShifted;
  }
  if (state.w[0] != p.set) {
    len += designate(d, p.set, buf + len);
    state.w[0] = p.set;
  }
  if (p.set == ascii || p.set == roman) {
    buf[len++] = static_cast<uint8_t>(p.code);
    if (p.code == '\n' || p.code == '\r') state.w[1] = g2_none;
  } else {
    buf[len++] = static_cast<uint8_t>((p.code >> 8) & 0x7F);
    buf[len++] = static_cast<uint8_t>(p.code & 0x7F);
  }
  return len;
}

EncodeResult encode_iso2022jp(CodecState &state, const void *data, const char32_t *in, size_t n,
                              uint8_t *out, size_t cap) {
  const Iso2022JpData &d = *static_cast<const Iso2022JpData *>(data);
  size_t i = 0, w = 0;
  uint8_t buf[16];
  if (state.w[2] && n > 0) {
    // A base held back from the previous call: joined with a mark, or alone.
    CodecState next = state;
    const char32_t base = state.w[2];
    next.w[2] = 0;
    Place p{};
    uint32_t joined = jis_is_compose_mark(in[0]) ? jis_compose(d.compose, kComposeCount, base, in[0]) : 0;
    if (joined) p = {x0213_1, joined, false};
    else place_of(d, base, p);
    const size_t len = put_place(d, next, p, buf, 0);
    if (len > cap) return {0, 0, EncodeStatus::no_room};
    std::memcpy(out, buf, len);
    w = len;
    state = next;
    if (joined) i = 1;
  }
  for (; i < n; i++) {
    const char32_t c = in[i];
    if (c < 0x80 && state.w[0] == ascii && c != ESC && c != 0x0E && c != 0x0F) {
      // ASCII in ASCII: the common case, one byte.
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
      if (c == '\n' || c == '\r') state.w[1] = g2_none;
      continue;
    }
    Place p;
    if (!place_of(d, c, p)) return {i, w, EncodeStatus::unencodable};
    size_t step = 1;
    if (d.compose) {
      if (i + 1 < n) {
        if (jis_is_compose_mark(in[i + 1])) {
          if (uint32_t joined = jis_compose(d.compose, kComposeCount, c, in[i + 1])) {
            p = {x0213_1, joined, false};
            step = 2;
          }
        }
      } else if (jis_is_compose_base(d.compose, kComposeCount, c)) {
        state.w[2] = c;
        return {n, w, EncodeStatus::ok};
      }
    }
    CodecState next = state;
    const size_t len = put_place(d, next, p, buf, 0);
    if (len > cap - w) return {i, w, EncodeStatus::no_room};
    std::memcpy(out + w, buf, len);
    w += len;
    state = next;
    i += step - 1;
  }
  return {n, w, EncodeStatus::ok};
}

size_t encode_flush_iso2022jp(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  const Iso2022JpData &d = *static_cast<const Iso2022JpData *>(data);
  uint8_t buf[16];
  size_t len = 0;
  CodecState next = state;
  if (next.w[2]) {
    Place p{};
    place_of(d, next.w[2], p);
    next.w[2] = 0;
    len = put_place(d, next, p, buf, 0);
  }
  if (next.w[0] & kShifted) {
    buf[len++] = 0x0F;
    next.w[0] &= ~kShifted;
  }
  if (next.w[0] != ascii) len += designate(d, ascii, buf + len);
  if (len > cap) return SIZE_MAX;
  std::memcpy(out, buf, len);
  state = CodecState{};
  return len;
}

const Iso2022JpData jp_data = {true, false, false, nullptr, nullptr, nullptr, 0, no_kana, false};
const Iso2022JpData jp1_data = {true, true, false, nullptr, nullptr, nullptr, 0, no_kana, false};
const Iso2022JpData jp2_data = {true, true, true, nullptr, nullptr, nullptr, 0, no_kana, false};
const Iso2022JpData jp3_data = {false, false, false, &euc_jisx0213_table,
                                &euc_jisx0213_plane2_table, euc_jisx0213_compose, 'O', no_kana, false};
const Iso2022JpData jp2004_data = {false, false, false, &euc_jis_2004_table,
                                   &euc_jis_2004_plane2_table, euc_jis_2004_compose, 'Q', no_kana, false};
const Iso2022JpData jis7_data = {true, true, true, nullptr, nullptr, nullptr, 0, kana_shift, true};
const Iso2022JpData jis8_data = {true, true, true, nullptr, nullptr, nullptr, 0, kana_8bit, true};

}  // namespace

const Codec iso2022jp_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                               encode_flush_iso2022jp, &jp_data, true};
const Codec iso2022jp1_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                                encode_flush_iso2022jp, &jp1_data, true};
const Codec iso2022jp2_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                                encode_flush_iso2022jp, &jp2_data, true};
const Codec iso2022jp3_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                                encode_flush_iso2022jp, &jp3_data, true};
const Codec iso2022jp2004_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                                   encode_flush_iso2022jp, &jp2004_data, true};
const Codec jis7_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                          encode_flush_iso2022jp, &jis7_data, true};
const Codec jis8_codec = {decode_iso2022jp, decode_finish_iso2022jp, encode_iso2022jp,
                          encode_flush_iso2022jp, &jis8_data, true};

}  // namespace chset
