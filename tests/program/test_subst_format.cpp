// Substitution format strings: accepted strings and their bounds, refused
// strings and their messages, and a randomized check that every accepted
// string formats any 32-bit value within its bound.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "check_run.h"
#include "program.h"

namespace {

// Validates FORMAT in a child, since a refusal ends the process.
struct Checked {
  int status;
  std::string err;
  // Means something only when status is 0; after a refusal it stays 0.
  size_t bound;
};

Checked check(const std::string &format, const char *param = "--byte-subst") {
  size_t bound = 0;
  ChildResult r = run_in_child([&] {
    size_t n = check_subst_formatstring(format.c_str(), param);
    // The result returns to the parent as the raw bytes of a size_t on standard output; both
    // processes share its size and byte order.
    fwrite(&n, sizeof n, 1, stdout);
  });
  // Output of another length leaves the bound at 0, so stray text on standard output shows up as a
  // wrong bound. memcpy avoids assuming that the string's data is aligned for a size_t.
  if (r.status == 0 && r.out.size() == sizeof bound) memcpy(&bound, r.out.data(), sizeof bound);
  return {r.status, r.err, bound};
}

// The whole of what a refusal writes to standard error: the program name, the option, the message
// and a newline.
std::string refusal(const std::string &message, const char *param = "--byte-subst") {
  return std::string("chset: ") + param + " argument: " + message + "\n";
}

const char kVariableWidth[] = "A format directive with a variable width is not allowed here.";
const char kVariablePrecision[] =
    "A format directive with a variable precision is not allowed here.";
const char kSize[] = "A format directive with a size is not allowed here.";
const char kStringEnds[] = "The string ends in the middle of a directive.";
const char kTerminating[] =
    "The character that terminates the format directive is not a valid conversion specifier.";
const char kTooWide[] =
    "A format directive with a width or precision above 1000000 is not allowed here.";
const char kTooLong[] = "The format string can produce more than 16777216 bytes.";

std::string invalid_char(char c) {
  return std::string("The character '") + c + "' is not a valid conversion specifier.";
}

// N is the number of directives that take an argument; %% takes none and is not counted.
std::string too_many(unsigned int n) {
  return "The format string consumes more than one argument: " + std::to_string(n) + " arguments.";
}

std::string repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// BOUND counts text bytes without a terminating null: "plain text" has 10.
struct Accepted {
  std::string format;
  size_t bound;
};

// Literal bytes add to the bound of the directive: "<U+%04X>" is 4 + 11 = 15. A string without an
// argument is accepted too: "%%%%x%%%%" is two percent signs, an x and two more, so 5. The bound
// may exceed the longest real text: for %u it is twice the digits plus 1, hence 25 for "%.12u" and
// 2000001 for "%.1000000u".
TEST(SubstFormat, AcceptedStringsAndTheirBounds) {
  const std::vector<Accepted> cases = {
      {"<U+%04X>", 15},
      {"<0x%02x>", 15},
      {"[%u]", 23},
      {"%.12u", 25},
      {"%o", 12},
      {"%#x", 11},
      {"%30x", 30},
      {"%%", 1},
      {"%5%", 5},
      {"%x%%", 12},
      {"", 0},
      {"plain text", 10},
      {"\x80\xff\x01", 3},
      {"%%%x%%", 13},
      {"%%%%x%%%%", 5},
      {"%2x", 11},
      {"%.9%", 1},
      {"%#-0'+ x", 11},
      {"%010x", 11},
      {"%012X", 12},
      {"%.u", 21},
      {"%.11o", 12},
      {"%.12o", 13},
      {"%.10x", 12},
      {"%u%%%%%%", 24},
      // Large fields up to the limit, and totals up to the limit.
      {"%50000x", 50000},
      {"%999999x", 999999},
      {"%1000000x", 1000000},
      {"%.1000000u", 2000001},
      {"%.1000000%", 1},
      {"%00000000001000000o", 1000000},
      {repeat("%1000000%", 16), 16000000},
      {repeat("%1000000%", 16) + repeat("x", 777216), 16777216},
  };
  for (const Accepted &c : cases) {
    Checked r = check(c.format);
    EXPECT_EQ(r.status, 0) << c.format << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.format;
    EXPECT_EQ(r.bound, c.bound) << c.format;
  }
}

// MESSAGE is the bare text; refusal() adds the prefix and the newline.
struct Refused {
  std::string format;
  std::string message;
};

// Some rows fix which message wins. "%x%x%d" reports the d, so the count is judged only after the
// whole string is read, while "%2000000x%x" reports the count rather than the width. 4294967306 is
// 2^32 + 10 and would pass as 10 if the field wrapped at 32 bits. Sixteen fields of 1000000 plus
// 777217 letters make 16777217, one byte over the limit.
TEST(SubstFormat, RefusedStringsAndTheirMessages) {
  const std::vector<Refused> cases = {
      {"%x%x", too_many(2)},
      {"%u%o%X", too_many(3)},
      {"%%%x%%%x%%", too_many(2)},
      {"%d", invalid_char('d')},
      {"%c", invalid_char('c')},
      {"%s", invalid_char('s')},
      {"%i", invalid_char('i')},
      {"%lu", kSize},
      {"%hx", kSize},
      {"%zu", kSize},
      {"%qu", kSize},
      {"%Lu", kSize},
      {"%ju", kSize},
      {"%Zu", kSize},
      {"%tu", kSize},
      {"%*u", kVariableWidth},
      {"%-*u", kVariableWidth},
      {"%.*u", kVariablePrecision},
      {"%5.*u", kVariablePrecision},
      {"abc%", kStringEnds},
      {"%5", kStringEnds},
      {"%.", kStringEnds},
      {"%-", kStringEnds},
      {"%1$u", invalid_char('$')},
      {"%.3.4u", invalid_char('.')},
      {"%x%x%d", invalid_char('d')},
      {"%x%x%*u", kVariableWidth},
      {"% ", kStringEnds},
      {"%\x01", kTerminating},
      {"%\x1f", kTerminating},
      {"%\x7f", kTerminating},
      {"%\x80", kTerminating},
      {"%\xff", kTerminating},
      {"%5\xc3\xa9", kTerminating},
      {"%~", invalid_char('~')},
      // Fields beyond the limit, beyond 32 bits, and wrapping to small values.
      {"%1000001x", kTooWide},
      {"%.1000001u", kTooWide},
      {"%1000001%", kTooWide},
      {"%.1000001%", kTooWide},
      {"%4294967295x", kTooWide},
      {"%4294967296x", kTooWide},
      {"%4294967306x", kTooWide},
      {"%.4294967306u", kTooWide},
      {"%18446744073709551617x", kTooWide},
      {"%" + repeat("9", 400) + "x", kTooWide},
      {"%2000000x%x", too_many(2)},
      {repeat("%1000000%", 17), kTooLong},
      {repeat("%1000000%", 16) + repeat("x", 777217), kTooLong},
  };
  for (const Refused &c : cases) {
    Checked r = check(c.format);
    EXPECT_EQ(r.status, 1) << c.format;
    EXPECT_EQ(r.err, refusal(c.message)) << c.format;
  }
}

TEST(SubstFormat, MessagesNameTheOption) {
  // The same bad format under each option, so only the option's name may differ in the message.
  for (const char *param : {"--byte-subst", "--widechar-subst", "--unicode-subst"}) {
    Checked r = check("%d", param);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refusal(invalid_char('d'), param));
  }
}

// The longest text that FORMAT gives for any of VALUES.
size_t longest(const std::string &format, const std::vector<uint32_t> &values) {
  size_t most = 0;
  for (uint32_t v : values) {
    // With a null buffer and size 0, snprintf only returns the length, so texts of a million
    // characters need no storage. FORMAT must have been accepted first: a directive such as %s
    // would take the integer for a pointer.
    int n = snprintf(nullptr, 0, format.c_str(), static_cast<unsigned int>(v));
    EXPECT_GE(n, 0) << format << " with " << v;
    // A negative result is left out before the cast, which would turn it into a huge length.
    if (n > 0 && static_cast<size_t>(n) > most) most = static_cast<size_t>(n);
  }
  return most;
}

TEST(SubstFormat, LargeFieldsFormatWithinTheirBound) {
  // The flags can push the text past its precision: "%#.1000000X" gives 0X and a million digits
  // for any value but 0, so 1000002 characters.
  for (const std::string format :
       {"%50000x", "%1000000u", "%.1000000u", "%#.1000000o", "%'.1000000u", "%#.1000000X"}) {
    Checked r = check(format);
    // Stops here on a refusal, since the bound would be 0 and FORMAT must not reach snprintf.
    ASSERT_EQ(r.status, 0) << format;
    EXPECT_LE(longest(format, {0, 1, 0xFFFFFFFFu}), r.bound) << format;
  }
}

// True when ERR is one diagnostic line of check_subst_formatstring.
bool is_refusal(const std::string &err) {
  const std::string prefix = "chset: --byte-subst argument: ";
  // The prefix is compared first, so back() is never called on an empty string. As the prefix ends
  // in a space, passing both tests also means that at least one byte follows it, and the length
  // below cannot go under zero.
  if (err.compare(0, prefix.size(), prefix) != 0 || err.back() != '\n') return false;
  const std::string message = err.substr(prefix.size(), err.size() - prefix.size() - 1);
  for (const char *fixed :
       {kVariableWidth, kVariablePrecision, kSize, kStringEnds, kTerminating, kTooWide, kTooLong})
    if (message == fixed) return true;
  // Only printable ASCII is quoted in a message; other bytes get kTerminating.
  for (int c = 0x20; c < 0x7F; c++)
    if (message == invalid_char(static_cast<char>(c))) return true;
  // Counting starts at 2, the first count that is refused. The random strings have at most nine
  // pieces, far fewer than 63 directives.
  for (unsigned int n = 2; n < 64; n++)
    if (message == too_many(n)) return true;
  return false;
}

TEST(SubstFormat, RandomStringsAreRefusedCleanlyOrFormatWithinTheirBound) {
  // Pieces rich in directive syntax, both valid and invalid.
  const std::vector<std::string> pieces = {
      "%", "%", "%",  "%",  "%%",  "a", "<", "-",    "+",    " ",    "#",    "0",       "'", "1",
      "2", "9", "12", "30", "100", ".", ".", "*",    "u",    "o",    "x",    "X",       "u", "x",
      "d", "s", "c",  "$",  "l",   "h", "z", "\x01", "\x7f", "\x80", "\xff", "\xc3\xa9"};
  std::mt19937 rng(20261220);
  // Pieces listed more than once, such as "%" and "x", are drawn more often, which yields more
  // complete directives.
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 9);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 3000; round++) {
    std::string format;
    for (int k = count(rng); k > 0; k--) format += pieces[pick(rng)];
    Checked r = check(format);
    if (r.status == 0) {
      accepted++;
      EXPECT_EQ(r.err, "") << format;
      // The extremes matter most: 0 gets no prefix from #, and 0xFFFFFFFF has the most digits in
      // every base. Four random values are added to them.
      std::vector<uint32_t> values = {0, 1, 0xFFFFFFFFu, 0x80000000u};
      for (int k = 0; k < 4; k++) values.push_back(static_cast<uint32_t>(rng()));
      EXPECT_LE(longest(format, values), r.bound) << format;
    } else {
      refused++;
      EXPECT_EQ(r.status, 1) << format;
      EXPECT_TRUE(is_refusal(r.err)) << format << ": " << r.err;
    }
  }
  // Both outcomes must be well represented for the check to mean anything.
  EXPECT_GT(accepted, 300);
  // Each outcome must make up more than a tenth of the 3000 rounds.
  EXPECT_GT(refused, 300);
}

}  // namespace
