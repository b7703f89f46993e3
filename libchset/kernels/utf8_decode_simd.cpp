// Decoding UTF-8 text of ASCII, two- and three-byte sequences (alphabets
// and East Asian scripts alike) a vector window at a time: sixteen bytes
// with SSSE3, thirty-two with AVX2, sixty-four with AVX-512 (those are
// described where they stand; what follows is of the others).
//
// A window is taken from a character boundary, up to the first sequence
// that would end past it (that one waits for the next window).  Every byte
// that begins a character gives its value in a 16-bit lane; a shuffle chosen
// by the positions of those bytes packs the lanes of each group of eight
// together, and they are widened to scalar values as they are stored (the
// thirty-two-byte windows also store them as they are, UTF-16 code units,
// for the runs converted straight into UTF-16LE).
// Whatever the windows do not take (four-byte sequences, ill-formed or
// cut-off ones) the scalar decoder takes from where they stop, so the
// results are exactly its own.
//
// The stores of a window write whole groups of eight values, the last of
// them past the window's own values, which the next window's stores cover
// again.  Neither kind leaves anything changed past the values it reports:
// the sixteen-byte windows store lane by lane the last window of a run and
// any window followed by one of fewer than eight values; the thirty-two-byte
// windows keep what lay past a window's values and put it back when no
// window follows.
#include <type_traits>

#include "kernels/cpu.h"
#include "kernels/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_UTF8_SIMD 1
#endif

namespace chset {

#if CHSET_UTF8_SIMD

namespace {

// For each 8-bit mask of lanes to keep, the shuffle that packs those 16-bit
// lanes to the front, and how many they are.
struct Compactions {
  alignas(16) uint8_t mask[256][16];
  uint8_t count[256];
};

constexpr Compactions make_compactions() {
  Compactions c{};
  for (unsigned keep = 0; keep < 256; keep++) {
    unsigned n = 0;
    for (unsigned lane = 0; lane < 8; lane++)
      if (keep >> lane & 1) {
        c.mask[keep][2 * n] = static_cast<uint8_t>(2 * lane);
        c.mask[keep][2 * n + 1] = static_cast<uint8_t>(2 * lane + 1);
        n++;
      }
    for (unsigned b = 2 * n; b < 16; b++) c.mask[keep][b] = 0x80;
    c.count[keep] = static_cast<uint8_t>(n);
  }
  return c;
}

constexpr Compactions kCompactions = make_compactions();

// ---- Sixteen-byte windows (SSSE3) ----

// The flaws found by nibble lookups, the same for both kinds of window:
// bit 0 an overlong two-byte form (0xC0, 0xC1), bit 1 an overlong
// three-byte form (0xE0 before 0x80-0x9F), bit 2 a surrogate (0xED before
// 0xA0-0xBF), bit 3 a four-byte lead or a byte that is not UTF-8
// (0xF0-0xFF); a byte is flawed when the three lookups share a bit.  By
// the high nibble N of the byte, its low nibble, the high nibble of the
// next byte.
constexpr uint8_t flaw_high_of(unsigned n) { return n == 12 ? 0x01 : n == 14 ? 0x06 : n == 15 ? 0x08 : 0x00; }
constexpr uint8_t flaw_low_of(unsigned n) {
  return static_cast<uint8_t>(0x08 | (n <= 1 ? 0x01 : 0) | (n == 0 ? 0x02 : 0) | (n == 13 ? 0x04 : 0));
}
constexpr uint8_t flaw_next_of(unsigned n) {
  return static_cast<uint8_t>(0x09 | (n == 8 || n == 9 ? 0x02 : 0) | (n == 10 || n == 11 ? 0x04 : 0));
}

// A window that qualifies: its values packed per group of eight, how many
// each group has, its length in bytes.
struct Window16 {
  __m128i group[2];
  unsigned count[2];
  unsigned length;
};

// Per high nibble of a byte (0-7 ASCII, 8-B continuation, C-D lead of two,
// E lead of three, F lead of four or not UTF-8), or per low nibble, the
// tables of the byte shuffles of the sixteen-byte windows.
struct Ssse3Tables {
  // 0x80 marks the continuation bytes (and 0xF0-0xFF, flawed anyway).
  alignas(16) uint8_t cont[16];
  // 0xF0 marks the leads of three and masks their top four bits.
  alignas(16) uint8_t top[16];
  // The masks of a value's parts: the lead's five bits and the next byte's
  // six in a two-byte value, the two next bytes' six in a three-byte one,
  // the byte itself in ASCII.
  alignas(16) uint8_t two_lead[16];
  alignas(16) uint8_t two_next[16];
  alignas(16) uint8_t three_next[16];
  alignas(16) uint8_t ascii[16];
  // The flaws (flaw_high_of and the others).
  alignas(16) uint8_t flaw_high[16];
  alignas(16) uint8_t flaw_low[16];
  alignas(16) uint8_t flaw_next[16];
};

constexpr Ssse3Tables make_ssse3_tables() {
  Ssse3Tables t{};
  for (unsigned n = 0; n < 16; n++) {
    t.cont[n] = (n >= 8 && n < 12) || n == 15 ? 0x80 : 0x00;
    t.top[n] = n == 14 ? 0xF0 : 0x00;
    t.two_lead[n] = n == 12 || n == 13 ? 0x1F : 0x00;
    t.two_next[n] = n == 12 || n == 13 ? 0x3F : 0x00;
    t.three_next[n] = n == 14 ? 0x3F : 0x00;
    t.ascii[n] = n < 8 ? 0x7F : 0x00;
    t.flaw_high[n] = flaw_high_of(n);
    t.flaw_low[n] = flaw_low_of(n);
    t.flaw_next[n] = flaw_next_of(n);
  }
  return t;
}

constexpr Ssse3Tables kSsse3 = make_ssse3_tables();

// TABLE[INDEX] for each byte of INDEX (0-15 each).
__attribute__((target("ssse3"))) inline __m128i lookup(const uint8_t *table, __m128i index) {
  return _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(table)), index);
}

// Whether the sixteen bytes at IN (18 readable) begin a window: each byte
// ASCII, a lead of two or three bytes (0xC2-0xDF, 0xE0-0xEF) followed by its
// continuation bytes, or one of those, with no overlong form and no
// surrogate.  Fills W when they do.
__attribute__((target("ssse3"))) inline bool window_16(const uint8_t *in, Window16 &w) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 1));
  const __m128i n2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2));
  const __m128i high_nibble = _mm_and_si128(_mm_srli_epi16(b, 4), nibble);
  const __m128i top = lookup(kSsse3.top, high_nibble);
  const __m128i flaws =
      _mm_and_si128(_mm_and_si128(lookup(kSsse3.flaw_high, high_nibble), lookup(kSsse3.flaw_low, _mm_and_si128(b, nibble))),
                    lookup(kSsse3.flaw_next, _mm_and_si128(_mm_srli_epi16(n1, 4), nibble)));
  const unsigned upper = static_cast<unsigned>(_mm_movemask_epi8(b));
  const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(lookup(kSsse3.cont, high_nibble)));
  const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(top));
  const unsigned flawed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(flaws, _mm_setzero_si128()))) ^ 0xFFFF;
  const unsigned lead = upper & ~cont, two = lead & ~three;
  // A sequence that does not end inside the window waits for the next:
  // the window stops at the first such lead.
  const unsigned tail = (two & 0x8000) | (three & 0xC000);
  const unsigned length = tail ? static_cast<unsigned>(__builtin_ctz(tail)) : 16;
  // The continuation bytes exactly those that the leads call for, up to
  // the waiting lead (no lead before may call for it), and no flaw.
  const unsigned expected = lead << 1 | three << 2;
  if (((cont ^ expected) | flawed) & ((2u << length) - 1)) return false;
  // Each byte's value as the start of a character, in 16-bit lanes: the
  // low twelve bits from two bytes multiplied and added, the top four from
  // a lead of three.
  const __m128i three_next = lookup(kSsse3.three_next, high_nibble);
  const __m128i part1 = _mm_or_si128(_mm_and_si128(b, lookup(kSsse3.two_lead, high_nibble)),
                                     _mm_and_si128(n1, three_next));
  const __m128i part2 = _mm_or_si128(_mm_or_si128(_mm_and_si128(b, lookup(kSsse3.ascii, high_nibble)),
                                                  _mm_and_si128(n1, lookup(kSsse3.two_next, high_nibble))),
                                     _mm_and_si128(n2, three_next));
  const __m128i topbits = _mm_and_si128(_mm_slli_epi16(b, 4), top);
  const __m128i weights = _mm_set1_epi16(0x0140);
  const __m128i zero = _mm_setzero_si128();
  const __m128i v0 = _mm_or_si128(_mm_maddubs_epi16(_mm_unpacklo_epi8(part1, part2), weights),
                                  _mm_unpacklo_epi8(zero, topbits));
  const __m128i v1 = _mm_or_si128(_mm_maddubs_epi16(_mm_unpackhi_epi8(part1, part2), weights),
                                  _mm_unpackhi_epi8(zero, topbits));
  const unsigned starts = ~cont & ((1u << length) - 1);
  w.group[0] = _mm_shuffle_epi8(v0, _mm_load_si128(reinterpret_cast<const __m128i *>(kCompactions.mask[starts & 0xFF])));
  w.group[1] = _mm_shuffle_epi8(v1, _mm_load_si128(reinterpret_cast<const __m128i *>(kCompactions.mask[starts >> 8])));
  w.count[0] = kCompactions.count[starts & 0xFF];
  w.count[1] = kCompactions.count[starts >> 8];
  w.length = length;
  return true;
}

// Stores the values of W at OUT: whole groups of eight when WHOLE (up to
// eight values past its own), else exactly its own.
__attribute__((target("ssse3"))) inline void store_16(const Window16 &w, char32_t *out, bool whole) {
  const __m128i zero = _mm_setzero_si128();
  if (whole) {
    char32_t *at = out;
    for (int g = 0; g < 2; g++) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi16(w.group[g], zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 4), _mm_unpackhi_epi16(w.group[g], zero));
      at += w.count[g];
    }
    return;
  }
  alignas(16) uint16_t lanes[2][8];
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes[0]), w.group[0]);
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes[1]), w.group[1]);
  for (unsigned j = 0; j < w.count[0]; j++) *out++ = lanes[0][j];
  for (unsigned j = 0; j < w.count[1]; j++) *out++ = lanes[1][j];
}

__attribute__((target("ssse3"))) Utf8WindowRun decode_windows_16(const uint8_t *in, size_t inlen,
                                                                 char32_t *out, size_t cap) {
  size_t i = 0, k = 0, skip = 0;
  Window16 pending{};
  size_t pending_at = 0;
  bool have = false;
  while (inlen - i >= 18 && cap - k >= 16) {
    Window16 w;
    if (!window_16(in + i, w)) {
      skip = 16;  // none of the windows overlapping these bytes would qualify
      break;
    }
    if (have) store_16(pending, out + pending_at, w.count[0] + w.count[1] >= 8);
    pending = w;
    pending_at = k;
    have = true;
    i += w.length;
    k += w.count[0] + w.count[1];
  }
  if (have) store_16(pending, out + pending_at, false);
  return {i, k, skip};
}

// ---- Thirty-two-byte windows (AVX2) ----

#define CHSET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

// Per high nibble of a byte (0-7 ASCII, 8-B continuation, C-D lead of two,
// E lead of three, F lead of four or not UTF-8), and per low nibble, the
// 16-byte tables of the byte shuffles, twice (one per 128-bit lane).
struct Avx2Tables {
  // The mask of the bits of the first part of a value (0x80: the byte does
  // not begin a character the windows take).
  alignas(32) uint8_t first[32];
  // The mask of the bits of the second part.
  alignas(32) uint8_t second[32];
  // The mask of the top four bits of a three-byte value (0xF0 marks the
  // three-byte leads).
  alignas(32) uint8_t top[32];
  // The flaws (flaw_high_of and the others).
  alignas(32) uint8_t flaw_high[32];
  alignas(32) uint8_t flaw_low[32];
  alignas(32) uint8_t flaw_next[32];
  // The lanes of a masked store of N values.
  alignas(32) int32_t store_mask[9][8];
};

constexpr Avx2Tables make_avx2_tables() {
  Avx2Tables t{};
  for (unsigned lane = 0; lane < 32; lane++) {
    const unsigned n = lane & 15;
    t.first[lane] = n < 8 ? 0x00 : n < 12 ? 0x80 : n < 14 ? 0x1F : n == 14 ? 0x3F : 0x80;
    t.second[lane] = n < 8 ? 0x7F : n < 12 ? 0x00 : n < 15 ? 0x3F : 0x00;
    t.top[lane] = n == 14 ? 0xF0 : 0x00;
    t.flaw_high[lane] = flaw_high_of(n);
    t.flaw_low[lane] = flaw_low_of(n);
    t.flaw_next[lane] = flaw_next_of(n);
  }
  for (unsigned n = 0; n <= 8; n++)
    for (unsigned lane = 0; lane < 8; lane++) t.store_mask[n][lane] = lane < n ? -1 : 0;
  return t;
}

constexpr Avx2Tables kAvx2 = make_avx2_tables();

CHSET_AVX2 inline __m256i table(const uint8_t *t) {
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(t));
}

// The shuffle that packs the lanes of the group of bytes A in the lower
// half and of C in the upper half.
CHSET_AVX2 inline __m256i compaction(unsigned a, unsigned c) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kCompactions.mask[a]))),
      _mm_load_si128(reinterpret_cast<const __m128i *>(kCompactions.mask[c])), 1);
}

// Each byte's value as the start of a character, in 16-bit lanes, packed
// per group of eight bytes for the window bytes STARTS: the groups of bytes
// 0-7 and 16-23 in the halves of PACKED[0], those of bytes 8-15 and 24-31 in
// the halves of PACKED[1], to be stored at AT[0], AT[2] and AT[1], AT[3].
CHSET_AVX2 __attribute__((always_inline)) inline void pack_32(__m256i b, __m256i n1, __m256i n2,
                                                              __m256i high_nibble, __m256i first,
                                                              __m256i top, uint32_t starts,
                                                              __m256i packed[2], unsigned at[4]) {
  // The low twelve bits from two bytes (ASCII: 0 and the byte; two-byte:
  // the lead's five bits and the next byte's six; three-byte: the two next
  // bytes' six each) multiplied and added, the top four from a lead of
  // three.
  const __m256i part1 = _mm256_and_si256(_mm256_blendv_epi8(b, n1, top), first);
  const __m256i part2 = _mm256_and_si256(_mm256_blendv_epi8(_mm256_blendv_epi8(b, n1, b), n2, top),
                                         _mm256_shuffle_epi8(table(kAvx2.second), high_nibble));
  const __m256i topbits = _mm256_and_si256(_mm256_slli_epi16(b, 4), top);
  const __m256i weights = _mm256_set1_epi16(0x0140);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(part1, part2), weights),
                                      _mm256_unpacklo_epi8(zero, topbits));
  const __m256i high = _mm256_or_si256(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(part1, part2), weights),
                                       _mm256_unpackhi_epi8(zero, topbits));
  // LOW holds the groups of bytes 0-7 and 16-23, HIGH those of bytes 8-15
  // and 24-31.
  const unsigned s0 = starts & 0xFF, s1 = starts >> 8 & 0xFF, s2 = starts >> 16 & 0xFF, s3 = starts >> 24;
  packed[0] = _mm256_shuffle_epi8(low, compaction(s0, s2));
  packed[1] = _mm256_shuffle_epi8(high, compaction(s1, s3));
  at[0] = 0;
  at[1] = kCompactions.count[s0];
  at[2] = at[1] + kCompactions.count[s1];
  at[3] = at[2] + kCompactions.count[s2];
}

// The group J (0 to 3) of the packed values.
CHSET_AVX2 inline __m128i group(const __m256i packed[2], int j) {
  return j < 2 ? _mm256_castsi256_si128(packed[j]) : _mm256_extracti128_si256(packed[j - 2], 1);
}

// How the windows store their values: as scalar values, or as UTF-16 code
// units (which the windows' values, all below U+10000, each are).
template <class Unit>
struct WindowStores;

template <>
struct WindowStores<char32_t> {
  using Kept = __m256i;  // eight values
  CHSET_AVX2 static Kept keep(const char32_t *o) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(o)); }
  CHSET_AVX2 static void put_back(char32_t *o, Kept k) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), k); }
  CHSET_AVX2 static void ascii(char32_t *o, const uint8_t *s) {
    for (int j = 0; j < 4; j++)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 8 * j),
                          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + 8 * j))));
  }
  CHSET_AVX2 static void groups(char32_t *o, const __m256i packed[2], const unsigned at[4]) {
    for (int j = 0; j < 4; j++)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + at[j]), _mm256_cvtepu16_epi32(group(packed, j)));
  }
  // The first COUNT[j] values of each group, lane by lane.
  CHSET_AVX2 static void exactly(char32_t *o, const __m256i packed[2], const unsigned at[4], const unsigned count[4]);
};

template <>
struct WindowStores<uint16_t> {
  using Kept = __m128i;  // eight units
  CHSET_AVX2 static Kept keep(const uint16_t *o) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(o)); }
  CHSET_AVX2 static void put_back(uint16_t *o, Kept k) { _mm_storeu_si128(reinterpret_cast<__m128i *>(o), k); }
  CHSET_AVX2 static void ascii(uint16_t *o, const uint8_t *s) {
    for (int j = 0; j < 2; j++)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 16 * j),
                          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16 * j))));
  }
  CHSET_AVX2 static void groups(uint16_t *o, const __m256i packed[2], const unsigned at[4]) {
    for (int j = 0; j < 4; j++) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + at[j]), group(packed, j));
  }
};

// The stores of the thirty-two-byte windows write whole groups of eight
// values, the last group up to eight values past the window's own; a window
// that is not cut short has at least ten values, so that the next window's
// stores cover those again.  Before such stores the eight values past the
// window's own are kept, and put back when no window follows; a window that
// is cut short (at a flaw or at the end of the room) keeps and puts back
// the eight values past its own the same way, and one that leaves less than
// eight values of room is stored lane by lane (scalar values), or not taken
// at all (code units).  So nothing past the values reported is changed.
template <class Unit>
CHSET_AVX2 Utf8WindowRun windows_32(const uint8_t *in, size_t inlen, Unit *out, size_t cap) {
  using Stores = WindowStores<Unit>;
  if (inlen < 34 || cap == 0) return {0, 0, 0};
  const uint8_t *s = in;
  const uint8_t *const last = in + inlen - 34;  // the last place a window may begin
  Unit *o = out;
  Unit *const end = out + cap;
  size_t skip = 0;
  typename Stores::Kept kept{};  // what OUT + K held before the last stores
  bool restore = false;
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  while (s <= last && o < end) {
    const size_t room = static_cast<size_t>(end - o);
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const uint32_t upper = static_cast<uint32_t>(_mm256_movemask_epi8(b));
    if (upper == 0 && room >= 32) {
      // All ASCII: widened as they are, exactly 32 values.
      Stores::ascii(o, s);
      restore = false;
      s += 32;
      o += 32;
      continue;
    }
    const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 1));
    const __m256i n2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 2));
    const __m256i high_nibble = _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble);
    const __m256i first = _mm256_shuffle_epi8(table(kAvx2.first), high_nibble);
    const __m256i top = _mm256_shuffle_epi8(table(kAvx2.top), high_nibble);
    const __m256i flaws = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(table(kAvx2.flaw_high), high_nibble),
                         _mm256_shuffle_epi8(table(kAvx2.flaw_low), _mm256_and_si256(b, nibble))),
        _mm256_shuffle_epi8(table(kAvx2.flaw_next), _mm256_and_si256(_mm256_srli_epi16(n1, 4), nibble)));
    const uint32_t flawed =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(flaws, _mm256_setzero_si256())));
    // The bytes by kind: continuation bytes (and 0xF0-0xFF, flawed anyway),
    // leads of three, leads of two.
    const uint32_t cont = static_cast<uint32_t>(_mm256_movemask_epi8(first));
    const uint32_t three = static_cast<uint32_t>(_mm256_movemask_epi8(top));
    const uint32_t lead = upper & ~cont;
    const uint32_t two = lead & ~three;
    // A sequence that does not end inside the window waits for the next:
    // the window stops at the first such lead.
    unsigned length = _tzcnt_u32((two & 0x80000000u) | (three & 0xC0000000u));
    // The continuation bytes that the leads call for; the bytes up to the
    // waiting lead must be those (the waiting lead among them: no lead
    // before may call for it) and have no flaw.
    const uint32_t expected = lead << 1 | three << 2;
    const uint32_t wrong = _bzhi_u32((cont ^ expected) | flawed, length + 1);
    uint32_t starts = _bzhi_u32(~cont, length);
    unsigned n = static_cast<unsigned>(_mm_popcnt_u32(starts));
    __m256i packed[2];
    unsigned at[4];
    // (A window up to its waiting lead spans at least 30 bytes: it has at
    // least ten values, and its stores cover the last window's eight past.)
    if (wrong == 0 && n + 8 <= room) {
      pack_32(b, n1, n2, high_nibble, first, top, starts, packed, at);
      kept = Stores::keep(o + n);
      Stores::groups(o, packed, at);
      restore = true;
      s += length;
      o += n;
      continue;
    }
    bool cut = false;
    if (wrong) {
      // The window stops at the character that holds the first flaw: at
      // the last byte up to it that no lead calls for (byte 0 is one).
      length = 31 - static_cast<unsigned>(__builtin_clz(_bzhi_u32(~expected, _tzcnt_u32(wrong) + 1)));
      starts = _bzhi_u32(~cont, length);
      n = static_cast<unsigned>(_mm_popcnt_u32(starts));
      cut = true;
    }
    if (n > room) {
      // No more characters than there is room for.
      length = _tzcnt_u32(_pdep_u32(1u << room, starts));
      starts = _bzhi_u32(starts, length);
      n = static_cast<unsigned>(room);
      cut = false;
    }
    if (n == 0) {
      skip = 32;  // a flaw at the start: the next windows would stop there too
      break;
    }
    if (!std::is_same_v<Unit, char32_t> && n + 8 > room) break;  // for the caller's own loop
    pack_32(b, n1, n2, high_nibble, first, top, starts, packed, at);
    if (restore) Stores::put_back(o, kept);
    restore = false;
    if (n + 8 <= room) {
      // Whole groups, as in the windows above, and what lay past the
      // values put back at once: masked stores cost more than all the rest
      // of a window on some processors, and every flaw ends a run here.
      const typename Stores::Kept past = Stores::keep(o + n);
      Stores::groups(o, packed, at);
      Stores::put_back(o + n, past);
    } else if constexpr (std::is_same_v<Unit, char32_t>) {
      const unsigned count[4] = {at[1] - at[0], at[2] - at[1], at[3] - at[2], n - at[3]};
      Stores::exactly(o, packed, at, count);
    }
    s += length;
    o += n;
    if (cut) {
      skip = 1;  // the scalar decoder takes the flawed character; windows go on after it
      break;
    }
  }
  if (restore) Stores::put_back(o, kept);
  return {static_cast<size_t>(s - in), static_cast<size_t>(o - out), skip};
}

CHSET_AVX2 void WindowStores<char32_t>::exactly(char32_t *o, const __m256i packed[2], const unsigned at[4],
                                                const unsigned count[4]) {
  for (int j = 0; j < 4; j++) {
    const __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i *>(kAvx2.store_mask[count[j]]));
    _mm256_maskstore_epi32(reinterpret_cast<int *>(o + at[j]), m, _mm256_cvtepu16_epi32(group(packed, j)));
  }
}

CHSET_AVX2 Utf8WindowRun decode_windows_32(const uint8_t *in, size_t inlen, char32_t *out, size_t cap) {
  return windows_32(in, inlen, out, cap);
}

// ---- Sixty-four-byte windows (AVX-512 BW, VBMI, VBMI2) ----

#define CHSET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

// GCC 12 takes the undefined upper half in its own 512-bit to 256-bit
// casts and extracts for an uninitialized value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The positions of the bytes of B at or above X (unsigned), and below X
// as signed bytes (the continuation bytes are those below 0xC0 as signed).
CHSET_AVX512 inline uint64_t at_least(__m512i b, uint8_t x) {
  return _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(static_cast<char>(x)));
}
CHSET_AVX512 inline uint64_t continuation(__m512i b) {
  return _mm512_cmplt_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(0xC0)));
}

// Per 16-bit lane: the bits of X where MASK is set, of Y elsewhere.
CHSET_AVX512 inline __m512i select_bits(__m512i x, __m512i y, uint16_t mask) {
  return _mm512_ternarylogic_epi32(_mm512_set1_epi16(static_cast<short>(mask)), x, y, 0xCA);
}

// The first N (of 64) 16-bit values of V0 then V1 stored at OUT, as code
// units or widened to scalar values.
CHSET_AVX512 inline void store_first(uint16_t *out, __m512i v0, __m512i v1, unsigned n) {
  _mm512_mask_storeu_epi16(out, _bzhi_u32(~0u, n), v0);
  _mm512_mask_storeu_epi16(out + 32, _bzhi_u32(~0u, n > 32 ? n - 32 : 0), v1);
}

CHSET_AVX512 inline void store_first(char32_t *out, __m512i v0, __m512i v1, unsigned n) {
  const __m512i quarters[4] = {_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v0)),
                               _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v0, 1)),
                               _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v1)),
                               _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v1, 1))};
  for (unsigned q = 0; q < 4; q++) {
    const unsigned m = n > 16 * q ? n - 16 * q : 0;
    _mm512_mask_storeu_epi32(out + 16 * q, static_cast<__mmask16>(_bzhi_u32(0xFFFF, m)), quarters[q]);
  }
}

// The code units of the characters that begin at the bytes STARTS of B
// (each followed by N1 and N2, the bytes one and two after; LEAD2 and LEAD3
// the leads of two and three bytes; the rest ASCII), stored at OUT
// exactly.  Each unit's low and high bytes are made for every byte of the
// window at once, packed by two compresses, and interleaved into units by
// two permutes.  Returns how many.
template <class Unit>
CHSET_AVX512 inline size_t store_units(__m512i b, __m512i n1, __m512i n2, uint64_t starts, uint64_t lead2,
                                       uint64_t lead3, const __m512i interleave[2], Unit *out) {
  // Low byte: two bits of the lead (two-byte) or of the first continuation
  // byte (three-byte), under six of the next byte; ASCII as it is.  (The
  // 16-bit shifts bring in bits of the neighbouring byte only where the
  // selections drop them.)
  const __m512i x = _mm512_mask_mov_epi8(b, lead3, n1);
  const __m512i y = _mm512_mask_mov_epi8(n1, lead3, n2);
  const __m512i low = _mm512_mask_mov_epi8(select_bits(_mm512_slli_epi16(x, 6), y, 0xC0C0), ~(lead2 | lead3), b);
  // High byte: three bits of a two-byte lead; four of a three-byte lead
  // over four of its first continuation byte; 0 for ASCII.
  const __m512i high2 = _mm512_and_si512(_mm512_srli_epi16(b, 2), _mm512_set1_epi8(0x07));
  const __m512i high3 = select_bits(_mm512_slli_epi16(b, 4), _mm512_srli_epi16(n1, 2), 0xF0F0);
  const __m512i high = _mm512_mask_mov_epi8(_mm512_maskz_mov_epi8(lead2, high2), lead3, high3);
  const __m512i lows = _mm512_maskz_compress_epi8(starts, low);
  const __m512i highs = _mm512_maskz_compress_epi8(starts, high);
  const unsigned n = static_cast<unsigned>(_mm_popcnt_u64(starts));
  store_first(out, _mm512_permutex2var_epi8(lows, interleave[0], highs),
              _mm512_permutex2var_epi8(lows, interleave[1], highs), n);
  return n;
}

// The lanes that interleave the first 32 (then the last 32) bytes of two
// vectors, the first's byte low.
struct Interleave {
  alignas(64) uint8_t lane[2][64];
};

constexpr Interleave make_interleave() {
  Interleave t{};
  for (unsigned h = 0; h < 2; h++)
    for (unsigned j = 0; j < 32; j++) {
      t.lane[h][2 * j] = static_cast<uint8_t>(32 * h + j);
      t.lane[h][2 * j + 1] = static_cast<uint8_t>(64 + 32 * h + j);
    }
  return t;
}

constexpr Interleave kInterleave = make_interleave();

// UTF-8 of ASCII, two- and three-byte characters written as UTF-16 code
// units or scalar values, sixty-four bytes a window.  A window takes the characters that
// begin in it, their continuation bytes read from the loads one and two
// bytes further on, so windows follow one another at fixed steps and where
// the next is read never waits on this one; the continuation bytes at the
// start of a window are those its predecessor's last leads called for.
// Every lead must be followed by as many continuation bytes as it calls
// for, every continuation byte called for, and neither overlong forms
// (0xC0, 0xC1, 0xE0 before 0x80-0x9F) nor surrogates (0xED before
// 0xA0-0xBF) occur; the run stops at the first character that breaks
// this, at a four-byte lead, at the end of the input (the last window is
// read under a mask, and a character cut off there counts as broken), and
// where the room ends.  The stores are compressed and masked, exactly the
// run's units.
template <class Unit>
CHSET_AVX512 Utf8WindowRun windows_64(const uint8_t *in, size_t inlen, Unit *out, size_t cap) {
  const __m512i interleave[2] = {_mm512_load_si512(kInterleave.lane[0]), _mm512_load_si512(kInterleave.lane[1])};
  size_t i = 0, k = 0;
  uint64_t called = 0;  // the bytes at the start of the window the last leads call for
  while (i < inlen && k < cap) {
    const size_t left = inlen - i;
    const size_t room = cap - k;
    __m512i b, n1, n2;
    uint64_t present = ~uint64_t{0};
    if (left >= 66) {
      b = _mm512_loadu_si512(in + i);
      n1 = _mm512_loadu_si512(in + i + 1);
      n2 = _mm512_loadu_si512(in + i + 2);
    } else {
      present = _bzhi_u64(present, static_cast<unsigned>(left < 64 ? left : 64));
      b = _mm512_maskz_loadu_epi8(present, in + i);
      n1 = _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(left - 1)), in + i + 1);
      n2 = _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t{0}, static_cast<unsigned>(left < 2 ? 0 : left - 2)),
                                   in + i + 2);
    }
    const uint64_t upper = _mm512_movepi8_mask(b);
    if (upper == 0 && ~present == 0 && room >= 64) {
      // All ASCII: widened as they are.
      store_first(out + k, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b)),
                  _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b, 1)), 64);
      i += 64;
      k += 64;
      called = 0;
      continue;
    }
    // The bytes by kind, from where they stand: continuation bytes below
    // 0xC0, 0xC0 and 0xC1 (overlong), leads of two below 0xE0, of three
    // below 0xF0, and 0xF0 and above (four-byte leads, and no UTF-8).
    const uint64_t from_c0 = at_least(b, 0xC0), from_c2 = at_least(b, 0xC2), from_e0 = at_least(b, 0xE0),
                   from_f0 = at_least(b, 0xF0);
    const uint64_t cont = upper & ~from_c0;
    const uint64_t lead2 = from_c2 & ~from_e0, lead3 = from_e0 & ~from_f0, lead = lead2 | lead3;
    const uint64_t other = (from_c0 & ~from_c2) | from_f0;
    // 0xE0 must be followed by 0xA0 and above (else overlong), 0xED by less
    // (else a surrogate).
    const uint64_t low_next = _mm512_cmplt_epu8_mask(n1, _mm512_set1_epi8(static_cast<char>(0xA0)));
    const uint64_t e0 = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const uint64_t ed = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(0xED)));
    const uint64_t broken = (lead & ~continuation(n1)) | (lead3 & ~continuation(n2)) | (e0 & low_next) |
                            (ed & ~low_next);
    const uint64_t stray = cont & ~(lead << 1 | lead3 << 2 | called);
    const uint64_t wrong = present & (broken | stray | other);
    // The characters before the first that is wrong (which begins at the
    // wrong byte: a stray continuation byte is one of its own), and no
    // more than there is room for.
    uint64_t take = _bzhi_u64(present, static_cast<unsigned>(_tzcnt_u64(wrong)));
    uint64_t starts = take & ~cont;
    if (static_cast<size_t>(_mm_popcnt_u64(starts)) > room) {
      take = _bzhi_u64(take, static_cast<unsigned>(_tzcnt_u64(_pdep_u64(uint64_t{1} << room, starts))));
      starts &= take;
    }
    k += store_units(b, n1, n2, starts, lead2, lead3, interleave, out + k);
    if (~take != 0) {
      // Stopped inside the window: at a character, or at the end of the input.
      i += _tzcnt_u64(~take);
      return {i, k, wrong ? size_t{1} : size_t{0}};
    }
    i += 64;
    called = lead >> 63 | lead3 >> 62;
  }
  // The room ended after a window whose last character goes on past it.
  return {i + static_cast<size_t>(_mm_popcnt_u64(called)), k, 0};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

Utf8Utf16Windows utf8_utf16_windows_32() { return cpu_has(CpuLevel::avx2) ? windows_32<uint16_t> : nullptr; }

Utf8Utf16Windows utf8_utf16_windows_64() { return cpu_has(CpuLevel::avx512) ? windows_64<uint16_t> : nullptr; }

Utf8WindowDecoder utf8_windows_64() {
  return utf8_utf16_windows_64() ? windows_64<char32_t> : nullptr;
}

Utf8WindowDecoder utf8_windows_16() { return cpu_has(CpuLevel::ssse3) ? decode_windows_16 : nullptr; }

Utf8WindowDecoder utf8_windows_32() { return cpu_has(CpuLevel::avx2) ? decode_windows_32 : nullptr; }

#else

Utf8WindowDecoder utf8_windows_16() { return nullptr; }
Utf8WindowDecoder utf8_windows_32() { return nullptr; }
Utf8Utf16Windows utf8_utf16_windows_32() { return nullptr; }
Utf8Utf16Windows utf8_utf16_windows_64() { return nullptr; }
Utf8WindowDecoder utf8_windows_64() { return nullptr; }

#endif

}  // namespace chset
