// Piece encoders for the two-stage tables of the East Asian codecs.
//
// The vector one takes eight characters a step: ASCII found by one compare,
// the two table stages looked up for all lanes by gathers (ASCII lanes keep
// their own value), and the step left to the scalar loop when a lane has no
// code or lies past the code space.  Each code's length (1 to 3) is found
// per lane by two compares; for each half of four codes a shuffle chosen by
// their lengths packs their bytes, first byte first, and the two halves are
// stored one after the other.
#include <cstring>

#include "kernels/dbcs_encode.h"
#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_DBCS_SIMD 1
#endif

namespace chset {

size_t dbcs_piece_scalar(const DbcsTable &table, const char32_t *in, size_t n, uint8_t *scratch,
                         size_t &bytes) {
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    // ASCII or the table's code, chosen with a mask rather than a branch:
    // a branch on the length would keep mispredicting in East Asian text
    // mixed with ASCII and one-byte kana.  Each code is stored as four
    // bytes, of which its length count.
    const uint32_t ascii = 0u - (c < 0x80);
    const uint32_t code = (c & ascii) | (dbcs_encode(table, c) & ~ascii);
    if (code == 0 && c != 0) break;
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

// For four codes held little-endian in 32-bit lanes, indexed by the lanes
// whose code has a second byte (bits 0-3) and a third byte (bits 4-7): the
// shuffle that packs their bytes, first byte first.
struct PackShuffles {
  alignas(16) uint8_t s[256][16];
};

constexpr PackShuffles make_pack_shuffles() {
  PackShuffles p{};
  for (int idx = 0; idx < 256; idx++) {
    int k = 0;
    for (int j = 0; j < 4; j++) {
      const int len = 1 + ((idx >> j) & 1) + ((idx >> (4 + j)) & 1);
      for (int b = len - 1; b >= 0; b--) p.s[idx][k++] = static_cast<uint8_t>(4 * j + b);
    }
    while (k < 16) p.s[idx][k++] = 0x80;
  }
  return p;
}

constexpr PackShuffles pack_shuffles = make_pack_shuffles();

CHSET_AVX2 size_t piece_avx2(const DbcsTable &table, const char32_t *in, size_t n,
                             uint8_t *scratch, size_t &bytes) {
  const uint32_t *const stage1 = table.encode_stage1;  // held in registers: the stores
  const uint32_t *const stage2 = table.encode_stage2;  // to SCRATCH may alias anything
  const __m256i ascii_max = _mm256_set1_epi32(0x7F);
  const __m256i cp_max = _mm256_set1_epi32(0x10FFFF);
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i two_max = _mm256_set1_epi32(0xFFFF);
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0, w = 0;
  for (; n - i >= 8; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i ascii = _mm256_cmpeq_epi32(_mm256_max_epu32(c, ascii_max), ascii_max);
    const __m256i in_space = _mm256_cmpeq_epi32(_mm256_max_epu32(c, cp_max), cp_max);
    if (_mm256_movemask_epi8(in_space) != -1) break;
    // Both stages looked up for every lane by independent loads; ASCII lanes
    // keep their own value.
    // In the code space a character's row (cp >> 8) is its second and third
    // bytes in memory, and its column its first: each lane takes two narrow
    // loads, no shift and no mask.
    alignas(32) uint32_t cells[8];
    const uint8_t *const bytes_in = reinterpret_cast<const uint8_t *>(in + i);
    for (int j = 0; j < 8; j++) {
      uint16_t row;
      std::memcpy(&row, bytes_in + 4 * j + 1, 2);
      cells[j] = stage2[stage1[row] + bytes_in[4 * j]];
    }
    const __m256i code =
        _mm256_blendv_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(cells)), c, ascii);
    const __m256i none = _mm256_andnot_si256(ascii, _mm256_cmpeq_epi32(code, zero));
    if (!_mm256_testz_si256(none, none)) break;
    // Per half, the lanes with a second byte and those with a third, as
    // the low and high nibble of a byte: packed to bytes and gathered by
    // one movemask.
    const __m256i more = _mm256_packs_epi32(_mm256_cmpgt_epi32(code, low_byte),
                                            _mm256_cmpgt_epi32(code, two_max));
    const unsigned masks =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(more, more)));
    const unsigned lo = masks & 0xFF, hi = (masks >> 16) & 0xFF;
    const __m256i shuffle = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(pack_shuffles.s[lo]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(pack_shuffles.s[hi])), 1);
    const __m256i packed = _mm256_shuffle_epi8(code, shuffle);
    const size_t lo_bytes = 4 + static_cast<size_t>(__builtin_popcount(lo));
    const size_t hi_bytes = 4 + static_cast<size_t>(__builtin_popcount(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + w), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(scratch + w + lo_bytes),
                     _mm256_extracti128_si256(packed, 1));
    w += lo_bytes + hi_bytes;
  }
  size_t tail_bytes;
  const size_t taken = dbcs_piece_scalar(table, in + i, n - i, scratch + w, tail_bytes);
  bytes = w + tail_bytes;
  return i + taken;
}

}  // namespace

DbcsPieceFn dbcs_piece_avx2() {
  const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return supported ? piece_avx2 : nullptr;
}

#else

DbcsPieceFn dbcs_piece_avx2() { return nullptr; }

#endif

DbcsPieceFn dbcs_piece_encoder() {
  static const DbcsPieceFn best = dbcs_piece_avx2() ? dbcs_piece_avx2() : dbcs_piece_scalar;
  return best;
}

DbcsRun dbcs_encode_pieces(const DbcsTable &table, const char32_t *in, size_t n, uint8_t *out,
                           size_t cap) {
  // Without fast paths the codec's own loop does it all.
  if (!fast_paths()) return {0, 0, true};
  const DbcsPieceFn piece_fn = dbcs_piece_encoder();
  uint8_t scratch[kDbcsScratch];
  size_t i = 0, w = 0;
  while (i < n) {
    const size_t piece = n - i < kDbcsPiece ? n - i : kDbcsPiece;
    size_t bytes;
    const size_t taken = piece_fn(table, in + i, piece, scratch, bytes);
    if (bytes > cap - w) return {i, w, true};
    std::memcpy(out + w, scratch, bytes);
    i += taken;
    w += bytes;
    if (taken < piece) break;
  }
  return {i, w, false};
}

}  // namespace chset
