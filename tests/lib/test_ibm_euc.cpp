// IBM's EUC and Korean code pages through the public interface: where they
// differ from their base tables, the errors and their positions, the
// lengths of invalid sequences (seen through discard mode), and every way of
// driving the library.  The tables are swept against ICU by
// tests/oracle/test_ibm_euc.py.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "calls.h"
#include "harness.h"

namespace {

using calls::convert;
using calls::kUcs4;
using calls::Result;
using calls::ucs4;

// Each row is decoded twice. The first pass stops at the error and checks its position. The second
// discards invalid input, and what survives shows how many bytes went: in the IBM33722 row 8F B0
// A1 "A" only the A comes out, so all three bytes were dropped. Had the 8F gone alone, B0 A1 would
// have decoded as a character.
TEST(IbmEuc, DecodeErrorsAndPositions) {
  struct Case {
    const char *encoding;
    std::string in;
    // What is decoded before the stop, so it is empty when the first sequence already fails.
    std::u32string out;
    // 0, EILSEQ for a sequence that is no character, or EINVAL when the input ends inside one.
    int err;
    // Byte offset of the first byte not consumed: the whole input length when err is 0, otherwise
    // the start of the offending sequence.
    size_t stop;
    // Output of the discard pass over the whole input; the same as out where err is 0.
    std::u32string discarded;
  };
  // Literals such as "\x80" "A" are split because a hex escape takes every hex digit that follows:
  // "\x80A" would be a single escape, too large for a char.
  const Case cases[] = {
      {"IBM1363", "A\x5C\xA1\xA4", U"A\u20A9\u30FB", 0, 4, U"A\u20A9\u30FB"},  // won sign, katakana dot
      {"IBM1363C", "\x5C\x1A\x1C\x7F", U"\\\x1C\x7F\x1A", 0, 4, U"\\\x1C\x7F\x1A"},
      {"IBM1363", "\x81\x41", U"\uAC02", 0, 2, U"\uAC02"},                    // CP949's extension
      {"IBM1363", "\x81", U"", EINVAL, 0, U""},
      {"IBM1363", "\x80" "A", U"", EILSEQ, 0, U"A"},
      {"IBM1363", "\xC9\xA1", U"\uE000", 0, 2, U"\uE000"},                    // user-defined rows
      {"IBM1363", "\xA2\xE8" "A", U"", EILSEQ, 0, U"A"},                      // unmapped: the pair
      {"IBM1363", "\xC7\x41" "A", U"", EILSEQ, 0, U"AA"},                     // no trail: the lead
      {"IBM949", "\x80\x82\x5C", U"\u00A2\\\u20A9", 0, 3, U"\u00A2\\\u20A9"},  // IBM's single bytes
      {"IBM949C", "\x5C\x8F\xA1\xB0\xA1", U"\\\uE0BC\uAC00", 0, 5, U"\\\uE0BC\uAC00"},
      {"IBM949", "\x85" "A", U"", EILSEQ, 0, U"A"},
      {"IBM949", "\x8F", U"", EINVAL, 0, U""},
      {"IBM949", "\x90\x41", U"", EILSEQ, 0, U"A"},                        // no UHC extension
      {"IBM949", "\xB0\x41", U"", EILSEQ, 0, U"A"},
      {"IBM970", "\x80\x9F\xB0\xA1\xC9\xA1", U"\x80\x9F\uAC00\uE000", 0, 6, U"\x80\x9F\uAC00\uE000"},
      {"IBM970", "\x8E" "A", U"", EILSEQ, 0, U"A"},
      {"IBM970", "\xA2\xE6" "A", U"", EILSEQ, 0, U"A"},
      {"IBM971", "\xB0\xA1\xC9\xA1", U"\uAC00\uE000", 0, 4, U"\uAC00\uE000"},
      {"IBM971", "A\xB0\xA1", U"", EILSEQ, 0, U"\uAC00"},                   // no single bytes
      {"IBM971", "\xB0", U"", EINVAL, 0, U""},
      {"IBM971", "\xA2\xE6\xB0\xA1", U"", EILSEQ, 0, U"\uAC00"},           // no euro sign
      {"IBM33722", "\x5C\x7E\x8E\xE3\x80", U"\u00A5\u203E\\\x80", 0, 5, U"\u00A5\u203E\\\x80"},
      {"IBM33722", "\x8F\xB0\xA9\xF5\xA1\x8F\xF5\xA1", U"\u4E28\uE000\uE3AC", 0, 8,
       U"\u4E28\uE000\uE3AC"},
      {"IBM33722", "\x8F\xB0\xA1" "A", U"", EILSEQ, 0, U"A"},              // JIS X 0212 left out
      {"IBM954", "\x8F\xB0\xA1\x8F\xF3\xA1", U"\u4E02\u2170", 0, 6, U"\u4E02\u2170"},
      {"IBM954", "\x8F\xA1", U"", EINVAL, 0, U""},
      {"IBM954", "\x8F\xA1" "A", U"", EILSEQ, 0, U"A"},
      {"IBM954", "\xA0", U"", EILSEQ, 0, U""},
      {"IBM-EUCJP", "\x5C\xAD\xA1\xA1\xC1", U"\\\u2460\uFF5E", 0, 5, U"\\\u2460\uFF5E"},
      {"IBM964", "\xA7\xA1\x8E\xA2\xA1\xA1\x8E\xAC\xA1\xA1", U"\u4E00\u4E42\uE000", 0, 10,
       U"\u4E00\u4E42\uE000"},
      {"IBM964", "\x8E\xA3\xA1\xA1" "A", U"", EILSEQ, 0, U"A"},            // plane 3 left out
      {"IBM964", "\xAA\xA1" "A", U"", EILSEQ, 0, U"A"},
      {"IBM964", "\x8E\xA2\xA1", U"", EINVAL, 0, U""},
      {"IBM964", "\x8F", U"", EILSEQ, 0, U""},
      {"IBM1383", "\x80\xB0\xA1\xA3\xA7\xAA\xA1\xFE\xE0", U"\x80\u554A\u00B4\uE0A4\u2170", 0, 9,
       U"\x80\u554A\u00B4\uE0A4\u2170"},
      {"IBM1383", "\x8E" "A", U"", EILSEQ, 0, U"A"},
      {"IBM1383", "\xB0", U"", EINVAL, 0, U""},
  };
  for (const Case &c : cases) {
    // The index is counted from 0 and needs c to be a reference into the array; with a copy the
    // subtraction would be meaningless.
    SCOPED_TRACE(testing::Message() << c.encoding << " case #" << (&c - cases));
    // The target comes first in convert and the source second.
    Result r = convert(kUcs4, c.encoding, c.in);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.consumed, c.stop);
    EXPECT_EQ(r.out, ucs4(c.out));
    Result d = convert(kUcs4, c.encoding, c.in, true);
    // Discarding clears EILSEQ but not EINVAL, because a cut-off end is incomplete rather than
    // invalid: IBM949 85 "A" ends with 0, a lone 8F still with EINVAL.
    EXPECT_EQ(d.err, c.err == EINVAL ? EINVAL : 0);
    EXPECT_EQ(d.out, ucs4(c.discarded));
  }
}

// The opposite direction, in stop mode only: out holds the bytes written before the first
// character that the encoding lacks.
TEST(IbmEuc, EncodeDifferences) {
  struct Case {
    const char *encoding;
    std::u32string in;
    std::string out;
    int err;
    // Counted in characters, not bytes.
    size_t done;
  };
  // The IBM33722 row of four characters gives 1 + 2 + 3 + 3 = 9 bytes: the yen sign takes 5C, so
  // the backslash has to go to 8E E3, as in the decoding rows.
  const Case cases[] = {
      {"IBM1363", U"\u20A9\u30FB\x1A", "\x5C\xA1\xA4\x7F", 0, 3},
      {"IBM1363", U"A\\", "A", EILSEQ, 1},            // the backslash has no code
      {"IBM1363C", U"\\\u00B7", "\\", EILSEQ, 1},     // nor the middle dot: only what reads back
      {"IBM1363C", U"\uAC02\uE000", "\x81\x41\xC9\xA1", 0, 2},
      {"IBM949", U"\\\u00A2\u20A9\uAC00", "\x82\x80\x5C\xB0\xA1", 0, 4},
      {"IBM949", U"\uAC03", "", EILSEQ, 0},
      {"IBM970", U"\x85\u00B7\u20AC", "\x85\xA1\xA4", EILSEQ, 2},
      {"IBM971", U"\uAC00A", "\xB0\xA1", EILSEQ, 1},
      {"IBM33722", U"\u00A5\\\u2170\uE3AC", "\x5C\x8E\xE3\x8F\xF3\xA1\x8F\xF5\xA1", 0, 4},
      {"IBM33722", U"\u4E02", "", EILSEQ, 0},                       // JIS X 0212 left out
      {"IBM954", U"\u4E02\uF86F", "\x8F\xB0\xA1", EILSEQ, 1},       // no private-use fallback
      {"IBM964", U"\u4E00\uE000\u4E42", "\xC4\xA1\x8E\xAC\xA1\xA1\x8E\xA2\xA1\xA1", 0, 3},
      {"IBM964", U"\u2F00", "", EILSEQ, 0},                        // no Kangxi radicals
      {"IBM1383", U"\u554A\uFF07\uE000", "\xB0\xA1\xFE\xEC\xA2\xA1", 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " case #" << (&c - cases));
    Result r = convert(c.encoding, kUcs4, ucs4(c.in));
    EXPECT_EQ(r.err, c.err);
    // UCS-4 input has four bytes a character. In the IBM970 row two characters are written and the
    // euro sign is refused, so 8 bytes are consumed.
    EXPECT_EQ(r.consumed, 4 * c.done);
    EXPECT_EQ(r.out, c.out);
  }
}

// No output is listed here; the checking is left to the harness, which drives each row along its
// different paths.
TEST(IbmEuc, AllWaysInEveryMode) {
  struct Case {
    const char *from, *to;
    std::string in;
  };
  // Inputs mix good, invalid and cut-off sequences. In the first row stop mode ends at the 80,
  // offset 6, so the unmapped A2 E8 and the lone lead 81 at the end are reached only in the other
  // two modes.
  const Case cases[] = {
      {"IBM1363", "UTF-8", "A\x5C\xA1\xA4\x81\x41\x80\xC9\xA1\x1A\xA2\xE8\xB0\xA1\x81"},
      {"UTF-8", "IBM1363", "\xE2\x82\xA9\\\xE3\x83\xBB\xEA\xB0\x82\xC2\xB7" "A"},
      {"IBM1363C", "CP949", "\x5C\xA1\xA4\xA1\xA9\xB0\xA1\x1C"},
      {"IBM949", "UTF-16LE", "\x80\x5C\x8F\xA1\x85\xB0\xA1\x81\x41\xA0\xFE\x8F"},
      {"UTF-8", "IBM949C", "\\\xEA\xB0\x80\xEA\xB0\x82" "A\xEE\x82\xBC"},
      {"IBM971", "UTF-8", "\xB0\xA1" "A\xC9\xA1\xA2\xE6\xB0"},
      {"UTF-8", "IBM971", "\xEA\xB0\x80" "A\xEE\x80\x80"},
      {"IBM33722", "UTF-8", "\x5C\x8F\xB0\xA9\x8E\xE3\x8F\xB0\xA1\xB0\xA1\x80\xA0\x8F\xF3"},
      {"UTF-8", "IBM954", "\xE4\xB8\x82\xE2\x85\xB0" "A\xEF\xA1\xAF\xC2\x80"},
      {"IBM-EUCJP", "EUC-JP", "\xAD\xA1\xB0\xA1\x5C\xA1\xC1"},
      {"IBM964", "UTF-8", "\xA4\xA1\x8E\xAD\xA1\xA1\x8E\xA3\xA1\xA1\xA7\xA1\x80\x8E\xA2"},
      {"EUC-TW", "IBM964", "\xA4\xA1\x8E\xA2\xA1\xA1\xA7\xA1\x8E\xA3\xA1\xA1"},
  };
  for (const Case &c : cases)
    for (chset_test::Mode m : {chset_test::Mode::stop, chset_test::Mode::discard,
                               chset_test::Mode::fallback}) {
      // The mode is part of the trace because the same row runs three times.
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << chset_test::mode_name(m));
      // Here the source comes first, the reverse of convert; swapping the two would test the other
      // direction.
      chset_test::convert_all_ways(c.from, c.to, c.in, m);
    }
}

}  // namespace
