// The mixed single-/double-byte EBCDIC encodings through the public
// interface: SO and SI wherever they stand, lone and invalid bytes, the
// lengths of invalid sequences (seen through discard mode), the shift bytes
// the encoder writes, and every way of driving the library.  The mapping
// tables themselves are swept against ICU by tests/oracle/test_ebcdic_dbcs.py.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "calls.h"
#include "chset.h"
#include "harness.h"

namespace {

using calls::convert;
using calls::kUcs4;
using calls::once;
using calls::Open;
using calls::Result;
using calls::small_output;
using calls::split_in_two;
using calls::ucs4;

struct DecodeCase {
  const char *encoding;
  std::string in;
  std::u32string out;        // decoded before the stop
  int err;                   // 0, EILSEQ or EINVAL
  size_t stop;               // input offset of the stop
  std::u32string discarded;  // the output in discard mode
};

const DecodeCase kDecodeCases[] = {
    // Single bytes, then pairs after SO, single bytes again after SI.
    {"IBM930", "\xC1\x0E\x45\x41\x40\x40\x0F\xC2", U"A\u4E00\u3000B", 0, 8, U"A\u4E00\u3000B"},
    {"IBM930", "\x81", U"\uFF71", 0, 1, U"\uFF71"},          // katakana in single bytes
    {"IBM939", "\x81", U"a", 0, 1, U"a"},                    // lower case instead
    {"IBM933", "\x0E\x88\x61\x0F", U"\uAC00", 0, 4, U"\uAC00"},
    {"IBM935", "\x0E\x48\xA0\x0F", U"\u554A", 0, 4, U"\u554A"},
    {"IBM937", "\x0E\x4C\x41\x0F", U"\u4E00", 0, 4, U"\u4E00"},
    // Shift bytes at either end, twice, or without their pair.
    {"IBM930", "\x0E", U"", 0, 1, U""},
    {"IBM930", "\x0F", U"", 0, 1, U""},
    {"IBM930", "\x0F\xC1", U"A", 0, 2, U"A"},               // SI without SO
    {"IBM930", "\x0E\x0E\x45\x41", U"\u4E00", 0, 4, U"\u4E00"},  // no SI at the end
    {"IBM930", "\x0E\x0F\x0E\x0F\xC1", U"A", 0, 5, U"A"},
    {"IBM930", "\x0E\x45\x41\x0E\x45\x41", U"\u4E00\u4E00", 0, 6, U"\u4E00\u4E00"},
    // A lone byte after SO waits for its second; before SI it is invalid.
    {"IBM930", "\x0E\x45", U"", EINVAL, 1, U""},
    {"IBM930", "\xC1\x0E\x15", U"A", EINVAL, 2, U"A"},       // any byte begins a pair
    {"IBM930", "\x0E\x45\x0F\xC1", U"", EILSEQ, 1, U"A"},
    // Invalid pairs: unmapped but well formed, both bytes; ill formed, the
    // first byte only when the second may begin something.
    {"IBM930", "\x0E\x41\xFE\x45\x41", U"", EILSEQ, 1, U"\u4E00"},
    {"IBM930", "\x0E\x15\x45\x41", U"", EILSEQ, 1, U"\u4E00"},  // 0x15 alone
    {"IBM930", "\x0E\x40\x41\x0F", U"", EILSEQ, 1, U""},
    {"IBM930", "\x0E\x45\x15\x45\x41", U"", EILSEQ, 1, U"\u4E00"},
    {"IBM930", "\x0E\xFF\xFF\x45\x41", U"", EILSEQ, 1, U"\u4E00"},  // 0xFF ends nothing
    {"IBM930", "\x0E\x45\x3F\x45\x41", U"", EILSEQ, 1, U"\u4E00"},
    // An unmapped single byte.
    {"IBM935", "\xC1\x41", U"A", EILSEQ, 1, U"A"},
    // IBM16684: pairs only, and SO and SI are no shift bytes.
    {"IBM16684", "\x45\x41\x40\x40", U"\u4E00\u3000", 0, 4, U"\u4E00\u3000"},
    {"IBM16684", "\x45", U"", EINVAL, 0, U""},
    {"IBM16684", "\x0E\x45\x41", U"", EILSEQ, 0, U"\u4E00"},  // 0x0E alone
    {"IBM16684", "\x0E\x0E\x45\x41", U"", EILSEQ, 0, U"\u4E00"},
    // Codes for two characters, and outside the BMP.
    {"IBM1390", "\x0E\xEC\xB5\x0F", U"\u304B\u309A", 0, 4, U"\u304B\u309A"},
    {"IBM1390", "\x0E\xB3\x42\x0F", U"\U0002000B", 0, 4, U"\U0002000B"},
    {"IBM16684", "\xEC\xB5\xB3\x42", U"\u304B\u309A\U0002000B", 0, 4, U"\u304B\u309A\U0002000B"},
};

TEST(EbcdicDbcsDecode, ErrorsAndPositions) {
  for (const DecodeCase &c : kDecodeCases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " case #" << (&c - kDecodeCases));
    Result r = convert(kUcs4, c.encoding, c.in);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.consumed, c.stop);
    EXPECT_EQ(r.out, ucs4(c.out));
    Result d = convert(kUcs4, c.encoding, c.in, true);
    EXPECT_EQ(d.err, c.err == EINVAL ? EINVAL : 0);
    EXPECT_EQ(d.out, ucs4(c.discarded));
  }
}

struct EncodeCase {
  const char *encoding;
  std::u32string in;
  std::string out;  // written before the stop, the flush's bytes included when all went through
  int err;
  size_t stop;      // characters consumed
};

const EncodeCase kEncodeCases[] = {
    {"IBM930", U"A", "\xC1", 0, 1},
    {"IBM930", U"\u3000", "\x0E\x40\x40\x0F", 0, 1},          // SI at the end
    {"IBM930", U"A\u4E00\u3000B", "\xC1\x0E\x45\x41\x40\x40\x0F\xC2", 0, 4},
    {"IBM930", U"\u4E00\n\u4E00", "\x0E\x45\x41\x0F\x25\x0E\x45\x41\x0F", 0, 3},
    {"IBM930", U"\x0E", "", EILSEQ, 0},                       // SO and SI are no characters
    {"IBM930", U"A\x0F", "\xC1", EILSEQ, 1},
    {"IBM930", U"\u4E00\uF86F", "\x0E\x45\x41", EILSEQ, 1},   // no private-use fallback
    {"IBM930", U"a", "\x62", 0, 1},
    {"IBM939", U"a", "\x81", 0, 1},
    {"IBM933", U"\uAC00", "\x0E\x88\x61\x0F", 0, 1},
    {"IBM16684", U"\u4E00\u3000", "\x45\x41\x40\x40", 0, 2},
    {"IBM16684", U"A", "", EILSEQ, 0},
    // Letter and mark join; the letter alone, or before another character,
    // keeps its own code.
    {"IBM1390", U"\u304B\u309A", "\x0E\xEC\xB5\x0F", 0, 2},
    {"IBM1390", U"\u304B", "\x0E\x44\x86\x0F", 0, 1},
    {"IBM1390", U"\u304BA", "\x0E\x44\x86\x0F\xC1", 0, 2},
    {"IBM1390", U"\u304B\u304B\u309A", "\x0E\x44\x86\xEC\xB5\x0F", 0, 3},
    {"IBM1390", U"\U0002000B", "\x0E\xB3\x42\x0F", 0, 1},
    {"IBM16684", U"\u304B\u309A\u304B", "\xEC\xB5\x44\x86", 0, 3},
};

TEST(EbcdicDbcsEncode, OutputAndErrors) {
  for (const EncodeCase &c : kEncodeCases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " case #" << (&c - kEncodeCases));
    Open o(c.encoding, kUcs4);
    Result r = once(o.cd, ucs4(c.in));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.consumed, c.stop * 4);
    EXPECT_EQ(r.out, c.out);
  }
}

// Conversions that cross the shift bytes, through every way of driving the
// library (every split, every output size with guard bytes, hooks) in every
// mode: SO and SI at the ends, SI without SO, lone leads, invalid pairs,
// unconvertible characters between modes.
TEST(EbcdicDbcsStream, AllWaysInEveryMode) {
  struct Case {
    const char *from, *to;
    std::string in;
  };
  const Case cases[] = {
      {"IBM930", "UTF-8", "\x0E\x45\x41\x0F\xC1\x0E\x40\x40\x0F"},
      {"IBM930", "UTF-8", "\x0F\xC1\x0E\x0E\x45\x41"},
      {"IBM930", "UTF-8", "\xC1\x0E\x45"},
      {"IBM930", "UTF-8", "\x0E\x45\x0F\xC1\x0E\x41\xFE\x45\x41\x0F\x30\xC2"},
      {"IBM930", "UTF-8", "\x0E\x15\x45\x41\xFF\xFF\x45\x3F\x0F"},
      {"IBM933", "UTF-8", "\xC1\x0E\x88\x61\x0F\x0F\xC2\x0E"},
      {"IBM935", "IBM937", "\xC1\x0E\x48\xA0\x4C\x41\x0F\xC2"},
      {"IBM1388", "UTF-16BE", "\x0E\x48\xA0\x0F\x0E\x0F\xC1"},
      {"IBM16684", "UTF-8", "\x45\x41\x0E\x45\x41\x40\x40\x45"},
      {"UTF-8", "IBM930", "A\xE4\xB8\x80\xE3\x80\x80" "B\xE4\xB8\x80"},
      {"UTF-8", "IBM930", "\xE4\xB8\x80" "a\xF0\x9F\x98\x80\xE4\xB8\x80\x0E" "b"},
      {"UTF-8", "IBM939", "\xE4\xB8\x80\xC3\xA9\xE4\xB8\x80"},
      {"UTF-8", "IBM1364", "\xEA\xB0\x80" "A\xEA\xB0\x80"},
      {"UTF-8", "IBM1371", "\xE4\xB8\x80\xE4\xB8\x80" "A"},
      {"UTF-8", "IBM16684", "\xE4\xB8\x80" "A\xE3\x80\x80"},
      {"IBM930", "IBM939", "\x0E\x45\x41\x0F\x81\xC1"},
  };
  for (const Case &c : cases) {
    for (chset_test::Mode m : {chset_test::Mode::stop, chset_test::Mode::discard,
                               chset_test::Mode::fallback}) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " "
                                      << chset_test::mode_name(m) << " "
                                      << chset_test::to_hex(c.in));
      chset_test::convert_all_ways(c.from, c.to, c.in, m);
    }
  }
}

// Codes for two characters: the decoder writes the first without consuming
// the code when only it fits, the encoder holds back a letter that a mark
// may still join.  The harness's check that the consumed input alone gives
// what was written does not hold for them, so they are driven here: every
// split and every output size give what one call gives.
TEST(EbcdicDbcsStream, TwoCharacterCodesAtEverySplitAndOutputSize) {
  struct Case {
    const char *from, *to;
    std::string in;
  };
  const Case cases[] = {
      {"IBM1390", kUcs4, "\xC1\x0E\xEC\xB5\xEC\xB5\x0F\xC1"},
      {"IBM1399", "UTF-8", "\x0E\xEC\xB5\xB3\x42\x44\x86\x0F"},
      {"IBM16684", kUcs4, "\xEC\xB5\xEC\xB5\x45"},
      {kUcs4, "IBM1390", ucs4(U"A\u304B\u309A\u304B\u304B\u309AA\u304B")},
      {kUcs4, "IBM16684", ucs4(U"\u304B\u309A\u304B\u3000\u304B")},
      {"UTF-8", "IBM1399", "\xE3\x81\x8B\xE3\x82\x9A\xE3\x81\x8B"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Result expected;
    {
      Open o(c.to, c.from);
      expected = once(o.cd, c.in);
    }
    for (size_t split = 0; split <= c.in.size(); split++) {
      SCOPED_TRACE(testing::Message() << "split at " << split);
      Open o(c.to, c.from);
      Result r = split_in_two(o.cd, c.in, split);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, expected.err);
      EXPECT_EQ(r.consumed, expected.consumed);
    }
    for (size_t cap = 4; cap < expected.out.size(); cap++) {
      SCOPED_TRACE(testing::Message() << "output room " << cap);
      Open o(c.to, c.from);
      Result r = small_output(o.cd, c.in, cap);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, expected.err);
      EXPECT_EQ(r.consumed, expected.consumed);
    }
  }
}

TEST(EbcdicDbcsNames, IcuNamesOpen) {
  for (const char *name : {"IBM930", "ibm-930", "cp930", "x-IBM930", "ibm-5026", "IBM939",
                           "ibm-931", "ibm-939_P120-1999", "IBM1390", "ibm-1399", "IBM16684",
                           "ibm-20780", "IBM933", "x-IBM1364", "cp935", "ibm-9580", "IBM937",
                           "ibm-1371"}) {
    Open o(name, "UTF-8");
  }
}

}  // namespace
