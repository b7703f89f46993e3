// chset_detect: the certain signals, the models' guess kept only where our
// decoders accept it, and the supersets that real files use.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "chset.h"

namespace {

// TEXT (UTF-8) in ENCODING, by the library itself.
std::string encode(const std::string &text, const char *encoding) {
  libchset_t cd = libchset_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << encoding;
  std::string out(text.size() * 4 + 16, '\0');
  const char *in = text.data();
  size_t inleft = text.size();
  char *o = out.data();
  size_t outleft = out.size();
  EXPECT_NE(libchset(cd, &in, &inleft, &o, &outleft), static_cast<size_t>(-1)) << encoding;
  EXPECT_NE(libchset(cd, nullptr, nullptr, &o, &outleft), static_cast<size_t>(-1)) << encoding;
  libchset_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

std::string detect(const std::string &bytes, bool complete = true) {
  const char *name = chset_detect(bytes.data(), bytes.size(), complete);
  return name != nullptr ? name : "(null)";
}

const std::string french =
    "Le c\u0153ur a ses raisons que la raison ne conna\u00eet point. \u00c0 la fin de "
    "l\u2019\u00e9t\u00e9, les \u00e9l\u00e8ves retourn\u00e8rent \u00e0 l\u2019\u00e9cole "
    "\u2014 \u00ab sans regret \u00bb, disaient-ils, pour 20 \u20ac par mois.\n";
const std::string czech =
    "P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \u00fap\u011bl "
    "\u010f\u00e1belsk\u00e9 \u00f3dy. \u010cesk\u00e1 republika je vnitrozemsk\u00fd "
    "st\u00e1t ve st\u0159edn\u00ed Evrop\u011b, \u0161iroce zn\u00e1m\u00fd pro "
    "\u017eivou kulturu a kr\u00e1sn\u00e9 hrady.\n";
const std::string russian =
    "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
    "\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a"
    "\u0438\u0445 \u0431\u0443\u043b\u043e\u043a, \u0434\u0430 \u0432\u044b\u043f\u0435\u0439 "
    "\u0447\u0430\u044e. \u0428\u0438\u0440\u043e\u043a\u0430\u044f \u044d\u043b\u0435\u043a"
    "\u0442\u0440\u0438\u0444\u0438\u043a\u0430\u0446\u0438\u044f \u044e\u0436\u043d\u044b\u0445 "
    "\u0433\u0443\u0431\u0435\u0440\u043d\u0438\u0439 \u0434\u0430\u0441\u0442 \u043c\u043e"
    "\u0449\u043d\u044b\u0439 \u0442\u043e\u043b\u0447\u043e\u043a \u043f\u043e\u0434\u044a"
    "\u0451\u043c\u0443 \u0441\u0435\u043b\u044c\u0441\u043a\u043e\u0433\u043e "
    "\u0445\u043e\u0437\u044f\u0439\u0441\u0442\u0432\u0430.\n";
const std::string japanese =
    "\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3092\u6b63\u3057\u304f\u5224\u5b9a\u3067\u304d"
    "\u308b\u304b\u3069\u3046\u304b\u3092\u78ba\u304b\u3081\u307e\u3059\u3002\u30d5\u30a1"
    "\u30a4\u30eb\u3092\u958b\u304f\u3053\u3068\u304c\u3067\u304d\u307e\u305b\u3093\u3067"
    "\u3057\u305f\u3002\u8a2d\u5b9a\u3092\u4fdd\u5b58\u3057\u3066\u304b\u3089\u518d\u8d77"
    "\u52d5\u3057\u3066\u304f\u3060\u3055\u3044\u3002\n";
const std::string korean =
    "\ud30c\uc77c\uc744 \uc5f4 \uc218 \uc5c6\uc2b5\ub2c8\ub2e4. \uc124\uc815\uc744 "
    "\uc800\uc7a5\ud55c \ud6c4\uc5d0 \ub2e4\uc2dc \uc2dc\uc791\ud558\uc2ed\uc2dc\uc624. "
    "\ud55c\uad6d\uc5b4 \ubb38\uc7a5\uc744 \uc62c\ubc14\ub974\uac8c \ud310\ub2e8\ud560 "
    "\uc218 \uc788\ub294\uc9c0 \ud655\uc778\ud569\ub2c8\ub2e4.\n";
const std::string chinese =
    "\u65e0\u6cd5\u6253\u5f00\u6587\u4ef6\u3002\u8bf7\u4fdd\u5b58\u8bbe\u7f6e\u540e\u91cd"
    "\u65b0\u542f\u52a8\u7a0b\u5e8f\u3002\u6211\u4eec\u68c0\u67e5\u4e2d\u6587\u6587\u672c"
    "\u662f\u5426\u80fd\u591f\u88ab\u6b63\u786e\u8bc6\u522b\uff0c\u5e76\u4e14\u8f6c\u6362"
    "\u4e3a\u5176\u4ed6\u7f16\u7801\u3002\n";

std::string times(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST(Detect, CertainSignals) {
  const std::string hello = "Hello, world.\nSecond line.\n";
  const struct {
    std::string bytes;
    const char *expected;
  } rows[] = {
      {"", "UTF-8"},                                        // nothing to tell: as ASCII
      {hello, "UTF-8"},                                     // pure ASCII
      {french, "UTF-8"},                                    // well-formed UTF-8
      {"\xFF\xFE" + encode(hello, "UTF-16LE"), "UTF-16"},  // marks: the form that drops them
      {"\xFE\xFF" + encode(japanese, "UTF-16BE"), "UTF-16"},
      {std::string("\xFF\xFE\0\0", 4) + encode(hello, "UTF-32LE"), "UTF-32"},
      {std::string("\0\0\xFE\xFF", 4) + encode(hello, "UTF-32BE"), "UTF-32"},
      {encode(hello, "UTF-16LE"), "UTF-16LE"},  // zero bytes
      {encode(hello, "UTF-16BE"), "UTF-16BE"},
      {encode(japanese, "UTF-16LE"), "UTF-16LE"},
      {encode(hello, "UTF-32LE"), "UTF-32LE"},
      {encode(russian, "UTF-32BE"), "UTF-32BE"},
      {encode(japanese, "ISO-2022-JP"), "ISO-2022-JP"},  // escape sequences
      {encode(korean, "ISO-2022-KR"), "ISO-2022-KR"},
      {encode(chinese, "ISO-2022-CN"), "ISO-2022-CN"},
      {encode(chinese, "HZ"), "HZ"},
  };
  for (const auto &row : rows) EXPECT_EQ(detect(row.bytes), row.expected) << row.bytes;
}

// UTF-8 with a mark is the form that drops it.
TEST(Detect, Utf8ByteOrderMark) { EXPECT_EQ(detect("\xEF\xBB\xBF" + french), "UTF-8-BOM"); }

TEST(Detect, LegacyEncodingsByTheirLanguages) {
  const struct {
    const std::string &text;
    const char *encoding;
  } rows[] = {
      {french, "CP1252"},     {czech, "CP1250"},      {czech, "ISO-8859-2"},
      {russian, "CP1251"},    {russian, "KOI8-R"},    {russian, "ISO-8859-5"},
      {russian, "CP866"},     {japanese, "EUC-JP"},   {japanese, "SHIFT_JIS"},
      {korean, "EUC-KR"},     {chinese, "GB18030"},
  };
  for (const auto &row : rows)
    EXPECT_EQ(detect(encode(times(row.text, 4), row.encoding)), row.encoding) << row.encoding;
}

// Among encodings that read the same text alike, the superset that real
// files use; where the guess's own decoder rejects the sample, the relative
// that accepts it.
TEST(Detect, Supersets) {
  const std::string latin1_with_c1 = encode(times(french, 3), "CP1252");
  EXPECT_EQ(detect(latin1_with_c1), "CP1252");  // 0x80-0x9F are CP1252's characters
  // U+B620 and U+D6CE are Hangul outside KS X 1001: UHC codes of CP949.
  EXPECT_EQ(detect(encode(times(korean + "\ub620\ub620 \ud6ce\n", 4), "CP949")), "CP949");
  // GBK text: GB18030 reads it alike.
  EXPECT_EQ(detect(encode(times(chinese, 4), "GBK")), "GB18030");
  // NEC's circled digits and the sign of a joint-stock company.
  EXPECT_EQ(detect(encode(times(japanese + "\u2460\u2461\u3231\n", 4), "CP932")), "CP932");
}

// A sample cut inside a character is fine when more may follow.  A whole
// input cut so is told too when nothing reads it whole, so that its
// conversion can report the cut.
TEST(Detect, CutCharacterAtTheEnd) {
  std::string sample = encode(times(japanese, 4), "EUC-JP");
  sample.pop_back();
  EXPECT_EQ(detect(sample, false), "EUC-JP");
  EXPECT_EQ(detect(sample, true), "EUC-JP");
  const std::string cut_utf8 = french.substr(0, french.find("\u00e9") + 1);
  EXPECT_EQ(detect(cut_utf8, false), "UTF-8");
  EXPECT_EQ(detect(cut_utf8, true), "UTF-8");
  // A sample that a code page reads whole is not taken for cut UTF-8 then.
  EXPECT_EQ(detect(encode(times(french, 2), "CP1252") + "\xC3", true), "CP1252");
}

TEST(Detect, UndetectableInput) {
  // Bytes that read as controls, or signs between letters, in every code page.
  EXPECT_EQ(chset_detect("\x1B\x7F\x9D\x8D", 4, 1), nullptr);
  EXPECT_EQ(chset_detect("\x01\x02\x81\x8D\x8F\x90\x9D\x03", 8, 1), nullptr);
}

// Every call stands alone: threads detecting at once get what one gets.
TEST(Detect, ThreadsAtOnce) {
  const std::vector<std::pair<std::string, std::string>> samples = {
      {encode(times(russian, 4), "KOI8-R"), "KOI8-R"},
      {encode(times(japanese, 4), "SHIFT_JIS"), "SHIFT_JIS"},
      {encode(times(czech, 4), "CP1250"), "CP1250"},
      {encode(times(korean, 4), "EUC-KR"), "EUC-KR"},
  };
  std::vector<std::thread> threads;
  std::vector<int> wrong(samples.size(), 0);
  for (size_t t = 0; t < samples.size(); t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) wrong[t] += detect(samples[t].first) != samples[t].second;
    });
  for (auto &th : threads) th.join();
  for (size_t t = 0; t < samples.size(); t++) EXPECT_EQ(wrong[t], 0) << samples[t].second;
}

}  // namespace
