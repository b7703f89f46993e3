// The 32-byte windows of the double-byte decoders (see dbcs_windows.h).
//
// Each window stores its values a group of eight lanes at a time, the last
// group reaching up to eight values past the window's own.  A window has at
// least sixteen values, so the next window's values cover all of that; the
// eight values past the last window of a run are read before its stores and
// put back after them.
#include "kernels/dbcs_windows.h"

#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_DBCS_SIMD 1
#endif

namespace chset {

void DbcsWindows::build() const {
  // Two cells past the end: a gather reads four bytes at each cell.
  uint16_t *cells = new uint16_t[65536 + 2]();
  for (unsigned lead = 0; lead < 256; lead++)
    for (unsigned trail = 0; trail < 256; trail++) {
      const char32_t c = pair_(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (c > 0xFFFF) {
        delete[] cells;
        return;
      }
      cells[lead << 8 | trail] = static_cast<uint16_t>(c);
    }
  cells_.store(cells, std::memory_order_release);
}

#if CHSET_DBCS_SIMD

namespace {

// For each 8-bit mask of lanes to keep, the lanes in order, and how many.
struct Compactions {
  alignas(8) uint8_t lane[256][8];
  uint8_t count[256];
};

constexpr Compactions make_compactions() {
  Compactions c{};
  for (unsigned keep = 0; keep < 256; keep++) {
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; lane++)
      if (keep >> lane & 1) c.lane[keep][n++] = static_cast<uint8_t>(lane);
    c.count[keep] = static_cast<uint8_t>(n);
  }
  return c;
}

constexpr Compactions kCompactions = make_compactions();

// Bytes of V in [LO, LO + SPAN], as 0xFF.
__attribute__((target("avx2"))) inline __m256i in_range(__m256i v, uint8_t lo, uint8_t span) {
  const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(span))), d);
}

__attribute__((target("avx2"))) inline __m256i load8(const uint8_t *p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

__attribute__((target("avx2,popcnt,bmi"))) DbcsWindowRun
windows_avx2(const uint16_t *cells, const uint8_t range[4], const uint8_t *in, size_t inlen,
             char32_t *out, size_t *start, size_t base, size_t cap) {
  const int *const table = reinterpret_cast<const int *>(cells);
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i zero = _mm256_setzero_si256();
  const uint8_t lo1 = range[0], span1 = static_cast<uint8_t>(range[1] - range[0]);
  const uint8_t lo2 = range[2], span2 = static_cast<uint8_t>(range[3] - range[2]);
  size_t i = 0, k = 0, skip = 0;
  bool stored = false;
  __m256i past = zero, past_start0 = zero, past_start1 = zero;
  while (inlen - i >= kDbcsWindowInput && cap - k >= kDbcsWindowRoom) {
    const uint8_t *const w = in + i;
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w));
    const uint64_t can_lead = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(in_range(b, lo1, span1), in_range(b, lo2, span2))));
    const uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(b));
    // Runs of bytes that may lead: those starting at an odd offset are
    // cleared by adding their first bit (the carry stops past the run).
    const uint64_t run_starts = can_lead & ~(can_lead << 1);
    const uint64_t odd_runs = can_lead & ~(can_lead + (run_starts & 0xAAAAAAAAu));
    uint64_t leads = ((can_lead & ~odd_runs) & 0x55555555u) | (odd_runs & 0xAAAAAAAAu);
    // A pair cut by the window's end waits for the next window.
    const unsigned length = 32 - static_cast<unsigned>(leads >> 31);
    leads &= 0x7FFFFFFFu;
    const uint64_t window = (uint64_t{1} << length) - 1;
    const uint64_t trails = leads << 1;
    const uint64_t keep = window & ~trails;
    uint64_t flaws = keep & ~leads & high;
    __m256i value[4];
    for (int g = 0; g < 4; g++) {
      const __m256i lead_byte = load8(w + 8 * g);
      const __m256i trail_byte = load8(w + 8 * g + 1);
      const __m256i is_lead = _mm256_cmpeq_epi32(
          _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(leads >> (8 * g) & 0xFF)), bit), bit);
      const __m256i index = _mm256_or_si256(_mm256_slli_epi32(lead_byte, 8), trail_byte);
      const __m256i cell = _mm256_and_si256(_mm256_i32gather_epi32(table, index, 2), low16);
      const __m256i unmapped = _mm256_and_si256(is_lead, _mm256_cmpeq_epi32(cell, zero));
      flaws |= uint64_t{static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(unmapped)))}
               << (8 * g);
      value[g] = _mm256_permutevar8x32_epi32(
          _mm256_blendv_epi8(lead_byte, cell, is_lead),
          load8(kCompactions.lane[keep >> (8 * g) & 0xFF]));
    }
    if (flaws & window) {
      skip = static_cast<size_t>(__builtin_ctzll(flaws & window)) + 1;
      break;
    }
    const size_t n = static_cast<size_t>(__builtin_popcountll(keep));
    past = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + k + n));
    if (start) {
      past_start0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(start + k + n));
      past_start1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(start + k + n + 4));
    }
    size_t at = k;
    for (int g = 0; g < 4; g++) {
      const unsigned m = static_cast<unsigned>(keep >> (8 * g) & 0xFF);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + at), value[g]);
      if (start) {
        const __m256i offset = _mm256_add_epi32(load8(kCompactions.lane[m]),
                                                _mm256_set1_epi32(8 * g));
        const __m256i from = _mm256_set1_epi64x(static_cast<long long>(base + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + at),
                            _mm256_add_epi64(from, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(offset))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + at + 4),
                            _mm256_add_epi64(from, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(offset, 1))));
      }
      at += kCompactions.count[m];
    }
    k = at;
    i += length;
    stored = true;
  }
  if (stored) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), past);
    if (start) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + k), past_start0);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + k + 4), past_start1);
    }
  }
  return {i, k, skip};
}

}  // namespace

bool DbcsWindows::available() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  return avx2 && fast_paths();
}

DbcsWindowRun DbcsWindows::run(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                               size_t base, size_t cap) const {
  const uint8_t range[4] = {lo1_, hi1_, lo2_, hi2_};
  return windows_avx2(cells_.load(std::memory_order_relaxed), range, in, inlen, out, start, base,
                      cap);
}

#else

bool DbcsWindows::available() { return false; }

DbcsWindowRun DbcsWindows::run(const uint8_t *, size_t, char32_t *, size_t *, size_t,
                               size_t) const {
  return {0, 0, 0};
}

#endif

}  // namespace chset
