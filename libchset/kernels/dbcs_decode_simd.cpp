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
#include "kernels/cpu.h"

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

// In each run of bytes that may lead (CAN), those at even offsets from the
// run's start: runs starting at an odd offset are cleared by adding their
// first bit, whose carry stops past the run.
inline uint64_t leads_of(uint64_t can) {
  const uint64_t run_starts = can & ~(can << 1);
  const uint64_t odd_runs = can & ~(can + (run_starts & 0xAAAAAAAAAAAAAAAAu));
  return ((can & ~odd_runs) & 0x5555555555555555u) | (odd_runs & 0xAAAAAAAAAAAAAAAAu);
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
    uint64_t leads = leads_of(can_lead);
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

// The same windows 64 bytes at a time with AVX-512 (BW, VBMI2).  Only the
// pairs are looked up: their indexes are packed under the mask of leads
// before a gather of sixteen lanes for each half of the window, and their
// cells spread back among the window's ASCII bytes by an expand, so that a
// window gathers half the lanes that the 32-byte ones gather for the same
// text, and a lane only where a pair is.  Windows step 64 bytes whatever
// they hold: a lead in the last byte takes the byte past the window as its
// trail, and the next window starts with that trail (CARRY), so where a
// window begins never waits on the last one's classification.  The values
// are stored under a mask, exactly.
#define CHSET_DBCS_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt,bmi,bmi2"

// GCC 12 takes the undefined upper half in its own 512-bit to 256-bit
// casts and extracts for an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

constexpr size_t kWideWindowInput = 65;

// Half H (0 or 1) and quarter Q (0 to 3) of a vector, for loops over them:
// the extracts take constants only.
__attribute__((target(CHSET_DBCS_AVX512))) inline __m256i half_of(__m512i v, int h) {
  return h == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1);
}

__attribute__((target(CHSET_DBCS_AVX512))) inline __m128i quarter_of(__m512i v, int q) {
  switch (q) {
    case 0: return _mm512_castsi512_si128(v);
    case 1: return _mm512_extracti32x4_epi32(v, 1);
    case 2: return _mm512_extracti32x4_epi32(v, 2);
    default: return _mm512_extracti32x4_epi32(v, 3);
  }
}

template <bool WithStarts>
__attribute__((target(CHSET_DBCS_AVX512))) DbcsWindowRun
windows_avx512(const uint16_t *cells, const uint8_t range[4], const uint8_t *in, size_t inlen,
               char32_t *out, size_t *start, size_t base, size_t cap) {
  if (!WithStarts) start = nullptr;
  const int *const table = reinterpret_cast<const int *>(cells);
  const __m512i lo1 = _mm512_set1_epi8(static_cast<char>(range[0]));
  const __m512i span1 = _mm512_set1_epi8(static_cast<char>(range[1] - range[0]));
  const __m512i lo2 = _mm512_set1_epi8(static_cast<char>(range[2]));
  const __m512i span2 = _mm512_set1_epi8(static_cast<char>(range[3] - range[2]));
  const __m512i low16 = _mm512_set1_epi32(0xFFFF);
  const __m512i offsets = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  size_t i = 0, k = 0, skip = 0;
  uint64_t carry = 0;  // the window's first byte is the trail of the last one's pair
  while (inlen - i >= kWideWindowInput && cap > k) {
    const uint8_t *const w = in + i;
    const __m512i b = _mm512_loadu_si512(w);
    const __m512i next = _mm512_loadu_si512(w + 1);
    const uint64_t can_lead = _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, lo1), span1) |
                              _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, lo2), span2);
    const uint64_t high = _mm512_movepi8_mask(b);
    const uint64_t leads_free = leads_of(can_lead), leads_after = leads_of(can_lead & ~uint64_t{1});
    const uint64_t leads = carry ? leads_after : leads_free;
    const uint64_t keep = ~(leads << 1 | carry);
    uint64_t flaws = keep & ~leads & high;
    // Each half's kept characters, as 16-bit values in order: the ASCII
    // bytes themselves, the pairs' cells expanded into their places.
    __m512i value[2];
    for (int h = 0; h < 2; h++) {
      const uint32_t lead = static_cast<uint32_t>(leads >> (32 * h));
      const uint32_t kept = static_cast<uint32_t>(keep >> (32 * h));
      const __m512i byte = _mm512_cvtepu8_epi16(half_of(b, h));
      const __m512i pair = _mm512_or_si512(_mm512_slli_epi16(byte, 8),
                                           _mm512_cvtepu8_epi16(half_of(next, h)));
      // At most sixteen leads in 32 bytes: one gather.
      const __m512i index = _mm512_cvtepu16_epi32(
          _mm512_castsi512_si256(_mm512_maskz_compress_epi16(lead, pair)));
      const __mmask16 pairs = static_cast<__mmask16>(_bzhi_u32(0xFFFF, static_cast<unsigned>(__builtin_popcount(lead))));
      const __m512i cell = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), pairs, index, table, 2);
      const uint32_t unmapped = _mm512_mask_testn_epi32_mask(pairs, cell, low16);
      flaws |= uint64_t{_pdep_u32(unmapped, lead)} << (32 * h);
      value[h] = _mm512_mask_expand_epi16(_mm512_maskz_compress_epi16(kept, byte), _pext_u32(lead, kept),
                                          _mm512_castsi256_si512(_mm512_cvtepi32_epi16(cell)));
    }
    const size_t n = static_cast<size_t>(__builtin_popcountll(keep));
    size_t take = n;
    if (flaws || n > cap - k) {
      // The last window of the run: the values before its first flaw, as
      // many as there is room for.  The flawed character is the scalar
      // loop's.
      const uint64_t before_flaw = flaws ? (flaws & (0 - flaws)) - 1 : ~uint64_t{0};
      const size_t sound = static_cast<size_t>(__builtin_popcountll(keep & before_flaw));
      take = sound < cap - k ? sound : cap - k;
    }
    const size_t first = static_cast<size_t>(__builtin_popcount(static_cast<uint32_t>(keep)));
    const size_t count[2] = {take < first ? take : first, take < first ? 0 : take - first};
    size_t at = k;
    for (int h = 0; h < 2; h++) {
      const uint32_t stored = _bzhi_u32(~0u, static_cast<unsigned>(count[h]));
      _mm512_mask_storeu_epi32(out + at, static_cast<__mmask16>(stored),
                               _mm512_cvtepu16_epi32(_mm512_castsi512_si256(value[h])));
      _mm512_mask_storeu_epi32(out + at + 16, static_cast<__mmask16>(stored >> 16),
                               _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(value[h], 1)));
      if (start) {
        const __m512i from = _mm512_set1_epi64(static_cast<long long>(base + i + 32 * h));
        const __m512i lanes =
            _mm512_maskz_compress_epi16(static_cast<uint32_t>(keep >> (32 * h)), offsets);
        for (int q = 0; q < 4; q++)
          _mm512_mask_storeu_epi64(start + at + 8 * q, static_cast<__mmask8>(stored >> (8 * q)),
                                   _mm512_add_epi64(from, _mm512_cvtepu16_epi64(quarter_of(lanes, q))));
      }
      at += count[h];
    }
    k = at;
    if (take < n) {
      i += static_cast<size_t>(__builtin_ctzll(_pdep_u64(uint64_t{1} << take, keep)));
      carry = 0;
      skip = flaws ? 1 : 0;
      return {i, k, skip};
    }
    i += 64;
    carry = leads >> 63;
  }
  return {i + carry, k, 0};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

namespace {

const bool dbcs_avx2 = cpu_has(CpuLevel::avx2);
const bool dbcs_avx512 = cpu_has(CpuLevel::avx512);
std::atomic<int> widest{2};

}  // namespace

bool DbcsWindows::available() { return dbcs_avx2 && fast_paths(); }

void set_dbcs_windows_level(int level) { widest.store(level, std::memory_order_relaxed); }

DbcsWindowRun DbcsWindows::run(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                               size_t base, size_t cap) const {
  const uint8_t range[4] = {lo1_, hi1_, lo2_, hi2_};
  const uint16_t *const cells = cells_.load(std::memory_order_relaxed);
  DbcsWindowRun run{0, 0, 0};
  if (dbcs_avx512 && widest.load(std::memory_order_relaxed) >= 2) {
    run = start ? windows_avx512<true>(cells, range, in, inlen, out, start, base, cap)
                : windows_avx512<false>(cells, range, in, inlen, out, start, base, cap);
    // The last bytes, too few for a wide window, go to the narrow ones.
    if (run.skip || run.produced == cap || inlen - run.consumed < kDbcsWindowInput ||
        cap - run.produced < kDbcsWindowRoom)
      return run;
  }
  const size_t i = run.consumed, k = run.produced;
  const DbcsWindowRun rest =
      start ? windows_avx2<true>(cells, range, in + i, inlen - i, out + k, start + k, base + i, cap - k)
            : windows_avx2<false>(cells, range, in + i, inlen - i, out + k, nullptr, base + i, cap - k);
  return {i + rest.consumed, k + rest.produced, rest.skip};
}

#else

bool DbcsWindows::available() { return false; }

void set_dbcs_windows_level(int) {}

DbcsWindowRun DbcsWindows::run(const uint8_t *, size_t, char32_t *, size_t *, size_t,
                               size_t) const {
  return {0, 0, 0};
}

#endif

}  // namespace chset
