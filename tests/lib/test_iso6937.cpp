// Vectors for the encodings with diacritic prefix bytes (ISO 6937, T.61 and
// their kin), each run through every path of the harness: in stop mode
// against the expected result, in discard and fallback modes for agreement
// between the paths, and random pieces of them in every mode.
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
    // A diacritic and its letter are one character; before a space, the
    // spacing accent.
    {"ISO_6937", "43 61 66 C265 20 C161", "43 61 66 E9 20 E0", OK, 8},
    {"ISO_6937", "C220 C820 CA20", "B4 A8 2DA", OK, 6},
    {"ISO_6937", "C541 C56F CF7A", "100 14D 17E", OK, 6},
    {"T.61-8BIT", "C34F C461 C86F", "D4 E3 F6", OK, 6},
    {"ISO_6937", "24 A8 E0 A9", "24 A4 2126 2018", OK, 4},
    // A diacritic at the end waits for its letter.
    {"ISO_6937", "41 C2", "41", EINVAL, 1},
    {"ISO_6937", "C2", "", EINVAL, 0},
    // Before a byte that it does not combine with, a diacritic is an
    // invalid byte of its own.
    {"ISO_6937", "41 C231", "41", EILSEQ, 1},
    {"ISO_6937", "C2C2 65", "", EILSEQ, 0},
    {"ISO_6937", "C2 80", "", EILSEQ, 0},
    // The placeholders of the charmap are no characters.
    {"ISO_6937", "41 C9", "41", EILSEQ, 1},
    {"VIDEOTEX-SUPPL", "C0", "", EILSEQ, 0},
};

struct EncodeVector {
  const char *encoding;
  const char *chars;  // hex code points
  const char *bytes;  // hex, what is written
  int err;
  size_t pos;  // characters converted
};

const EncodeVector encode_vectors[] = {
    {"ISO_6937", "43 61 66 E9", "43 61 66 C265", OK, 4},
    {"ISO_6937", "B4 2DA 17E", "C220 CA20 CF7A", OK, 3},
    {"T.61-8BIT", "D4 41", "C34F 41", OK, 2},
    // Combining accents are not characters of these encodings.
    {"ISO_6937", "65 301", "65", EILSEQ, 1},
    // Nor are the private-use placeholders of the charmap.
    {"ISO_6937", "41 E002", "41", EILSEQ, 1},
    {"ISO_6937", "41 4E2D", "41", EILSEQ, 1},
};

std::string encode_input(const char *chars) { return utf32be(code_points(chars)); }

TEST(DiacriticVectors, Decode) {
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

TEST(DiacriticVectors, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = encode_input(v.chars);
    SCOPED_TRACE(std::string(v.encoding) + " [" + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", v.encoding, input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.bytes)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, 4 * v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", v.encoding, input, m);
  }
}

// In discard mode an invalid diacritic goes alone, and the byte after it is
// read again; in fallback mode it is written as its byte.
TEST(DiacriticVectors, DiscardAndFallback) {
  Result r = convert_all_ways("ISO_6937", "UTF-8", from_hex("C231 C265"), Mode::discard);
  EXPECT_EQ(to_hex(r.out), to_hex(from_hex("31 C3A9")));
  r = convert_all_ways("ISO_6937", "UTF-8", from_hex("C231"), Mode::fallback);
  EXPECT_EQ(r.out, "[C2]1");
}

// Random pieces: diacritics, letters, a space, bytes of no character.
TEST(DiacriticVectors, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"C2", "C1", "CF", "65", "41", "20", "31", "C9", "80", "A4", "FF"};
  std::mt19937 rng(7);
  for (const char *encoding : {"ISO_6937", "T.61-8BIT", "VIDEOTEX-SUPPL"}) {
    for (int round = 0; round < 300; round++) {
      std::string input;
      for (size_t k = rng() % 10; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
      SCOPED_TRACE(std::string(encoding) + " [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways(encoding, "UTF-16BE", input, m);
    }
    const uint32_t chars[] = {'a', 'e', ' ', 0xE9, 0xB4, 0x17E, 0x301, 0xE002, 0x20AC};
    for (int round = 0; round < 300; round++) {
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
