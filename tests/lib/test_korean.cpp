// The Korean encodings through the public interface: error classes and
// positions, the lengths of invalid sequences (seen through discard mode),
// streaming at every split and output size, and the shift state of
// ISO-2022-KR across inputs.  The mapping tables themselves are swept against
// their reference by tests/oracle/test_korean.py.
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
    // EUC-KR: KS X 1001 in GR.
    {"EUC-KR", "A\xB0\xA1" "B", U"A\uAC00B", 0, 4, U"A\uAC00B"},
    {"EUC-KR", "\xA4\xD4", U"\u3164", 0, 2, U"\u3164"},
    {"EUC-KR", "\xB0" "A", U"", EILSEQ, 0, U"A"},        // trail not in range: re-read
    {"EUC-KR", "\xB0\x80" "A", U"", EILSEQ, 0, U"A"},    // 0x80 is no trail, no lead
    {"EUC-KR", "\xA2\xE8" "A", U"", EILSEQ, 0, U"A"},    // unmapped pair: both bytes
    {"EUC-KR", "\xC9\xA1\xB0\xA1", U"", EILSEQ, 0, U"\uAC00"},  // user-defined row
    {"EUC-KR", "\x80" "A", U"", EILSEQ, 0, U"A"},
    {"EUC-KR", "\xFF", U"", EILSEQ, 0, U""},
    {"EUC-KR", "A\xB0", U"A", EINVAL, 1, U"A"},            // cut off: incomplete
    {"EUC-KR", "A\xC9", U"A", EINVAL, 1, U"A"},            // a row without characters waits too
    {"EUC-KR", "\x81\x41", U"", EILSEQ, 0, U"A"},          // CP949 only
    // CP949: the extension around the KS X 1001 square.
    {"CP949", "\x81\x41\xB0\xA1", U"\uAC02\uAC00", 0, 4, U"\uAC02\uAC00"},
    {"CP949", "\xC6\x52", U"\uD7A3", 0, 2, U"\uD7A3"},
    {"CP949", "\x81" "A", U"\uAC02", 0, 2, U"\uAC02"},
    {"CP949", "\x81\x5B" "A", U"", EILSEQ, 0, U"[A"},      // 0x5B is no trail
    {"CP949", "\xC6\x53", U"", EILSEQ, 0, U""},            // past the extension
    {"CP949", "\xC7\x41", U"", EILSEQ, 0, U"A"},           // no extension trails here
    // The user-defined rows: the Private Use Area, in CP949 only.
    {"CP949", "\xC9\xA1" "A\xFE\xFE", U"\uE000A\uE0BB", 0, 5, U"\uE000A\uE0BB"},
    {"CP949", "\xC9\x41", U"", EILSEQ, 0, U"A"},           // no extension trails here either
    {"CP949", "\x80\xFF", U"", EILSEQ, 0, U""},
    {"CP949", "\xB0", U"", EINVAL, 0, U""},
    {"CP949", "\x81", U"", EINVAL, 0, U""},
    {"CP949", "\xC9", U"", EINVAL, 0, U""},
    // JOHAB: Hangul by bits, symbols and Hanja from lead 0xD8.
    {"JOHAB", "\x88\x61\xD9\x31", U"\uAC00\u3000", 0, 4, U"\uAC00\u3000"},
    {"JOHAB", "\x84\x41", U"\u3000", 0, 2, U"\u3000"},
    {"JOHAB", "\x88\x40" "A", U"", EILSEQ, 0, U"@A"},      // 0x40 is no Hangul trail
    {"JOHAB", "\xD9\x30", U"", EILSEQ, 0, U"0"},           // 0x30 is no symbol trail
    {"JOHAB", "\xD9\x81", U"", EILSEQ, 0, U""},            // nor is 0x81
    {"JOHAB", "\x88\x60", U"", EILSEQ, 0, U""},            // a combination without a syllable
    {"JOHAB", "\xD8\x31" "A", U"", EILSEQ, 0, U"A"},       // user-defined row
    {"JOHAB", "\xD4\x41", U"", EILSEQ, 0, U"A"},           // no lead
    {"JOHAB", "\x88", U"", EINVAL, 0, U""},
    {"JOHAB", "\xD8", U"", EINVAL, 0, U""},
    // ISO-2022-KR: the header, SO and SI are consumed without output.
    {"ISO-2022-KR", "\x1B$)C\x0E\x30\x21\x0F" "A", U"\uAC00A", 0, 9, U"\uAC00A"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x30\x21\n\x30\x21", U"\uAC00\n0!", 0, 10, U"\uAC00\n0!"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x30\x21\r\x30\x21", U"\uAC00\r\uAC00", 0, 10, U"\uAC00\r\uAC00"},
    {"ISO-2022-KR", "\x1B$)C\x0E \x7F\t", U" \x7F\t", 0, 8, U" \x7F\t"},
    {"ISO-2022-KR", "A\x1B$)C\x1B$)C\x0E\x0E\x30\x21", U"A\uAC00", 0, 13, U"A\uAC00"},
    {"ISO-2022-KR", "\x1B$)C", U"", 0, 4, U""},
    {"ISO-2022-KR", "\x0E\x30\x21", U"", EILSEQ, 0, U"0!"},  // SO before the header
    {"ISO-2022-KR", "A\x1B$)D" "B", U"A", EILSEQ, 1, U"ADB"},
    {"ISO-2022-KR", "\x1B(B" "A", U"", EILSEQ, 0, U"(BA"},
    {"ISO-2022-KR", "\x1B", U"", EINVAL, 0, U""},
    {"ISO-2022-KR", "A\x1B$)", U"A", EINVAL, 1, U"A"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x30", U"", EINVAL, 5, U""},
    {"ISO-2022-KR", "\x1B$)C\x0E\x30" "\n", U"", EILSEQ, 5, U"\n"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x22\x68\x30\x21", U"", EILSEQ, 5, U"\uAC00"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x49\x21\x30\x21", U"", EILSEQ, 5, U"\uAC00"},
    {"ISO-2022-KR", "\x1B$)C\x0E\x49", U"", EINVAL, 5, U""},
    {"ISO-2022-KR", "\x1B$)C\x0E\xB0\xA1", U"", EILSEQ, 5, U""},
    {"ISO-2022-KR", "A\x80" "B", U"A", EILSEQ, 1, U"AB"},
    // IBM25546: IBM's KS X 1001, its user-defined rows in the Private Use Area.
    {"IBM25546", "\x1B$)C\x0E\x21\x24\x49\x21\x7E\x7E\x30\x21\x0F", U"\u30FB\uE000\uE0BB\uAC00", 0, 14,
     U"\u30FB\uE000\uE0BB\uAC00"},
    {"IBM25546", "\x1B$)C\x0E\x22\x66\x30\x21", U"", EILSEQ, 5, U"\uAC00"},  // no euro sign
    {"IBM25546", "\x0E\x30\x21", U"", EILSEQ, 0, U"0!"},
};

TEST(KoreanDecode, ErrorsAndPositions) {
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
    {"EUC-KR", U"A\uAC00", "A\xB0\xA1", 0, 2},
    {"EUC-KR", U"A\uAC02", "A", EILSEQ, 1},
    {"CP949", U"\uAC02\uAC00", "\x81\x41\xB0\xA1", 0, 2},
    {"CP949", U"\u00E9", "", EILSEQ, 0},
    {"CP949", U"\uE000\uE05E\uE0BB", "\xC9\xA1\xFE\xA1\xFE\xFE", 0, 3},
    {"CP949", U"\uE0BC", "", EILSEQ, 0},
    {"EUC-KR", U"\uE000", "", EILSEQ, 0},
    {"JOHAB", U"\uAC00\u3000\u3131", "\x88\x61\xD9\x31\x88\x41", 0, 3},
    {"JOHAB", U"\u20A9", "", EILSEQ, 0},
    {"ISO-2022-KR", U"", "", 0, 0},
    {"ISO-2022-KR", U"a", "\x1B$)Ca", 0, 1},
    {"ISO-2022-KR", U"a\uAC00\uB098 b", "\x1B$)Ca\x0E\x30\x21\x33\x2A\x0F b", 0, 5},
    {"ISO-2022-KR", U"\uAC00\r\n\uAC00", "\x1B$)C\x0E\x30\x21\x0F\r\n\x0E\x30\x21\x0F", 0, 4},
    {"ISO-2022-KR", U"\uAC00\uAC02", "\x1B$)C\x0E\x30\x21", EILSEQ, 1},
    {"ISO-2022-KR", U"a\x0E", "\x1B$)Ca", EILSEQ, 1},
    {"ISO-2022-KR", U"\x1B", "", EILSEQ, 0},
    {"IBM25546", U"\u30FB\uE05E\u02DC", "\x1B$)C\x0E\x21\x24\x7E\x21\x22\x26\x0F", 0, 3},
    {"IBM25546", U"a\u00B7", "\x1B$)Ca", EILSEQ, 1},
};

TEST(KoreanEncode, OutputAndErrors) {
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
  size_t min_cap;  // the largest output of one character, in bytes
};

const std::u32string kText =
    U"Korean \uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8\r\n\uAC00\uB098\uB2E4 abc\n"
    U"\u3000\u3164\uFF01\u4E00 end\n\uAC00";
const std::u32string kUhcText = U"\uAC02\uAC00 \uD7A3\n";

std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> v;
  for (const char *enc : {"EUC-KR", "CP949", "JOHAB", "ISO-2022-KR", "IBM25546"}) {
    Result bytes = convert(enc, kUcs4, ucs4(kText));
    EXPECT_EQ(bytes.err, 0) << enc;
    v.push_back({kUcs4, enc, bytes.out, 4});
    v.push_back({enc, kUcs4, ucs4(kText), 7});
  }
  Result uhc = convert("CP949", kUcs4, ucs4(kUhcText));
  v.push_back({kUcs4, "CP949", uhc.out, 4});
  v.push_back({"CP949", kUcs4, ucs4(kUhcText), 2});
  // Errors and a cut-off end keep their place at every split.
  v.push_back({kUcs4, "ISO-2022-KR", "a\x1B$)C\x0E\x30\x21\x49\x21\x30\x21", 4});
  v.push_back({kUcs4, "ISO-2022-KR", "a\x1B$)C\x0E\x30\x21\x0F\x1B$", 4});
  v.push_back({kUcs4, "CP949", "a\xB0\xA1\x81", 4});
  v.push_back({"ISO-2022-KR", kUcs4, ucs4(U"a\uAC00\u00E9"), 7});
  v.push_back({"IBM25546", kUcs4, ucs4(U"\uE000\u30FBa\n\uAC00\u00B7"), 7});
  v.push_back({kUcs4, "IBM25546", "\x1B$)C\x0E\x49\x21\x22\x66", 4});
  return v;
}

TEST(KoreanStream, EverySplitAndOutputSize) {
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

// The same cases through every way of driving the library, in every mode
// (stop, discard, fallbacks), hooks included: the ISO-2022 forms, whose
// shift state the harness carries across splits and output windows.
TEST(KoreanStream, Iso2022AllWaysInEveryMode) {
  for (const StreamCase &c : stream_cases()) {
    const auto iso2022 = [](const char *e) {
      return std::strcmp(e, "ISO-2022-KR") == 0 || std::strcmp(e, "IBM25546") == 0;
    };
    if (!iso2022(c.from) && !iso2022(c.to)) continue;
    for (chset_test::Mode m : {chset_test::Mode::stop, chset_test::Mode::discard,
                               chset_test::Mode::fallback}) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << chset_test::mode_name(m));
      chset_test::convert_all_ways(c.from, c.to, c.in, m);
    }
  }
}

// ---------------------------------------------------------------------------
// ISO-2022-KR state across inputs and errors.

TEST(Iso2022Kr, EachInputStartsInTheInitialState) {
  // Encoding: the second input has its own header, the first ends in ASCII.
  Open enc("ISO-2022-KR", kUcs4);
  EXPECT_EQ(once(enc.cd, ucs4(U"\uAC00")).out, "\x1B$)C\x0E\x30\x21\x0F");
  EXPECT_EQ(once(enc.cd, ucs4(U"\uAC00")).out, "\x1B$)C\x0E\x30\x21\x0F");
  // A reset forgets the shift as well as the header.
  EXPECT_EQ(once(enc.cd, ucs4(U"\uAC00"), false).out, "\x1B$)C\x0E\x30\x21");
  libchset(enc.cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(once(enc.cd, ucs4(U"a")).out, "\x1B$)Ca");

  // Decoding: an input left shifted does not shift the next, nor designate.
  Open dec(kUcs4, "ISO-2022-KR");
  EXPECT_EQ(once(dec.cd, "\x1B$)C\x0E\x30\x21").out, ucs4(U"\uAC00"));
  EXPECT_EQ(once(dec.cd, "\x30\x21").out, ucs4(U"0!"));
  Result r = once(dec.cd, "\x0E\x30\x21");
  EXPECT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.consumed, 0u);
}

TEST(Iso2022Kr, StateAfterAnUnconvertibleCharacter) {
  // The target lacks the second character: the stop is at its bytes, after
  // the shift, and the decoder is still shifted there.
  Open o("ISO-8859-1", "ISO-2022-KR");
  const std::string in = "\x1B$)C\x0E\x22\x2E\x30\x21\x22\x2F\x0F" "a";
  Result r = once(o.cd, in);
  ASSERT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.consumed, 7u);
  EXPECT_EQ(r.out, "\xA1");
  // Skipping the two bytes of the character goes on in the shifted state.
  Result rest = once(o.cd, in.substr(9));
  EXPECT_EQ(rest.err, 0);
  EXPECT_EQ(rest.out, "\xBF" "a");

  Result d = convert("ISO-8859-1", "ISO-2022-KR", in, true);
  EXPECT_EQ(d.err, 0);
  EXPECT_EQ(d.out, "\xA1\xBF" "a");
}

// A fallback that replaces a character by its bytes in ISO-2022-KR, made
// on a descriptor of its own whose output continues the main one's.
void kr_replacement(unsigned int, void (*write)(const char *, size_t, void *), void *arg, void *data) {
  const Result r = once(*static_cast<libchset_t *>(data), ucs4(U"<\uAC00>"));
  write(r.out.data(), r.out.size(), arg);
}

// The replacements come without the header (made on a descriptor whose
// output continues another) or with it (made on one of their own).
TEST(Iso2022Kr, TheHeaderOnceWithReplacements) {
  for (int continued : {1, 0}) {
    SCOPED_TRACE(continued ? "continued" : "a text of their own");
    Open inner("ISO-2022-KR", kUcs4);
    EXPECT_EQ(libchsetctl(inner.cd, CHSET_SET_CONTINUED, &continued), 0);
    // The replacement alone: back to ASCII at its end.
    const std::string rep = "<\x0E\x30\x21\x0F>";
    EXPECT_EQ(once(inner.cd, ucs4(U"<\uAC00>")).out, (continued ? "" : "\x1B$)C") + rep);
    struct Row {
      std::u32string in;
      std::string out;
    } rows[] = {
        {U"a\u0100b", "\x1B$)Ca" + rep + "b"},
        {U"\u0100\uAC00\u0100", "\x1B$)C" + rep + "\x0E\x30\x21\x0F" + rep},
        {U"\uAC00\u0100\u0100\uAC00", "\x1B$)C\x0E\x30\x21\x0F" + rep + rep + "\x0E\x30\x21\x0F"},
    };
    for (const Row &row : rows) {
      Open o("ISO-2022-KR", kUcs4);
      chset_fallbacks f{nullptr, kr_replacement, nullptr, nullptr, &inner.cd};
      libchsetctl(o.cd, CHSET_SET_FALLBACKS, &f);
      const Result r = once(o.cd, ucs4(row.in));
      EXPECT_EQ(r.err, 0);
      EXPECT_EQ(r.out, row.out) << testing::PrintToString(r.out);
    }
  }
}

// An output that continues a text begun elsewhere never writes what a text
// has only at its start, after resets and flushes too; each form of the
// target keeps its byte order.
TEST(Iso2022Kr, ContinuedOutputsHaveNoStartOfTheirOwn) {
  const struct {
    const char *to;
    std::string out;
  } rows[] = {{"ISO-2022-KR", "\x0E\x30\x21\x0F" "a"},
              {"UTF-16", std::string("\xAC\x00\x00\x61", 4)},
              {"UCS-4", std::string("\0\0\xAC\x00\0\0\0\x61", 8)},
              {"UTF-8-BOM", "\xEA\xB0\x80" "a"}};
  for (const auto &row : rows) {
    Open o(row.to, kUcs4);
    int on = 1;
    EXPECT_EQ(libchsetctl(o.cd, CHSET_SET_CONTINUED, &on), 0);
    EXPECT_EQ(once(o.cd, ucs4(U"\uAC00a")).out, row.out) << row.to;
    EXPECT_EQ(once(o.cd, ucs4(U"\uAC00a")).out, row.out) << row.to << ", after a flush";
    libchset(o.cd, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(once(o.cd, ucs4(U"\uAC00a")).out, row.out) << row.to << ", after a reset";
  }
  Open o("ISO-2022-KR", kUcs4);
  EXPECT_EQ(libchsetctl(o.cd, CHSET_SET_CONTINUED, nullptr), -1);
}

// Random ISO-2022-KR input from pieces that exercise the shift machinery:
// headers (whole and cut), SO, SI, line ends, KS X 1001 pairs mapped and not,
// ASCII, bytes that are never valid.
std::vector<std::string> random_iso_2022_kr_inputs() {
  static const char *const pieces[] = {
      "\x1B$)C", "\x1B$)", "\x1B$", "\x1B", "\x0E", "\x0F", "\n", "\r\n", "a", " ", "\x30\x21",
      "\x22\x2E", "\x22\x2F", "\x4A\x21", "\x49\x21", "\x22\x68", "\x30", "\x80", "\xB0\xA1"};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<std::string> inputs;
  for (int n = 0; n < 300; n++) {
    std::string in = n % 2 ? "\x1B$)C" : "";
    const unsigned count = next() % 24;
    for (unsigned i = 0; i < count; i++) in += pieces[next() % (sizeof pieces / sizeof *pieces)];
    inputs.push_back(in);
  }
  return inputs;
}

TEST(Iso2022Kr, RandomInputStreamsAndDiscards) {
  for (const std::string &in : random_iso_2022_kr_inputs()) {
    SCOPED_TRACE(testing::PrintToString(in));
    // Every split gives what one call gives.
    Open whole(kUcs4, "ISO-2022-KR");
    const Result expected = once(whole.cd, in);
    for (size_t split = 0; split <= in.size(); split++) {
      Open o(kUcs4, "ISO-2022-KR");
      Result r = split_in_two(o.cd, in, split);
      ASSERT_EQ(r.out, expected.out) << "split at " << split;
      ASSERT_EQ(r.consumed, expected.consumed) << "split at " << split;
    }
    // Dropping the characters that the target lacks drops exactly those:
    // the decoder is put back in the right state after each of them.
    Result all = convert(kUcs4, "ISO-2022-KR", in, true);
    std::string latin1;
    for (size_t i = 0; i + 4 <= all.out.size(); i += 4) {
      char32_t c;
      std::memcpy(&c, all.out.data() + i, 4);
      if (c <= 0xFF) latin1 += static_cast<char>(c);
    }
    Result some = convert("ISO-8859-1", "ISO-2022-KR", in, true);
    EXPECT_EQ(some.err, all.err);
    EXPECT_EQ(some.out, latin1);
  }
}

TEST(KoreanNames, CanonicalNamesAndAliases) {
  const char *const pairs[][2] = {
      {"euckr", "EUC-KR"},          {"CSEUCKR", "EUC-KR"},      {"uhc", "CP949"},
      {"KS_C_5601-1987", "CP949"},  {"windows-949", "CP949"},   {"cp1361", "JOHAB"},
      {"csiso2022kr", "ISO-2022-KR"},
  };
  for (const auto &p : pairs) EXPECT_STREQ(chset_canonicalize(p[0]), p[1]) << p[0];
}

}  // namespace
