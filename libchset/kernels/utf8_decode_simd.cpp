// Decoding UTF-8 text of ASCII and two-byte sequences (Latin, Greek,
// Cyrillic, Hebrew, Arabic) sixteen bytes at a time, with SSSE3.
//
// A window of sixteen bytes qualifies when each byte is ASCII, a two-byte
// lead (0xC2-0xDF) followed by a continuation byte, or that continuation
// byte; a lead in the last place waits for the next window.  Then every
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
// bytes taken and sets PRODUCED.  Reads 17 bytes a window and writes up to
// 16 values past OUT, so it wants INLEN >= 17 and CAP >= 16 for each.
__attribute__((target("ssse3"))) size_t decode_windows(const uint8_t *in, size_t inlen, char32_t *out,
                                                       size_t cap, size_t &produced) {
  size_t i = 0, k = 0;
  while (inlen - i >= 17 && cap - k >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 1));
    const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(b)) ^ 0xFFFF;
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(0xC0))), _mm_set1_epi8(static_cast<char>(0x80)))));
    // Leads 0xC2-0xDF: as signed bytes, -0x3E to -0x21.
    const unsigned lead = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(0xC1))),
                      _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))))));
    // A lead in the last place waits for the next window.
    const unsigned whole = lead >> 15 ? 0x7FFF : 0xFFFF;
    const unsigned leads = lead & whole;
    // Every byte ASCII, lead or continuation, and the continuation bytes
    // exactly those after the leads (so a lead in the last place but one
    // must be followed by a continuation byte, not by that lead).
    if (((ascii | lead | cont) & whole) != whole || cont != (leads << 1 & 0xFFFF)) break;
    // Each byte's value as the start of a character, in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i is_lead = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(0xC1))),
                                          _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))));
    const __m128i high = _mm_and_si128(b, _mm_set1_epi8(0x1F));
    const __m128i low = _mm_and_si128(next, _mm_set1_epi8(0x3F));
    auto values = [&](__m128i bytes, __m128i hi, __m128i lo, __m128i is) {
      const __m128i two = _mm_or_si128(_mm_slli_epi16(hi, 6), lo);
      return _mm_or_si128(_mm_and_si128(is, two), _mm_andnot_si128(is, bytes));
    };
    const __m128i v0 = values(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(high, zero),
                              _mm_unpacklo_epi8(low, zero), _mm_unpacklo_epi8(is_lead, is_lead));
    const __m128i v1 = values(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(high, zero),
                              _mm_unpackhi_epi8(low, zero), _mm_unpackhi_epi8(is_lead, is_lead));
    const unsigned starts = ~cont & whole;
    k += put_lanes(v0, starts & 0xFF, out + k);
    k += put_lanes(v1, starts >> 8, out + k);
    i += whole == 0xFFFF ? 16 : 15;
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
