// Checking UTF-8 without decoding it: the longest prefix of whole,
// well-formed characters, 32 bytes a step with AVX2.
//
// Every rule of well-formed UTF-8 is a rule about a byte and the one before
// it, except that the third and fourth bytes of a long form must be
// continuation bytes.  So each byte is looked up three times, by the high
// and the low half of the byte before it and by its own high half, in
// tables whose bits name the flaws that such a half allows; a flaw is there
// when all three lookups have its bit.  The one bit that marks two
// continuation bytes in a row is right only where a lead of three or four
// bytes stands two or three bytes back, and wrong everywhere else.  A step
// that finds a flaw, and the end of the steps, leave the rest to a scalar
// loop, which starts at the last sequence a step left open.
#include <cstring>

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "unicode/utf8_leads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_VALIDATE_SIMD 1
#endif

namespace chset {

namespace {

// From I on, the characters of IN[0..N) while they are whole and well-formed.
size_t valid_prefix_scalar(const uint8_t *in, size_t n, size_t i) {
  while (i < n) {
    const Utf8Lead lead = kUtf8Leads.v[in[i]];
    if (lead.length == 1) {
      i++;
      continue;
    }
    if (lead.length == 0 || n - i < lead.length || in[i + 1] < lead.lo || in[i + 1] > lead.hi) break;
    if (lead.length > 2 && (in[i + 2] & 0xC0) != 0x80) break;
    if (lead.length > 3 && (in[i + 3] & 0xC0) != 0x80) break;
    i += lead.length;
  }
  return i;
}

// END less the bytes of a sequence that begins in the last three before it
// and would go on past it.
size_t before_open_sequence(const uint8_t *in, size_t end) {
  for (size_t k = 1; k <= 3 && k <= end; k++) {
    const uint8_t b = in[end - k];
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return length > k ? end - k : end;
    }
  }
  return end;
}

#if CHSET_VALIDATE_SIMD

constexpr uint8_t kTooShort = 1 << 0;      // a lead not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;       // a continuation after ASCII
constexpr uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF
constexpr uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;      // a continuation after a continuation
constexpr uint8_t kAny = kTooShort | kTooLong | kTwoConts;

#define CHSET_AVX2 __attribute__((target("avx2")))

CHSET_AVX2 inline __m256i table(const uint8_t (&t)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
  return _mm256_broadcastsi128_si256(half);
}

// The bytes of INPUT moved up by N, the last N of PREVIOUS in front.
template <int N>
CHSET_AVX2 inline __m256i before(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

// By the high half of the byte before.
constexpr uint8_t kBeforeHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // ASCII
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // continuations
    kTooShort | kOverlong2,                                                          // C
    kTooShort,                                                                       // D
    kTooShort | kOverlong3 | kSurrogate,                                             // E
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,                              // F
};
// By the low half of the byte before.
constexpr uint8_t kBeforeLow[16] = {
    kAny | kOverlong3 | kOverlong2 | kOverlong4,   // x0
    kAny | kOverlong2,                             // x1
    kAny, kAny,                                    // x2, x3
    kAny | kTooLarge,                              // x4
    kAny | kTooLarge | kTooLarge1000, kAny | kTooLarge | kTooLarge1000,
    kAny | kTooLarge | kTooLarge1000, kAny | kTooLarge | kTooLarge1000,
    kAny | kTooLarge | kTooLarge1000, kAny | kTooLarge | kTooLarge1000,
    kAny | kTooLarge | kTooLarge1000, kAny | kTooLarge | kTooLarge1000,  // x5..xC
    kAny | kTooLarge | kTooLarge1000 | kSurrogate,                       // xD
    kAny | kTooLarge | kTooLarge1000, kAny | kTooLarge | kTooLarge1000,  // xE, xF
};
// By the high half of the byte itself.
constexpr uint8_t kOwnHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // ASCII
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,             // 8
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,                              // 9
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,                              // A
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,                              // B
    kTooShort, kTooShort, kTooShort, kTooShort,                                              // leads
};

// Non-zero where INPUT, after PREVIOUS, breaks a rule.
CHSET_AVX2 inline __m256i flaws(__m256i input, __m256i previous) {
  const __m256i low_half = _mm256_set1_epi8(0x0F);
  const __m256i before1 = before<1>(input, previous);
  const __m256i by_before_high =
      _mm256_shuffle_epi8(table(kBeforeHigh), _mm256_and_si256(_mm256_srli_epi16(before1, 4), low_half));
  const __m256i by_before_low = _mm256_shuffle_epi8(table(kBeforeLow), _mm256_and_si256(before1, low_half));
  const __m256i by_own_high =
      _mm256_shuffle_epi8(table(kOwnHigh), _mm256_and_si256(_mm256_srli_epi16(input, 4), low_half));
  const __m256i found = _mm256_and_si256(_mm256_and_si256(by_before_high, by_before_low), by_own_high);
  // Top bit set two bytes after E0..FF, three bytes after F0..FF.
  const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i continued =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(found, continued);
}

CHSET_AVX2 size_t valid_steps_avx2(const uint8_t *in, size_t n) {
  size_t i = 0;
  __m256i previous = _mm256_setzero_si256();
  for (; n - i >= 32; i += 32) {
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i found = flaws(input, previous);
    if (!_mm256_testz_si256(found, found)) break;
    previous = input;
  }
  return i;
}

const bool avx2 = cpu_has(CpuLevel::avx2);

#endif

}  // namespace

size_t utf8_valid_prefix(const uint8_t *in, size_t n, bool vectors) {
  size_t i = 0;
#if CHSET_VALIDATE_SIMD
  // The steps check each byte against the three before it; the sequence
  // that the last step leaves open is the scalar loop's.
  if (vectors && avx2 && n >= 32) i = before_open_sequence(in, valid_steps_avx2(in, n));
#else
  (void)vectors;
#endif
  return valid_prefix_scalar(in, n, i);
}

}  // namespace chset
