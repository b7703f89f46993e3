// Romanization through //TRANSLIT, where the neighbours of a letter change
// it: the same output whole, with the input split at every byte, and into
// output windows of every size (a letter that waits for the next one waits
// across calls).  The windows do not hold the output of each consumed prefix
// to that prefix's own conversion: a letter is told from the one after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "chset.h"

namespace {

struct Row {
  const char *name;
  const char *input;  // UTF-8
  const char *ascii;
};

const Row kRows[] = {
    {"Indic inherent vowel, signs and virama", "नमस्ते क्षत्रिय", "namaste ksatriya"},
    {"Indic consonant at the end", "जय", "jaya"},
    {"Indic consonant with a nukta", "ज़्यादा क़िला", "zyada qila"},
    {"Thai vowel written before its consonant", "เก แม่ ไป", "ke mae pi"},
    {"kana contracted and doubled", "きゃ しゃ ちょ がっこう まっちゃ", "kya sha cho gakkou matcha"},
    {"Han syllables apart", "日本語 中文", "ri ben yu zhong wen"},
    {"Hangul finals, carried over before a vowel", "한국어 국 신라 밥", "hangugeo guk silla bap"},
    {"digraphs in the case of their word", "Щи ЩИ Щ. Θεός ΘΕΟΣ", "Shchi SHCHI Shch. Theos THEOS"},
    {"...after a run of ASCII", "ABCDEFGHIJKLMNOPQRSTUVWXYZЮ.", "ABCDEFGHIJKLMNOPQRSTUVWXYZIU."},
    {"Arabic gemination", "بّ", "bb"},
    {"Armenian digraph of one sound", "հիշողություն Ուրախ ՈՒՐԱԽ", "hisogut'yun Urax URAX"},
    {"Persian with its joiner", "می‌خواهم", "mykhwahm"},
};

// Converts the pieces of INPUT cut at SPLIT, with output windows of WINDOW
// bytes, then flushes; the output, or "error N" when a call failed otherwise
// than for room.
std::string convert(const std::string &input, size_t split, size_t window) {
  libchset_t cd = libchset_open("ASCII//TRANSLIT", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1));
  std::string out;
  const std::string pieces[2] = {input.substr(0, split), input.substr(split)};
  std::string carry;
  for (int piece = 0; piece <= 2; piece++) {
    std::string in = piece < 2 ? carry + pieces[piece] : std::string();
    const char *p = in.data();
    size_t left = in.size();
    while (true) {
      char buf[64];
      char *o = buf;
      size_t room = window;
      const size_t r = piece < 2 ? libchset(cd, &p, &left, &o, &room)
                                 : libchset(cd, nullptr, nullptr, &o, &room);
      const int err = r == static_cast<size_t>(-1) ? errno : 0;
      out.append(buf, static_cast<size_t>(o - buf));
      if (err == E2BIG && o > buf) continue;
      if (err == E2BIG) return "no room in " + std::to_string(window);
      if (err == EINVAL && piece == 0) break;  // an incomplete character, carried
      if (err) return "error " + std::to_string(err);
      break;
    }
    carry.assign(p, left);
  }
  libchset_close(cd);
  return out;
}

TEST(Romanization, SameEveryWay) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string input = row.input;
    EXPECT_EQ(convert(input, input.size(), 64), row.ascii);
    for (size_t split = 0; split <= input.size(); split++)
      EXPECT_EQ(convert(input, split, 64), row.ascii) << "split at " << split;
    for (size_t window = 8; window < 20; window++)
      EXPECT_EQ(convert(input, input.size(), window), row.ascii) << "window " << window;
  }
}

}  // namespace
