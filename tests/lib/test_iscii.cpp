// Vectors for the nine ISCII encodings, each run through every path of the
// harness: in stop mode against the expected result, in discard and
// fallback modes for agreement between the paths, and random pieces of
// them in every mode.  The held bytes (a letter before a possible nukta, a
// halant, INV, the danda) make every split and every output size matter.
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
    // A letter and the nukta read as one; a letter held at the end comes out.
    {"ISCII-DEVANAGARI", "B3E9 B3 41 B3", "958 915 41 915", OK, 5},
    {"ISCII-DEVANAGARI", "A4E0 A4 41", "904 905 41", OK, 4},
    // Halant and halant, halant and nukta; the danda and a second danda.
    {"ISCII-DEVANAGARI", "E8E8 E8E9 E8", "94D 200C 94D 200D 94D", OK, 5},
    {"ISCII-DEVANAGARI", "EAEA EA", "965 964", OK, 3},
    {"ISCII-TAMIL", "B8 EA 41 EAEA", "B9A 964 41 965", OK, 5},
    // INV: U+200D, a space before a halant, U+200D at the end too.
    {"ISCII-DEVANAGARI", "D9B3 D9E8 D9", "200D 915 20 94D 200D", OK, 5},
    // ATR switches the script until the end of the line; 0x40 goes back.
    {"ISCII-DEVANAGARI", "EF43B3 0A B3 EF4AB3 EF40 B3", "995 A 915 A95 915", OK, 11},
    {"ISCII-MALAYALAM", "B3 0D B3 EF42 B3", "D15 D D15 915", OK, 6},
    // A held letter comes out before the ATR: the nukta after it stands alone.
    {"ISCII-DEVANAGARI", "B3 EF43 E9", "915 9BC", OK, 4},
    // EXT codes; a display attribute reads as nothing.
    {"ISCII-DEVANAGARI", "F0B8 F0BF EF30 41", "952 970 41", OK, 7},
    // Gurmukhi: the bindi after a letter is a tippi; C0 and the nukta read
    // as three characters; a consonant and halant read as they stand.
    {"ISCII-GURMUKHI", "B3A2 A2 C0E9", "A15 A70 A02 A5C A4D A39", OK, 5},
    {"ISCII-GURMUKHI", "B3E8B3 B3E8", "A15 A4D A15 A15 A4D", OK, 5},
    // ATR or EXT at the end waits; a byte of no character stops, the held
    // letter before it read.
    {"ISCII-DEVANAGARI", "41 EF", "41", EINVAL, 1},
    {"ISCII-DEVANAGARI", "B3 F0", "915", EINVAL, 1},
    {"ISCII-DEVANAGARI", "B3 FF", "915", EILSEQ, 1},
    {"ISCII-DEVANAGARI", "D9 FF", "200D", EILSEQ, 1},
    {"ISCII-DEVANAGARI", "EF41 41", "", EILSEQ, 0},
    {"ISCII-DEVANAGARI", "EF0A 41", "", EILSEQ, 0},
    {"ISCII-DEVANAGARI", "F0A1 41", "", EILSEQ, 0},
    {"ISCII-TAMIL", "B3 B4", "B95", EILSEQ, 1},
};

struct EncodeVector {
  const char *encoding;
  const char *chars;  // hex code points
  const char *bytes;  // hex, what is written
  int err;
  size_t pos;  // characters converted
};

const EncodeVector encode_vectors[] = {
    {"ISCII-DEVANAGARI", "915 958 915 93C 41", "B3 B3E9 B3E9 41", OK, 5},
    // Another script's letter behind an ATR, back to the encoding's own at
    // the end; a newline goes back too.
    {"ISCII-DEVANAGARI", "915 995 996", "B3 EF43B3B4 EF42", OK, 3},
    {"ISCII-DEVANAGARI", "995 A 915", "EF43B3 0A B3", OK, 3},
    {"ISCII-BENGALI", "995 D 915", "B3 0D EF42B3 EF43", OK, 3},
    // The joiners after a halant, INV elsewhere; the danda in every script.
    {"ISCII-TAMIL", "BCD 200C BCD 200D 200D", "E8E8 E8E9 D9", OK, 5},
    {"ISCII-TAMIL", "B95 964 965", "B3 EA EAEA", OK, 3},
    {"ISCII-GURMUKHI", "A15 A70 A02", "B3 A2 A2", OK, 3},
    // Nothing of ISCII writes U+200C elsewhere, the addak, or a letter of no
    // script block.
    {"ISCII-DEVANAGARI", "41 200C", "41", EILSEQ, 1},
    {"ISCII-GURMUKHI", "A15 A71 A15", "B3", EILSEQ, 1},
    {"ISCII-DEVANAGARI", "915 E9", "B3", EILSEQ, 1},
    {"ISCII-DEVANAGARI", "995 97F", "EF43B3", EILSEQ, 1},
};

std::string encode_input(const char *chars) { return utf32be(code_points(chars)); }

TEST(IsciiVectors, Decode) {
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

TEST(IsciiVectors, Encode) {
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

// In discard mode an ATR with a code of no script goes with its code, one
// before a byte of no attribute alone; EXT before a letter goes with it.
TEST(IsciiVectors, DiscardAndFallback) {
  Result r = convert_all_ways("ISCII-DEVANAGARI", "UTF-8", from_hex("EF41 B3 EF0A B3 F0B3 B3"),
                              Mode::discard);
  EXPECT_EQ(to_hex(r.out), to_hex(from_hex("E0A495 0A E0A495 E0A495")));
  r = convert_all_ways("ISCII-DEVANAGARI", "UTF-8", from_hex("B3 FF"), Mode::fallback);
  EXPECT_EQ(r.out, "\xE0\xA4\x95[FF]");
}

// Random pieces: held letters, nukta, halant, INV, ATR and EXT codes,
// newlines, bytes of no character.
TEST(IsciiVectors, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"B3", "E9", "E8", "D9", "EA", "A2", "C0", "A4", "E0", "EF43",
                                "EF42", "EF", "F0", "F0BF", "0A", "41", "FF", "EB", "DA"};
  std::mt19937 rng(11);
  for (const char *encoding : {"ISCII-DEVANAGARI", "ISCII-GURMUKHI", "ISCII-TAMIL"}) {
    for (int round = 0; round < 300; round++) {
      std::string input;
      for (size_t k = rng() % 10; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
      SCOPED_TRACE(std::string(encoding) + " [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways(encoding, "UTF-16BE", input, m);
    }
    const uint32_t chars[] = {'a', '\n', 0x915, 0x93C, 0x94D, 0x200C, 0x200D, 0x995,
                              0xA15, 0xA71, 0x964, 0xB95, 0xD15, 0xE9, 0x20AC};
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

TEST(IsciiNames, IcuNamesOpen) {
  for (const char *name : {"ISCII,version=0", "x-iscii-de", "ibm-4902", "windows-57002",
                           "iscii-bng", "x-iscii-as", "ISCII,version=2", "iscii-gur",
                           "x-iscii-gu", "windows-57007", "x-iscii-ta", "iscii-tlg",
                           "x-iscii-ka", "ISCII,version=8", "iscii_malayalam"}) {
    Result r = convert_once(name, "UTF-8", "A");
    EXPECT_EQ(r.out, "A") << name;
  }
}

}  // namespace
}  // namespace chset_test
