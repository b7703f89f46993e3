// Target names with //TRANSLIT and //IGNORE.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "chset.h"
#include "romanize.h"
#include "translit.h"

namespace {

// The outcome of one conversion: the bytes written, kept even when it failed part-way; the errno,
// or 0; and the count the main call returned, set to 0 on failure because the error value is no
// count.
struct Result {
  std::string out;
  int err;
  size_t irreversible;
};

// Converts IN with a single call into a 512-byte window, so the inputs must be short: lack of room
// would come back as E2BIG in err. The flush runs only after a success, and its own return value
// does not enter the count.
Result convert(const char *to, const char *from, const std::string &in) {
  libchset_t cd = libchset_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << to;
  const char *inp = in.data();
  size_t inleft = in.size();
  char buf[512];
  char *out = buf;
  size_t outleft = sizeof buf;
  size_t r = libchset(cd, &inp, &inleft, &out, &outleft);
  // errno is read at once, before the flush or the close can change it.
  int err = r == static_cast<size_t>(-1) ? errno : 0;
  if (!err) libchset(cd, nullptr, nullptr, &out, &outleft);
  libchset_close(cd);
  return {std::string(buf, out), err, err ? 0 : r};
}

TEST(Translit, CloseEquivalentsInAscii) {
  const struct {
    const char *utf8;
    const char *ascii;
  } rows[] = {
      {"Gr\u00fc\u00dfe, na\u00efve \u00c5ngstr\u00f6m, \u0141\u00f3d\u017a, \u0151", "Grusse, naive Angstrom, Lodz, o"},  // accented letters
      {"\u201cq\u201d \u2018s\u2019 \u201eg\u201c \u00abf\u00bb", "\"q\" 's' ,,g\" <<f>>"},  // quotes
      {"a\u2013b\u2014c\u2026", "a-b-c..."},                                         // dashes, ellipsis
      {"\ufb01\ufb02 \u00c6\u0153", "fifl AEoe"},                                     // ligatures
      {"\u00bd\u00bc", " 1/2 1/4"},                                                   // fractions
      {"\uff21\uff42\uff13", "Ab3"},                                                  // fullwidth forms
      {"\u20ac \u00a9 \u2122 \u00b1 \u00d7", "EUR (C) TM +/- *"},                    // symbols
  };
  for (const auto &row : rows) {
    Result r = convert("ASCII//TRANSLIT", "UTF-8", row.utf8);
    EXPECT_EQ(r.err, 0) << row.utf8;
    EXPECT_EQ(r.out, row.ascii) << row.utf8;
  }
}

// Every character of the table, to ASCII: its equivalent when that is all
// ASCII, else its romanization when it has one, else unconvertible; never a
// byte ASCII lacks.
TEST(Translit, EveryEquivalentInAsciiIsWholeOrNothing) {
  libchset_t cd = libchset_open("ASCII//TRANSLIT", "UCS-4-INTERNAL");
  for (size_t i = 0; i < chset::translit_count; i++) {
    const char32_t c = chset::translit_keys[i];
    const chset::Equivalent e = chset::find_equivalent(c);
    bool ascii = true;
    std::string expected;
    for (size_t k = 0; k < e.length; k++) {
      ascii = ascii && e.chars[k] < 0x80;
      expected.push_back(static_cast<char>(e.chars[k]));
    }
    // The descriptor is reused for the whole table, so each character starts from a reset; the one
    // before may have ended in an error.
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    const char *in = reinterpret_cast<const char *>(&c);
    size_t inleft = 4;
    char buf[64], *out = buf;
    size_t outleft = sizeof buf;
    const size_t r = libchset(cd, &in, &inleft, &out, &outleft);
    // A letter that waits for its neighbour comes out only at the flush, so got is complete after
    // this line.
    if (r != static_cast<size_t>(-1)) libchset(cd, nullptr, nullptr, &out, &outleft);
    const std::string got(buf, out);
    char roman[chset::kRomanMost];
    // kNoChar on both sides means no neighbours, which matches the conversion above, where the
    // character is the whole input. A negative length means that it has no romanization.
    const int roman_length = chset::romanize(chset::kNoChar, c, chset::kNoChar, roman);
    // The equivalent takes precedence over the romanization. The count is 1 per character
    // replaced, however long the replacement: one half becomes a space, 1, slash and 2, and r is
    // still 1.
    if (ascii) {
      EXPECT_EQ(r, 1u) << std::hex << static_cast<uint32_t>(c);
      EXPECT_EQ(got, expected) << std::hex << static_cast<uint32_t>(c);
    } else if (roman_length >= 0) {
      EXPECT_EQ(r, 1u) << std::hex << static_cast<uint32_t>(c);
      EXPECT_EQ(got, std::string(roman, static_cast<size_t>(roman_length)))
          << std::hex << static_cast<uint32_t>(c);
    } else {
      EXPECT_EQ(r, static_cast<size_t>(-1)) << std::hex << static_cast<uint32_t>(c);
      EXPECT_EQ(got, "") << std::hex << static_cast<uint32_t>(c);
    }
  }
  libchset_close(cd);
}

TEST(Translit, OnlyWhatTheTargetLacksIsReplacedAndCounted) {
  // Latin-1 holds the umlaut but not the o with double acute.
  Result r = convert("ISO-8859-1//TRANSLIT", "UTF-8", "\u00fc\u0151");
  EXPECT_EQ(r.err, 0);
  // The umlaut is written as its own byte FC and not counted; only the second letter, replaced by
  // o, makes the count 1.
  EXPECT_EQ(r.out, "\xfco");
  EXPECT_EQ(r.irreversible, 1u);
}

TEST(Translit, NoEquivalentIsAnUnconvertibleCharacter) {
  Result r = convert("ASCII//TRANSLIT", "UTF-8", "a\u2264b");
  EXPECT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.out, "a");
  // An equivalent that the target cannot hold whole is no equivalent: the
  // micro sign decomposes to Greek mu, which ASCII lacks.
  r = convert("ASCII//TRANSLIT", "UTF-8", "\u00b5");
  EXPECT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.out, "");
}

TEST(Translit, IgnoreDropsWhatRemainsLikeDiscardMode) {
  // ASCII cannot take three items of this text: the less-or-equal sign, the byte FF, which is
  // never valid in UTF-8, and the e with acute. Both ways of dropping must leave xyz and count 3.
  const std::string text = "x\u2264y\xff" "z\u00e9";
  Result ignore = convert("ASCII//IGNORE", "UTF-8", text);
  libchset_t cd = libchset_open("ASCII", "UTF-8");
  int one = 1;
  libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  const char *in = text.data();
  size_t inleft = text.size();
  char buf[64], *out = buf;
  size_t outleft = sizeof buf;
  size_t n = libchset(cd, &in, &inleft, &out, &outleft);
  libchset_close(cd);
  EXPECT_EQ(ignore.out, std::string(buf, out));
  EXPECT_EQ(ignore.out, "xyz");
  EXPECT_EQ(ignore.irreversible, n);
  EXPECT_EQ(n, 3u);

  Result both = convert("ASCII//TRANSLIT//IGNORE", "UTF-8", text);
  // Transliteration comes before dropping: the e with acute becomes e, while the other two items
  // still vanish. The order of the two suffixes, or a comma between them, makes no difference.
  EXPECT_EQ(both.out, "xyze");
  EXPECT_EQ(convert("ASCII//IGNORE,TRANSLIT", "UTF-8", text).out, "xyze");
}

TEST(Suffixes, NamesAndCanonicalNames) {
  for (const char *name : {"utf-8//translit", "UTF-8//", "UTF-8//IGNORE//TRANSLIT", "UTF-8//ignore,translit"}) {
    libchset_t cd = libchset_open(name, "UTF-8//TRANSLIT");
    EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << name;
    libchset_close(cd);
    EXPECT_STREQ(chset_canonicalize(name), "UTF-8") << name;
  }
  // An unknown suffix, a trailing slash and a single slash each make the whole name invalid. errno
  // is cleared first so that EINVAL must come from this call.
  for (const char *name : {"UTF-8//BOGUS", "UTF-8//TRANSLIT/", "UTF-8/TRANSLIT"}) {
    errno = 0;
    EXPECT_EQ(libchset_open(name, "UTF-8"), reinterpret_cast<libchset_t>(-1)) << name;
    EXPECT_EQ(errno, EINVAL);
  }
  const std::string huge(100000, 'A');
  EXPECT_EQ(libchset_open(huge.c_str(), "UTF-8"), reinterpret_cast<libchset_t>(-1));
  // This compares pointers, not text: a name that is not recognized comes back as the very pointer
  // passed in.
  EXPECT_EQ(chset_canonicalize(huge.c_str()), huge.c_str());
}

}  // namespace
