// Vectors for LMBCS-1, each run through every path of the harness: in stop
// mode against the expected result, in discard and fallback modes for
// agreement between the paths, and random pieces of them in every mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <random>

#include "harness.h"

namespace chset_test {
namespace {

constexpr int OK = 0;

struct Vector {
  const char *bytes;  // hex
  const char *chars;  // hex code points
  int err;            // of decoding BYTES
  size_t pos;         // the error offset in bytes (BYTES' length when none)
};

const Vector decode_vectors[] = {
    // ASCII, CP850 alone, a single-byte group, a double-byte one.
    {"41 82 05C6 1088EA 11B0A1", "41 E9 416 4E00 AC00", OK, 10},
    // The group bytes' own low bytes, controls and Latin-1 behind 0x0F.
    {"0172 0201 062E 0F21 0F85 0F00 0F20", "126 37A 100 1 85 FFE0 0", OK, 14},
    // A double-byte page's single byte: the group byte twice.
    {"1010A1 101041", "FF61 41", OK, 6},
    // UTF-16, 0xF6 for a zero low byte, a pair of halves each behind 0x14.
    {"142603 14F602 14D83D14DE00", "2603 200 1F600", OK, 12},
    // Bytes of no character, unmapped codes, a group byte cut off.
    {"41 07 41", "41", EILSEQ, 1},
    {"0341", "", EILSEQ, 0},
    {"012D", "", EILSEQ, 0},
    {"0F1E", "", EILSEQ, 0},
    {"41 104141 41", "41", EILSEQ, 1},
    {"108540", "", EILSEQ, 0},
    {"41 05", "41", EINVAL, 1},
    {"1081", "", EINVAL, 0},
    // Halves of a pair: a low half, a high half before anything else, a
    // high half at the end waiting for its other half.
    {"14DC00", "", EILSEQ, 0},
    {"14D83D 41", "", EILSEQ, 0},
    {"41 14D83D", "41", EINVAL, 1},
    {"14D83D14", "", EINVAL, 0},
};

struct EncodeVector {
  const char *chars;  // hex code points
  const char *bytes;  // hex, what is written
};

const EncodeVector encode_vectors[] = {
    {"41 E9 1 19 85", "41 82 0F21 19 0F85"},
    // A character that several groups have goes to the group written last.
    {"2018", "0391"},
    {"416 2018", "05C6 0591"},
    {"416 E9 2018", "05C6 82 0391"},
    {"AC00 4E00", "11B0A1 11ECE9"},
    {"3042 4E00", "1082A0 1088EA"},
    // After a group byte's own low byte, the default group again.
    {"AC00 101 4E00", "11B0A1 0601 1088EA"},
    {"416 126 2018", "05C6 0172 0391"},
    // Characters no group has; a zero low byte; a pair.
    {"2603 200 1F600", "142603 14F602 14D83D14F6DE"},
};

std::string encode_input(const char *chars) { return utf32be(code_points(chars)); }

TEST(LmbcsVectors, Decode) {
  for (const Vector &v : decode_vectors) {
    const std::string input = from_hex(v.bytes);
    SCOPED_TRACE(std::string("[") + v.bytes + "]");
    Result r = convert_all_ways("LMBCS-1", "UTF-32BE", input);
    EXPECT_EQ(to_hex(r.out), to_hex(encode_input(v.chars)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, v.err == OK ? input.size() : v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("LMBCS-1", "UTF-32BE", input, m);
  }
}

TEST(LmbcsVectors, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = encode_input(v.chars);
    SCOPED_TRACE(std::string("[") + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", "LMBCS-1", input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.bytes)));
    EXPECT_EQ(r.err, OK);
  }
}

// Random pieces, valid and not, cut everywhere; random texts of characters
// of every group.
TEST(LmbcsVectors, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"41", "82", "07", "0172", "012D", "05C6", "0341", "0F21", "1088EA",
                                "1010A1", "104141", "11B0A1", "142603", "14F602", "14D83D",
                                "14DE00", "05", "10", "14", "00"};
  std::mt19937 rng(20);
  for (int round = 0; round < 400; round++) {
    std::string input;
    for (size_t k = rng() % 8; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
    SCOPED_TRACE("[" + to_hex(input) + "]");
    for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
      convert_all_ways("LMBCS-1", "UTF-16BE", input, m);
  }
  const uint32_t chars[] = {'a', ' ', 0x01, 0xE9, 0xA7, 0x416, 0x391, 0x2018, 0x3042, 0x4E00,
                            0xAC00, 0x2603, 0x200, 0x1F600, 0x126, 0xFF61};
  for (int round = 0; round < 400; round++) {
    std::vector<uint32_t> cps;
    for (size_t k = rng() % 8; k > 0; k--) cps.push_back(chars[rng() % std::size(chars)]);
    const std::string input = utf32be(cps);
    SCOPED_TRACE("of [" + to_hex(input) + "]");
    for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
      convert_all_ways("UTF-32BE", "LMBCS-1", input, m);
  }
}

}  // namespace
}  // namespace chset_test
