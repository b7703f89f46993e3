// Inputs on which streamed and one-shot conversions once disagreed, each
// named for what it shows, with the result they must all give.
#include <gtest/gtest.h>

#include <cerrno>

#include "harness.h"

namespace {

using chset_test::convert_all_ways;
using chset_test::from_hex;
using chset_test::Mode;

struct Finding {
  const char *name;
  const char *from;
  const char *to;
  const char *input_hex;
  Mode mode;
  int err;
  size_t pos;
};

const Finding kFindings[] = {
    // The call stops at the unconvertible character itself, after the
    // byte-order mark in front of it, wherever the input is cut.
    {"byte-order mark before an unconvertible character", "UCS-2", "EUC-JP", "fffe fbff e9",
     Mode::stop, EILSEQ, 2},
    // ...and after the escape sequence that designates its set.
    {"designation before an unconvertible character", "ISO-2022-JP", "ISO-8859-1",
     "41 1b2442 3021 1b2842", Mode::stop, EILSEQ, 4},
    // A lead byte of a row without characters waits for its trail, so the
    // pair is one unit however the input arrives.
    {"lead of an empty row at a cut", "EUC-KR", "UTF-8", "77 95 fed4 e8d9 00", Mode::fallback, 0, 0},
    {"lead of an empty row at the end", "EUC-KR", "UTF-8", "41 c9", Mode::stop, EINVAL, 1},
    // A romanization that waits for the character after it (a consonant's
    // inherent vowel, a syllable's separator) fails where it stands when the
    // target holds no ASCII: it is not taken at the end of one call to be
    // dropped by the next.
    {"romanization into a target without ASCII", "UTF-8", "IBM971//TRANSLIT", "e0a495 e0a495",
     Mode::stop, EILSEQ, 0},
    {"romanization into a target without ASCII, a fallback after", "UTF-16LE", "IBM971//TRANSLIT",
     "036f 33e9", Mode::fallback, EILSEQ, 0},
    // Whether a romanization fitted to the next character is written does
    // not depend on that character: Greek Phi's "Ph" before a small letter
    // and at the end, "PH" before a capital, into a target of capitals only.
    {"romanization fitted to the next character", "CP860", "JIS_C6229-1984-HAND//TRANSLIT",
     "e8 e8 46", Mode::stop, EILSEQ, 0},
    {"romanization fitted to the next character, discarded", "CP860",
     "JIS_C6229-1984-HAND//TRANSLIT//IGNORE", "e8 e8 46", Mode::discard, 0, 0},
};

TEST(FuzzFindings, StreamedAndOneShotAgree) {
  for (const Finding &f : kFindings) {
    SCOPED_TRACE(f.name);
    chset_test::Result r = convert_all_ways(f.from, f.to, from_hex(f.input_hex), f.mode);
    EXPECT_EQ(r.err, f.err);
    if (f.err) {
      EXPECT_EQ(r.pos, f.pos);
    }
  }
}

}  // namespace
