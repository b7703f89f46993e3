// Piece encoders for the two-stage tables of the East Asian codecs.
//
// The vector one takes sixteen characters a step (eight, then the scalar
// tail, at the end of a piece): ASCII found by one compare, the two table
// stages looked up for all lanes by independent scalar loads (gathers are
// slower here; ASCII lanes keep their own value), the lanes the table lacks
// given the codes of the second kind one by one, and the step left to the
// scalar tail when a lane has no code at all or lies past the code space.
// Each code's length is found per lane by compares; for each quarter of four
// codes a shuffle chosen by their lengths packs their bytes, first byte
// first, and the quarters are stored one after the other.
#include <cstring>

#include "kernels/dbcs_encode.h"
#include "kernels/cpu.h"
#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_DBCS_SIMD 1
#endif

namespace chset {

size_t dbcs_piece_scalar(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in, size_t n,
                         uint8_t *scratch, size_t &bytes) {
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    // ASCII or the table's code, chosen with a mask rather than a branch:
    // a branch on the length would keep mispredicting in East Asian text
    // mixed with ASCII and one-byte kana.  Each code is stored as four
    // bytes, of which its length count.
    const uint32_t ascii = 0u - (c < 0x80);
    uint32_t code = (c & ascii) | (dbcs_encode(table, c) & ~ascii);
    if (code == 0 && c != 0) {
      if (extra) code = extra(c);
      if (code == 0) break;
    }
    const unsigned int empty_bits = static_cast<unsigned int>(__builtin_clz(code | 1)) & ~7u;
    const uint32_t first_byte_first = __builtin_bswap32(code << empty_bits);
    std::memcpy(scratch + w, &first_byte_first, 4);
    w += 4 - empty_bits / 8;
  }
  bytes = w;
  return i;
}

#if CHSET_DBCS_SIMD

namespace {

#define CHSET_AVX2 __attribute__((target("avx2,popcnt")))

// For four codes held little-endian in 32-bit lanes, indexed by two bits a
// lane (lane j's in bits j and 4 + j), the shuffle that packs their bytes,
// first byte first.  Without codes of a second kind, a lane's bits say
// whether its code has a second byte and a third (1 to 3 bytes); with them,
// the bits are the code's length less one (1 to 4 bytes).
struct PackShuffles {
  alignas(16) uint8_t s[256][16];
};

constexpr PackShuffles make_pack_shuffles(bool four) {
  PackShuffles p{};
  for (int idx = 0; idx < 256; idx++) {
    int k = 0;
    for (int j = 0; j < 4; j++) {
      const int b0 = (idx >> j) & 1, b1 = (idx >> (4 + j)) & 1;
      const int len = 1 + b0 + (four ? 2 : 1) * b1;
      for (int b = len - 1; b >= 0; b--) p.s[idx][k++] = static_cast<uint8_t>(4 * j + b);
    }
    while (k < 16) p.s[idx][k++] = 0x80;
  }
  return p;
}

constexpr PackShuffles pack_shuffles_3 = make_pack_shuffles(false);
constexpr PackShuffles pack_shuffles_4 = make_pack_shuffles(true);

#define CHSET_AVX2_INLINE __attribute__((target("avx2,popcnt"), always_inline)) inline

// The cells of the eight characters C (at IN, all below the table's
// encode_end): both table stages looked up for every lane by independent
// loads, ASCII lanes keeping their own value.  Below 1 << 24 a character's
// row (cp >> 8) is its second and third bytes in memory, and its column its
// first: each lane takes two narrow loads, no shift and no mask.  A cell of
// 16 bits is loaded as 32 (the next cell's above it, masked off): a
// vector's lanes are filled straight from memory that way, with no store of
// narrow values for a wide load to wait on.  WIDE: the table's cells are
// WIDE_CELLS, of 32 bits.
template <bool Wide>
CHSET_AVX2_INLINE __m256i lookup8(const uint32_t *stage1, const uint16_t *cells,
                                  const uint32_t *wide_cells, const char32_t *in, __m256i c,
                                  __m256i ascii) {
  alignas(32) uint32_t codes[8];
  const uint8_t *const bytes_in = reinterpret_cast<const uint8_t *>(in);
  for (int j = 0; j < 8; j++) {
    uint16_t row;
    std::memcpy(&row, bytes_in + 4 * j + 1, 2);
    const uint32_t at = stage1[row] + bytes_in[4 * j];
    if (Wide) codes[j] = wide_cells[at];
    else std::memcpy(&codes[j], cells + at, 4);
  }
  __m256i code = _mm256_load_si256(reinterpret_cast<const __m256i *>(codes));
  if (!Wide) code = _mm256_and_si256(code, _mm256_set1_epi32(0xFFFF));
  return _mm256_blendv_epi8(code, c, ascii);
}

// Lanes of CODE that the table lacks given EXTRA's codes (NONE: their mask,
// not empty): false when one has none either.
CHSET_AVX2_INLINE bool fill_extra(DbcsExtraFn extra, const char32_t *in, __m256i none,
                                  __m256i &code) {
  alignas(32) uint32_t codes[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(codes), code);
  unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(none)));
  bool all = true;
  do {
    const int j = __builtin_ctz(lanes);
    codes[j] = extra(in[j]);
    all &= codes[j] != 0;
    lanes &= lanes - 1;
  } while (lanes);
  code = _mm256_load_si256(reinterpret_cast<const __m256i *>(codes));
  return all;
}

// Each lane's two bits of its length (see PackShuffles) at the tops of the
// 16-bit lanes: those of lanes 0-3 in the low quarter, of lanes 4-7 in the
// third.  Without EXTRA, THREE or WIDE, a table's codes have at most two
// bytes.
// With THREE, CODE's folded three-byte codes (see DbcsTable), the lanes
// above 0xFF and below 0x8000, are unfolded first: without EXTRA, by setting
// THREE_FIRST's bits in every lane, which leaves a two-byte code as it is
// (its first byte has bit 7) and a one-byte code's byte as it is.
template <bool Extra, bool Three, bool Wide>
CHSET_AVX2_INLINE __m256i length_bits(__m256i &code, uint32_t three_first) {
  const __m256i two = _mm256_cmpgt_epi32(code, _mm256_set1_epi32(0xFF));
  __m256i three = Wide ? _mm256_cmpgt_epi32(code, _mm256_set1_epi32(0xFFFF)) : _mm256_setzero_si256();
  if (Three) {
    three = _mm256_andnot_si256(_mm256_cmpgt_epi32(code, _mm256_set1_epi32(0x7FFF)), two);
    const __m256i first = _mm256_set1_epi32(static_cast<int>(three_first));
    code = Extra ? _mm256_add_epi32(code, _mm256_and_si256(three, first))
                 : _mm256_or_si256(code, first);
  }
  if (!Extra) return _mm256_packs_epi32(two, three);
  // The length less one.  A four-byte code has its top bit set, and so is
  // negative.
  three = _mm256_cmpgt_epi32(code, _mm256_set1_epi32(0xFFFF));
  const __m256i four = _mm256_srai_epi32(code, 31);
  return _mm256_packs_epi32(_mm256_or_si256(_mm256_andnot_si256(three, two), four),
                            _mm256_or_si256(three, four));
}

// The bytes of four codes with the lengths LANES (two bits a lane).
template <bool Extra>
CHSET_AVX2_INLINE size_t quarter_bytes(unsigned lanes) {
  const size_t more = static_cast<size_t>(__builtin_popcount(lanes));
  return Extra ? 4 + more + static_cast<size_t>(__builtin_popcount(lanes >> 4)) : 4 + more;
}

// Packs the eight codes of CODE, whose lanes' lengths are LO and HI, to OUT;
// returns their bytes.  Writes 16 bytes past the first half's bytes.
template <bool Extra>
CHSET_AVX2_INLINE size_t pack8(const PackShuffles &shuffles, __m256i code, unsigned lo,
                               unsigned hi, uint8_t *out) {
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(shuffles.s[lo]))),
      _mm_load_si128(reinterpret_cast<const __m128i *>(shuffles.s[hi])), 1);
  const __m256i packed = _mm256_shuffle_epi8(code, shuffle);
  const size_t lo_bytes = quarter_bytes<Extra>(lo);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + lo_bytes), _mm256_extracti128_si256(packed, 1));
  return lo_bytes + quarter_bytes<Extra>(hi);
}

// Sixteen characters a step, then eight; a step with a lane past the
// table's rows (see encode_end), or one that has no code, is left to the
// scalar tail.  With EXTRA, the lanes that the table lacks take its codes,
// one by one, and only a lane that has neither ends the steps.
template <bool Extra, bool Three, bool Wide>
CHSET_AVX2 size_t piece_avx2_loop(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in,
                                  size_t n, uint8_t *scratch, size_t &bytes) {
  const uint32_t *const stage1 = table.encode_stage1;  // held in registers: the stores
  const uint16_t *const cells = table.encode_cells;    // to SCRATCH may alias anything
  const uint32_t *const wide_cells = table.encode_wide;
  const uint32_t three = table.encode_three;
  const __m256i ascii_max = _mm256_set1_epi32(0x7F);
  const __m256i cp_max = _mm256_set1_epi32(static_cast<int>(table.encode_end - 1));
  const __m256i zero = _mm256_setzero_si256();
  const PackShuffles &shuffles = Extra ? pack_shuffles_4 : pack_shuffles_3;
  size_t i = 0, w = 0;
  for (; n - i >= 16; i += 16) {
    const __m256i ca = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i cb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 8));
    const __m256i top = _mm256_max_epu32(_mm256_max_epu32(ca, cb), cp_max);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(top, cp_max)) != -1) break;
    const __m256i asc_a = _mm256_cmpeq_epi32(_mm256_max_epu32(ca, ascii_max), ascii_max);
    const __m256i asc_b = _mm256_cmpeq_epi32(_mm256_max_epu32(cb, ascii_max), ascii_max);
    __m256i code_a = lookup8<Wide>(stage1, cells, wide_cells, in + i, ca, asc_a);
    __m256i code_b = lookup8<Wide>(stage1, cells, wide_cells, in + i + 8, cb, asc_b);
    const __m256i none_a = _mm256_andnot_si256(asc_a, _mm256_cmpeq_epi32(code_a, zero));
    const __m256i none_b = _mm256_andnot_si256(asc_b, _mm256_cmpeq_epi32(code_b, zero));
    const __m256i none = _mm256_or_si256(none_a, none_b);
    if (!_mm256_testz_si256(none, none)) {
      if (!Extra) break;
      if (!_mm256_testz_si256(none_a, none_a) && !fill_extra(extra, in + i, none_a, code_a)) break;
      if (!_mm256_testz_si256(none_b, none_b) && !fill_extra(extra, in + i + 8, none_b, code_b))
        break;
    }
    // Bytes 0 to 3 of the mask: the lengths of characters 0-3, 8-11, 4-7, 12-15.
    const unsigned masks = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_packs_epi16(length_bits<Extra, Three, Wide>(code_a, three),
                           length_bits<Extra, Three, Wide>(code_b, three))));
    w += pack8<Extra>(shuffles, code_a, masks & 0xFF, (masks >> 16) & 0xFF, scratch + w);
    w += pack8<Extra>(shuffles, code_b, (masks >> 8) & 0xFF, masks >> 24, scratch + w);
  }
  for (; n - i >= 8; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i in_space = _mm256_cmpeq_epi32(_mm256_max_epu32(c, cp_max), cp_max);
    if (_mm256_movemask_epi8(in_space) != -1) break;
    const __m256i ascii = _mm256_cmpeq_epi32(_mm256_max_epu32(c, ascii_max), ascii_max);
    __m256i code = lookup8<Wide>(stage1, cells, wide_cells, in + i, c, ascii);
    const __m256i none = _mm256_andnot_si256(ascii, _mm256_cmpeq_epi32(code, zero));
    if (!_mm256_testz_si256(none, none) && (!Extra || !fill_extra(extra, in + i, none, code)))
      break;
    const __m256i more = length_bits<Extra, Three, Wide>(code, three);
    const unsigned masks =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(more, more)));
    w += pack8<Extra>(shuffles, code, masks & 0xFF, (masks >> 16) & 0xFF, scratch + w);
  }
  size_t tail_bytes;
  const size_t taken = dbcs_piece_scalar(table, extra, in + i, n - i, scratch + w, tail_bytes);
  bytes = w + tail_bytes;
  return i + taken;
}

CHSET_AVX2 size_t piece_avx2(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in,
                             size_t n, uint8_t *scratch, size_t &bytes) {
  if (table.encode_wide) {
    if (extra) return piece_avx2_loop<true, false, true>(table, extra, in, n, scratch, bytes);
    return piece_avx2_loop<false, false, true>(table, nullptr, in, n, scratch, bytes);
  }
  if (table.encode_three) {
    if (extra) return piece_avx2_loop<true, true, false>(table, extra, in, n, scratch, bytes);
    return piece_avx2_loop<false, true, false>(table, nullptr, in, n, scratch, bytes);
  }
  if (extra) return piece_avx2_loop<true, false, false>(table, extra, in, n, scratch, bytes);
  return piece_avx2_loop<false, false, false>(table, nullptr, in, n, scratch, bytes);
}

}  // namespace

DbcsPieceFn dbcs_piece_avx2() {
  return cpu_has(CpuLevel::avx2) ? piece_avx2 : nullptr;
}

#else

DbcsPieceFn dbcs_piece_avx2() { return nullptr; }

#endif

DbcsPieceFn dbcs_piece_encoder() {
  static const DbcsPieceFn best = dbcs_piece_avx2() ? dbcs_piece_avx2() : dbcs_piece_scalar;
  return best;
}

DbcsRun dbcs_encode_pieces(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in,
                           size_t n, uint8_t *out, size_t cap) {
  // Without fast paths the codec's own loop does it all.
  if (!fast_paths()) return {0, 0};
  const DbcsPieceFn piece_fn = dbcs_piece_encoder();
  uint8_t scratch[kDbcsScratch];
  size_t i = 0, w = 0;
  while (i < n) {
    const size_t piece = n - i < kDbcsPiece ? n - i : kDbcsPiece;
    size_t bytes;
    const size_t taken = piece_fn(table, extra, in + i, piece, scratch, bytes);
    if (bytes > cap - w) break;
    std::memcpy(out + w, scratch, bytes);
    i += taken;
    w += bytes;
    if (taken < piece) break;
  }
  return {i, w};
}

}  // namespace chset
