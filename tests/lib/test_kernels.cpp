// The shared decode kernels, held against a plain byte-by-byte loop: every
// run length around the eight-byte steps, with the first high byte at every
// position, with and without start offsets.
#include <gtest/gtest.h>

#include <vector>

#include "kernels/ascii.h"

namespace chset {
namespace {

TEST(AsciiRun, MatchesByteLoop) {
  for (size_t n = 0; n <= 40; n++) {
    for (size_t high = 0; high <= n; high++) {  // high == n: no high byte
      for (const uint8_t hb : {uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> in(n);
        for (size_t j = 0; j < n; j++) in[j] = static_cast<uint8_t>((j * 37 + 1) & 0x7F);
        if (high < n) in[high] = hb;
        const size_t base = 1000 + n;
        std::vector<char32_t> out(n + 1, U'\uFFFF'), out2(n + 1, U'\uFFFF');
        std::vector<size_t> start(n + 1, SIZE_MAX);
        const size_t got = ascii_run(in.data(), n, out.data(), start.data(), base);
        const size_t got2 = ascii_run(in.data(), n, out2.data(), nullptr, base);
        ASSERT_EQ(got, high) << "n=" << n;
        ASSERT_EQ(got2, high) << "n=" << n;
        for (size_t j = 0; j < got; j++) {
          ASSERT_EQ(out[j], in[j]);
          ASSERT_EQ(out2[j], in[j]);
          ASSERT_EQ(start[j], base + j);
        }
        // Nothing past the run is written.
        for (size_t j = got; j <= n; j++) {
          ASSERT_EQ(out[j], U'\uFFFF') << "n=" << n << " j=" << j;
          ASSERT_EQ(out2[j], U'\uFFFF');
          ASSERT_EQ(start[j], SIZE_MAX);
        }
      }
    }
  }
}

}  // namespace
}  // namespace chset
