// The piece encoders of the East Asian codecs against the codecs' own loops:
// random text of encodable characters (ASCII, kana, ideographs, the
// encoding's other repertoire), with now and then one that has no code or
// lies past the code space, in every output room, and each encoder with its
// fast paths on must give what it gives with them off: the same bytes, the
// same characters taken, the same status, the same state and nothing written
// past its output.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"
#include "cjk/japanese_codecs.h"
#include "cjk/japanese_tables.h"
#include "cjk/korean_codecs.h"
#include "codec.h"
#include "kernels/dbcs_encode.h"
#include "kernels/kernels.h"

namespace chset {
namespace {

struct Named {
  const char *name;
  const Codec *codec;
};

const Named kCodecs[] = {
    {"SHIFT_JIS", &shift_jis_codec}, {"CP932", &cp932_codec},  {"EUC-JP", &euc_jp_codec},
    {"EUC-JISX0213", &euc_jisx0213_codec}, {"SHIFT_JISX0213", &shift_jisx0213_codec},
    {"GB18030", &gb18030_codec},     {"GBK", &gbk_codec},      {"CP936", &cp936_codec},
    {"GB2312", &gb2312_codec},       {"BIG5", &big5_codec},    {"CP950", &cp950_codec},
    {"EUC-KR", &euc_kr_codec},       {"CP949", &cp949_codec},  {"JOHAB", &johab_codec},
};

struct FastPaths {
  explicit FastPaths(bool on) { set_fast_paths(on); }
  ~FastPaths() { set_fast_paths(true); }
};

// The characters below U+10000 (and a few above) that CODEC encodes alone.
std::vector<char32_t> encodable(const Codec &codec) {
  FastPaths off(false);
  std::vector<char32_t> chars;
  for (char32_t c = 0x80; c < 0x10000; c++) {
    uint8_t out[16];
    CodecState s{};
    const EncodeResult r = codec.encode(s, codec.data, &c, 1, out, sizeof out);
    if (r.status == EncodeStatus::ok && r.consumed == 1) chars.push_back(c);
  }
  return chars;
}

// Codes of one to four bytes for some of what a table lacks, as GB18030's
// four-byte codes and CP949's extension are.
uint32_t some_extra(char32_t c) {
  if (c >= 0x110000 || c % 3 == 0) return 0;
  const uint32_t lengths[] = {0x41, 0x8142, 0x8F4344, 0x81308130};
  return lengths[c % 4] + (c & 0xF);
}

// Pieces of every length up to a whole one, of code points from anywhere
// (mostly the table's own repertoire), with and without codes for what the
// table lacks, the vector encoder against the scalar one: the characters
// taken and the bytes made.
TEST(DbcsPieceEncoder, VectorGivesWhatTheScalarGives) {
  const DbcsPieceFn kernel = dbcs_piece_avx2();
  if (!kernel) GTEST_SKIP() << "no vector piece encoder on this processor";
  const DbcsTable *const tables[] = {&shift_jis_table, &cp932_table, &euc_jp_table,
                                     &gb18030_table,   &gbk_table,   &big5_table,
                                     &ksc5601_table,   &johab_table};
  uint32_t seed = 5;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const DbcsTable *table : tables) {
    std::vector<char32_t> coded;
    for (char32_t c = 0x80; c < 0x10000; c++)
      if (dbcs_encode(*table, c)) coded.push_back(c);
    ASSERT_GT(coded.size(), 100u);
    for (const DbcsExtraFn extra : {DbcsExtraFn{}, some_extra}) {
      for (int round = 0; round < 3000; round++) {
        std::vector<char32_t> in(next() % (kDbcsPiece + 1));
        const unsigned rare = 1 + next() % 300;
        for (char32_t &c : in) {
          const unsigned r = next();
          c = r % 4 ? coded[next() % coded.size()] : next() % 0x80;
          if (next() % rare == 0) c = next() % 3 ? next() % 0x110000 : 0x110000 + next() * 64u;
        }
        uint8_t want[kDbcsScratch], got[kDbcsScratch];
        size_t want_bytes = 0, got_bytes = 0;
        const size_t a = dbcs_piece_scalar(*table, extra, in.data(), in.size(), want, want_bytes);
        const size_t b = kernel(*table, extra, in.data(), in.size(), got, got_bytes);
        ASSERT_EQ(a, b) << "round " << round;
        ASSERT_EQ(want_bytes, got_bytes) << "round " << round;
        ASSERT_EQ(0, std::memcmp(want, got, want_bytes)) << "round " << round;
      }
    }
  }
}

TEST(DbcsEncoders, FastGiveWhatTheLoopGivesInEveryRoom) {
  const char32_t odd[] = {0x00, 0x7F, 0x80, 0xFF, 0xD800, 0xDFFF, 0xFFFD, 0xFFFF, 0x10000,
                          0x1F600, 0x20000, 0x10FFFF, 0x110000, 0x80000000, 0xFFFFFFFF};
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const Named &named : kCodecs) {
    const Codec &codec = *named.codec;
    const std::vector<char32_t> chars = encodable(codec);
    ASSERT_GT(chars.size(), 100u) << named.name;
    for (int round = 0; round < 300; round++) {
      const bool long_text = round % 50 == 49;
      std::vector<char32_t> in(long_text ? 1000 + next() % 1200 : next() % 60);
      // All encodable, ASCII mixed in, or encodable with something odd now and then.
      const unsigned kind = next() % 4;
      for (char32_t &c : in) {
        const unsigned r = next();
        c = chars[r % chars.size()];
        if (kind >= 1 && next() % 3 == 0) c = next() % 0x80;
        if (kind >= 2 && next() % (kind == 2 ? 40 : 400) == 0) c = odd[next() % std::size(odd)];
      }
      std::vector<size_t> rooms;
      if (long_text) {
        for (size_t cap : {size_t{0}, size_t{1}, size_t{200}, in.size(), 2 * in.size(),
                           4 * in.size() + 4})
          rooms.push_back(cap);
        for (int k = 0; k < 12; k++) rooms.push_back(next() % (3 * in.size()));
      } else {
        for (size_t cap = 0; cap <= 4 * in.size() + 4; cap++) rooms.push_back(cap);
      }
      for (size_t cap : rooms) {
        std::vector<uint8_t> want(cap + 40, 0xA5), got(cap + 40, 0xA5);
        CodecState s1{}, s2{};
        EncodeResult a, b;
        {
          FastPaths off(false);
          a = codec.encode(s1, codec.data, in.data(), in.size(), want.data(), cap);
        }
        b = codec.encode(s2, codec.data, in.data(), in.size(), got.data(), cap);
        const auto where = [&] {
          return testing::Message() << named.name << " round " << round << " room " << cap;
        };
        ASSERT_EQ(a.consumed, b.consumed) << where();
        ASSERT_EQ(a.written, b.written) << where();
        ASSERT_EQ(a.status, b.status) << where();
        ASSERT_EQ(s1.w[0], s2.w[0]) << where();
        ASSERT_EQ(want, got) << where();  // nothing past the output either
      }
    }
  }
}

}  // namespace
}  // namespace chset
