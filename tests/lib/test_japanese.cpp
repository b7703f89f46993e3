// The Japanese encodings through the public interface: error classes and
// positions, the lengths of invalid sequences (seen through discard mode),
// streaming at every split and output size, the shift state of the
// ISO-2022-JP forms across inputs, and the JIS X 0213 codes that stand for
// two characters.  The mapping tables themselves are swept against their
// reference by tests/oracle/test_japanese.py.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Decoding: what comes out before the stop, the error and its offset, and
// what discard mode makes of the whole input (which shows how many bytes
// each invalid sequence spans).

struct DecodeCase {
  const char *encoding;
  std::string in;
  std::u32string out;        // decoded before the stop
  int err;                   // 0, EILSEQ or EINVAL
  size_t stop;               // input offset of the stop
  std::u32string discarded;  // the output in discard mode
};

const DecodeCase kDecodeCases[] = {
    // EUC-JP: JIS X 0208 in GR, katakana after 0x8E, JIS X 0212 after 0x8F.
    {"EUC-JP", "A\xA4\xA2" "B\\~", U"A\u3042B\\~", 0, 6, U"A\u3042B\\~"},
    {"EUC-JP", "\x8E\xB1\x8F\xB0\xA1", U"\uFF71\u4E02", 0, 5, U"\uFF71\u4E02"},
    {"EUC-JP", "\xA1\xC1\xA1\xC0", U"\u301C\uFF3C", 0, 4, U"\u301C\uFF3C"},
    {"EUC-JP", "\xA4" "A", U"", EILSEQ, 0, U"A"},            // trail not in range: re-read
    {"EUC-JP", "\xA9\xA1" "A", U"", EILSEQ, 0, U"A"},        // unmapped pair: both bytes
    {"EUC-JP", "\x8E\xE0" "A", U"", EILSEQ, 0, U"A"},        // no such katakana
    {"EUC-JP", "\x8F\xA1\xA1" "A", U"", EILSEQ, 0, U"A"},    // unmapped triple: all three
    {"EUC-JP", "\x8F" "AB", U"", EILSEQ, 0, U"AB"},
    // EUC-JP-MS: the NEC and IBM extensions, the user-defined rows as the
    // Private Use Area, and the codes its charmap reads one way only.
    {"EUC-JP-MS", "\xA1\xC1\xAD\xA1\xF5\xA1\x8F\xF5\xA1", U"\uFF5E\u2460\uE000\uE3AC", 0, 9,
     U"\uFF5E\u2460\uE000\uE3AC"},
    {"EUC-JP-MS", "\x8F\xA2\xB7\x8F\xF3\xFD", U"\uFF5E\u2160", 0, 6, U"\uFF5E\u2160"},
    {"EUC-JP-MS", "\xA9\xA1" "A", U"", EILSEQ, 0, U"A"},
    {"EUC-JP-MS", "a\x8F\xA2", U"a", EINVAL, 1, U"a"},
    {"EUC-JP", "\x8F\xB0" "A", U"", EILSEQ, 0, U"A"},
    {"EUC-JP", "A\x8F", U"A", EINVAL, 1, U"A"},              // cut off: incomplete
    {"EUC-JP", "A\x8F\xB0", U"A", EINVAL, 1, U"A"},
    {"EUC-JP", "A\xA4", U"A", EINVAL, 1, U"A"},
    {"EUC-JP", "\x80\xFF" "A", U"", EILSEQ, 0, U"A"},
    // Shift_JIS: single-byte katakana, two-byte codes with trails 0x40-0xFC.
    {"SHIFT_JIS", "\x82\xA0\xB1\x5C\x7E", U"\u3042\uFF71\\~", 0, 5, U"\u3042\uFF71\\~"},
    {"SHIFT_JIS", "\x81\x40\x81\x60\x81\x5F", U"\u3000\u301C\uFF3C", 0, 6, U"\u3000\u301C\uFF3C"},
    {"SHIFT_JIS", "\x81\x7F", U"", EILSEQ, 0, U"\x7F"},     // 0x7F is no trail
    {"SHIFT_JIS", "\x85\x40" "A", U"", EILSEQ, 0, U"A"},    // unmapped pair
    {"SHIFT_JIS", "\x87\x40", U"", EILSEQ, 0, U""},         // CP932 only
    {"SHIFT_JIS", "\x80\xA0\xFD" "A", U"", EILSEQ, 0, U"A"},
    {"SHIFT_JIS", "\x85", U"", EINVAL, 0, U""},           // a lead without characters
    {"SHIFT_JIS", "\xE0", U"", EINVAL, 0, U""},
    // CP932: NEC and IBM rows, and the vendor's single bytes.
    {"CP932", "\x87\x40\xFA\x40\x81\x60", U"\u2460\u2170\uFF5E", 0, 6, U"\u2460\u2170\uFF5E"},
    {"CP932", "\x80\xA0\xFD\xFF", U"\u0080\uF8F0\uF8F1\uF8F3", 0, 4, U"\u0080\uF8F0\uF8F1\uF8F3"},
    {"CP932", "\x81" "\x20", U"", EILSEQ, 0, U" "},
    {"CP932", "\x81", U"", EINVAL, 0, U""},
    // ISO-2022-JP: designations are consumed without output.
    {"ISO-2022-JP", "\x1B$B$\"\x1B(B" "A", U"\u3042A", 0, 9, U"\u3042A"},
    {"ISO-2022-JP", "\x1B$B\n$\"", U"\n\u3042", 0, 6, U"\n\u3042"},
    {"ISO-2022-JP", "\x1B$@$\"\x1B$(B$\"", U"\u3042\u3042", 0, 11, U"\u3042\u3042"},
    {"ISO-2022-JP", "\x1B(J\\~\x1B(B\\~", U"\u00A5\u203E\\~", 0, 10, U"\u00A5\u203E\\~"},
    {"ISO-2022-JP", "\x1B$(D0!", U"", EILSEQ, 0, U"$(D0!"},   // JIS X 0212 is -1 and -2 only
    {"ISO-2022-JP", "a\x1B(I1", U"a", EILSEQ, 1, U"a(I1"},
    {"ISO-2022-JP", "\x1B", U"", EINVAL, 0, U""},
    {"ISO-2022-JP", "A\x1B$", U"A", EINVAL, 1, U"A"},
    {"ISO-2022-JP", "A\x1B$(", U"A", EINVAL, 1, U"A"},
    {"ISO-2022-JP", "\x1B$B$", U"", EINVAL, 3, U""},
    {"ISO-2022-JP", "\x1B$B$\x7F", U"", EILSEQ, 3, U""},
    {"ISO-2022-JP", "\x1B$B$\n", U"", EILSEQ, 3, U"\n"},
    {"ISO-2022-JP", "\x1B$B\x22\x2F$\"", U"", EILSEQ, 3, U"\u3042"},  // unmapped pair
    {"ISO-2022-JP", "\x1B$B \x1B(B", U"", EILSEQ, 3, U""},
    {"ISO-2022-JP", "a\x0E" "b\x0F", U"a", EILSEQ, 1, U"ab"},
    {"ISO-2022-JP", "a\x80" "b", U"a", EILSEQ, 1, U"ab"},
    {"ISO-2022-JP-1", "\x1B$(D0!\x1B(B", U"\u4E02", 0, 9, U"\u4E02"},
    // JIS7: half-width katakana behind SO, whatever G0 holds, until SI or a
    // line end; JIS X 0208 as CP932 has it.
    {"JIS7", "a\x0E" "1_\x0F" "1", U"a\uFF71\uFF9F1", 0, 6, U"a\uFF71\uFF9F1"},
    {"JIS7", "\x1B$B\x0E" "1\x0F$\"", U"\uFF71\u3042", 0, 8, U"\uFF71\u3042"},
    {"JIS7", "\x0E" "1\x1B$B1 \n$\"", U"\uFF71\uFF71 \n\u3042", 0, 10, U"\uFF71\uFF71 \n\u3042"},
    {"JIS7", "\x1B(I1\x1B$B-!!A", U"\uFF71\u2460\uFF5E", 0, 11, U"\uFF71\u2460\uFF5E"},
    {"JIS7", "\x0E`", U"", EILSEQ, 1, U""},
    {"JIS7", "\xB1", U"", EILSEQ, 0, U""},
    {"JIS7", "\x1B(H\\~\x1B(Ba", U"\u00A5\u203Ea", 0, 9, U"\u00A5\u203Ea"},  // an old form of ESC ( J
    // JIS8: the katakana as bytes 0xA1..0xDF, but not among double-byte codes.
    {"JIS8", "a\xB1\x1B(J\xDF\x1B(I1\xA1", U"a\uFF71\uFF9F\uFF71\uFF61", 0, 11,
     U"a\uFF71\uFF9F\uFF71\uFF61"},
    {"JIS8", "\x1B$B\xB1", U"", EILSEQ, 3, U""},
    {"JIS8", "a\x0E" "1", U"a", EILSEQ, 1, U"a1"},
    // ISO-2022-JP-2: the Chinese and Korean sets, and single shifts into G2.
    {"ISO-2022-JP-2", "\x1B$A0!\x1B$(C0!", U"\u554A\uAC00", 0, 11, U"\u554A\uAC00"},
    {"ISO-2022-JP-2", "\x1B.A\x1BNi\n\x1BNi", U"\u00E9\n\u00E9", 0, 10, U"\u00E9\n\u00E9"},
    {"ISO-2022-JP-2", "\x1B.F\x1BNa\x1BN$", U"\u03B1\u20AC", 0, 9, U"\u03B1\u20AC"},
    {"ISO-2022-JP-2", "\x1BNi", U"", EILSEQ, 0, U"Ni"},         // G2 not designated
    {"ISO-2022-JP-2", "\x1B.F\x1BN\x2E" "a", U"", EILSEQ, 3, U"a"},  // unassigned in ISO-8859-7
    {"ISO-2022-JP-2", "\x1B.A\x1BN", U"", EINVAL, 3, U""},
    {"ISO-2022-JP-2", "\x1B.", U"", EINVAL, 0, U""},
    {"ISO-2022-JP-2", "\x1B.B", U"", EILSEQ, 0, U".B"},
    // JIS X 0213: codes for a base and a combining mark.
    {"ISO-2022-JP-3", "\x1B$(O$w\x1B$(P!!", U"\u304B\u309A\U00020089", 0, 12, U"\u304B\u309A\U00020089"},
    {"ISO-2022-JP-3", "\x1B$(P\x22\x2F", U"", EILSEQ, 4, U""},   // row 2 is not in plane 2
    {"ISO-2022-JP-3", "\x1B$(Q$\"", U"", EILSEQ, 0, U"$(Q$\""},  // the 2004 designation
    {"ISO-2022-JP-3", "\x1B(J", U"", EILSEQ, 0, U"(J"},
    {"ISO-2022-JP-2004", "\x1B$(Q$w\x1B(B~~", U"\u304B\u309A~~", 0, 11, U"\u304B\u309A~~"},
    {"ISO-2022-JP-2004", "\x1B$(Q~~", U"\u7E6B", 0, 6, U"\u7E6B"},
    {"ISO-2022-JP-2004", "\x1B$(O$w", U"\u304B\u309A", 0, 6, U"\u304B\u309A"},
    {"ISO-2022-JP-3", "\x1B$(O~~", U"", EILSEQ, 4, U""},         // added in 2004
    {"EUC-JISX0213", "\xA4\xF7\x8F\xA1\xA1", U"\u304B\u309A\U00020089", 0, 5,
     U"\u304B\u309A\U00020089"},
    {"EUC-JISX0213", "\xFE\xFE", U"", EILSEQ, 0, U""},
    {"EUC-JIS-2004", "\xFE\xFE", U"\u7E6B", 0, 2, U"\u7E6B"},
    {"SHIFT_JISX0213", "\x82\xF5\x5C\x7E", U"\u304B\u309A\u00A5\u203E", 0, 4,
     U"\u304B\u309A\u00A5\u203E"},
    {"SHIFT_JIS-2004", "\x82", U"", EINVAL, 0, U""},
};

TEST(JapaneseDecode, ErrorsAndPositions) {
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

// ---------------------------------------------------------------------------
// Encoding.

struct EncodeCase {
  const char *encoding;
  std::u32string in;
  std::string out;  // written before the stop, the return to the initial state included
  int err;
  size_t stop;      // characters consumed
};

const EncodeCase kEncodeCases[] = {
    {"EUC-JP", U"A\u3042\u4E02\uFF71", "A\xA4\xA2\x8F\xB0\xA1\x8E\xB1", 0, 4},
    {"EUC-JP", U"\u00A5\u203E", "\\~", 0, 2},
    {"EUC-JP", U"a\uAC00", "a", EILSEQ, 1},
    // The characters that EUC-JP-MS reads twice are written as their JIS X 0208 codes.
    {"EUC-JP-MS", U"\uFF5E\u2160\u2116\uE000", "\xA1\xC1\xAD\xB5\xAD\xE2\xF5\xA1", 0, 4},
    {"EUC-JP-MS", U"a\uAC00", "a", EILSEQ, 1},
    {"SHIFT_JIS", U"\u3042\uFF71\\", "\x82\xA0\xB1\\", 0, 3},
    {"SHIFT_JIS", U"\u2460", "", EILSEQ, 0},
    {"CP932", U"\u2460\uFF5E\uF8F0", "\x87\x40\x81\x60\xA0", 0, 3},
    {"ISO-2022-JP", U"", "", 0, 0},
    {"ISO-2022-JP", U"a\u3042b", "a\x1B$B$\"\x1B(Bb", 0, 3},
    {"ISO-2022-JP", U"\u3042\n", "\x1B$B$\"\x1B(B\n", 0, 2},
    {"ISO-2022-JP", U"\u3042\u3044", "\x1B$B$\"$$\x1B(B", 0, 2},
    {"ISO-2022-JP", U"\u00A5a\u203E", "\x1B(J\\\x1B(Ba\x1B(J~\x1B(B", 0, 3},
    {"ISO-2022-JP", U"\u3042\u4E02", "\x1B$B$\"", EILSEQ, 1},
    {"ISO-2022-JP-1", U"\u3042\u4E02", "\x1B$B$\"\x1B$(D0!\x1B(B", 0, 2},
    {"JIS7", U"\u3042\uFF71\uFF72\u3042\uFF71\n", "\x1B$B$\"\x0E" "12\x0F$\"\x0E" "1\x0F\x1B(B\n", 0, 6},
    {"JIS7", U"\uFF71", "\x0E" "1\x0F", 0, 1},
    {"JIS7", U"\uFF5E\u2460\u301C", "\x1B$B!A-!", EILSEQ, 2},  // CP932's table
    {"JIS8", U"a\uFF71\u3042\uFF71\u00A5", "a\xB1\x1B$B$\"\x1B(J\xB1\\\x1B(B", 0, 5},
    {"ISO-2022-JP-2", U"\u00E9\uAC00\u2236", "\x1B$(D+1\x1B$(C0!\x1B$A!C\x1B(B", 0, 3},
    {"ISO-2022-JP-2", U"\u00A0\u00A0\n\u00A0", "\x1B.A\x1BN \x1BN \n\x1B.A\x1BN ", 0, 4},
    {"ISO-2022-JP-2", U"\u20AF\u00A0", "\x1B.F\x1BN%\x1B.A\x1BN ", 0, 2},
    {"ISO-2022-JP-2", U"\u0E01", "", EILSEQ, 0},
    {"ISO-2022-JP", U"a\x1B", "a", EILSEQ, 1},
    {"ISO-2022-JP", U"\u3042\x0E", "\x1B$B$\"", EILSEQ, 1},
    {"ISO-2022-JP-3", U"\x0F", "", EILSEQ, 0},
    {"ISO-2022-JP-3", U"\u304B\u309A\u304B", "\x1B$(O$w\x1B$B$+\x1B(B", 0, 3},
    {"ISO-2022-JP-3", U"\U00020089\u00A5", "\x1B$(P!!", EILSEQ, 1},
    {"ISO-2022-JP-2004", U"\u7E6B\u304B\u309A", "\x1B$(Q~~$w\x1B(B", 0, 3},
    {"ISO-2022-JP-3", U"\u7E6B", "", EILSEQ, 0},
    {"EUC-JISX0213", U"\u304B\u309A\u304B" "a\u304B", "\xA4\xF7\xA4\xAB" "a\xA4\xAB", 0, 5},
    {"EUC-JISX0213", U"\u309A", "", EILSEQ, 0},
    {"EUC-JISX0213", U"\u304B\u309A\u309A", "\xA4\xF7", EILSEQ, 2},
    {"SHIFT_JISX0213", U"\u304B\u309A\u00A5\\", "\x82\xF5\x5C\x81\x5F", 0, 4},
};

TEST(JapaneseEncode, OutputAndErrors) {
  for (const EncodeCase &c : kEncodeCases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " case #" << (&c - kEncodeCases));
    Result r = convert(c.encoding, kUcs4, ucs4(c.in));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.consumed, c.stop * 4);
    EXPECT_EQ(r.out, c.out);
  }
}

// ---------------------------------------------------------------------------
// Streaming: the same bytes at every split of the input and with every
// output buffer too small for the whole, as in one call.


struct StreamCase {
  const char *to;
  const char *from;
  std::string in;
  size_t min_cap;  // the largest output of one call that must fit whole, in bytes
};

const std::u32string kText =
    U"Japanese \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\r\n\u3042\u3044 abc\n"
    U"\u3000\uFF01\u4E00 end\n\u3042";
const std::u32string kKanaText = U"\uFF71\uFF72 \u3042\n";
const std::u32string k0212Text = U"\u4E02\u3042\u00E9 x\n\u4E02";
const std::u32string k2Text = U"\u00E9\u00A0\uAC00\u554A\u3042\n\u00A0\u20AC a";
const std::u32string k0213Text = U"\u304B\u309A\u304B\u309A\u304B x\u304B\U00020089\u304B\u309A";

std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> v;
  auto both = [&](const char *enc, const std::u32string &text, size_t cap) {
    Result bytes = convert(enc, kUcs4, ucs4(text));
    EXPECT_EQ(bytes.err, 0) << enc;
    v.push_back({kUcs4, enc, bytes.out, 8});
    v.push_back({enc, kUcs4, ucs4(text), cap});
  };
  for (const char *enc : {"EUC-JP", "EUC-JP-MS", "SHIFT_JIS", "CP932", "EUC-JISX0213",
                          "EUC-JIS-2004", "SHIFT_JISX0213", "SHIFT_JIS-2004"})
    both(enc, kText, 3);
  for (const char *enc : {"ISO-2022-JP", "ISO-2022-JP-1", "ISO-2022-JP-2", "ISO-2022-JP-3",
                          "ISO-2022-JP-2004"})
    both(enc, kText, 9);
  both("EUC-JP", kKanaText, 3);
  both("EUC-JP", k0212Text, 3);
  both("EUC-JP-MS", kKanaText, 3);
  both("ISO-2022-JP-1", k0212Text, 9);
  both("ISO-2022-JP-2", k2Text, 9);
  for (const char *enc : {"JIS7", "JIS8"}) {
    both(enc, kText, 9);
    both(enc, k2Text, 9);
    both(enc, kKanaText, 9);
  }
  v.push_back({"JIS7", kUcs4, ucs4(U"\uFF71\u3042\uFF72\nb\uFF73"), 9});
  for (const char *enc : {"EUC-JISX0213", "SHIFT_JIS-2004", "ISO-2022-JP-3", "ISO-2022-JP-2004"})
    both(enc, k0213Text, 9);
  // Errors and a cut-off end keep their place at every split.
  v.push_back({kUcs4, "ISO-2022-JP", "a\x1B$B$\"\x22\x2F$\"", 4});
  v.push_back({kUcs4, "ISO-2022-JP", "a\x1B$B$\"\x1B(", 4});
  v.push_back({kUcs4, "EUC-JP", "a\xA4\xA2\x8F\xB0", 4});
  v.push_back({"ISO-2022-JP", kUcs4, ucs4(U"a\u3042\uAC00"), 9});
  v.push_back({"EUC-JP", "EUC-JISX0213", "\xA4\xF7" "a\xA4\xF7", 2});
  return v;
}

TEST(JapaneseStream, EverySplitAndOutputSize) {
  for (const StreamCase &c : stream_cases()) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.in.size() << " bytes");
    Open whole(c.to, c.from);
    const Result expected = once(whole.cd, c.in);
    for (size_t split = 0; split <= c.in.size(); split++) {
      SCOPED_TRACE(testing::Message() << "split at " << split);
      Open o(c.to, c.from);
      Result r = split_in_two(o.cd, c.in, split);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, expected.err);
      EXPECT_EQ(r.consumed, expected.consumed);
    }
    for (size_t cap = c.min_cap; cap < expected.out.size(); cap++) {
      SCOPED_TRACE(testing::Message() << "output room " << cap);
      Open o(c.to, c.from);
      Result r = small_output(o.cd, c.in, cap);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, expected.err);
      EXPECT_EQ(r.consumed, expected.consumed);
    }
  }
}

bool is_jisx0213(const std::string &name) {
  return name == "EUC-JISX0213" || name == "EUC-JIS-2004" || name == "SHIFT_JISX0213" ||
         name == "SHIFT_JIS-2004" || name == "ISO-2022-JP-3" || name == "ISO-2022-JP-2004";
}

// The same cases, and conversions between the Japanese encodings with
// characters the target lacks, through every way of driving the library in
// every mode (stop, discard, fallbacks), hooks included.
TEST(JapaneseStream, AllWaysInEveryMode) {
  std::vector<StreamCase> cases = stream_cases();
  cases.push_back({"SHIFT_JIS", "EUC-JP", "a\xA4\xA2\x8F\xB0\xA1\x8E\xB1\xA1\xC1\xA4", 0});
  cases.push_back({"ISO-2022-JP", "ISO-2022-JP-2", "\x1B$(C0!\x1B$B$\"\x1B.A\x1BNi\n\x1B$A!C\x1B(Bz", 0});
  cases.push_back({"EUC-JP", "ISO-2022-JP-1", "\x1B$(D0!\x1B$B$\"\x1B(Ja\\\x1B$(D\x22\x2F\x1B(B", 0});
  cases.push_back({"ISO-2022-JP-1", "CP932", "\x87\x40\x82\xA9\xFA\x40\xA0" "a\x81", 0});
  cases.push_back({"ISO-2022-JP-2", "CP932", "\x82\xA9\x5C\x81\x5F\x81\x60\xFC\xF4\xA0", 0});
  for (const StreamCase &c : cases) {
    // JIS X 0213 codes for two characters break the harness's check at each
    // full output, that the consumed input converted on its own gives what
    // was written: its encoder holds back a base that a mark may still join,
    // and its decoder writes the base of a code whose mark does not fit
    // without consuming the code.  Those encodings are driven by
    // EverySplitAndOutputSize and the Jisx0213 tests instead.
    if (is_jisx0213(c.to) || is_jisx0213(c.from)) continue;
    for (chset_test::Mode m : {chset_test::Mode::stop, chset_test::Mode::discard,
                               chset_test::Mode::fallback}) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << chset_test::mode_name(m));
      chset_test::convert_all_ways(c.from, c.to, c.in, m);
    }
  }
}

// Random bytes, rich in escapes, leads and trails: decoding in discard mode
// in one call and split in two at every byte gives the same characters.
TEST(JapaneseStream, RandomBytesAtEverySplit) {
  static const unsigned char alphabet[] = {
      0x1B, 0x1B, 0x1B, '$', '$', '(', '(', '.', 'B', 'J', '@', 'D', 'A', 'C', 'F', 'N', 'O',
      'P', 'Q', 'I', '!', '"', '$', '+', '0', 'w', '~', 0x7F, '\n', 0x0E, 0x0F, ' ', 0x80,
      0x81, 0x82, 0x87, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xA4, 0xB0, 0xDF, 0xE0, 0xED, 0xF0,
      0xFA, 0xFC, 0xFD, 0xFE, 0xFF, 0x40, 0x7E, 0xF7, 0xAB};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const char *enc : {"EUC-JP", "EUC-JP-MS", "SHIFT_JIS", "CP932", "ISO-2022-JP", "ISO-2022-JP-1",
                          "ISO-2022-JP-2", "ISO-2022-JP-3", "ISO-2022-JP-2004", "EUC-JISX0213",
                          "EUC-JIS-2004", "SHIFT_JISX0213", "SHIFT_JIS-2004", "JIS7", "JIS8"}) {
    for (int n = 0; n < 60; n++) {
      std::string in;
      const size_t len = 1 + next() % 40;
      for (size_t i = 0; i < len; i++) in.push_back(static_cast<char>(alphabet[next() % sizeof alphabet]));
      SCOPED_TRACE(testing::Message() << enc << " input #" << n);
      Open whole(kUcs4, enc);
      int on = 1;
      libchsetctl(whole.cd, CHSET_SET_DISCARD_ILSEQ, &on);
      const Result expected = once(whole.cd, in);
      for (size_t split = 0; split <= in.size(); split++) {
        Open o(kUcs4, enc);
        libchsetctl(o.cd, CHSET_SET_DISCARD_ILSEQ, &on);
        Result r = split_in_two(o.cd, in, split);
        EXPECT_EQ(r.out, expected.out) << "split at " << split;
        EXPECT_EQ(r.err, expected.err) << "split at " << split;
        EXPECT_EQ(r.consumed, expected.consumed) << "split at " << split;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// State across inputs, and the halves of two-character codes.

TEST(Iso2022Jp, EachInputStartsInTheInitialState) {
  Open enc("ISO-2022-JP", kUcs4);
  EXPECT_EQ(once(enc.cd, ucs4(U"\u3042")).out, "\x1B$B$\"\x1B(B");
  EXPECT_EQ(once(enc.cd, ucs4(U"\u3042")).out, "\x1B$B$\"\x1B(B");
  // A reset forgets the designation.
  EXPECT_EQ(once(enc.cd, ucs4(U"\u3042"), false).out, "\x1B$B$\"");
  libchset(enc.cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(once(enc.cd, ucs4(U"a")).out, "a");

  Open dec(kUcs4, "ISO-2022-JP-2");
  EXPECT_EQ(once(dec.cd, "\x1B$B$\"\x1B.A").out, ucs4(U"\u3042"));
  EXPECT_EQ(once(dec.cd, "$\"").out, ucs4(U"$\""));
  Result r = once(dec.cd, "\x1BNi");
  EXPECT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.consumed, 0u);
}

TEST(Jisx0213, BaseHeldUntilTheNextCharacter) {
  // A base at the end of one call joins a mark at the start of the next.
  Open o("EUC-JISX0213", kUcs4);
  EXPECT_EQ(once(o.cd, ucs4(U"\u304B"), false).out, "");
  EXPECT_EQ(once(o.cd, ucs4(U"\u309A")).out, "\xA4\xF7");
  EXPECT_EQ(once(o.cd, ucs4(U"\u304B"), false).out, "");
  EXPECT_EQ(once(o.cd, ucs4(U"a")).out, "\xA4\xAB" "a");
  EXPECT_EQ(once(o.cd, ucs4(U"\u304B")).out, "\xA4\xAB");
}

TEST(Jisx0213, TargetWithoutTheMark) {
  // EUC-JP has the base but not the mark: the stop is at the code, after the
  // base, and the decoder goes on with the mark.
  Open o("EUC-JP", "EUC-JISX0213");
  const std::string in = "\xA4\xF7" "a";
  Result r = once(o.cd, in);
  ASSERT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.consumed, 0u);
  EXPECT_EQ(r.out, "\xA4\xAB");
  Result d = convert("EUC-JP", "EUC-JISX0213", in, true);
  EXPECT_EQ(d.err, 0);
  EXPECT_EQ(d.out, "\xA4\xAB" "a");
  // Neither half in the target, the code last in the input: both dropped.
  Result none = convert("ASCII", "EUC-JISX0213", "a\xA4\xF7", true);
  EXPECT_EQ(none.err, 0);
  EXPECT_EQ(none.out, "a");
}

TEST(Jisx0213, TwoCharacterCodesAcrossBlocks) {
  // The conversion works through blocks of characters: put a two-character
  // code at every position around the end of the first one.
  for (size_t prefix = 1018; prefix < 1030; prefix++) {
    SCOPED_TRACE(testing::Message() << prefix << " bytes before the code");
    const std::string in = std::string(prefix, 'a') + "\xA4\xF7" "b\xA4";
    Result r = convert(kUcs4, "EUC-JISX0213", in);
    EXPECT_EQ(r.err, EINVAL);
    EXPECT_EQ(r.consumed, prefix + 3);
    EXPECT_EQ(r.out, ucs4(std::u32string(prefix, U'a') + U"\u304B\u309Ab"));
    // Without the mark in the target, discard mode drops only the mark.
    Result d = convert("EUC-JP", "EUC-JISX0213", in.substr(0, in.size() - 1), true);
    EXPECT_EQ(d.err, 0);
    EXPECT_EQ(d.out, std::string(prefix, 'a') + "\xA4\xAB" "b");
    // And the encoder joins them again at every place.
    Result e = convert("SHIFT_JIS-2004", kUcs4, ucs4(std::u32string(prefix, U'a') + U"\u304B\u309A"));
    EXPECT_EQ(e.err, 0);
    EXPECT_EQ(e.out, std::string(prefix, 'a') + "\x82\xF5");
  }
}

TEST(Jisx0213, MarkThroughTheFallback) {
  using chset_test::Mode;
  EXPECT_EQ(chset_test::convert_once("EUC-JISX0213", "EUC-JP", "a\xA4\xF7" "b", Mode::fallback).out,
            "a\xA4\xAB<U+309A>b");
  EXPECT_EQ(chset_test::convert_once("ISO-2022-JP-3", "SHIFT_JIS", "\x1B$(O$w\x1B(B", Mode::fallback).out,
            "\x82\xA9<U+309A>");
  EXPECT_EQ(chset_test::convert_once("EUC-JIS-2004", "ASCII", "\xA4\xF7", Mode::fallback).out,
            "<U+304B><U+309A>");
}

TEST(JapaneseNames, CanonicalNamesAndAliases) {
  const char *const pairs[][2] = {
      {"eucjp", "EUC-JP"},         {"CSEUCPKDFMTJAPANESE", "EUC-JP"}, {"sjis", "SHIFT_JIS"},
      {"ms_kanji", "SHIFT_JIS"},   {"csshiftjis", "SHIFT_JIS"},       {"windows-31j", "CP932"},
      {"ms932", "CP932"},          {"csiso2022jp", "ISO-2022-JP"},    {"csiso2022jp2", "ISO-2022-JP-2"},
      {"euc-jis-2004", "EUC-JIS-2004"}, {"shift_jisx0213", "SHIFT_JISX0213"},
  };
  for (const auto &p : pairs) EXPECT_STREQ(chset_canonicalize(p[0]), p[1]) << p[0];
}

}  // namespace
