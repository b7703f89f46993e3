// Vectors for LMBCS-1 and two other forms, each run through every path of the harness: in stop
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
  const char *encoding;
  const char *bytes;  // hex
  const char *chars;  // hex code points
  int err;            // of decoding BYTES
  size_t pos;         // the error offset in bytes (BYTES' length when none)
};

const Vector decode_vectors[] = {
    // ASCII, CP850 alone, a single-byte group, a double-byte one.
    {"LMBCS-1", "41 82 05C6 1088EA 11B0A1", "41 E9 416 4E00 AC00", OK, 10},
    // The group bytes' own low bytes, controls and Latin-1 behind 0x0F.
    {"LMBCS-1", "0172 0201 062E 0F21 0F85 0F00 0F20", "126 37A 100 1 85 FFE0 0", OK, 14},
    // A double-byte page's single byte: the group byte twice.
    {"LMBCS-1", "1010A1 101041", "FF61 41", OK, 6},
    // UTF-16, 0xF6 for a zero low byte, a pair of halves each behind 0x14.
    {"LMBCS-1", "142603 14F602 14D83D14DE00", "2603 200 1F600", OK, 12},
    // Bytes of no character, unmapped codes, a group byte cut off.
    {"LMBCS-1", "41 07 41", "41", EILSEQ, 1},
    {"LMBCS-1", "0341", "", EILSEQ, 0},
    {"LMBCS-1", "012D", "", EILSEQ, 0},
    {"LMBCS-1", "0F1E", "", EILSEQ, 0},
    {"LMBCS-1", "41 104141 41", "41", EILSEQ, 1},
    {"LMBCS-1", "108540", "", EILSEQ, 0},
    {"LMBCS-1", "41 05", "41", EINVAL, 1},
    {"LMBCS-1", "1081", "", EINVAL, 0},
    // Halves of a pair: a low half, a high half before anything else, a
    // high half at the end waiting for its other half.
    {"LMBCS-1", "14DC00", "", EILSEQ, 0},
    {"LMBCS-1", "14D83D 41", "", EILSEQ, 0},
    {"LMBCS-1", "41 14D83D", "41", EINVAL, 1},
    {"LMBCS-1", "14D83D14", "", EINVAL, 0},
    // A form whose own page stands alone: its pairs and single bytes, CP850
    // behind its group byte.
    {"LMBCS-16", "82A0 A1 0182 05C6", "3042 FF61 E9 416", OK, 7},
    {"LMBCS-16", "8220", "", EILSEQ, 0},
    {"LMBCS-16", "41 80", "41", EILSEQ, 1},
    {"LMBCS-16", "41 82", "41", EINVAL, 1},
    {"LMBCS-5", "C6 0182 82", "416 E9 201A", OK, 4},
};

struct EncodeVector {
  const char *encoding;
  const char *chars;  // hex code points
  const char *bytes;  // hex, what is written
};

const EncodeVector encode_vectors[] = {
    {"LMBCS-1", "41 E9 1 19 85", "41 82 0F21 19 0F85"},
    // A character that several groups have goes to the group written last.
    {"LMBCS-1", "2018", "0391"},
    {"LMBCS-1", "416 2018", "05C6 0591"},
    {"LMBCS-1", "416 E9 2018", "05C6 82 0391"},
    {"LMBCS-1", "AC00 4E00", "11B0A1 11ECE9"},
    {"LMBCS-1", "3042 4E00", "1082A0 1088EA"},
    // After a group byte's own low byte, the default group again.
    {"LMBCS-1", "AC00 101 4E00", "11B0A1 0601 1088EA"},
    {"LMBCS-1", "416 126 2018", "05C6 0172 0391"},
    // Characters no group has; a zero low byte; a pair.
    {"LMBCS-1", "2603 200 1F600", "142603 14F602 14D83D14F6DE"},
    {"LMBCS-16", "3042 E9 FF61", "82A0 0182 A1"},
    {"LMBCS-5", "416 E9 2018", "C6 0182 012B"},
};

std::string encode_input(const char *chars) { return utf32be(code_points(chars)); }

TEST(LmbcsVectors, Decode) {
  for (const Vector &v : decode_vectors) {
    const std::string input = from_hex(v.bytes);
    SCOPED_TRACE(std::string(v.encoding) + " [" + v.bytes + "]");
    Result r = convert_all_ways(v.encoding, "UTF-32BE", input);
    EXPECT_EQ(to_hex(r.out), to_hex(encode_input(v.chars)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, v.err == OK ? input.size() : v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways(v.encoding, "UTF-32BE", input, m);
  }
}

TEST(LmbcsVectors, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = encode_input(v.chars);
    SCOPED_TRACE(std::string(v.encoding) + " [" + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", v.encoding, input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.bytes)));
    EXPECT_EQ(r.err, OK);
  }
}

// Random pieces, valid and not, cut everywhere; random texts of characters
// of every group.
TEST(LmbcsVectors, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"41", "82", "07", "0172", "012D", "05C6", "0341", "0F21", "1088EA",
                                "1010A1", "104141", "11B0A1", "142603", "14F602", "14D83D",
                                "14DE00", "05", "10", "14", "00", "82A0", "A1", "C6"};
  std::mt19937 rng(20);
  const uint32_t chars[] = {'a', ' ', 0x01, 0xE9, 0xA7, 0x416, 0x391, 0x2018, 0x3042, 0x4E00,
                            0xAC00, 0x2603, 0x200, 0x1F600, 0x126, 0xFF61};
  for (const char *encoding : {"LMBCS-1", "LMBCS-5", "LMBCS-16"}) {
    for (int round = 0; round < 400; round++) {
      std::string input;
      for (size_t k = rng() % 8; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
      SCOPED_TRACE(std::string(encoding) + " [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways(encoding, "UTF-16BE", input, m);
    }
    for (int round = 0; round < 400; round++) {
      std::vector<uint32_t> cps;
      for (size_t k = rng() % 8; k > 0; k--) cps.push_back(chars[rng() % std::size(chars)]);
      const std::string input = utf32be(cps);
      SCOPED_TRACE(std::string(encoding) + " of [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways("UTF-32BE", encoding, input, m);
    }
  }
}

}  // namespace
}  // namespace chset_test
