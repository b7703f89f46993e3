// IBM5478, GB 2312 as pairs of GL bytes, through the public interface: the
// errors and their positions, the lengths of invalid sequences (seen through
// discard mode), and every way of driving the library.  The table is swept
// against ICU by tests/oracle/test_ibm5478.py.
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

TEST(Ibm5478, ErrorsAndPositions) {
  struct Case {
    std::string in;
    std::u32string out;
    int err;
    size_t stop;
    std::u32string discarded;
  };
  const Case cases[] = {
      {"\x30\x21\x21\x21", U"\u554A\u3000", 0, 4, U"\u554A\u3000"},
      {"\x23\x27", U"\u00B4", 0, 2, U"\u00B4"},               // where it differs from GB 2312
      {"\x30", U"", EINVAL, 0, U""},
      {"\x30\x21\x30", U"\u554A", EINVAL, 2, U"\u554A"},
      {"A", U"", EINVAL, 0, U""},                             // no ASCII: 'A' begins a pair
      {"A\x0A", U"", EILSEQ, 0, U""},
      {"\x0A\x30\x21", U"", EILSEQ, 0, U"\u554A"},            // a control is no lead
      {"\x30\x0A\x30\x21", U"", EILSEQ, 0, U"\u554A"},        // nor a trail: the lead alone
      {"\x2A\x21\x30\x21", U"", EILSEQ, 0, U"\u554A"},        // unmapped: the pair
      {"\xB0\xA1", U"", EILSEQ, 0, U""},                      // no EUC form
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    Result r = convert(kUcs4, "IBM5478", c.in);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.consumed, c.stop);
    EXPECT_EQ(r.out, ucs4(c.out));
    Result d = convert(kUcs4, "IBM5478", c.in, true);
    EXPECT_EQ(d.err, c.err == EINVAL ? EINVAL : 0);
    EXPECT_EQ(d.out, ucs4(c.discarded));
  }
}

TEST(Ibm5478, AllWaysInEveryMode) {
  struct Case {
    const char *from, *to;
    std::string in;
  };
  const Case cases[] = {
      {"IBM5478", "UTF-8", "\x30\x21\x2A\x21\x23\x27\x0A\x30\x21\x30"},
      {"UTF-8", "IBM5478", "\xE5\x95\x8A" "A\xC2\xB4\xEF\xBC\x87\xE3\x80\x80"},
      {"IBM5478", "GB2312", "\x30\x21\x23\x27\x21\x21"},
  };
  for (const Case &c : cases)
    for (chset_test::Mode m : {chset_test::Mode::stop, chset_test::Mode::discard,
                               chset_test::Mode::fallback}) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << chset_test::mode_name(m));
      chset_test::convert_all_ways(c.from, c.to, c.in, m);
    }
}

}  // namespace
