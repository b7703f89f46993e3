// The single-byte codec: table lookups in tight loops, and in encodings whose
// lower half is ASCII, lookups only for the bytes of the upper half (and, in
// encoding, none for ASCII characters).  Both give the results of the table.
#include "sbcs.h"

#include "kernels/cpu.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_SBCS_AVX2 1
#endif

namespace chset {

namespace {

constexpr size_t kRun = 8;

// One byte is one character: character k starts at offset k.
void fill_starts(size_t *start, size_t count) {
  if (start)
    for (size_t k = 0; k < count; k++) start[k] = k;
}

#if CHSET_SBCS_AVX2
// The widest vector decoding the kernels' level allows: 2 AVX-512, 1 AVX2.
const int kVectorMost = cpu_has(CpuLevel::avx512) ? 2 : cpu_has(CpuLevel::avx2) ? 1 : 0;
std::atomic<int> vector_level{kVectorMost};

// A decode table in 16-bit form: the code points themselves, for lookups by
// 16-bit permutes, and their low and their high bytes in sixteen rows of
// sixteen (each twice, once for each lane of a vector) for byte shuffles;
// the invalid mark is 0xFFFF.  It
// exists for a table when every code point it holds is below U+FFFF, so
// that 0xFFFF is no character.  Built once per thread for the table last
// decoded with, so that no lock is needed.
struct Split16 {
  const SbcsTable *table = nullptr;
  bool fits = false;
  alignas(64) uint16_t units[256];
  alignas(32) uint8_t lo[16][32];
  alignas(32) uint8_t hi[16][32];
};

const Split16 &split16(const SbcsTable &table) {
  static thread_local Split16 split;
  if (split.table != &table) {
    split.table = &table;
    split.fits = true;
    for (int b = 0; b < 256; b++) {
      char32_t c = table.decode[b];
      if (c == kSbcsInvalid)
        c = 0xFFFF;
      else if (c >= 0xFFFF)
        split.fits = false;
      split.units[b] = static_cast<uint16_t>(c);
      for (int lane = 0; lane < 2; lane++) {
        split.lo[b >> 4][16 * lane + (b & 15)] = static_cast<uint8_t>(c);
        split.hi[b >> 4][16 * lane + (b & 15)] = static_cast<uint8_t>(c >> 8);
      }
    }
  }
  return split;
}

// The bytes of ROWS (sixteen bytes each, in both lanes) chosen by the low
// nibble of each byte of X (in IDX) and by bits 4 and up of it: a shuffle
// per row, then a blend per bit, which takes the bit to the top by a shift.
// With FULL, 16 rows for the 256 bytes (bits 4-7); without, 8 rows for the
// 128 of one half (bits 4-6).
__attribute__((target("avx2"), always_inline)) inline __m256i shuffle_row(const uint8_t (*rows)[32], int r,
                                                                           __m256i idx) {
  return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(rows[r])), idx);
}

template <bool Full>
__attribute__((target("avx2"), always_inline)) inline __m256i lookup_rows(const uint8_t (*rows)[32], __m256i x,
                                                                           __m256i idx) {
  const __m256i bit4 = _mm256_slli_epi16(x, 3), bit5 = _mm256_slli_epi16(x, 2), bit6 = _mm256_slli_epi16(x, 1);
  __m256i half[2];
  for (int h = 0; h < (Full ? 2 : 1); h++) {
    const int r = 8 * h;
    const __m256i a0 = _mm256_blendv_epi8(shuffle_row(rows, r, idx), shuffle_row(rows, r + 1, idx), bit4);
    const __m256i a1 = _mm256_blendv_epi8(shuffle_row(rows, r + 2, idx), shuffle_row(rows, r + 3, idx), bit4);
    const __m256i a2 = _mm256_blendv_epi8(shuffle_row(rows, r + 4, idx), shuffle_row(rows, r + 5, idx), bit4);
    const __m256i a3 = _mm256_blendv_epi8(shuffle_row(rows, r + 6, idx), shuffle_row(rows, r + 7, idx), bit4);
    half[h] = _mm256_blendv_epi8(_mm256_blendv_epi8(a0, a1, bit5), _mm256_blendv_epi8(a2, a3, bit5), bit6);
  }
  return Full ? _mm256_blendv_epi8(half[0], half[1], x) : half[0];
}

// Thirty-two bytes a step through SPLIT's rows, for a table whose lower half
// is ASCII: the bytes of the upper half looked up and the others widened.
// No branch per byte, so text that mixes ASCII with other letters costs no
// mispredictions.  (Where the lower half is not ASCII, 256 entries take
// twice the shuffles and blends, which is slower than the loops of
// sbcs_decode.)  The last step ends at N, overlapping the one before it,
// which stores the same values again.  A step that holds an invalid byte
// stores nothing; returns the bytes decoded, from which the loops of
// sbcs_decode go on.  N >= 32.
__attribute__((target("avx2"))) size_t decode_split16_avx2(const Split16 &split, const uint8_t *in,
                                                           char32_t *out, size_t n) {
  const uint8_t(*const lo_rows)[32] = split.lo + 8;
  const uint8_t(*const hi_rows)[32] = split.hi + 8;
  const __m256i nibble = _mm256_set1_epi8(0x0F), ones = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
  size_t i = 0;
  while (i < n) {
    if (n - i < 32) i = n - 32;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i idx = _mm256_and_si256(x, nibble);
    // A byte below 0x80 is its own code point.
    const __m256i lo = _mm256_blendv_epi8(x, lookup_rows<false>(lo_rows, x, idx), x);
    const __m256i hi = _mm256_blendv_epi8(zero, lookup_rows<false>(hi_rows, x, idx), x);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), ones))) break;
    const __m256i units0 = _mm256_unpacklo_epi8(lo, hi), units1 = _mm256_unpackhi_epi8(lo, hi);
    auto *o = reinterpret_cast<__m256i *>(out + i);
    _mm256_storeu_si256(o, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(units0)));
    _mm256_storeu_si256(o + 1, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(units1)));
    _mm256_storeu_si256(o + 2, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(units0, 1)));
    _mm256_storeu_si256(o + 3, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(units1, 1)));
    i += 32;
  }
  return i;
}

// The cells of U+0000-U+00FF of an encode table for byte shuffles: the
// bytes in sixteen rows of sixteen (each twice, once for each lane), and a
// bit for each character that has one, eight to a byte, in two such rows.
// Built once per thread for the table last encoded with.
struct FirstBlock8 {
  const SbcsTable *table = nullptr;
  alignas(32) uint8_t bytes[16][32];
  alignas(32) uint8_t has[2][32];
};

const FirstBlock8 &first_block8(const SbcsTable &table, const uint16_t *first_block) {
  static thread_local FirstBlock8 split;
  if (split.table != &table) {
    split.table = &table;
    std::memset(split.has, 0, sizeof split.has);
    for (int c = 0; c < 256; c++)
      for (int lane = 0; lane < 2; lane++) {
        split.bytes[c >> 4][16 * lane + (c & 15)] = static_cast<uint8_t>(first_block[c]);
        if (first_block[c]) split.has[c >> 7][16 * lane + ((c >> 3) & 15)] |= static_cast<uint8_t>(1 << (c & 7));
      }
  }
  return split;
}

// Thirty-two characters a step, all below U+0100, through SPLIT's rows, and
// stored when each has a byte.  Returns the characters done, a multiple of
// 32, up to the first step that holds a character from U+0100 on or one
// without a byte, or fewer than 32 left.
__attribute__((target("avx2"))) size_t encode_first_block_avx2(const FirstBlock8 &split, const char32_t *in,
                                                               uint8_t *out, size_t n) {
  const __m256i above_ff = _mm256_set1_epi32(~0xFF), nibble = _mm256_set1_epi8(0x0F),
                low_bits = _mm256_set1_epi8(7), zero = _mm256_setzero_si256();
  const __m256i bit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                       1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i has0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(split.has[0]));
  const __m256i has1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(split.has[1]));
  size_t i = 0;
  while (n - i >= 32) {
    const auto *p = reinterpret_cast<const __m256i *>(in + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    const __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (!_mm256_testz_si256(any, above_ff)) break;
    // Packing works within lanes: the groups of four come out as A0 B0 C0
    // D0 A1 B1 C1 D1.
    const __m256i x = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d)), order);
    const __m256i row = _mm256_and_si256(_mm256_srli_epi16(x, 3), nibble);
    const __m256i flags = _mm256_blendv_epi8(_mm256_shuffle_epi8(has0, row), _mm256_shuffle_epi8(has1, row), x);
    const __m256i mine = _mm256_shuffle_epi8(bit, _mm256_and_si256(x, low_bits));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(flags, mine), zero))) break;
    const __m256i bytes = lookup_rows<true>(split.bytes, x, _mm256_and_si256(x, nibble));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), bytes);
    i += 32;
  }
  return i;
}

// GCC 12 takes the undefined upper half in its own 512-bit to 256-bit
// casts and extracts for an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// As decode_split16_avx2, with AVX-512BW: the 32 bytes of a step widened to
// 16 bits and looked up in SPLIT's units by permutes of 64 entries, chosen
// between by bits 6 and 7.  With FULL every byte is looked up, for a table
// whose lower half is not ASCII; without, the upper half only.
template <bool Full>
__attribute__((target("avx512bw,avx512f"))) size_t decode_split16_avx512(const Split16 &split,
                                                                         const uint8_t *in, char32_t *out,
                                                                         size_t n) {
  __m512i quarter[8];
  for (int q = 0; q < 8; q++) quarter[q] = _mm512_load_si512(split.units + 32 * q);
  const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80), invalid = _mm512_set1_epi16(-1);
  size_t i = 0;
  while (i < n) {
    if (n - i < 32) i = n - 32;
    const __m512i x = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)));
    const __mmask32 high = _mm512_test_epi16_mask(x, bit7), odd = _mm512_test_epi16_mask(x, bit6);
    const __m512i upper = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(quarter[4], x, quarter[5]), odd,
                                                _mm512_permutex2var_epi16(quarter[6], x, quarter[7]));
    __m512i units;
    if (Full) {
      const __m512i lower = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(quarter[0], x, quarter[1]), odd,
                                                  _mm512_permutex2var_epi16(quarter[2], x, quarter[3]));
      units = _mm512_mask_mov_epi16(lower, high, upper);
    } else {
      // A byte below 0x80 is its own code point.
      units = _mm512_mask_mov_epi16(x, high, upper);
    }
    if (_mm512_cmpeq_epi16_mask(units, invalid)) break;
    _mm512_storeu_si512(out + i, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(units)));
    _mm512_storeu_si512(out + i + 16, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(units, 1)));
    i += 32;
  }
  return i;
}
// Thirty-two characters a step, all below U+0100, through FIRST_BLOCK (the
// cells of U+0000-U+00FF) by 64-entry permutes chosen between by bits 6
// and 7, and stored when each has a byte.  Returns the characters done, a
// multiple of 32, up to the first step that holds a character from U+0100
// on or one without a byte, or fewer than 32 left.
__attribute__((target("avx512bw,avx512f"))) size_t encode_first_block_avx512(const uint16_t *first_block,
                                                                             const char32_t *in, uint8_t *out,
                                                                             size_t n) {
  __m512i quarter[8];
  for (int q = 0; q < 8; q++) quarter[q] = _mm512_loadu_si512(first_block + 32 * q);
  const __m512i above_ff = _mm512_set1_epi32(~0xFF);
  const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80), has = _mm512_set1_epi16(0x100);
  size_t i = 0;
  while (n - i >= 32) {
    const __m512i a = _mm512_loadu_si512(in + i), b = _mm512_loadu_si512(in + i + 16);
    if (_mm512_test_epi32_mask(_mm512_or_si512(a, b), above_ff)) break;
    const __m512i x = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(a)), _mm512_cvtepi32_epi16(b), 1);
    const __mmask32 high = _mm512_test_epi16_mask(x, bit7), odd = _mm512_test_epi16_mask(x, bit6);
    const __m512i lower = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(quarter[0], x, quarter[1]), odd,
                                                _mm512_permutex2var_epi16(quarter[2], x, quarter[3]));
    const __m512i upper = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(quarter[4], x, quarter[5]), odd,
                                                _mm512_permutex2var_epi16(quarter[6], x, quarter[7]));
    const __m512i cells = _mm512_mask_mov_epi16(lower, high, upper);
    if (_mm512_test_epi16_mask(cells, has) != 0xFFFFFFFFu) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm512_cvtepi16_epi8(cells));
    i += 32;
  }
  return i;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

#if CHSET_SBCS_AVX2
int sbcs_vector_level() { return vector_level.load(std::memory_order_relaxed); }

int sbcs_limit_vectors(int level) {
  const int most = level < kVectorMost ? (level < 0 ? 0 : level) : kVectorMost;
  vector_level.store(most, std::memory_order_relaxed);
  return most;
}
#else
int sbcs_vector_level() { return 0; }
int sbcs_limit_vectors(int) { return 0; }
#endif

DecodeResult sbcs_decode(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  const SbcsTable &table = *static_cast<const SbcsTable *>(data);
  const char32_t *const decode = table.decode;
  const size_t n = inlen < cap ? inlen : cap;
  size_t i = 0;
  // The invalid mark is the one cell with its top bit set, so the OR of
  // several cells shows whether one of them is invalid; bytes that hold one
  // are done again one at a time at the end, which stops at it.
  static_assert(kSbcsInvalid >> 31 == 1);
#if CHSET_SBCS_AVX2
  if (const int level = vector_level.load(std::memory_order_relaxed); level && n >= 32) {
    const Split16 &split = split16(table);
    if (split.fits) {
      if (level == 2)
        i = table.ascii_lower ? decode_split16_avx512<false>(split, in, out, n)
                              : decode_split16_avx512<true>(split, in, out, n);
      else if (table.ascii_lower)
        i = decode_split16_avx2(split, in, out, n);
    }
  }
#endif
#if defined(__SSE2__)
  if (table.ascii_lower) {
    // Sixteen bytes widened at once, which is right for the ASCII ones;
    // then the others, found by their top bits, through the table.
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
      auto *o = reinterpret_cast<__m128i *>(out + i);
      _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
      char32_t any = 0;
      for (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b)); high; high &= high - 1) {
        const size_t k = i + static_cast<size_t>(__builtin_ctz(high));
        const char32_t c = decode[in[k]];
        out[k] = c;
        any |= c;
      }
      if (any >> 31) break;
      i += 16;
    }
  }
#endif
  // Eight bytes at a time through the table, with one test for an invalid
  // byte among them: no branch per byte, so text that mixes ASCII with
  // other letters costs no mispredictions.
  while (n - i >= kRun) {
    char32_t any = 0;
    for (size_t k = 0; k < kRun; k++) {
      const char32_t c = decode[in[i + k]];
      out[i + k] = c;
      any |= c;
    }
    if (any >> 31) break;
    i += kRun;
  }
  for (; i < n; i++) {
    const char32_t c = decode[in[i]];
    if (c == kSbcsInvalid) {
      fill_starts(start, i);
      return {i, i, DecodeStatus::invalid, 1};
    }
    out[i] = c;
  }
  fill_starts(start, n);
  return {n, n, DecodeStatus::ok, 0};
}

EncodeResult sbcs_encode(CodecState &, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap) {
  // The table's fields in locals: stores to OUT may alias anything, and the
  // compiler would otherwise load them again after every byte written.
  const SbcsTable &table = *static_cast<const SbcsTable *>(data);
  const bool ascii_lower = table.ascii_lower;
  const uint32_t stage1_size = table.stage1_size;
  const auto *const stage1 = table.encode_stage1;
  const auto *const stage2 = table.encode_stage2;
  const size_t m = n < cap ? n : cap;
  size_t i = 0;
  // Eight characters at a time: all ASCII, copied where the lower half is
  // ASCII; or all below U+0100, looked up in the first block of the table
  // (a cell is 0x100 | byte, so the AND of eight cells shows whether each
  // has a byte) and stored only when each has one.  Any other eight go one
  // by one, which stops at a character without a byte.
  const uint16_t *const first_block = stage1_size ? stage2 + stage1[0] : nullptr;
#if CHSET_SBCS_AVX2
  // Where a vector step stops, the next 32 characters go the narrower ways.
  const int level = first_block && m >= 32 ? vector_level.load(std::memory_order_relaxed) : 0;
  const FirstBlock8 *const split = level == 1 ? &first_block8(table, first_block) : nullptr;
  size_t narrow_until = 0;
#endif
  while (i < m) {
#if CHSET_SBCS_AVX2
    if (level && i >= narrow_until && m - i >= 32) {
      i += level == 2 ? encode_first_block_avx512(first_block, in + i, out + i, m - i)
                      : encode_first_block_avx2(*split, in + i, out + i, m - i);
      narrow_until = i + 32;
      continue;
    }
#endif
    if (m - i >= kRun) {
#if defined(__SSE2__)
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 4));
      const __m128i any = _mm_or_si128(a, b);
      const __m128i zero = _mm_setzero_si128();
      const bool ascii = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), zero)) == 0xFFFF;
      const bool below_0100 = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 8), zero)) == 0xFFFF;
      if (ascii && ascii_lower) {
        const __m128i units = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
        i += kRun;
        continue;
      }
#else
      char32_t any = 0;
      for (size_t k = 0; k < kRun; k++) any |= in[i + k];
      const bool ascii = any < 0x80, below_0100 = any < 0x100;
      if (ascii && ascii_lower) {
        for (size_t k = 0; k < kRun; k++) out[i + k] = static_cast<uint8_t>(in[i + k]);
        i += kRun;
        continue;
      }
#endif
      if (below_0100 && first_block) {
        uint8_t bytes[kRun];
        unsigned all = 0x100;
        for (size_t k = 0; k < kRun; k++) {
          const uint16_t v = first_block[in[i + k]];
          bytes[k] = static_cast<uint8_t>(v);
          all &= v;
        }
        if (all) {
          std::memcpy(out + i, bytes, kRun);
          i += kRun;
          continue;
        }
      }
    }
    const size_t end = m - i > kRun ? i + kRun : m;
    for (; i < end; i++) {
      const char32_t c = in[i];
      const uint32_t hi = c >> 8;
      const uint16_t v = hi < stage1_size ? stage2[stage1[hi] + (c & 0xFF)] : 0;
      if (v == 0) return {i, i, EncodeStatus::unencodable};
      out[i] = static_cast<uint8_t>(v);
    }
  }
  if (m < n) return {m, m, EncodeStatus::no_room};
  return {n, n, EncodeStatus::ok};
}

}  // namespace chset
