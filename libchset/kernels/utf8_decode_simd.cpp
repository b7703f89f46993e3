// Decoding UTF-8 text of ASCII, two- and three-byte sequences (alphabets
// and East Asian scripts alike) sixteen bytes at a time, with SSSE3.
//
// A window of sixteen bytes qualifies when each byte is ASCII, a lead of
// two or three bytes (0xC2-0xDF, 0xE0-0xEF) followed by its continuation
// bytes, or one of those, with no overlong form and no surrogate; a
// sequence that would end past the window waits for the next.  Then every
// byte that begins a character gives its value in a 16-bit lane, and a
// shuffle chosen by the positions of the continuation bytes packs the lanes
// together.  The first window that does not qualify ends the run: the
// scalar decoder takes over there, so the results are exactly its own.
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

// Writes the KEEP lanes of V, widened, at OUT; returns how many.
__attribute__((target("ssse3"))) inline size_t put_lanes(__m128i v, unsigned keep, char32_t *out) {
  const __m128i packed =
      _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i *>(kCompactions.mask[keep])));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(packed, _mm_setzero_si128()));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi16(packed, _mm_setzero_si128()));
  return kCompactions.count[keep];
}

// Decodes qualifying windows from IN (at a character boundary); returns the
// bytes taken and sets PRODUCED.  Reads 18 bytes a window and writes up to
// 16 values past OUT, so it wants INLEN >= 18 and CAP >= 16 for each.
__attribute__((target("ssse3"))) size_t decode_windows(const uint8_t *in, size_t inlen, char32_t *out,
                                                       size_t cap, size_t &produced) {
  size_t i = 0, k = 0;
  auto bytes_in = [](__m128i v, int first, int last) {  // first <= v <= last, as unsigned bytes
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i x = _mm_xor_si128(v, flip);
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>((first - 1) ^ 0x80))),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>((last + 1) ^ 0x80))));
  };
  while (inlen - i >= 18 && cap - k >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 1));
    const __m128i n2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 2));
    const __m128i is_two = bytes_in(b, 0xC2, 0xDF);
    const __m128i is_three = bytes_in(b, 0xE0, 0xEF);
    const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(b)) ^ 0xFFFF;
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(bytes_in(b, 0x80, 0xBF)));
    const unsigned two = static_cast<unsigned>(_mm_movemask_epi8(is_two));
    const unsigned three = static_cast<unsigned>(_mm_movemask_epi8(is_three));
    // A sequence that does not end inside the window waits for the next:
    // the window stops at the first such lead.
    const unsigned tail = (two & 0x8000) | (three & 0xC000);
    const unsigned length = tail ? static_cast<unsigned>(__builtin_ctz(tail)) : 16;
    const unsigned whole = (1u << length) - 1;
    const unsigned twos = two & whole, threes = three & whole;
    const unsigned expected = (twos << 1 | threes << 1 | threes << 2) & 0xFFFF;
    // Every byte ASCII, a lead or a continuation byte, and the continuation
    // bytes exactly those that the leads call for (which also rules out a
    // lead whose continuation bytes would run into the waiting one).
    if (((ascii | two | three | cont) & whole) != whole || (cont & whole) != expected) break;
    // No overlong three-byte form (0xE0 before 0x80-0x9F), no surrogate
    // (0xED before 0xA0-0xBF).
    const __m128i overlong = _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))),
                                           bytes_in(n1, 0x80, 0x9F));
    const __m128i surrogate = _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xED))),
                                            bytes_in(n1, 0xA0, 0xBF));
    if (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(overlong, surrogate))) & threes) break;
    // Each byte's value as the start of a character, in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low1 = _mm_and_si128(n1, _mm_set1_epi8(0x3F));
    const __m128i low2 = _mm_and_si128(n2, _mm_set1_epi8(0x3F));
    auto values = [&](auto unpack) {
      const __m128i lead = unpack(b, zero);
      const __m128i c1 = unpack(low1, zero), c2 = unpack(low2, zero);
      const __m128i t2 = unpack(is_two, is_two), t3 = unpack(is_three, is_three);
      const __m128i v2 = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6), c1);
      const __m128i v3 = _mm_or_si128(_mm_slli_epi16(lead, 12),
                                      _mm_or_si128(_mm_slli_epi16(c1, 6), c2));
      return _mm_or_si128(_mm_or_si128(_mm_and_si128(t2, v2), _mm_and_si128(t3, v3)),
                          _mm_andnot_si128(_mm_or_si128(t2, t3), lead));
    };
    const __m128i v0 = values([](__m128i x, __m128i y) { return _mm_unpacklo_epi8(x, y); });
    const __m128i v1 = values([](__m128i x, __m128i y) { return _mm_unpackhi_epi8(x, y); });
    const unsigned starts = ~cont & whole;
    k += put_lanes(v0, starts & 0xFF, out + k);
    k += put_lanes(v1, starts >> 8, out + k);
    i += length;
  }
  produced = k;
  return i;
}

}  // namespace

Utf8WindowDecoder utf8_window_decoder() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported ? decode_windows : nullptr;
}

#else

Utf8WindowDecoder utf8_window_decoder() { return nullptr; }

#endif

}  // namespace chset
