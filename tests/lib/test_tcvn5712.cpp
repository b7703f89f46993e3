// TCVN5712-1, whose decoder holds a letter back until the byte after it
// shows whether a tone follows: vectors through every path of the harness,
// random pieces in every mode, and the end-of-input step that hands the
// held letter to the encoder (hooks, discard mode, fallbacks, room).
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <random>

#include "chset.h"
#include "harness.h"

namespace chset_test {
namespace {

constexpr int OK = 0;

struct Vector {
  const char *bytes;  // hex
  const char *chars;  // hex code points
};

const Vector decode_vectors[] = {
    // A letter and a tone byte are the precomposed letter where Unicode has
    // one, also where it has its own byte (61 B3 is á, as B8 is), or where
    // the charmap lacks it (94 B3 is Ṍ).
    {"56 69 D6 74", "56 69 1EC7 74"},
    {"61 B3 B8", "E1 E1"},
    {"42 B4 6D B3 4E B0", "1E04 1E3F 1F8"},
    {"94 B3 A8 B4", "1E4C 1EB7"},
    // Otherwise the tone byte is its combining mark.
    {"20 B3 B3", "20 301 301"},
    {"61 B3 B3", "E1 301"},
    {"B8 B4", "E1 323"},
    {"31 B0", "31 300"},
    // A letter at the end comes out alone.
    {"61", "61"},
    {"78 A8", "78 103"},
    {"41 42", "41 42"},
    {"", ""},
};

struct EncodeVector {
  const char *chars;  // hex code points
  const char *bytes;  // hex, what is written
  int err;
  size_t pos;  // characters converted
};

const EncodeVector encode_vectors[] = {
    {"56 69 1EC7 74", "56 69 D6 74", OK, 4},
    // A precomposed letter without a byte is its letter and tone bytes; a
    // decomposed letter is written as the same bytes.
    {"1E04 1E4C", "42B4 94B3", OK, 2},
    {"42 323 4F 303 301", "42B4 4FB2B3", OK, 5},
    {"E1 61 301", "B8 61B3", OK, 3},
    // The control codes whose bytes are capitals are no characters here.
    {"41 1 42", "41", EILSEQ, 1},
    {"41 20AC", "41", EILSEQ, 1},
};

std::string chars_of(const char *hex) { return utf32be(code_points(hex)); }

TEST(Tcvn, Decode) {
  for (const Vector &v : decode_vectors) {
    const std::string input = from_hex(v.bytes);
    SCOPED_TRACE(std::string("[") + v.bytes + "]");
    Result r = convert_all_ways("TCVN5712-1", "UTF-32BE", input);
    EXPECT_EQ(to_hex(r.out), to_hex(chars_of(v.chars)));
    EXPECT_EQ(r.err, OK);
    EXPECT_EQ(r.pos, input.size());
    EXPECT_EQ(r.hooked, code_points(v.chars));
  }
}

TEST(Tcvn, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = chars_of(v.chars);
    SCOPED_TRACE(std::string("[") + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", "TCVN5712-1", input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.bytes)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, 4 * v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", "TCVN5712-1", input, m);
  }
}

TEST(Tcvn, NamesOpenIt) {
  for (const char *name : {"TCVN5712-1", "TCVN", "TCVN-5712", "TCVN5712-1:1993", "tcvn5712-1"}) {
    libchset_t cd = libchset_open("UTF-8", name);
    EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << name;
    if (cd != reinterpret_cast<libchset_t>(-1)) libchset_close(cd);
  }
}

// The held letter at the end goes to the encoder as any character: a
// target that lacks it stops the flush at it (after the characters before
// it), discard mode drops it, a fallback replaces it; the hooks see it once
// it is taken.
struct EndCase {
  const char *bytes;
  Mode mode;
  const char *out;  // what is written, as text
  int err;
  bool flush_failed;
  const char *hooked;  // hex code points
};

const EndCase end_cases[] = {
    {"78 A8", Mode::stop, "x", EILSEQ, true, "78"},
    {"78 A8", Mode::discard, "x", OK, false, "78 103"},
    {"78 A8", Mode::fallback, "x<U+0103>", OK, false, "78 103"},
    {"78 61", Mode::stop, "xa", OK, false, "78 61"},
    // The letter decided by a tone byte in the same input is no held letter.
    {"78 61 B3", Mode::stop, "x", EILSEQ, false, "78"},
    {"78 61 B3", Mode::fallback, "x<U+00E1>", OK, false, "78 E1"},
};

TEST(Tcvn, HeldLetterAtTheEnd) {
  for (const EndCase &c : end_cases) {
    SCOPED_TRACE(std::string("[") + c.bytes + "] " + mode_name(c.mode));
    Result r = convert_all_ways("TCVN5712-1", "ASCII", from_hex(c.bytes), c.mode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.flush_failed, c.flush_failed);
    EXPECT_EQ(r.hooked, code_points(c.hooked));
  }
}

// The flush calls themselves: one unit short, a failure kept for the next
// flush, and what gives a kept letter up.
size_t flush(libchset_t cd, char *&out, size_t &left) { return libchset(cd, nullptr, nullptr, &out, &left); }

TEST(Tcvn, FlushOfTheHeldLetter) {
  libchset_t cd = libchset_open("UTF-8", "TCVN5712-1");
  ASSERT_NE(cd, reinterpret_cast<libchset_t>(-1));
  const std::string input = from_hex("78 A8");  // x ă
  const char *in = input.data();
  size_t inleft = input.size();
  char buf[8] = {};
  char *out = buf;
  size_t left = sizeof buf;
  ASSERT_EQ(libchset(cd, &in, &inleft, &out, &left), 0u);
  EXPECT_EQ(out - buf, 1);  // the letter is held
  // One byte short of ă's two: nothing written, and the next flush writes it.
  size_t room = 1;
  char *short_out = out;
  EXPECT_EQ(flush(cd, short_out, room), static_cast<size_t>(-1));
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(short_out, out);
  EXPECT_EQ(flush(cd, out, left), 0u);
  EXPECT_EQ(std::string(buf, out), "x\xC4\x83");
  // Nothing is held any more.
  EXPECT_EQ(flush(cd, out, left), 0u);
  EXPECT_EQ(std::string(buf, out), "x\xC4\x83");
  libchset_close(cd);

  // A letter the target lacks stops every flush until discard mode drops it.
  cd = libchset_open("ASCII", "TCVN5712-1");
  ASSERT_NE(cd, reinterpret_cast<libchset_t>(-1));
  for (int round = 0; round < 2; round++) {
    in = input.data();
    inleft = input.size();
    out = buf;
    left = sizeof buf;
    ASSERT_EQ(libchset(cd, &in, &inleft, &out, &left), 0u);
    EXPECT_EQ(flush(cd, out, left), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(flush(cd, out, left), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    if (round == 0) {
      int on = 1;
      libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &on);
      EXPECT_EQ(flush(cd, out, left), 1u);  // dropped, and counted
      int off = 0;
      libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &off);
    } else {
      // A call with input begins anew: the kept letter is given up.
      const char *none = "";
      size_t nothing = 0;
      EXPECT_EQ(libchset(cd, &none, &nothing, &out, &left), 0u);
    }
    EXPECT_EQ(flush(cd, out, left), 0u);
    EXPECT_EQ(std::string(buf, out), "x");
    // A reset drops a held letter too.
    in = input.data() + 1;
    inleft = 1;
    ASSERT_EQ(libchset(cd, &in, &inleft, &out, &left), 0u);
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(flush(cd, out, left), 0u);
    EXPECT_EQ(std::string(buf, out), "x");
  }
  libchset_close(cd);
}

// //TRANSLIT romanizes a held letter the target lacks, and one before it
// that waits for its neighbour learns it from the held letter.
TEST(Tcvn, HeldLetterTransliterated) {
  libchset_t cd = libchset_open("ASCII//TRANSLIT", "TCVN5712-1");
  ASSERT_NE(cd, reinterpret_cast<libchset_t>(-1));
  const std::string input = from_hex("56 69 D6 74 20 A8");  // Việt ă
  const char *in = input.data();
  size_t inleft = input.size();
  char buf[32];
  char *out = buf;
  size_t left = sizeof buf;
  EXPECT_NE(libchset(cd, &in, &inleft, &out, &left), static_cast<size_t>(-1));
  EXPECT_NE(flush(cd, out, left), static_cast<size_t>(-1));
  EXPECT_EQ(std::string(buf, out), "Viet a");
  libchset_close(cd);
}

// Random pieces: letters, tone bytes, letters with tones, others.
TEST(Tcvn, RandomPiecesAgreeOnEveryPath) {
  const char *const pieces[] = {"61", "41", "B3", "B0", "B4", "A8", "94", "20", "B8", "31", "01"};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; round++) {
    std::string input;
    for (size_t k = rng() % 10; k > 0; k--) input += from_hex(pieces[rng() % std::size(pieces)]);
    SCOPED_TRACE("[" + to_hex(input) + "]");
    for (const char *to : {"UTF-16BE", "ISO-8859-1", "CP1258", "UTF-7"})
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback}) convert_all_ways("TCVN5712-1", to, input, m);
  }
  const uint32_t chars[] = {'a', 'O', ' ', 0xE1, 0x103, 0x301, 0x323, 0x1E04, 0x1E4C, 0x1EC7, 0x20AC, 1};
  for (int round = 0; round < 300; round++) {
    std::vector<uint32_t> cps;
    for (size_t k = rng() % 8; k > 0; k--) cps.push_back(chars[rng() % std::size(chars)]);
    const std::string input = utf32be(cps);
    SCOPED_TRACE("of [" + to_hex(input) + "]");
    for (Mode m : {Mode::stop, Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", "TCVN5712-1", input, m);
  }
}

}  // namespace
}  // namespace chset_test
