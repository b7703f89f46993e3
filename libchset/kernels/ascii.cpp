// Runs of ASCII copied straight from the input to the output, for pairs of
// encodings in which every ASCII byte is a character of its own and every
// ASCII character one byte (or, in UTF-16LE, one unit): the bytes need no
// trip through Unicode.  Which codecs qualify is found out by asking them,
// once per descriptor: a stateless decoder must give each ASCII byte as its
// own character, alone and before any other byte, and an encoder must write
// each ASCII character as that byte (or unit) and stay in its initial state.
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/kernels.h"
#include "unicode/codecs.h"

namespace chset {

namespace {

bool initial(const CodecState &s) { return (s.w[0] | s.w[1] | s.w[2] | s.w[3]) == 0; }

bool decodes_ascii_as_itself(const Codec &from) {
  if (from.stateful_decoder) return false;
  char32_t out[2];
  for (unsigned b = 0; b < 0x80; b++) {
    const uint8_t one[1] = {static_cast<uint8_t>(b)};
    CodecState s{};
    DecodeResult r = from.decode(s, from.data, one, 1, out, nullptr, 2);
    if (r.status != DecodeStatus::ok || r.consumed != 1 || r.produced != 1 || out[0] != b ||
        !initial(s))
      return false;
  }
  // Whatever follows, the ASCII byte stays a character of its own.
  for (unsigned x = 0; x < 0x100; x++)
    for (unsigned b : {0x00u, 0x0Au, 0x41u, 0x5Cu, 0x7Eu}) {
      const uint8_t two[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(x)};
      CodecState s{};
      DecodeResult r = from.decode(s, from.data, two, 2, out, nullptr, 1);
      if (r.produced != 1 || r.consumed != 1 || out[0] != b) return false;
    }
  return true;
}

// The bytes that every ASCII character becomes: 1, 2 for UTF-16LE, 0 when
// the encoder writes them otherwise.
size_t ascii_width(const Codec &to) {
  if (to.encode == utf16le_codec.encode && to.data == utf16le_codec.data) return 2;
  for (char32_t c = 0; c < 0x80; c++) {
    uint8_t out[8];
    CodecState s{};
    EncodeResult r = to.encode(s, to.data, &c, 1, out, sizeof out);
    if (r.status != EncodeStatus::ok || r.consumed != 1 || r.written != 1 || out[0] != c ||
        !initial(s))
      return 0;
  }
  return 1;
}

}  // namespace

uint8_t ascii_copy_unit(const Codec &from, const Codec &to) {
  const size_t unit = ascii_width(to);
  return unit && decodes_ascii_as_itself(from) ? static_cast<uint8_t>(unit) : 0;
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
