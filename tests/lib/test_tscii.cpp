// TSCII, decoded and encoded by longest match, with bytes and characters
// held back for the ones after them: vectors through every path of the
// harness, and random pieces in every mode.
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
  size_t pos;         // bytes converted
};

const Vector decode_vectors[] = {
    // A prefix vowel sign before its consonant, and the two-part signs.
    {"A6B8 A6B8A1 A7B8AA A8B8", "B95 BC6 B95 BCA B95 BCC B95 BC8", OK, 10},
    // One byte for several characters; a conjunct.
    {"82 87 CC", "BB8 BCD BB0 BC0 B95 BCD BB7 B95 BC1", OK, 3},
    {"83A4 83", "B9C BC1 B9C", OK, 3},
    // What waits for a byte comes out as it stands at the end.
    {"A6", "BC6", OK, 1},
    {"41 A6B8", "41 B95 BC6", OK, 3},
    {"A7 41", "BC7 41", OK, 2},
    // An order the charmap does not list: each on its own.
    {"A6 83", "BC6 B9C", OK, 2},
    // The line read only, and the bytes of no character.
    {"AD FE", "B87 B87", OK, 2},
    {"41 A6 A0", "41 BC6", EILSEQ, 2},
    {"FF", "", EILSEQ, 0},
};

struct EncodeVector {
  const char *chars;
  const char *bytes;
  int err;
  size_t pos;  // characters converted
};

const EncodeVector encode_vectors[] = {
    {"B95 BC6 B95 BCA B95 BCC", "A6B8 A6B8A1 A7B8AA", OK, 6},
    {"BB8 BCD BB0 BC0 BB8 BCD BB0 41", "82 8A C3 41", OK, 8},
    {"B95", "B8", OK, 1},
    {"B9C BC6", "83 A6", OK, 2},
    {"B87", "FE", OK, 1},
    {"B95 20AC", "B8", EILSEQ, 1},
    {"B95 BCD 20AC", "EC", EILSEQ, 2},
};

std::string chars_of(const char *hex) { return utf32be(code_points(hex)); }

TEST(Tscii, Decode) {
  for (const Vector &v : decode_vectors) {
    const std::string input = from_hex(v.bytes);
    SCOPED_TRACE(std::string("[") + v.bytes + "]");
    Result r = convert_all_ways("TSCII", "UTF-32BE", input);
    EXPECT_EQ(to_hex(r.out), to_hex(chars_of(v.chars)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("TSCII", "UTF-32BE", input, m);
  }
}

TEST(Tscii, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = chars_of(v.chars);
    SCOPED_TRACE(std::string("[") + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", "TSCII", input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.bytes)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, 4 * v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", "TSCII", input, m);
  }
}

// Random pieces: prefix signs, consonants, the bytes that complete them,
// bytes of several characters, ASCII, bytes of none.
TEST(Tscii, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"A6", "A7", "A8", "B8", "83", "A1", "AA", "A4", "82", "41", "A0", "C3"};
  std::mt19937 rng(13);
  for (int round = 0; round < 300; round++) {
    std::string input;
    for (size_t k = rng() % 10; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
    SCOPED_TRACE("[" + to_hex(input) + "]");
    for (const char *to : {"UTF-16BE", "ISO-8859-1", "TSCII"})
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback}) convert_all_ways("TSCII", to, input, m);
  }
  const uint32_t chars[] = {0xB95, 0xBC6, 0xBCA, 0xBCD, 0xBB8, 0xBB0, 0xBC0, 0xB9C, 0xBC1, 'a', 0x20AC, 0xB87};
  for (int round = 0; round < 300; round++) {
    std::vector<uint32_t> cps;
    for (size_t k = rng() % 8; k > 0; k--) cps.push_back(chars[rng() % std::size(chars)]);
    const std::string input = utf32be(cps);
    SCOPED_TRACE("of [" + to_hex(input) + "]");
    for (Mode m : {Mode::stop, Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", "TSCII", input, m);
  }
}

}  // namespace
}  // namespace chset_test
