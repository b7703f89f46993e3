// Copying runs of ASCII bytes into scalar values, eight bytes at a time.
//
// Decoders whose bytes below 0x80 are ASCII hand every run of them to
// ascii_run: it takes the first few bytes one by one, then tests eight bytes
// with one load and one mask, widens them with a loop the compiler turns
// into vector moves, and finishes the run a byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace chset {

// Copies the ASCII bytes at IN, up to N of them, to OUT; when START is not
// null, START[j] receives BASE + j for each byte j.  Returns how many bytes
// were copied: N, or the index of the first byte >= 0x80.
inline size_t ascii_run(const uint8_t *in, size_t n, char32_t *out, size_t *start, size_t base) {
  size_t j = 0;
  // The first few bytes one by one: most runs between the characters of
  // East Asian text are a space or two, which the setup of the eight-byte
  // loop would cost more than.
  for (; j < 4; j++) {
    if (j == n || in[j] >= 0x80) return j;
    out[j] = in[j];
    if (start) start[j] = base + j;
  }
  if (start) {
    for (; j + 8 <= n; j += 8) {
      uint64_t w;
      std::memcpy(&w, in + j, 8);
      if (w & 0x8080808080808080u) break;
      for (size_t b = 0; b < 8; b++) {
        out[j + b] = in[j + b];
        start[j + b] = base + j + b;
      }
    }
    for (; j < n && in[j] < 0x80; j++) {
      out[j] = in[j];
      start[j] = base + j;
    }
  } else {
    for (; j + 8 <= n; j += 8) {
      uint64_t w;
      std::memcpy(&w, in + j, 8);
      if (w & 0x8080808080808080u) break;
      for (size_t b = 0; b < 8; b++) out[j + b] = in[j + b];
    }
    for (; j < n && in[j] < 0x80; j++) out[j] = in[j];
  }
  return j;
}

}  // namespace chset
