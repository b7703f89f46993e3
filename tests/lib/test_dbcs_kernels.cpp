// The double-byte decoders' vector windows, the 32-byte ones alone and with
// the 64-byte ones, against the same decoders without them (fast paths off):
// random text of ASCII and two-byte codes, with every kind of flaw at random
// places, decoded call after call from every place a conversion would stand,
// in many output rooms, with and without START.  The results, the values,
// the start offsets and the untouched rest of both buffers must be the same.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cjk/chinese_codecs.h"
#include "cjk/japanese_codecs.h"
#include "cjk/korean_codecs.h"
#include "kernels/dbcs_windows.h"
#include "kernels/kernels.h"

namespace chset {
namespace {

struct Case {
  const char *name;
  const Codec *codec;
  // Bytes that make flaws or rarer characters of the encoding: single bytes
  // above 0x7F, bytes that begin longer codes.
  std::vector<uint8_t> odd;
  // Valid codes of other lengths.
  std::vector<std::string> other;
};

// The pairs that the decoder takes as one character of two bytes, found by
// the decoder itself without the windows.
std::vector<uint16_t> mapped_pairs(const Codec &codec) {
  set_fast_paths(false);
  std::vector<uint16_t> pairs;
  for (unsigned code = 0x8000; code < 0x10000; code++) {
    const uint8_t in[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    CodecState state{};
    char32_t out[2];
    const DecodeResult r = codec.decode(state, codec.data, in, 2, out, nullptr, 2);
    if (r.status == DecodeStatus::ok && r.consumed == 2 && r.produced == 1) pairs.push_back(code);
  }
  set_fast_paths(true);
  return pairs;
}

std::vector<uint8_t> random_text(std::mt19937 &rng, const std::vector<uint16_t> &pairs,
                                 const Case &c, size_t size, unsigned flaw_odds) {
  const std::vector<uint8_t> &odd = c.odd;
  std::vector<uint8_t> text;
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  while (text.size() < size) {
    const size_t kind = pick(100);
    if (pick(flaw_odds) == 0) {
      switch (pick(c.other.empty() ? 4 : 5)) {
        case 0: text.push_back(odd[pick(odd.size())]); break;       // an odd byte
        case 1: text.push_back(static_cast<uint8_t>(0x80 + pick(128))); break;  // any high byte
        case 2:                                                      // any pair
          text.push_back(static_cast<uint8_t>(0x80 + pick(128)));
          text.push_back(static_cast<uint8_t>(pick(256)));
          break;
        case 3:                                                      // an odd byte in a pair
          text.push_back(odd[pick(odd.size())]);
          text.push_back(static_cast<uint8_t>(0xA1 + pick(94)));
          break;
        default:                                                     // a code of another length
          for (const char b : c.other[pick(c.other.size())])
            text.push_back(static_cast<uint8_t>(b));
          break;
      }
    } else if (kind < 35) {
      for (size_t n = 1 + pick(kind < 5 ? 40 : 4); n > 0; n--)
        text.push_back(static_cast<uint8_t>(pick(kind < 2 ? 0x80 : 0x5F) + (kind < 2 ? 0 : 0x20)));
    } else {
      const uint16_t code = pairs[pick(pairs.size())];
      text.push_back(static_cast<uint8_t>(code >> 8));
      text.push_back(static_cast<uint8_t>(code));
    }
  }
  text.resize(size);  // may cut a code at the end
  return text;
}

struct Call {
  DecodeResult result;
  std::vector<char32_t> out;
  std::vector<size_t> start;
};

constexpr char32_t kUntouched = 0xDEADBEEF;

Call decode(const Codec &codec, bool fast, const std::vector<uint8_t> &text, size_t at, size_t room,
            bool with_start) {
  set_fast_paths(fast);
  Call c;
  c.out.assign(room + 8, kUntouched);
  c.start.assign(room + 8, SIZE_MAX);
  CodecState state{};
  c.result = codec.decode(state, codec.data, text.data() + at, text.size() - at, c.out.data(),
                          with_start ? c.start.data() : nullptr, room);
  set_fast_paths(true);
  return c;
}

TEST(DbcsKernels, WindowsDecodeAsTheScalarLoop) {
  const Case cases[] = {
      {"EUC-JP", &euc_jp_codec, {0x8E, 0x8F, 0x80, 0xA0, 0xFF}, {"\x8E\xB1", "\x8F\xB0\xA1"}},
      {"SHIFT_JIS", &shift_jis_codec, {0xA1, 0xB5, 0xDF, 0x80, 0xA0, 0xFD, 0xFF}, {"\xB1"}},
      {"CP932", &cp932_codec, {0xA1, 0xB5, 0xDF, 0x80, 0xA0, 0xF0, 0xFD, 0xFF}, {"\xB1"}},
      {"EUC-KR", &euc_kr_codec, {0x80, 0xA0, 0xC9, 0xFE, 0xFF}, {}},
      {"CP949", &cp949_codec, {0x80, 0xC9, 0xFE, 0xFF}, {}},
      {"EUC-CN", &gb2312_codec, {0x80, 0xA0, 0xAA, 0xF8, 0xFF}, {}},
      {"GBK", &gbk_codec, {0x80, 0xA2, 0xFE, 0xFF}, {}},
      {"CP936", &cp936_codec, {0x80, 0xA2, 0xFE, 0xFF}, {"\x80"}},
      {"BIG5", &big5_codec, {0x80, 0xA0, 0xC8, 0xFE, 0xFF}, {}},
      {"CP950", &cp950_codec, {0x80, 0xA0, 0xC8, 0xFA, 0xFF}, {}},
      {"GB18030", &gb18030_codec, {0x80, 0x81, 0x84, 0x90, 0xE3, 0xFF, 0x30, 0x39},
       {"\x81\x30\x81\x30", "\x84\x31\xA4\x39", "\x90\x30\x81\x30", "\xE3\x32\x9A\x35"}},
  };
  const size_t rooms[] = {1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 39, 40, 41, 47, 48, 63, 64, 65, 100, 1024};
  std::mt19937 rng(20261221);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint16_t> pairs = mapped_pairs(*c.codec);
    ASSERT_GT(pairs.size(), 1000u);
    // Enough input offered that the decoder builds its windows' table
    // before the texts below, which are short.
    decode(*c.codec, true, std::vector<uint8_t>(20000, 'a'), 0, 1024, false);
    for (const int level : {1, 2}) {
      set_dbcs_windows_level(level);
      for (const unsigned flaw_odds : {20u, 300u, 100000u}) {
        for (int sample = 0; sample < 3; sample++) {
          const std::vector<uint8_t> text = random_text(rng, pairs, c, 1500 + rng() % 700, flaw_odds);
          for (const size_t room : rooms) {
            for (const bool with_start : {false, true}) {
              SCOPED_TRACE(testing::Message() << "windows " << level << " flaw odds " << flaw_odds << " room "
                                              << room << (with_start ? " with start" : ""));
              size_t at = 0;
              while (at < text.size()) {
                const Call fast = decode(*c.codec, true, text, at, room, with_start);
                const Call scalar = decode(*c.codec, false, text, at, room, with_start);
                ASSERT_EQ(fast.result.consumed, scalar.result.consumed) << "at " << at;
                ASSERT_EQ(fast.result.produced, scalar.result.produced) << "at " << at;
                ASSERT_EQ(fast.result.status, scalar.result.status) << "at " << at;
                ASSERT_EQ(fast.result.invalid_length, scalar.result.invalid_length) << "at " << at;
                ASSERT_EQ(fast.out, scalar.out) << "at " << at;
                ASSERT_EQ(fast.start, scalar.start) << "at " << at;
                // On from where a conversion would go on: past the values, or
                // past the flaw, or at the end when a code is cut.
                const DecodeResult &r = scalar.result;
                if (r.status == DecodeStatus::incomplete) break;
                if (r.status == DecodeStatus::ok && r.consumed == 0) break;
                at += r.consumed + (r.status == DecodeStatus::invalid ? r.invalid_length : 0);
              }
            }
          }
        }
      }
    }
  }
  set_dbcs_windows_level(2);
}

}  // namespace
}  // namespace chset
