// Runs converted straight from input bytes to output bytes, for pairs of
// encodings in which a run needs no trip through Unicode:
//
// - ASCII copied, where every ASCII byte is a character of its own and every
//   ASCII character one byte (or, in UTF-16LE, one unit);
// - UTF-8 into UTF-8, copied once it is known to be well-formed, and into
//   UTF-16LE, by the UTF-8 decoder's windows writing code units; UTF-16LE of
//   the BMP into UTF-8, by the UTF-8 encoder's steps reading code units;
// - a single-byte encoding into UTF-8, where the encoding's bytes below 0x80
//   and from some floor up are the characters of the same numbers, and
//   UTF-8 into such an encoding: each of those characters is one byte on one
//   side and one or two on the other, with no table between them;
// - any other single-byte encoding whose bytes below 0x80 are ASCII into
//   UTF-8, by the table of its upper half (where the processor has AVX-512).
//
// Which codecs qualify is found out by asking them, once per descriptor: a
// stateless decoder must give each such byte as its own character, alone and
// before other bytes, and an encoder must write each such character as that
// byte (or unit) and stay in its initial state.
#include <bit>
#include <cstring>
#include <initializer_list>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHSET_DIRECT_SIMD 1
#endif

#include "kernels/cpu.h"
#include "kernels/kernels.h"
#include "kernels/utf8_avx512.h"
#include "unicode/codecs.h"

namespace chset {

namespace {

bool initial(const CodecState &s) { return (s.w[0] | s.w[1] | s.w[2] | s.w[3]) == 0; }

// Whether FROM decodes byte B as the character of the same number, alone
// and followed by each of FOLLOWERS.
bool decodes_as_itself(const Codec &from, unsigned b, std::initializer_list<unsigned> followers) {
  char32_t out[2];
  const uint8_t one[1] = {static_cast<uint8_t>(b)};
  CodecState s{};
  DecodeResult r = from.decode(s, from.data, one, 1, out, nullptr, 2);
  if (r.status != DecodeStatus::ok || r.consumed != 1 || r.produced != 1 || out[0] != b || !initial(s))
    return false;
  for (unsigned x : followers) {
    const uint8_t two[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(x)};
    s = CodecState{};
    r = from.decode(s, from.data, two, 2, out, nullptr, 1);
    if (r.produced != 1 || r.consumed != 1 || out[0] != b) return false;
  }
  return true;
}

bool decodes_ascii_as_itself(const Codec &from) {
  if (from.stateful_decoder) return false;
  // All of ASCII, and a few ASCII bytes before every ASCII byte, in one
  // call: each byte a character of its own...
  constexpr unsigned kSamples[] = {0x00, 0x0A, 0x41, 0x5C, 0x7E};
  constexpr size_t kLength = 0x80 + 2 * 0x80 * std::size(kSamples);
  uint8_t ascii[kLength];
  char32_t chars[kLength];
  size_t starts[kLength];
  size_t n = 0;
  for (unsigned b = 0; b < 0x80; b++) ascii[n++] = static_cast<uint8_t>(b);
  for (unsigned b : kSamples)
    for (unsigned x = 0; x < 0x80; x++) {
      ascii[n++] = static_cast<uint8_t>(b);
      ascii[n++] = static_cast<uint8_t>(x);
    }
  CodecState s{};
  const DecodeResult r = from.decode(s, from.data, ascii, kLength, chars, starts, kLength);
  if (r.status != DecodeStatus::ok || r.consumed != kLength || r.produced != kLength || !initial(s)) return false;
  for (size_t j = 0; j < kLength; j++)
    if (chars[j] != ascii[j] || starts[j] != j) return false;
  // ...and whatever else follows (a byte of each range that encodings give
  // a meaning of its own), they stay so.  (Every byte after each would cost
  // more than a short conversion.)
  for (unsigned b : kSamples)
    if (!decodes_as_itself(from, b, {0x00, 0x0A, 0x30, 0x41, 0x5C, 0x7E, 0x7F, 0x80, 0x8E, 0x8F, 0xA1, 0xC0,
                                     0xE0, 0xF0, 0xFE, 0xFF}))
      return false;
  return true;
}

// The lowest byte from which every byte up to 0xFF decodes as the character
// of the same number (0x100: none does).  A byte with trail bytes after it
// is no character of its own before one of them.
unsigned decode_floor(const Codec &from) {
  unsigned floor = 0x100;
  while (floor > 0x80 && decodes_as_itself(from, floor - 1, {0x41, 0x80, 0xA1, 0xE9, 0xFF})) floor--;
  return floor;
}

// Whether FROM is a single-byte encoding whose bytes from 0x80 up are each a
// character below U+10000 (no surrogate) or none, alone and before others,
// and not all none; if so, their characters in UPPER.
bool single_byte_upper_half(const Codec &from, uint16_t *upper) {
  unsigned characters = 0;
  for (unsigned b = 0x80; b < 0x100; b++) {
    bool character = false, none = false;
    char32_t c = 0;
    for (unsigned follower : {0x100u, 0x41u, 0x80u, 0xA1u, 0xFFu}) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(follower)};
      char32_t out[2];
      CodecState s{};
      const DecodeResult r = from.decode(s, from.data, bytes, follower < 0x100 ? 2 : 1, out, nullptr, 1);
      if (r.status != DecodeStatus::invalid && r.produced == 1 && r.consumed == 1 && initial(s) &&
          (!character || out[0] == c)) {
        character = true;
        c = out[0];
      } else if (r.status == DecodeStatus::invalid && r.produced == 0 && r.consumed == 0 &&
                 r.invalid_length == 1) {
        none = true;
      } else {
        return false;
      }
    }
    if (character == none || (character && (c >= kNoCharacter || (c >= 0xD800 && c < 0xE000)))) return false;
    upper[b - 0x80] = none ? kNoCharacter : static_cast<uint16_t>(c);
    characters += character;
  }
  return characters > 0;
}

// Whether TO writes character C as the one byte of the same number.
bool encodes_as_itself(const Codec &to, char32_t c) {
  uint8_t out[8];
  CodecState s{};
  EncodeResult r = to.encode(s, to.data, &c, 1, out, sizeof out);
  return r.status == EncodeStatus::ok && r.consumed == 1 && r.written == 1 && out[0] == c && initial(s);
}

bool is_utf16le(const Codec &c) {
  return c.decode == utf16le_codec.decode && c.encode == utf16le_codec.encode && c.data == utf16le_codec.data;
}

// The bytes that every ASCII character becomes: 1, 2 for UTF-16LE, 0 when
// the encoder writes them otherwise.
size_t ascii_width(const Codec &to) {
  if (is_utf16le(to)) return 2;
  for (char32_t c = 0; c < 0x80; c++)
    if (!encodes_as_itself(to, c)) return 0;
  return 1;
}

// The lowest character from which every character up to U+00FF is written
// as the byte of the same number (0x100: none is).
unsigned encode_floor(const Codec &to) {
  unsigned floor = 0x100;
  while (floor > 0x80 && encodes_as_itself(to, floor - 1)) floor--;
  return floor;
}

DirectRun copy_ascii(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen, const DirectPair &) {
  const size_t n = ascii_run(in, inlen < outlen ? inlen : outlen);
  if (n) std::memcpy(out, in, n);
  return {n, n};
}

// Well-formed UTF-8 copied as it is.
DirectRun copy_utf8(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen, const DirectPair &) {
  const size_t n = utf8_valid_prefix(in, inlen < outlen ? inlen : outlen);
  if (n) std::memcpy(out, in, n);
  return {n, n};
}

// UTF-8 of one- to three-byte characters written as UTF-16LE, as far as the
// windows take it (a little-endian machine's code units are UTF-16LE).  Only
// where the windows exist (see direct_pair).
DirectRun utf8_to_utf16le(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen, const DirectPair &) {
  static const Utf8Utf16Windows windows =
      utf8_utf16_windows_64() ? utf8_utf16_windows_64() : utf8_utf16_windows_32();
  const Utf8WindowRun r = windows(in, inlen, reinterpret_cast<uint16_t *>(out), outlen / 2);
  return {r.consumed, 2 * r.produced};
}

DirectRun copy_ascii_utf16le(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen, const DirectPair &) {
  const size_t n = ascii_run(in, inlen < outlen / 2 ? inlen : outlen / 2);
  for (size_t i = 0; i < n; i++) {
    out[2 * i] = in[i];
    out[2 * i + 1] = 0;
  }
  return {n, 2 * n};
}

// Bytes below 0x80 or from FLOOR up, from IN[I] and OUT[W] on, written as
// UTF-8: one byte, or two for 0x80 and above.
DirectRun latin_to_utf8_scalar(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                               unsigned floor, size_t i = 0, size_t w = 0) {
  for (; i < inlen; i++) {
    const uint8_t b = in[i];
    if (b < 0x80) {
      if (w == outlen) break;
      out[w++] = b;
    } else if (b >= floor) {
      if (outlen - w < 2) break;
      out[w] = static_cast<uint8_t>(0xC0 | b >> 6);
      out[w + 1] = static_cast<uint8_t>(0x80 | (b & 0x3F));
      w += 2;
    } else {
      break;
    }
  }
  return {i, w};
}

DirectRun latin_to_utf8_plain(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                              const DirectPair &pair) {
  return latin_to_utf8_scalar(in, inlen, out, outlen, pair.floor);
}

// UTF-8 of characters below 0x80 or from FLOOR up to U+00FF, from IN[I] and
// OUT[W] on, written as the bytes of the same numbers.
DirectRun utf8_to_latin_scalar(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                               unsigned floor, size_t i = 0, size_t w = 0) {
  while (i < inlen && w < outlen) {
    const uint8_t b = in[i];
    if (b < 0x80) {
      out[w++] = b;
      i++;
      continue;
    }
    if ((b & 0xFE) != 0xC2 || inlen - i < 2 || (in[i + 1] & 0xC0) != 0x80) break;
    const unsigned c = (b & 3u) << 6 | (in[i + 1] & 0x3Fu);
    if (c < floor) break;
    out[w++] = static_cast<uint8_t>(c);
    i += 2;
  }
  return {i, w};
}

DirectRun utf8_to_latin_plain(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                              const DirectPair &pair) {
  return utf8_to_latin_scalar(in, inlen, out, outlen, pair.floor);
}

// The rest of a run after vector steps that took IN[0..I) into OUT[0..W).
// A lead that ends the steps is taken with its trail, by the scalar loop:
// the steps give a pair's byte with its trail.
DirectRun utf8_to_latin_after_steps(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                                    unsigned floor, size_t i, size_t w) {
  if (i > 0 && (in[i - 1] & 0xFE) == 0xC2) i--;
  return utf8_to_latin_scalar(in, inlen, out, outlen, floor, i, w);
}

#if CHSET_DIRECT_SIMD

// Byte shuffles chosen by a mask of eight bits.  WIDEN[m] takes eight pairs
// of bytes (a lead and a trail, the first alone for ASCII) to the pairs'
// bytes in order, the trail of pair k only where bit k of M is set; NARROW[m]
// takes the bytes k of eight where bit k of M is set.  Unused lanes are zero.
struct Shuffles {
  alignas(16) uint8_t widen[256][16];
  alignas(16) uint8_t narrow[256][16];
};

constexpr Shuffles make_shuffles() {
  Shuffles s{};
  for (unsigned m = 0; m < 256; m++) {
    unsigned w = 0, n = 0;
    for (unsigned k = 0; k < 8; k++) {
      s.widen[m][w++] = static_cast<uint8_t>(2 * k);
      if (m >> k & 1) s.widen[m][w++] = static_cast<uint8_t>(2 * k + 1);
      if (m >> k & 1) s.narrow[m][n++] = static_cast<uint8_t>(k);
    }
    for (; w < 16; w++) s.widen[m][w] = 0x80;
    for (; n < 16; n++) s.narrow[m][n] = 0x80;
  }
  return s;
}

constexpr Shuffles kShuffles = make_shuffles();

const bool direct_vectors = cpu_has(CpuLevel::avx2);

// A vector step takes sixteen bytes: V, the bytes; LOW and HIGH, the output
// of the first eight and of the last eight, LOW_LENGTH and LENGTH bytes in
// all; OK, whether the step can take them.
struct Step {
  __m128i v, low, high;
  unsigned low_length, length;
  bool ok;
};

// Sixteen bytes at IN of a single-byte encoding, each below 0x80 or from
// FLOOR up, as UTF-8: ASCII as it is, the others as pairs of a lead (0xC2 or
// 0xC3) and a trail, packed together by a shuffle per eight.
__attribute__((target("avx2,popcnt"))) inline Step latin_step(const uint8_t *in, __m128i, __m128i floor) {
  Step st;
  const __m128i v = st.v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  // Bytes from 0x80 up to FLOOR are negative numbers below FLOOR's.
  st.ok = _mm_movemask_epi8(_mm_cmpgt_epi8(floor, v)) == 0;
  const unsigned upper = static_cast<unsigned>(_mm_movemask_epi8(v));
  // 0xC3 for 0xC0 and above, 0xC2 below; the ASCII bytes stay.
  const __m128i lead = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>(0xC2)),
                                    _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xBF))));
  const __m128i first = _mm_blendv_epi8(v, lead, v);
  const __m128i second = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi8(0x3F)), _mm_set1_epi8(static_cast<char>(0x80)));
  st.low = _mm_shuffle_epi8(_mm_unpacklo_epi8(first, second),
                            _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.widen[upper & 0xFF])));
  st.high = _mm_shuffle_epi8(_mm_unpackhi_epi8(first, second),
                             _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.widen[upper >> 8])));
  st.low_length = 8 + static_cast<unsigned>(__builtin_popcount(upper & 0xFF));
  st.length = 16 + static_cast<unsigned>(__builtin_popcount(upper));
  return st;
}

// Sixteen bytes at IN of UTF-8, after the sixteen bytes BEFORE, of
// characters below 0x80 or from FLOOR up to U+00FF: ASCII as it is, and each
// pair of a lead 0xC2 or 0xC3 and a trail as the byte of its character,
// packed together by a shuffle per eight.  A pair's byte comes with its
// trail, which may begin the next sixteen.
__attribute__((target("avx2,popcnt"))) inline Step utf8_step(const uint8_t *in, __m128i before, __m128i floor) {
  Step st;
  const __m128i v = st.v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  // Byte K of PREVIOUS is the byte before byte K of V.
  const __m128i previous = _mm_alignr_epi8(v, before, 15);
  const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xC0));
  auto leads_of = [](__m128i x) {
    return _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFE))),
                          _mm_set1_epi8(static_cast<char>(0xC2)));
  };
  const __m128i trails_v = _mm_cmpeq_epi8(_mm_and_si128(v, high_bits), _mm_set1_epi8(static_cast<char>(0x80)));
  const unsigned upper = static_cast<unsigned>(_mm_movemask_epi8(v));
  const unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(leads_of(v)));
  const unsigned after_leads = static_cast<unsigned>(_mm_movemask_epi8(leads_of(previous)));
  const unsigned trails = static_cast<unsigned>(_mm_movemask_epi8(trails_v));
  // The character of each trail: the lead's low two bits, then its own six.
  const __m128i value = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(previous, 6), high_bits),
                                     _mm_and_si128(v, _mm_set1_epi8(0x3F)));
  const unsigned below =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(value, floor), value))) ^ 0xFFFFu;
  // Every byte above ASCII is a lead or a trail, each trail comes after a
  // lead and each lead (but the last byte's) before a trail, and no
  // character is below FLOOR.
  st.ok = trails == after_leads && upper == (leads | trails) && (trails & below) == 0;
  const __m128i bytes = _mm_blendv_epi8(v, value, trails_v);
  const unsigned keep = ~leads & 0xFFFFu;
  st.low = _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.narrow[keep & 0xFF])));
  st.high = _mm_shuffle_epi8(
      bytes, _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.narrow[keep >> 8])), _mm_set1_epi8(8)));
  st.low_length = static_cast<unsigned>(__builtin_popcount(keep & 0xFF));
  st.length = static_cast<unsigned>(__builtin_popcount(keep));
  return st;
}

// Whether the 64 bytes at IN are there, with room for them, and ASCII.
__attribute__((target("avx2"))) inline bool ascii_64(const uint8_t *in, size_t inlen, size_t outlen) {
  if (inlen < 64 || outlen < 64) return false;
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32));
  return _mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0;
}

// The vector steps of STEP_OF, whose output of sixteen bytes is at most
// WIDEST bytes, stored a half at a time with stores of STORE bytes; between
// every four steps, 64 bytes of ASCII are copied if there are.  (ASCII in
// the steps takes their one way: a way of its own would be a branch that
// accented text keeps mispredicting.)  Returns where the steps ended.
//
// The stores reach up to eight bytes past a step's output (a step writes
// 16 to 32 bytes of UTF-8, the last 8 at least from its last eight bytes;
// or 8 to 16 bytes from UTF-8, 4 at least from its last eight).  So a step
// is taken only when the sixteen bytes after it can be taken too, with room
// for them: whatever takes those (the next step, or the scalar loop once no
// step follows) writes over the excess, and nothing past the reported
// output is left changed.  Runs and copies begin at a character: nothing
// before them is a lead.
template <Step (*StepOf)(const uint8_t *, __m128i, __m128i), unsigned Widest, unsigned Store>
__attribute__((target("avx2,popcnt"))) inline DirectRun vector_steps(const uint8_t *in, size_t inlen,
                                                                      uint8_t *out, size_t outlen,
                                                                      unsigned floor) {
  const __m128i floor_v = _mm_set1_epi8(static_cast<char>(floor));
  auto store = [](uint8_t *p, __m128i x) {
    if constexpr (Store == 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p), x);
    else
      _mm_storel_epi64(reinterpret_cast<__m128i *>(p), x);
  };
  size_t i = 0, w = 0;
  Step st;
  bool primed = false;
  while (true) {
    if (ascii_64(in + i, inlen - i, outlen - w)) {
      std::memcpy(out + w, in + i, 64);
      i += 64;
      w += 64;
      primed = false;
      continue;
    }
    if (!primed) {
      if (inlen - i < 16) break;
      st = StepOf(in + i, _mm_setzero_si128(), floor_v);
      primed = true;
    }
    for (int k = 0; k < 4; k++) {
      if (!st.ok || inlen - i < 32 || outlen - w < st.length + Widest) return {i, w};
      const Step next = StepOf(in + i + 16, st.v, floor_v);
      if (!next.ok) return {i, w};
      store(out + w, st.low);
      store(out + w + st.low_length, st.high);
      w += st.length;
      i += 16;
      st = next;
    }
  }
  return {i, w};
}

__attribute__((target("avx2,popcnt"))) DirectRun latin_to_utf8_avx2(const uint8_t *in, size_t inlen,
                                                                     uint8_t *out, size_t outlen,
                                                                     const DirectPair &pair) {
  const unsigned floor = pair.floor;
  const DirectRun r = vector_steps<latin_step, 32, 16>(in, inlen, out, outlen, floor);
  return latin_to_utf8_scalar(in, inlen, out, outlen, floor, r.consumed, r.written);
}

__attribute__((target("avx2,popcnt"))) DirectRun utf8_to_latin_avx2(const uint8_t *in, size_t inlen,
                                                                     uint8_t *out, size_t outlen,
                                                                     const DirectPair &pair) {
  const unsigned floor = pair.floor;
  const DirectRun r = vector_steps<utf8_step, 16, 8>(in, inlen, out, outlen, floor);
  return utf8_to_latin_after_steps(in, inlen, out, outlen, floor, r.consumed, r.written);
}

// The same 64 bytes a step with AVX-512 (BW, VL, VBMI, VBMI2): the output
// bytes are packed by a compress under a mask and stored under a mask,
// exactly, so a step needs to know nothing of the next.
#define CHSET_DIRECT_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"

const bool direct_avx512 = cpu_has(CpuLevel::avx512);

// Byte K of a vector permuted by these lanes is byte K - 1 (byte 0 is then
// set to the byte before the step).
struct BackIndex {
  alignas(64) uint8_t lane[64];
};

constexpr BackIndex make_back_index() {
  BackIndex b{};
  for (unsigned k = 1; k < 64; k++) b.lane[k] = static_cast<uint8_t>(k - 1);
  return b;
}

constexpr BackIndex kBackIndex = make_back_index();

__attribute__((target(CHSET_DIRECT_AVX512))) inline __mmask64 first_bytes(size_t n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// 32 bytes as UTF-8 at OUT; returns the bytes written.
__attribute__((target(CHSET_DIRECT_AVX512))) inline size_t latin_32_as_utf8(__m256i v, __mmask32 upper,
                                                                             uint8_t *out) {
  return store_utf8_below_0800(_mm512_cvtepu8_epi16(v), upper, out);
}

// 64 bytes a step, copied as they are when all are ASCII.
__attribute__((target(CHSET_DIRECT_AVX512))) DirectRun latin_to_utf8_avx512(const uint8_t *in, size_t inlen,
                                                                              uint8_t *out, size_t outlen,
                                                                              const DirectPair &pair) {
  const unsigned floor = pair.floor;
  const __m512i floor_v = _mm512_set1_epi8(static_cast<char>(floor));
  size_t i = 0, w = 0;
  while (inlen - i >= 64 && outlen - w >= 128) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const __mmask64 upper = _mm512_movepi8_mask(v);
    if (upper == 0) {
      _mm512_storeu_si512(out + w, v);
    } else {
      if (upper & _mm512_cmplt_epu8_mask(v, floor_v)) break;  // a byte from 0x80 up to FLOOR
      const size_t n = latin_32_as_utf8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)),
                                        static_cast<__mmask32>(upper), out + w);
      latin_32_as_utf8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 32)),
                       static_cast<__mmask32>(upper >> 32), out + w + n);
    }
    i += 64;
    w += 64 + static_cast<size_t>(_mm_popcnt_u64(upper));
  }
  return latin_to_utf8_scalar(in, inlen, out, outlen, floor, i, w);
}

__attribute__((target(CHSET_DIRECT_AVX512))) DirectRun utf8_to_latin_avx512(const uint8_t *in, size_t inlen,
                                                                              uint8_t *out, size_t outlen,
                                                                              const DirectPair &pair) {
  const unsigned floor = pair.floor;
  const __m512i floor_v = _mm512_set1_epi8(static_cast<char>(floor));
  const __m512i high_bits = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i lead_bits = _mm512_set1_epi8(static_cast<char>(0xFE));
  const __m512i back = _mm512_load_si512(kBackIndex.lane);
  size_t i = 0, w = 0;
  uint8_t before = 0;  // the byte before the step: no lead at the start of the run
  while (inlen - i >= 64 && outlen - w >= 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    const __mmask64 upper = _mm512_movepi8_mask(v);
    if (upper == 0 && before < 0x80) {  // all ASCII, and no lead before them to complete
      _mm512_storeu_si512(out + w, v);
      i += 64;
      w += 64;
      before = 0;
      continue;
    }
    const __m512i previous =
        _mm512_mask_set1_epi8(_mm512_maskz_permutexvar_epi8(~__mmask64{1}, back, v), 1, static_cast<char>(before));
    const __mmask64 leads = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, lead_bits), _mm512_set1_epi8(static_cast<char>(0xC2)));
    const __mmask64 after_leads =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(previous, lead_bits), _mm512_set1_epi8(static_cast<char>(0xC2)));
    const __mmask64 trails = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, high_bits), _mm512_set1_epi8(static_cast<char>(0x80)));
    // The character of each trail: the lead's low two bits, then its own six.
    const __m512i value = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(previous, 6), high_bits),
                                          _mm512_and_si512(v, _mm512_set1_epi8(0x3F)));
    const __mmask64 below = _mm512_mask_cmplt_epu8_mask(trails, value, floor_v);
    if (trails != after_leads || upper != (leads | trails) || below) break;
    const __mmask64 keep = ~leads;
    const size_t n = static_cast<size_t>(_mm_popcnt_u64(keep));
    _mm512_mask_storeu_epi8(out + w, first_bytes(n),
                            _mm512_maskz_compress_epi8(keep, _mm512_mask_mov_epi8(v, trails, value)));
    i += 64;
    w += n;
    before = in[i - 1];
  }
  return utf8_to_latin_after_steps(in, inlen, out, outlen, floor, i, w);
}

#endif

}  // namespace

DirectFn latin_to_utf8_run(int level) {
#if CHSET_DIRECT_SIMD
  if (level == 2) return direct_avx512 ? latin_to_utf8_avx512 : nullptr;
  if (level == 1) return direct_vectors ? latin_to_utf8_avx2 : nullptr;
#endif
  return level == 0 ? latin_to_utf8_plain : nullptr;
}

DirectFn utf8_to_latin_run(int level) {
#if CHSET_DIRECT_SIMD
  if (level == 2) return direct_avx512 ? utf8_to_latin_avx512 : nullptr;
  if (level == 1) return direct_vectors ? utf8_to_latin_avx2 : nullptr;
#endif
  return level == 0 ? utf8_to_latin_plain : nullptr;
}

DirectPair direct_pair(const Codec &from, const Codec &to) {
  auto best = [](DirectFn (*kind)(int)) {
    for (int level = 2;; level--)
      if (const DirectFn run = kind(level)) return run;
  };
  const bool utf8_source = from.decode == utf8_codec.decode;
  if (utf8_source && to.encode == utf8_codec.encode) return {copy_utf8, 0x100, RunChars::utf8_input};
  // The runs of UTF-16LE read and write the machine's own code units.
  if (std::endian::native == std::endian::little) {
    if (utf8_source && is_utf16le(to) && utf8_utf16_windows_32())
      return {utf8_to_utf16le, 0x100, RunChars::utf8_input_utf16_output};
    if (is_utf16le(from) && to.encode == utf8_codec.encode && utf16le_to_utf8_run(1))
      return {best(utf16le_to_utf8_run), 0x100, RunChars::utf16_input_utf8_output};
  }
  if (!utf8_source && to.encode == utf8_codec.encode && decodes_ascii_as_itself(from)) {
    // Bytes that are the characters of their numbers need no table; the
    // others do.
    const unsigned floor = decode_floor(from);
    DirectPair table{sbcs_to_utf8_run(2), 0x100, RunChars::utf8_output};
    if (floor > 0x80 && table.run && single_byte_upper_half(from, table.upper)) return table;
    if (floor < 0x100) return {best(latin_to_utf8_run), floor, RunChars::input_bytes};
  }
  const size_t unit = ascii_width(to);
  if (utf8_source && unit == 1) {
    const unsigned floor = encode_floor(to);
    if (floor < 0x100) return {best(utf8_to_latin_run), floor, RunChars::output_bytes};
  }
  if (unit && decodes_ascii_as_itself(from))
    return {unit == 1 ? copy_ascii : copy_ascii_utf16le, 0x100, RunChars::input_bytes};
  return {};
}

size_t ascii_run(const uint8_t *in, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  // Thirty-two bytes a step while all are ASCII; the first byte with its
  // top bit set is then found from the mask of the top bits.
  for (; n - i >= 32; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16));
    const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                         static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
    if (top) return i + static_cast<size_t>(__builtin_ctz(top));
  }
  for (; n - i >= 16; i += 16) {
    const unsigned top =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i))));
    if (top) return i + static_cast<size_t>(__builtin_ctz(top));
  }
#endif
  while (n - i >= 8) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && in[i] < 0x80) i++;
  return i;
}

}  // namespace chset
