// The 32-byte windows of the double-byte decoders (see dbcs_windows.h).
//
// Each window stores its values a group of eight lanes at a time, the last
// group reaching up to eight values past the window's own.  A window has at
// least sixteen values, so the next window's values cover all of that; the
// eight values past the last window of a run are read before its stores and
// put back after them.  A window with a flaw, or without room for eight
// values past its own, is the last of its run: it takes the values before
// the flaw, as many as there is room for, and stores exactly those, with
// masked stores.
#include "kernels/dbcs_windows.h"

#include <cstdlib>
#include <cstring>

#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_DBCS_SIMD 1
#endif

namespace chset {

void DbcsWindows::build() const {
  // Two cells past the end: a gather reads four bytes at each cell.  Row 0
  // (0x00 never leads) holds the ASCII bytes themselves, so that one gather
  // gives the values of ASCII bytes and pairs alike.  The rows of bytes that
  // do not lead are left zero, untouched pages of the allocation.
  auto *cells = static_cast<uint16_t *>(std::calloc(65536 + 2, sizeof(uint16_t)));
  if (cells) {
    for (unsigned lead = 0x80; lead < 256; lead++) {
      if ((lead < lo1_ || lead > hi1_) && (lead < lo2_ || lead > hi2_)) continue;
      if (!row_(static_cast<uint8_t>(lead), cells + (lead << 8))) {
        std::free(cells);
        cells = nullptr;
        break;
      }
    }
  }
  if (cells)
    for (unsigned b = 0; b < 0x80; b++) cells[b] = static_cast<uint16_t>(b);
  cells_.store(cells, std::memory_order_release);
  built_.store(true, std::memory_order_release);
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

__attribute__((target("avx2"))) inline __m256i load4_wide(const uint8_t *p) {
  uint32_t four;
  std::memcpy(&four, p, 4);
  return _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(four)));
}

// Puts back the eight values (and start offsets) that lay past a window's.
__attribute__((target("avx2"))) inline void restore(__m256i past, __m256i past_start0,
                                                    __m256i past_start1, char32_t *out,
                                                    size_t *start) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), past);
  if (start) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(start), past_start0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + 4), past_start1);
  }
}

// WITH_STARTS: START is not null (a separate copy without the offsets keeps
// the common one's values in registers).
template <bool WithStarts>
__attribute__((target("avx2,popcnt,bmi,bmi2"))) DbcsWindowRun
windows_avx2(const uint16_t *cells, const uint8_t range[4], const uint8_t *in, size_t inlen,
             char32_t *out, size_t *start, size_t base, size_t cap) {
  if (!WithStarts) start = nullptr;
  const int *const table = reinterpret_cast<const int *>(cells);
  const __m256i ascii = _mm256_set1_epi32(0x7F);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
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
    // Each byte's value as the start of a character: its pair's cell when
    // it is above 0x7F, its cell in row 0 when it is ASCII.
    __m256i value[4];
    uint64_t unmapped = 0;
    for (int g = 0; g < 4; g++) {
      const __m256i byte = load8(w + 8 * g);
      const __m256i pair = _mm256_or_si256(_mm256_slli_epi32(byte, 8), load8(w + 8 * g + 1));
      const __m256i index = _mm256_blendv_epi8(byte, pair, _mm256_cmpgt_epi32(byte, ascii));
      const __m256i cell = _mm256_and_si256(_mm256_i32gather_epi32(table, index, 2), low16);
      unmapped |= uint64_t{static_cast<uint32_t>(_mm256_movemask_ps(
                      _mm256_castsi256_ps(_mm256_cmpeq_epi32(cell, zero))))}
                  << (8 * g);
      const __m256i lanes = load8(kCompactions.lane[keep >> (8 * g) & 0xFF]);
      value[g] = _mm256_permutevar8x32_epi32(cell, lanes);
    }
    flaws |= unmapped & leads;
    const size_t n = static_cast<size_t>(__builtin_popcountll(keep));
    flaws &= window;
    if (flaws || cap - k < n + 8) {
      // The last window of the run: the values before its first flaw, as
      // many as there is room for, stored exactly, after what lay past the
      // previous window is put back.  The flawed character is the scalar
      // loop's.
      if (stored) restore(past, past_start0, past_start1, out + k, start ? start + k : nullptr);
      stored = false;
      const uint64_t before_flaw = flaws ? (flaws & (0 - flaws)) - 1 : window;
      const size_t sound = static_cast<size_t>(__builtin_popcountll(keep & before_flaw));
      const size_t take = sound < cap - k ? sound : cap - k;
      skip = flaws ? 1 : 0;
      const unsigned used = take == n ? length
                                      : static_cast<unsigned>(__builtin_ctz(_pdep_u32(
                                            1u << take, static_cast<uint32_t>(keep))));
      size_t left = take;
      for (int g = 0; g < 4 && left; g++) {
        const unsigned m = static_cast<unsigned>(keep >> (8 * g) & 0xFF);
        const size_t c = kCompactions.count[m] < left ? kCompactions.count[m] : left;
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(c)), iota);
        _mm256_maskstore_epi32(reinterpret_cast<int *>(out + k), lanes, value[g]);
        if (start) {
          const __m256i from = _mm256_set1_epi64x(static_cast<long long>(base + i + 8 * g));
          const uint8_t *offsets = kCompactions.lane[m];
          _mm256_maskstore_epi64(reinterpret_cast<long long *>(start + k),
                                 _mm256_cvtepi32_epi64(_mm256_castsi256_si128(lanes)),
                                 _mm256_add_epi64(from, load4_wide(offsets)));
          _mm256_maskstore_epi64(reinterpret_cast<long long *>(start + k + 4),
                                 _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lanes, 1)),
                                 _mm256_add_epi64(from, load4_wide(offsets + 4)));
        }
        k += c;
        left -= c;
      }
      i += used;
      break;
    }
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
        // The offsets of the kept lanes, widened as they are loaded.
        const __m256i from = _mm256_set1_epi64x(static_cast<long long>(base + i + 8 * g));
        const uint8_t *lanes = kCompactions.lane[m];
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + at),
                            _mm256_add_epi64(from, load4_wide(lanes)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(start + at + 4),
                            _mm256_add_epi64(from, load4_wide(lanes + 4)));
      }
      at += kCompactions.count[m];
    }
    k = at;
    i += length;
    stored = true;
  }
  if (stored) restore(past, past_start0, past_start1, out + k, start ? start + k : nullptr);
  return {i, k, skip};
}

}  // namespace

bool DbcsWindows::available() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return avx2 && fast_paths();
}

DbcsWindowRun DbcsWindows::run(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                               size_t base, size_t cap) const {
  const uint8_t range[4] = {lo1_, hi1_, lo2_, hi2_};
  const uint16_t *const cells = cells_.load(std::memory_order_relaxed);
  return start ? windows_avx2<true>(cells, range, in, inlen, out, start, base, cap)
               : windows_avx2<false>(cells, range, in, inlen, out, start, base, cap);
}

#else

bool DbcsWindows::available() { return false; }

DbcsWindowRun DbcsWindows::run(const uint8_t *, size_t, char32_t *, size_t *, size_t,
                               size_t) const {
  return {0, 0, 0};
}

#endif

}  // namespace chset
