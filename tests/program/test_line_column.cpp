// Line and column tracking: the hook against its rules for every character,
// the positions of the interesting cases, and the choice of the width rule.
#include <gtest/gtest.h>
#include <uniwidth.h>

#include <string>
#include <vector>

#include "program.h"

namespace {

const char *const kCjkNames[] = {"EUC-JP", "GB2312", "GBK",   "EUC-TW",
                                 "BIG5",   "EUC-KR", "CP949", "JOHAB"};

// What one character does to COLUMN by the rules: line feed ends the line,
// a tab goes to the next multiple of 8, other controls take no room, every
// other character its uc_width.
unsigned int column_after(unsigned int col, unsigned int uc, const char *encoding) {
  if (uc == 0x0A) return 0;
  int width = uc_width(uc, encoding);
  if (width >= 0) return col + static_cast<unsigned int>(width);
  if (uc == 0x09) return col + 8 - col % 8;
  return col;
}

TEST(LineColumn, EveryCharacterMovesThePositionByItsWidth) {
  for (const char *encoding : {"ASCII", "EUC-JP", "BIG5", "JOHAB"}) {
    cjkcode = encoding;
    for (unsigned int uc = 0; uc <= 0x10FFFF; uc++) {
      const unsigned int start = uc % 13;  // on and off the tab stops
      line = 7;
      column = start;
      update_line_column(uc, nullptr);
      ASSERT_EQ(column, column_after(start, uc, encoding)) << std::hex << uc << " " << encoding;
      ASSERT_EQ(line, uc == 0x0A ? 8u : 7u) << std::hex << uc;
    }
  }
}

struct Walk {
  const char *name;
  const char *encoding;               // cjkcode
  std::vector<unsigned int> text;     // characters fed to the hook in order
  std::vector<unsigned int> columns;  // column after each character
  unsigned int line;                  // line at the end
};

TEST(LineColumn, PositionsAfterEachCharacter) {
  const std::vector<Walk> cases = {
      {"a tab b", "ASCII", {'a', '\t', 'b'}, {1, 8, 9}, 1},
      {"tab at a stop",
       "ASCII",
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '\t'},
       {1, 2, 3, 4, 5, 6, 7, 8, 16},
       1},
      {"tab at 15",
       "ASCII",
       {'\t', 'a', 'b', 'c', 'd', 'e', 'f', 'g', '\t'},
       {8, 9, 10, 11, 12, 13, 14, 15, 16},
       1},
      {"tabs at 0", "ASCII", {'\t', '\t'}, {8, 16}, 1},
      {"CR LF", "ASCII", {'a', '\r', '\n', 'b'}, {1, 1, 0, 1}, 2},
      {"controls", "ASCII", {'a', 0x1B, 0x7F, 0x85, 0x01, 0x9F}, {1, 1, 1, 1, 1, 1}, 1},
      {"NUL and combining marks",
       "ASCII",
       {'a', 0x00, 0x0301, 0x20DD, 0x00AD, 0x200B},
       {1, 1, 1, 1, 1, 1},
       1},
      {"ideographs", "ASCII", {0x65E5, 0x672C}, {2, 4}, 1},
      {"ideographs, East Asian rule", "EUC-JP", {0x65E5, 0x672C}, {2, 4}, 1},
      {"wide forms", "ASCII", {0x1100, 0xAC00, 0xFF21, 0x20000, 0x30000}, {2, 4, 6, 8, 10}, 1},
      {"alpha", "ASCII", {0x03B1}, {1}, 1},
      {"alpha, East Asian rule", "EUC-JP", {0x03B1}, {2}, 1},
      {"alpha, other East Asian", "BIG5", {0x03B1, 0x00A1, 0xFF60}, {2, 4, 6}, 1},
      {"won sign and halfwidth forms", "EUC-KR", {0x20A9, 0xFF61, 0xFF9F}, {1, 2, 3}, 1},
      {"Latin-1 letters", "ASCII", {0x00A1, 0x00E9}, {1, 2}, 1},
      {"new lines", "ASCII", {'a', '\n', '\n', 'b'}, {1, 0, 0, 1}, 3},
      {"name differing in case", "euc-jp", {0x03B1}, {1}, 1},
  };
  for (const Walk &w : cases) {
    cjkcode = w.encoding;
    line = 1;
    column = 0;
    std::vector<unsigned int> got;
    for (unsigned int uc : w.text) {
      update_line_column(uc, nullptr);
      got.push_back(column);
    }
    EXPECT_EQ(got, w.columns) << w.name;
    EXPECT_EQ(line, w.line) << w.name;
  }
}

TEST(LineColumn, EastAsianEncodingNames) {
  for (const char *name : kCjkNames) EXPECT_EQ(is_cjk_encoding(name), 1) << name;
  for (const char *name : {"", "euc-jp", "EUCJP", "EUC_JP", "EUC-JP ", "BIG5-HKSCS", "CP932",
                           "SHIFT_JIS", "ISO-2022-JP", "UTF-8", "ASCII", "GB18030", "EUC-J"})
    EXPECT_EQ(is_cjk_encoding(name), 0) << name;
  EXPECT_EQ(is_cjk_encoding(nullptr), 0);
}

struct Choice {
  const char *tocode;
  const char *fromcode;
  const char *cjkcode;
};

TEST(LineColumn, TheTargetsRuleFirstThenTheSources) {
  // Canonical names are their own canonical names, whether or not the
  // library knows them yet.
  const std::vector<Choice> cases = {
      {"EUC-JP", "BIG5", "EUC-JP"},      {"BIG5", "EUC-JP", "BIG5"},
      {"ASCII", "BIG5", "BIG5"},         {"UCS-4-INTERNAL", "GBK", "GBK"},
      {"JOHAB", "ISO-8859-1", "JOHAB"},  {"latin1", "ascii", "ASCII"},
      {"ascii", "latin1", "ISO-8859-1"}, {"ASCII", "UCS-4-INTERNAL", "UCS-4-INTERNAL"},
  };
  for (const Choice &c : cases) {
    choose_cjkcode(c.tocode, c.fromcode);
    EXPECT_STREQ(cjkcode, c.cjkcode) << c.tocode << " " << c.fromcode;
  }
}

// The run hook against the hook called character by character, on random
// runs that mix the vector paths' characters (printable ASCII, one-column
// and two-column ranges, line feeds) with everything that leaves them
// (tabs, controls, the soft hyphen, combining marks, astral characters,
// the edges of the ranges), under both width rules.
// Runs CHECK with the run hooks' AVX2 steps, where the processor has them,
// and again with the narrower steps alone.
void with_each_vector_width(void (*check)()) {
  const bool processor = line_column_avx2;
  for (bool avx2 : {processor, false}) {
    SCOPED_TRACE(avx2 ? "AVX2 steps" : "narrower steps");
    line_column_avx2 = avx2;
    check();
    if (!processor) break;
  }
  line_column_avx2 = processor;
}

void CheckTheRunHookEqualsTheHookCharacterByCharacter() {
  const unsigned int pool[] = {'a', '~', ' ', 0x7F, 0x0A, 0x09, 0x0D, 0x1B, 0x85, 0x9F,
                               0xA0, 0xAD, 0xE9, 0xFF, 0x100, 0x2FF, 0x300, 0x416, 0x5D0,
                               0x1100, 0x3000, 0x65E5, 0xAC00, 0xFF21, 0xFF61, 0x1F600, 0xE0001,
                               0x10FFFF,
                               // the edges of the ranges of one- and two-column characters
                               0x7E, 0xA1, 0x2FF, 0x302E, 0x3040, 0x3098, 0x3099, 0x309B, 0x3247,
                               0x3248, 0x4DFF, 0xA4CF, 0xA4D0, 0xA66F, 0xABEE, 0xD7A3, 0xD7A4,
                               0xD7B0, 0xFF00, 0xFF60, 0xFFFF, 0x10000, 0x2FFFF, 0x3FFFD};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const char *encoding : {"UTF-8", "EUC-JP", "CP949"}) {
    cjkcode = encoding;
    for (int round = 0; round < 3000; round++) {
      std::vector<unsigned int> run(next() % 70);
      const unsigned int printable = next() % 4;  // mostly printable ASCII, or not
      // Some runs are East Asian text: ideographs, kana, Hangul, fullwidth
      // forms, with ASCII and line feeds among them.
      const bool east_asian = next() % 3 == 0;
      const unsigned int wide[][2] = {{0x4E00, 0x9FFF}, {0x3041, 0x30FF}, {0xAC00, 0xD7A3}, {0xFF01, 0xFF60}};
      for (unsigned int &c : run) {
        if (east_asian && next() % 4 != 0) {
          const auto &range = wide[next() % std::size(wide)];
          c = range[0] + next() % (range[1] - range[0] + 1);
        } else {
          c = next() % 4 < printable ? 0x20 + next() % 0x5F : pool[next() % std::size(pool)];
        }
      }
      const unsigned int start = next() % 20;
      line = 3;
      column = start;
      for (unsigned int c : run) update_line_column(c, nullptr);
      const uint64_t want_line = line, want_column = column;
      line = 3;
      column = start;
      if (!run.empty()) update_line_column_run(run.data(), run.size(), nullptr);
      ASSERT_EQ(line, want_line) << encoding << " round " << round;
      ASSERT_EQ(column, want_column) << encoding << " round " << round;
    }
  }
}
TEST(LineColumn, TheRunHookEqualsTheHookCharacterByCharacter) {
  with_each_vector_width(CheckTheRunHookEqualsTheHookCharacterByCharacter);
}

// The run hook of characters below U+0100 against the hook per character:
// printable ASCII with line feeds, tabs and other controls among them, and
// runs of the upper half (the soft hyphen and C1 controls too), under both
// width rules.
void CheckTheLatin1RunHookEqualsTheHookCharacterByCharacter() {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const char controls[] = {'\n', '\t', '\r', '\x1B', '\x7F', '\0', '\x85', '\xAD'};
  for (const char *encoding : {"UTF-8", "EUC-JP"}) {
    cjkcode = encoding;
    for (int round = 0; round < 3000; round++) {
      std::string run(next() % 70, ' ');
      const unsigned int rare = 1 + next() % 40;  // one control in RARE, about
      const bool upper = round % 2;
      for (char &c : run)
        c = next() % rare == 0 ? controls[next() % std::size(controls)]
            : upper && next() % 3 == 0 ? static_cast<char>(0xA0 + next() % 0x60)
                                        : static_cast<char>(0x20 + next() % 0x5F);
      const unsigned int start = next() % 20;
      line = 5;
      column = start;
      for (char c : run) update_line_column(static_cast<unsigned char>(c), nullptr);
      const uint64_t want_line = line, want_column = column;
      line = 5;
      column = start;
      if (!run.empty()) update_line_column_latin1(run.data(), run.size(), nullptr);
      ASSERT_EQ(line, want_line) << encoding << " round " << round;
      ASSERT_EQ(column, want_column) << encoding << " round " << round;
    }
  }
}
TEST(LineColumn, TheLatin1RunHookEqualsTheHookCharacterByCharacter) {
  with_each_vector_width(CheckTheLatin1RunHookEqualsTheHookCharacterByCharacter);
}

// The run hook of UTF-8 against the hook per character: characters of every
// length with line feeds, tabs and controls among them, under both width
// rules, and runs of line feeds long enough to fill the counters of the
// vector count.
void CheckTheUtf8RunHookEqualsTheHookCharacterByCharacter() {
  uint32_t seed = 17;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const unsigned int pool[] = {'\n', '\t', '\r', 0x1B, 0x7F, 0, 0x85, 0xAD, 0xE9, 0x300, 0x416,
                               0x3042, 0x4E00, 0xAC00, 0xFF21, 0x200B, 0x1F600, 0x20000, 0x10FFFF};
  for (const char *encoding : {"UTF-8", "EUC-JP"}) {
    cjkcode = encoding;
    for (int round = 0; round < 3000; round++) {
      std::vector<unsigned int> chars(round % 500 == 0 ? 40000 + next() % 1000 : next() % 90);
      const unsigned int rare = 1 + next() % 6;
      for (unsigned int &c : chars)
        c = round % 500 == 0 ? (next() % 100 ? '\n' : 'a')
            : next() % rare == 0 ? pool[next() % std::size(pool)] : 0x20 + next() % 0x5F;
      std::string bytes;
      for (unsigned int c : chars) {
        if (c < 0x80) {
          bytes += static_cast<char>(c);
        } else if (c < 0x800) {
          bytes += static_cast<char>(0xC0 | c >> 6);
          bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          bytes += static_cast<char>(0xE0 | c >> 12);
          bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
          bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          bytes += static_cast<char>(0xF0 | c >> 18);
          bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
          bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
          bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      const unsigned int start = next() % 20;
      line = 5;
      column = start;
      for (unsigned int c : chars) update_line_column(c, nullptr);
      const uint64_t want_line = line, want_column = column;
      line = 5;
      column = start;
      if (!bytes.empty()) update_line_column_utf8(bytes.data(), bytes.size(), nullptr);
      ASSERT_EQ(line, want_line) << encoding << " round " << round;
      ASSERT_EQ(column, want_column) << encoding << " round " << round;
    }
  }
}
TEST(LineColumn, TheUtf8RunHookEqualsTheHookCharacterByCharacter) {
  with_each_vector_width(CheckTheUtf8RunHookEqualsTheHookCharacterByCharacter);
}

TEST(LineColumn, TheHookFollowsAConversion) {
  libchset_t cd = libchset_open("UCS-4-INTERNAL", "UCS-4-INTERNAL");
  ASSERT_NE(cd, reinterpret_cast<libchset_t>(-1));
  install_line_column_hook(cd);
  cjkcode = "ASCII";
  line = 1;
  column = 0;
  const unsigned int text[] = {'a', '\n', 'b', '\t', 0x65E5, 'c', 0x110000, 'd'};
  const char *in = reinterpret_cast<const char *>(text);
  size_t inleft = sizeof text;
  unsigned int out[8];
  char *outp = reinterpret_cast<char *>(out);
  size_t outleft = sizeof out;
  EXPECT_EQ(libchset(cd, &in, &inleft, &outp, &outleft), static_cast<size_t>(-1));
  // Stopped at the invalid value, after 'c' at column 11 of line 2.
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 11u);
  libchset_close(cd);
}

}  // namespace
