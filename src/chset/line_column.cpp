// The position that conversion diagnostics report: the line of the current
// input and the display columns already used on it, kept by hooks that the
// library calls with every character it converts, one at a time or a run at
// a time.
#include <stdint.h>
#include <string.h>

#include <iterator>

#include <uniwidth.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LINE_COLUMN_AVX2 1
#endif

#include "program.h"

uint64_t line;
uint64_t column;
// The encoding name handed to uc_width; its East Asian legacy encodings make
// most characters from U+00A1 to U+FF60 two columns wide.  Empty (no such
// rule) until the run chooses it.
const char *cjkcode = "";

// The eight East Asian legacy encodings, by canonical name.
static const char *const cjk_encodings[] = {
    "EUC-JP", "GB2312", "GBK", "EUC-TW", "BIG5", "EUC-KR", "CP949", "JOHAB",
};

int is_cjk_encoding(const char *encoding) {
  if (encoding == nullptr) return 0;
  for (const char *name : cjk_encodings)
    if (strcmp(encoding, name) == 0) return 1;
  return 0;
}

namespace {

// uc_width of every character under the current cjkcode, filled a block of
// 256 characters at a time on the first character of the block, by uc_width
// itself: the cache gives exactly its values.  Only the blocks the text
// touches are filled (and only their pages become resident), so start-up
// stays cheap.  A new cjkcode empties the cache.
constexpr unsigned int kBlockBits = 8;
constexpr unsigned int kCharacters = 0x110000;
int8_t widths[kCharacters];
bool filled[kCharacters >> kBlockBits];
const char *widths_code = nullptr;  // the cjkcode the cache holds

// Marks in the cache for the two characters that the hook handles apart
// from their width (uc_width gives both -1, like every other control).
constexpr int8_t kLineFeed = -2;
constexpr int8_t kTab = -3;

// Fills the block of UC (emptying the cache first for a new cjkcode).
void fill_block(unsigned int uc) {
  if (widths_code != cjkcode) {
    memset(filled, 0, sizeof filled);
    widths_code = cjkcode;
  }
  const unsigned int block = uc >> kBlockBits;
  if (!filled[block]) {
    const unsigned int first = block << kBlockBits;
    for (unsigned int k = 0; k < 1u << kBlockBits; k++)
      widths[first + k] = static_cast<int8_t>(uc_width(first + k, cjkcode));
    if (block == 0) {
      widths[0x0A] = kLineFeed;
      widths[0x09] = kTab;
    }
    filled[block] = true;
  }
}

// What a character of width WIDTH (or one of the marks) does to the
// position LN, COL.
inline void advance(int width, uint64_t &ln, uint64_t &col) {
  if (width >= 0) {
    col += static_cast<uint64_t>(width);
  } else if (width == kLineFeed) {
    ln++;
    col = 0;
  } else if (width == kTab) {
    col += 8 - col % 8;  // to the next tab stop
  }
  // Any other control character (carriage return, escape, delete, C1) takes
  // no room on the line.
}

inline void advance(int width) { advance(width, line, column); }

// UC is a character of a block already in the cache.
inline bool cached(unsigned int uc) {
  return uc < kCharacters && filled[uc >> kBlockBits] && widths_code == cjkcode;
}


// The first character of a block, or one after cjkcode changed: fill the
// cache, then go on as usual.  Characters beyond Unicode (never passed by
// the library) go to uc_width directly.
__attribute__((noinline)) void update_slowly(unsigned int uc) {
  if (uc >= kCharacters) {
    const int width = uc_width(uc, cjkcode);
    if (width >= 0) column += static_cast<uint64_t>(width);
    return;
  }
  fill_block(uc);
  advance(widths[uc]);
}

}  // namespace

#if LINE_COLUMN_AVX2
bool line_column_avx2 = __builtin_cpu_supports("avx2");
#else
bool line_column_avx2 = false;
#endif

void update_line_column(unsigned int uc, void *data) {
  (void)data;
  // The common case: a character of a block already in the cache, which
  // needs no stack frame and no call.
  if (cached(uc)) [[likely]] {
    advance(widths[uc]);
    return;
  }
  update_slowly(uc);
}

namespace {

// What the run hook's vector paths know of the current cjkcode: the
// characters above U+009F that count one column (U+00A0 up to
// ONE_COLUMN_END, except the soft hyphen, which takes no room), so that
// Latin text stays in the first vector path; and ranges of characters of
// one width around seeds in Greek, Cyrillic, the CJK punctuation, kana, the
// common ideographs, Hangul and the fullwidth forms, for the second.  All
// are found with uc_width itself; the seeded ranges only once a run has
// seen enough characters outside the first path to repay the search.
unsigned int one_column_end = 0xA0;
const char *ranges_code = nullptr;  // the cjkcode they were found for
// Seeds of the ranges, and the width of their characters.
struct Seed {
  unsigned int character;
  int width;
};
constexpr Seed kRangeSeeds[] = {{0x0391, 1}, {0x0430, 1}, {0x3001, 2}, {0x3042, 2},
                                {0x30A2, 2}, {0x4E00, 2}, {0xAC00, 2}, {0xFF21, 2}};
constexpr size_t kRanges = std::size(kRangeSeeds);
#if defined(__SSE2__)
// The bounds of each range as the vector path compares them: first - 1 and
// end, offset by -0x8000, in every lane; and the width, in every lane.
__m128i range_above[kRanges];
__m128i range_below[kRanges];
__m128i range_width[kRanges];
#endif
bool ranges_known = false;
unsigned int characters_outside = 0;  // by the scalar path, until the search

void find_one_column_end() {
  unsigned int end = 0xA0;
  while (end < 0x2000 && (end == 0xAD ? uc_width(end, cjkcode) == 0 : uc_width(end, cjkcode) == 1))
    end++;
  one_column_end = end;
  ranges_code = cjkcode;
  ranges_known = false;
  characters_outside = 0;
}

// The vector path reads characters as 16-bit numbers, those above U+FFFF
// as U+FFFF: no range may hold U+FFFF.
void find_ranges() {
  for (const Seed &seed : kRangeSeeds) {
    const size_t r = static_cast<size_t>(&seed - kRangeSeeds);
    unsigned int first = seed.character, end = first;
    while (first > 0xA0 && uc_width(first - 1, cjkcode) == seed.width) first--;
    while (end < 0xFFFF && uc_width(end, cjkcode) == seed.width) end++;
    if (end == first) first = end = 0;  // no such range
#if defined(__SSE2__)
    range_above[r] = _mm_set1_epi16(static_cast<short>(first - 1 - 0x8000));
    range_below[r] = _mm_set1_epi16(static_cast<short>(end - 0x8000));
    range_width[r] = _mm_set1_epi16(static_cast<short>(seed.width));
#endif
    (void)r;
  }
  ranges_known = true;
}

constexpr size_t kVector = 8;

// Whether the KVECTOR characters at CHARS each count one column: printable
// ASCII, or U+00A0 up to ONE_COLUMN_END but the soft hyphen.  (The run
// hooks hand over only what follows a run's last line feed, so the vector
// paths need not know line feeds.)
inline bool one_column_each(const unsigned int *chars) {
#if defined(__SSE2__)
  // Narrowed to 16 bits with signed saturation, so that every character
  // above U+7FFF reads as U+7FFF (above ONE_COLUMN_END, not simple); then
  // signed compares.
  const __m128i c = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 4)));
  const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(c, _mm_set1_epi16(0x1F)),
                                      _mm_cmplt_epi16(c, _mm_set1_epi16(0x7F)));
  const __m128i upper =
      _mm_andnot_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(0xAD)),
                       _mm_and_si128(_mm_cmpgt_epi16(c, _mm_set1_epi16(0x9F)),
                                     _mm_cmplt_epi16(c, _mm_set1_epi16(static_cast<short>(one_column_end)))));
  return _mm_movemask_epi8(_mm_or_si128(ascii, upper)) == 0xFFFF;
#else
  for (size_t k = 0; k < kVector; k++) {
    const unsigned int c = chars[k];
    if (!(c - 0x20u < 0x5Fu || (c - 0xA0u < one_column_end - 0xA0u && c != 0xAD))) return false;
  }
  return true;
#endif
}

#if LINE_COLUMN_AVX2

// Whether the sixteen characters at CHARS each count one column, as
// one_column_each says of eight.
__attribute__((target("avx2"))) bool one_column_each_16(const unsigned int *chars) {
  const __m256i c = _mm256_packs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars + 8)));
  const __m256i ascii = _mm256_and_si256(_mm256_cmpgt_epi16(c, _mm256_set1_epi16(0x1F)),
                                         _mm256_cmpgt_epi16(_mm256_set1_epi16(0x7F), c));
  const __m256i upper = _mm256_andnot_si256(
      _mm256_cmpeq_epi16(c, _mm256_set1_epi16(0xAD)),
      _mm256_and_si256(_mm256_cmpgt_epi16(c, _mm256_set1_epi16(0x9F)),
                       _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(one_column_end)), c)));
  return static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_or_si256(ascii, upper))) == 0xFFFFFFFFu;
}
#endif

// Adds to COL the columns of the KVECTOR characters at CHARS when each
// counts one or two columns (the one-column characters above, or one of the
// ranges); returns false, with COL as it was, otherwise.
inline bool over_one_or_two_columns(const unsigned int *chars, uint64_t &col) {
#if defined(__SSE2__)
  // Narrowed to 16 bits offset by -0x8000 with signed saturation, so that
  // the signed compares order U+0000..U+FFFF, and every character above
  // U+FFFF reads as U+FFFF, which is in no range.
  const __m128i offset = _mm_set1_epi32(0x8000);
  const __m128i c = _mm_packs_epi32(
      _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars)), offset),
      _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 4)), offset));
  auto in = [&c](unsigned int first, unsigned int end) {  // first <= c < end
    return _mm_and_si128(_mm_cmpgt_epi16(c, _mm_set1_epi16(static_cast<short>(first - 1 - 0x8000))),
                         _mm_cmplt_epi16(c, _mm_set1_epi16(static_cast<short>(end - 0x8000))));
  };
  const __m128i one = _mm_or_si128(
      in(0x20, 0x7F), _mm_andnot_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(static_cast<short>(0xAD - 0x8000))),
                                       in(0xA0, one_column_end)));
  // The ranges do not overlap: each character is in one at most.
  __m128i ranged = _mm_setzero_si128(), ranged_widths = _mm_setzero_si128();
#pragma GCC unroll 8
  for (size_t r = 0; r < kRanges; r++) {
    const __m128i hit = _mm_and_si128(_mm_cmpgt_epi16(c, range_above[r]), _mm_cmplt_epi16(c, range_below[r]));
    ranged = _mm_or_si128(ranged, hit);
    ranged_widths = _mm_or_si128(ranged_widths, _mm_and_si128(hit, range_width[r]));
  }
  if (_mm_movemask_epi8(_mm_or_si128(one, ranged)) != 0xFFFF) return false;
  const __m128i widths = _mm_or_si128(_mm_and_si128(one, _mm_set1_epi16(1)), ranged_widths);
  __m128i sum = _mm_madd_epi16(widths, _mm_set1_epi16(1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  col += static_cast<unsigned int>(_mm_cvtsi128_si32(sum));
  return true;
#else
  (void)chars, (void)col;
  return false;
#endif
}

#if LINE_COLUMN_AVX2
// The lanes of C (characters offset by -0x8000) from FIRST up to END.
__attribute__((target("avx2"))) inline __m256i in_range_16(__m256i c, unsigned int first, unsigned int end) {
  return _mm256_and_si256(_mm256_cmpgt_epi16(c, _mm256_set1_epi16(static_cast<short>(first - 1 - 0x8000))),
                          _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(end - 0x8000)), c));
}

// The same for sixteen characters with AVX2.  (The packing works within
// each half, which changes the order of the characters, not their sum.)
__attribute__((target("avx2"))) bool over_one_or_two_columns_16(const unsigned int *chars, uint64_t &col) {
  const __m256i offset = _mm256_set1_epi32(0x8000);
  const __m256i c = _mm256_packs_epi32(
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars)), offset),
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars + 8)), offset));
  const __m256i one = _mm256_or_si256(
      in_range_16(c, 0x20, 0x7F),
      _mm256_andnot_si256(_mm256_cmpeq_epi16(c, _mm256_set1_epi16(static_cast<short>(0xAD - 0x8000))),
                          in_range_16(c, 0xA0, one_column_end)));
  __m256i ranged = _mm256_setzero_si256(), ranged_widths = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (size_t r = 0; r < kRanges; r++) {
    const __m256i hit = _mm256_and_si256(_mm256_cmpgt_epi16(c, _mm256_broadcastsi128_si256(range_above[r])),
                                         _mm256_cmpgt_epi16(_mm256_broadcastsi128_si256(range_below[r]), c));
    ranged = _mm256_or_si256(ranged, hit);
    ranged_widths = _mm256_or_si256(ranged_widths, _mm256_and_si256(hit, _mm256_broadcastsi128_si256(range_width[r])));
  }
  if (static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_or_si256(one, ranged))) != 0xFFFFFFFFu) return false;
  const __m256i widths = _mm256_or_si256(_mm256_and_si256(one, _mm256_set1_epi16(1)), ranged_widths);
  const __m256i pairs = _mm256_madd_epi16(widths, _mm256_set1_epi16(1));
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  col += static_cast<unsigned int>(_mm_cvtsi128_si32(sum));
  return true;
}
#endif

// Moves the position over CHARS[0..N-1], the characters after a run's last
// line feed, by their widths.
void columns_of_run(const unsigned int *chars, size_t n) {
  if (ranges_code != cjkcode) find_one_column_end();
  // The cache holds the widths of this cjkcode from here on.
  if (widths_code != cjkcode) fill_block(0);
  // The position stays in registers for the run and is stored once.
  uint64_t ln = line, col = column;
  size_t i = 0;
  while (i < n) {
    if (ranges_known) {
      // Text of other scripts: one way for all the characters it knows,
      // rather than one for Latin text first, whose failures would be
      // branches mispredicted at every change of script.
#if LINE_COLUMN_AVX2
      if (line_column_avx2 && n - i >= 2 * kVector && over_one_or_two_columns_16(chars + i, col)) {
        i += 2 * kVector;
        continue;
      }
#endif
      if (n - i >= kVector && over_one_or_two_columns(chars + i, col)) {
        i += kVector;
        continue;
      }
    } else {
#if LINE_COLUMN_AVX2
      if (line_column_avx2 && n - i >= 2 * kVector && one_column_each_16(chars + i)) {
        col += 2 * kVector;
        i += 2 * kVector;
        continue;
      }
#endif
      if (n - i >= kVector && one_column_each(chars + i)) {
        col += kVector;
        i += kVector;
        continue;
      }
    }
    // The last few, when the last eight all count one column.
    if (n - i < kVector && n >= kVector && one_column_each(chars + n - kVector)) {
      col += n - i;
      break;
    }
    // Character by character up to the next vector, by the width cache
    // alone (a separate test for ASCII would be a branch that text mixing
    // scripts keeps mispredicting).
    const size_t end = n - i < kVector ? n : i + kVector;
    characters_outside += static_cast<unsigned int>(end - i);
    for (; i < end; i++) {
      const unsigned int uc = chars[i];
      if (uc < kCharacters && filled[uc >> kBlockBits]) [[likely]] {
        advance(widths[uc], ln, col);
      } else {
        line = ln;
        column = col;
        update_slowly(uc);
        ln = line;
        col = column;
      }
    }
    if (!ranges_known && characters_outside > 4096) [[unlikely]]
      find_ranges();
  }
  line = ln;
  column = col;
}

// The number of bits set in M.
inline unsigned int bits_set(uint64_t m) {
  m -= m >> 1 & 0x5555555555555555u;
  m = (m & 0x3333333333333333u) + (m >> 2 & 0x3333333333333333u);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned int>(m * 0x0101010101010101u >> 56);
}

constexpr uint64_t kEachByte = 0x0101010101010101u;

// The eight bytes at P as one number, first byte lowest.
inline uint64_t eight_bytes(const char *p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

// The top bit of each byte of W that is 0x0A.
inline uint64_t line_feed_bytes(uint64_t w) {
  const uint64_t x = w ^ 0x0A * kEachByte;
  return ~(((x & 0x7F * kEachByte) + 0x7F * kEachByte) | x) & 0x80 * kEachByte;
}

#if defined(__SSE2__)
// Bit K set when character K of the eight at CHARS is a line feed.
inline unsigned int line_feed_marks(const unsigned int *chars) {
  const __m128i lf = _mm_set1_epi32(0x0A);
  const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars)), lf);
  const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 4)), lf);
  const __m128i words = _mm_packs_epi32(a, b);
  return static_cast<unsigned int>(_mm_movemask_epi8(_mm_packs_epi16(words, words))) & 0xFF;
}
#endif

// The same for BYTES[0..N-1], the numbers of characters below U+0100.
void columns_of_latin1(const char *bytes, size_t n) {
  if (ranges_code != cjkcode) find_one_column_end();
  if (widths_code != cjkcode || !filled[0]) fill_block(0);
  uint64_t ln = line, col = column;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time while each counts one column: printable ASCII,
  // or U+00A0 up to ONE_COLUMN_END but the soft hyphen.  A byte is in a
  // range when its distance from the range's start, offset by -0x80, is
  // below the range's length offset the same way (signed compares).
  const unsigned int upper_end = one_column_end < 0x100 ? one_column_end : 0x100;
  const __m128i upper_length = _mm_set1_epi8(static_cast<char>(upper_end - 0xA0 - 0x80));
  for (; n - i >= 16; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
    const __m128i printable = _mm_cmplt_epi8(_mm_add_epi8(b, _mm_set1_epi8(0x60)), _mm_set1_epi8(0x5F - 0x80));
    const __m128i upper = _mm_andnot_si128(
        _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xAD))),
        _mm_cmplt_epi8(_mm_sub_epi8(b, _mm_set1_epi8(0x20)), upper_length));
    if (_mm_movemask_epi8(_mm_or_si128(printable, upper)) == 0xFFFF) {
      col += 16;
    } else {
      // Something else among them: these sixteen by the width cache.
      for (size_t k = i; k < i + 16; k++) advance(widths[static_cast<uint8_t>(bytes[k])], ln, col);
    }
  }
#endif
  // The rest, eight bytes at a time while they are printable ASCII, then
  // over the last eight with the bytes already measured shifted out.  (For
  // ASCII bytes, B + 0x60 sets the top bit from 0x20 up, and B + 1 from
  // 0x7F, with no carry into the next byte.)
  constexpr uint64_t kTops = 0x80 * kEachByte;
  auto printable = [](uint64_t w) { return w & kTops ? 0 : (w + 0x60 * kEachByte) & ~(w + kEachByte) & kTops; };
  if (n - i >= 8 && printable(eight_bytes(bytes + i)) == kTops) {
    col += 8;
    i += 8;
  }
  if (i < n && n >= 8 && n - i < 8) {
    const unsigned int shift = 8 * static_cast<unsigned int>(8 - (n - i));
    if (printable(eight_bytes(bytes + n - 8) >> shift) == kTops >> shift) {
      col += n - i;
      i = n;
    }
  }
  // Block 0 of the cache is filled: every width below U+0100 is there.
  for (; i < n; i++) advance(widths[static_cast<uint8_t>(bytes[i])], ln, col);
  line = ln;
  column = col;
}

// The end of the steps of STEP elements from I on that fit in N and that
// byte counters of one mark a step can sum without overflow (255).
inline size_t counted_steps_end(size_t i, size_t n, size_t step) {
  const size_t steps = (n - i) / step;
  return i + (steps < 255 ? steps : 255) * step;
}

#if defined(__SSE2__)
// The sum of the bytes of LANES.
inline size_t sum_of_bytes(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// The number of line feeds in CHARS[0..N-1].  The last few are counted by
// one more step over the last eight, with the marks already counted shifted
// out: fewer loops of varying length, and fewer mispredicted branches.
size_t count_line_feeds(const unsigned int *chars, size_t n) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen characters a step, their line feed marks narrowed to bytes and
  // summed per byte lane (minus the count), added up before a lane can
  // overflow.
  const __m128i lf = _mm_set1_epi32(0x0A);
  while (n - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    const size_t end = counted_steps_end(i, n, 16);
    for (; i < end; i += 16) {
      auto marks = [&](size_t k) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i + k)), lf);
      };
      const __m128i bytes =
          _mm_packs_epi16(_mm_packs_epi32(marks(0), marks(4)), _mm_packs_epi32(marks(8), marks(12)));
      lanes = _mm_sub_epi8(lanes, bytes);
    }
    count += sum_of_bytes(lanes);
  }
  if (n - i >= 8) {
    count += bits_set(line_feed_marks(chars + i));
    i += 8;
  }
  if (i < n && n >= 8) return count + bits_set(line_feed_marks(chars + n - 8) >> (8 - (n - i)));
#endif
  for (; i < n; i++) count += chars[i] == 0x0A;
  return count;
}

// The same for BYTES[0..N-1].
size_t count_line_feeds(const char *bytes, size_t n) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(0x0A);
  while (n - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    const size_t end = counted_steps_end(i, n, 16);
    for (; i < end; i += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)), lf));
    count += sum_of_bytes(lanes);
  }
#endif
  if (n - i >= 8) {
    count += bits_set(line_feed_bytes(eight_bytes(bytes + i)));
    i += 8;
  }
  if (i < n && n >= 8) return count + bits_set(line_feed_bytes(eight_bytes(bytes + n - 8)) >> 8 * (8 - (n - i)));
  for (; i < n; i++) count += bytes[i] == 0x0A;
  return count;
}

// The length of CHARS[0..N-1] up to and with its last line feed; 0 when it
// holds none.
size_t through_last_line_feed(const unsigned int *chars, size_t n) {
  size_t end = n;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi32(0x0A);
  for (; end >= 8; end -= 8) {
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + end - 8)), lf);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + end - 4)), lf);
    const unsigned int marks = static_cast<unsigned int>(_mm_movemask_epi8(_mm_packs_epi32(a, b)));
    if (marks) return end - 8 + (31 - static_cast<size_t>(__builtin_clz(marks))) / 2 + 1;
  }
#endif
  while (end > 0 && chars[end - 1] != 0x0A) end--;
  return end;
}

#if LINE_COLUMN_AVX2
// The same two steps sixteen or thirty-two characters at a time with AVX2;
// each leaves the last few characters to the step above.

__attribute__((target("avx2"))) size_t through_last_line_feed_avx2(const unsigned int *chars, size_t n) {
  const __m256i lf = _mm256_set1_epi32(0x0A);
  size_t end = n;
  for (; end >= 16; end -= 16) {
    const __m256i a = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars + end - 16)), lf);
    const __m256i b = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars + end - 8)), lf);
    const unsigned int marks = static_cast<unsigned int>(_mm256_movemask_ps(_mm256_castsi256_ps(a))) |
                               static_cast<unsigned int>(_mm256_movemask_ps(_mm256_castsi256_ps(b))) << 8;
    if (marks) return end - 16 + (31 - static_cast<size_t>(__builtin_clz(marks))) + 1;
  }
  return through_last_line_feed(chars, end);
}

__attribute__((target("avx2"))) size_t count_line_feeds_avx2(const unsigned int *chars, size_t n) {
  // Thirty-two characters a step, their marks narrowed to bytes (in an
  // order of their own, which a count does not mind) and summed per byte
  // lane before a lane can overflow.
  const __m256i lf = _mm256_set1_epi32(0x0A);
  size_t count = 0, i = 0;
  while (n - i >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    const size_t end = counted_steps_end(i, n, 32);
    for (; i < end; i += 32) {
      const __m256i *const p = reinterpret_cast<const __m256i *>(chars + i);
      const __m256i m0 = _mm256_cmpeq_epi32(_mm256_loadu_si256(p), lf);
      const __m256i m1 = _mm256_cmpeq_epi32(_mm256_loadu_si256(p + 1), lf);
      const __m256i m2 = _mm256_cmpeq_epi32(_mm256_loadu_si256(p + 2), lf);
      const __m256i m3 = _mm256_cmpeq_epi32(_mm256_loadu_si256(p + 3), lf);
      lanes = _mm256_sub_epi8(lanes, _mm256_packs_epi16(_mm256_packs_epi32(m0, m1), _mm256_packs_epi32(m2, m3)));
    }
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    alignas(32) uint64_t part[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(part), sums);
    count += part[0] + part[1] + part[2] + part[3];
  }
  return count + count_line_feeds(chars + i, n - i);
}

// The same for BYTES[0..N-1], sixty-four a step.
__attribute__((target("avx2"))) size_t count_line_feeds_avx2(const char *bytes, size_t n) {
  const __m256i lf = _mm256_set1_epi8(0x0A);
  size_t count = 0, i = 0;
  while (n - i >= 64) {
    // Two sets of byte lanes, each counting at most 255 before it is summed.
    __m256i lanes0 = _mm256_setzero_si256(), lanes1 = _mm256_setzero_si256();
    const size_t end = counted_steps_end(i, n, 64);
    for (; i < end; i += 64) {
      const __m256i *const p = reinterpret_cast<const __m256i *>(bytes + i);
      lanes0 = _mm256_sub_epi8(lanes0, _mm256_cmpeq_epi8(_mm256_loadu_si256(p), lf));
      lanes1 = _mm256_sub_epi8(lanes1, _mm256_cmpeq_epi8(_mm256_loadu_si256(p + 1), lf));
    }
    const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(lanes0, _mm256_setzero_si256()),
                                          _mm256_sad_epu8(lanes1, _mm256_setzero_si256()));
    alignas(32) uint64_t part[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(part), sums);
    count += part[0] + part[1] + part[2] + part[3];
  }
  return count + count_line_feeds(bytes + i, n - i);
}

#endif

}  // namespace

// A line feed starts the line again: the column after a run depends only on
// the characters after its last line feed, and the line only on how many
// line feeds it holds.  So the run is searched from its end for the last
// line feed, the line feeds before it are counted, and only the rest of the
// run (most often a part of one line) is measured character by character.
void update_line_column_run(const unsigned int *chars, size_t n, void *data) {
  (void)data;
#if LINE_COLUMN_AVX2
  if (line_column_avx2) {
    const size_t tail = through_last_line_feed_avx2(chars, n);
    if (tail > 0) {
      line += static_cast<uint64_t>(count_line_feeds_avx2(chars, tail));
      column = 0;
    }
    columns_of_run(chars + tail, n - tail);
    return;
  }
#endif
  const size_t tail = through_last_line_feed(chars, n);
  if (tail > 0) {
    line += static_cast<uint64_t>(count_line_feeds(chars, tail));
    column = 0;
  }
  columns_of_run(chars + tail, n - tail);
}

namespace {

// The line feeds of BYTES[0..N-1] the fastest way there is.
size_t count_line_feeds_of_bytes(const char *bytes, size_t n) {
#if LINE_COLUMN_AVX2
  if (line_column_avx2) return count_line_feeds_avx2(bytes, n);
#endif
  return count_line_feeds(bytes, n);
}

// Moves the position over the line feeds of BYTES[0..N-1], where a line feed
// is a byte of its own (Latin-1, UTF-8); returns the length up to and with
// the last one, 0 when there is none.
size_t through_line_feeds_of_bytes(const char *bytes, size_t n) {
  const void *last = memrchr(bytes, 0x0A, n);
  const size_t tail = last ? static_cast<size_t>(static_cast<const char *>(last) - bytes) + 1 : 0;
  if (tail > 0) {
    line += static_cast<uint64_t>(count_line_feeds_of_bytes(bytes, tail));
    column = 0;
  }
  return tail;
}

}  // namespace

void update_line_column_latin1(const char *bytes, size_t n, void *data) {
  (void)data;
  const size_t tail = through_line_feeds_of_bytes(bytes, n);
  columns_of_latin1(bytes + tail, n - tail);
}

void update_line_column_utf8(const char *bytes, size_t n, void *data) {
  (void)data;
  const size_t tail = through_line_feeds_of_bytes(bytes, n);
  // The characters after the last line feed, decoded a piece at a time.
  const auto *p = reinterpret_cast<const unsigned char *>(bytes);
  unsigned int chars[256];
  size_t m = 0;
  for (size_t i = tail; i < n;) {
    const unsigned int b0 = p[i];
    unsigned int c;
    if (b0 < 0x80) {
      c = b0;
      i += 1;
    } else if (b0 < 0xE0) {
      c = (b0 & 0x1F) << 6 | (p[i + 1] & 0x3F);
      i += 2;
    } else if (b0 < 0xF0) {
      c = (b0 & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      i += 3;
    } else {
      c = (b0 & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
      i += 4;
    }
    chars[m++] = c;
    if (m == std::size(chars)) {
      columns_of_run(chars, m);
      m = 0;
    }
  }
  if (m) columns_of_run(chars, m);
}

void choose_cjkcode(const char *tocode, const char *fromcode) {
  // The target's width rule wins; otherwise the source's.
  cjkcode = chset_canonicalize(tocode);
  if (!is_cjk_encoding(cjkcode)) cjkcode = chset_canonicalize(fromcode);
}

void install_line_column_hook(libchset_t cd) {
  static chset_hooks hooks = {update_line_column, nullptr, nullptr};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  // The same position kept a run of characters per call: one call per
  // character would cost more than most conversions themselves.
  static chset_run_hook run_hook = {update_line_column_run, update_line_column_latin1, nullptr};
  libchsetctl(cd, CHSET_SET_RUN_HOOK, &run_hook);
  static chset_utf8_hook utf8_hook = {update_line_column_utf8, nullptr};
  libchsetctl(cd, CHSET_SET_UTF8_HOOK, &utf8_hook);
}
