// The Chinese encodings: error positions and lengths, and the stateful
// encodings replayed in pieces and through small output buffers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "chset.h"

namespace {

std::string unhex(const std::string &h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return s;
}

std::string ucs4(const std::u32string &u) {
  return std::string(reinterpret_cast<const char *>(u.data()), u.size() * 4);
}

// Writes U+003F for every invalid sequence, so that its length shows.
void question_mark(const char *, size_t, void (*write)(const unsigned int *, size_t, void *),
                   void *arg, void *) {
  const unsigned int q = '?';
  write(&q, 1, arg);
}

struct Result {
  std::string out;
  int err = 0;          // errno of the call that stopped, 0 when all went through
  size_t consumed = 0;  // input bytes consumed
  bool operator==(const Result &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Result &r) {
  os << "{err " << r.err << ", consumed " << r.consumed << ", out";
  for (unsigned char c : r.out) os << ' ' << std::hex << int(c) << std::dec;
  return os << '}';
}

// Converts INPUT handing it over in the pieces that SPLITS cuts (offsets),
// into an output buffer of CAP bytes emptied whenever it fills; then
// returns the output to the initial state.  A piece that ends inside a
// character is carried over to the next one, as a caller would.
Result convert(libchset_t cd, const std::string &input, const std::vector<size_t> &splits,
               size_t cap) {
  Result r;
  std::vector<char> buf(cap ? cap : 1);
  std::string pending;
  size_t from = 0;
  std::vector<size_t> cuts = splits;
  cuts.push_back(input.size());
  for (size_t c = 0; c < cuts.size(); c++) {
    pending += input.substr(from, cuts[c] - from);
    from = cuts[c];
    const bool last = c + 1 == cuts.size();
    const char *in = pending.data();
    size_t inleft = pending.size();
    while (true) {
      char *out = buf.data();
      size_t outleft = cap;
      size_t rc = libchset(cd, &in, &inleft, &out, &outleft);
      int e = rc == static_cast<size_t>(-1) ? errno : 0;
      r.out.append(buf.data(), cap - outleft);
      if (e == E2BIG && cap - outleft > 0) continue;
      if (e == EINVAL && !last) break;
      if (e) {
        r.err = e;
        r.consumed += pending.size() - inleft;
        return r;
      }
      break;
    }
    r.consumed += pending.size() - inleft;
    pending.erase(0, pending.size() - inleft);
  }
  char *out = buf.data();
  size_t outleft = cap;
  if (libchset(cd, nullptr, nullptr, &out, &outleft) == static_cast<size_t>(-1)) r.err = errno;
  r.out.append(buf.data(), cap - outleft);
  return r;
}

libchset_t open_or_die(const char *to, const char *from) {
  libchset_t cd = libchset_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << to << " from " << from;
  return cd;
}

// Decoding with invalid sequences replaced by '?': INPUT (hex) gives OUTPUT
// and then stops with ERR (0, or EINVAL for a cut off sequence).
struct DecodeCase {
  const char *encoding;
  const char *input;
  std::u32string output;
  int err;
};

const DecodeCase decode_cases[] = {
    // A lead byte before a byte that cannot end a pair: the second byte is read again.
    {"GB2312", "B0A1B041", U"\u554A?A", 0},
    {"GB2312", "81A1A1", U"?\u3000", 0},
    {"GB2312", "AAA141", U"?A", 0},        // an unassigned row: the pair is one sequence
    {"GB2312", "B0", U"", EINVAL},
    {"GB2312", "AA", U"", EINVAL},          // waits for a trail, also in a row without characters
    {"GBK", "8141817F41", U"\u4E04?\x7F" U"A", 0},
    {"GBK", "80FF", U"??", 0},
    {"GBK", "A2AB41", U"?A", 0},            // unmapped, non-ASCII trail: both bytes
    {"GBK", "A240", U"?@", 0},              // unmapped, ASCII trail: read again
    {"CP936", "80FF81", U"\u20AC\uF8F5", EINVAL},
    {"GB18030", "8130813041", U"\u0080A", 0},
    {"GB18030", "81308130813081", U"\u0080", EINVAL},
    {"GB18030", "8130FF30", U"?0?0", 0},
    {"GB18030", "8130812F", U"?0?/", 0},
    {"GB18030", "8431A439", U"\uFFFF", 0},
    // The editions: the 2022 one reads the 2005 one's Private Use codes as
    // the characters they stood for, and 0x80 as the euro sign.
    {"GB18030", "80A6D9FE5984318236A3A0A8BC8135F437", U"\u20AC\uFE10\u9FB4\uFE10\u3000\u1E3F\uE7C7", 0},
    {"GB18030-2005", "80A6D9FE5984318236A3A0A8BC8135F437", U"?\uE78D\uE81E\uFE10\uE5E5\u1E3F\uE7C7", 0},
    {"GB18030-2000", "80A6D9FE5984318236A3A0A8BC8135F437", U"?\uE78D\uE81E\uFE10\uE5E5\uE7C7\u1E3F", 0},
    {"GB18030-2005", "8130813041E3329A35", U"\u0080A\U0010FFFF", 0},
    {"GB18030", "8431A530", U"?", 0},      // past the BMP's four-byte codes
    {"GB18030", "8432", U"", EINVAL},       // no code begins so, but the four bytes are one unit
    {"GB18030", "84328130", U"?", 0},
    {"GB18030", "E3329A35E3329A36", U"\U0010FFFF?", 0},
    {"GB18030", "90308130", U"\U00010000", 0},
    {"GB18030", "9030", U"", EINVAL},
    {"BIG5", "A44041A4", U"\u4E00A", EINVAL},
    {"BIG5", "A480A4A1", U"??\u4E11", 0},  // 0x80 cannot end a pair and starts no character
    {"BIG5", "C87E", U"?~", 0},
    {"CP950", "F9F9", U"\u2550", 0},
    // The user-defined areas: the Private Use Area in CP950, where BIG5 has
    // the ETEN kana at C6A1.. and nothing elsewhere.
    {"CP950", "8140A0FEC6A1C8FEFA40FEFE", U"\uEEB8\uEEB7\uF6B1\uF848\uE000\uE310", 0},
    {"BIG5", "C6A18140", U"\u30FE?@", 0},
    {"HZ", "7E7B56507E7D41", U"\u4E2DA", 0},
    {"HZ", "7E7B2A217E7D", U"?", 0},       // an unmapped pair in GB mode
    {"HZ", "7E7B56", U"", EINVAL},
    {"HZ", "7E", U"", EINVAL},
    {"HZ", "7E7841", U"?xA", 0},            // an unknown escape: the tilde alone
    {"HZ", "7E7E7E0A41", U"~A", 0},
    {"HZ", "7E7B0A0A", U"??", 0},          // line breaks inside GB mode
    {"HZ", "7E7D", U"?}", 0},               // a shift to ASCII in ASCII mode
    {"ISO-2022-CN", "0E41", U"?A", 0},         // SO before any designation
    {"ISO-2022-CN", "1B2429", U"", EINVAL},    // a cut off designation
    {"ISO-2022-CN", "1B242941", U"", 0},       // a designation alone
    {"ISO-2022-CN", "1B2845", U"?(E", 0},      // an unknown escape: ESC alone
    {"ISO-2022-CN", "1B242941" "0E5650" "0A" "5650", U"\u4E2D\nVP", 0},  // a line end shifts in
    {"ISO-2022-CN", "1B242941" "0E5650" "0A" "0E5650", U"\u4E2D\n?VP", 0},  // and forgets G1
    {"ISO-2022-CN", "1B242941" "0E5650" "0D" "5650" "0F" "0A", U"\u4E2D\rVP\n", 0},  // so does a CR
    {"ISO-2022-CN", "1B242941" "0E5650" "0D" "0E5650" "0F" "0A", U"\u4E2D\r?VP\n", 0},
    {"ISO-2022-CN", "1B4E2121", U"?N!!", 0},   // SS2 before any designation of G2
    {"ISO-2022-CN", "1B242A481B4E7E7E41", U"?A", 0},  // an unmapped plane 2 character
    {"ISO-2022-CN", "1B242941" "0E2A21", U"?", 0},
    {"ISO-2022-CN", "1B242941" "0E56", U"", EINVAL},
    {"ISO-2022-CN", "1B242941" "0E80", U"?", 0},
    {"ISO-2022-CN", "1B242B49", U"?$+I", 0},  // G3 is only in the extended form
    {"ISO-2022-CN-EXT", "1B242B491B4F", U"", EINVAL},
    {"EUC-TW", "8EA2A1A1C4A1", U"\u4E42\u4E00", 0},
    {"EUC-TW", "8EA2A1", U"", EINVAL},
    {"EUC-TW", "8EA1A1A1", U"?", 0},          // plane 1 is written as code set 1
    {"EUC-TW", "8EB1A1A1", U"??", EINVAL},  // no plane 17: SS2 alone, then a pair, then a lead
    {"EUC-TW", "C441", U"?A", 0},
    {"EUC-TW", "8F", U"?", 0},
};

TEST(Chinese, DecodeErrors) {
  chset_fallbacks fb{};
  fb.mb_to_uc_fallback = question_mark;
  for (const DecodeCase &c : decode_cases) {
    libchset_t cd = open_or_die("UCS-4-INTERNAL", c.encoding);
    ASSERT_EQ(libchsetctl(cd, CHSET_SET_FALLBACKS, &fb), 0);
    const std::string in = unhex(c.input);
    const Result r = convert(cd, in, {}, 4096);
    EXPECT_EQ(r.out, ucs4(c.output)) << c.encoding << " " << c.input;
    EXPECT_EQ(r.err, c.err) << c.encoding << " " << c.input;
    libchset_close(cd);
  }
}

// Inputs of the stateful encodings and of the multibyte forms longer than
// two bytes, in the encoding (hex) and as text.
struct StatefulCase {
  const char *encoding;
  const char *bytes;
  std::u32string text;
};

const StatefulCase stateful_cases[] = {
    {"HZ", "417E7B56507E7D7E7E0A7E7B565056507E7D42", U"A\u4E2D~\n\u4E2D\u4E2DB"},
    {"HZ", "7E7B5650523B7E7D", U"\u4E2D\u4E00"},
    // GB 2312, then CNS plane 2 by SS2 while shifted out, then ASCII; the
    // designations again after the line end.
    {"ISO-2022-CN", "411B2429410E5650523B1B242A481B4E21210F0D0A1B2429410E56500F42",
     U"A\u4E2D\u4E00\u4E42\r\n\u4E2DB"},
    {"ISO-2022-CN", "1B2429470E5D551B24294156500F", U"\u9019\u4E2D"},  // G1 changes while shifted out
    {"ISO-2022-CN-EXT", "1B242B491B4F21381B2429450E283D0F0A1B242B491B4F2138",
     U"\u5344\u0144\n\u5344"},
    {"GB18030", "4181308130D6D0E3329A358431A43942", U"A\u0080\u4E2D\U0010FFFF\uFFFFB"},
    // The codes where the editions differ, both ways.
    {"GB18030", "41A6D9FE59A8BC8135F437A1A142", U"A\uFE10\u9FB4\u1E3F\uE7C7\u3000B"},
    {"GB18030-2005", "41A6D984318236FE5982359037A8BC8135F437A3A042",
     U"A\uE78D\uFE10\uE81E\u9FB4\u1E3F\uE7C7\uE5E5B"},
    {"GB18030-2000", "41A6D984318236A8BC8135F437D6D0E3329A3542",
     U"A\uE78D\uFE10\uE7C7\u1E3F\u4E2D\U0010FFFFB"},
    {"EUC-TW", "8EA2A1A1C4A1418EA3A1B8", U"\u4E42\u4E00A\u5344"},
    {"BIG5-HKSCS", "FA40A4A141", U"\U00020547\u4E11A"},
    // Codes for a letter and a combining mark, and the letter alone at the end.
    {"BIG5-HKSCS", "886241886488A388A58866", U"\u00CA\u0304A\u00CA\u030C\u00EA\u0304\u00EA\u030C\u00CA"},
};

// Every split of the input, every output buffer size from one too small for
// everything down to a few bytes, both directions: the same as one go.
TEST(Chinese, Replay) {
  for (const StatefulCase &c : stateful_cases) {
    const std::string bytes = unhex(c.bytes);
    const std::string text = ucs4(c.text);
    for (int dir = 0; dir < 2; dir++) {
      const bool decoding = dir == 0;
      const std::string &in = decoding ? bytes : text;
      const std::string &want = decoding ? text : bytes;
      const char *to = decoding ? "UCS-4-INTERNAL" : c.encoding;
      const char *from = decoding ? c.encoding : "UCS-4-INTERNAL";
      libchset_t cd = open_or_die(to, from);
      const Result whole = convert(cd, in, {}, 4096);
      EXPECT_EQ(whole, (Result{want, 0, in.size()})) << c.encoding << " " << c.bytes << " " << dir;
      const size_t unit = decoding ? 1 : 4;
      for (size_t k = unit; k < in.size(); k += unit)
        EXPECT_EQ(convert(cd, in, {k}, 4096), whole) << c.encoding << " split at " << k << " " << dir;
      std::vector<size_t> every;
      for (size_t k = unit; k < in.size(); k += unit) every.push_back(k);
      EXPECT_EQ(convert(cd, in, every, 4096), whole) << c.encoding << " byte by byte " << dir;
      // Down to the longest output of one character: 4 bytes of UCS-4, or
      // a designation, a shift and a pair.
      const size_t least = decoding ? 4 : 8;
      for (size_t cap = want.size() - 1; cap >= least; cap--)
        EXPECT_EQ(convert(cd, in, {}, cap), whole) << c.encoding << " output of " << cap << " " << dir;
      libchset_close(cd);
    }
  }
}

// A character's output, shifts included, is written whole or not at all.
TEST(Chinese, OutputOneShortWritesWholeCharacters) {
  libchset_t cd = open_or_die("HZ", "UCS-4-INTERNAL");
  const std::string in = ucs4(U"A\u4E2D");
  const char *p = in.data();
  size_t left = in.size();
  char buf[8];
  char *out = buf;
  size_t room = 4;  // "A" fits, "~{VP" does not
  EXPECT_EQ(libchset(cd, &p, &left, &out, &room), static_cast<size_t>(-1));
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(std::string(buf, out), "A");
  EXPECT_EQ(left, 4u);
  libchset_close(cd);
}

// Several inputs through one descriptor: each starts from the initial state
// once the previous one was ended (return to the initial state) or reset.
TEST(Chinese, EachInputStartsInitial) {
  libchset_t cd = open_or_die("HZ", "UCS-4-INTERNAL");
  const std::string in = ucs4(U"\u4E2D");
  std::string all;
  for (int round = 0; round < 2; round++) {
    Result r = convert(cd, in, {}, 64);
    all += r.out;
  }
  EXPECT_EQ(all, "~{VP~}~{VP~}");
  // A reset forgets the shift state without writing anything.
  const char *p = in.data();
  size_t left = in.size();
  char buf[16];
  char *out = buf;
  size_t room = sizeof buf;
  ASSERT_EQ(libchset(cd, &p, &left, &out, &room), 0u);
  EXPECT_EQ(std::string(buf, out), "~{VP");
  ASSERT_EQ(libchset(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(convert(cd, in, {}, 64).out, "~{VP~}");
  libchset_close(cd);

  cd = open_or_die("UCS-4-INTERNAL", "HZ");
  const std::string gb = "~{VP";
  EXPECT_EQ(convert(cd, gb, {}, 64).out, ucs4(U"\u4E2D"));
  EXPECT_EQ(convert(cd, "VP", {}, 64).out, ucs4(U"VP"));  // ASCII again
  libchset_close(cd);

  // The designations and the shift are forgotten between inputs.
  cd = open_or_die("ISO-2022-CN", "UCS-4-INTERNAL");
  EXPECT_EQ(convert(cd, in, {}, 64).out, "\x1b$)A\x0eVP\x0f");
  EXPECT_EQ(convert(cd, in, {}, 64).out, "\x1b$)A\x0eVP\x0f");
  libchset_close(cd);
  cd = open_or_die("UCS-4-INTERNAL", "ISO-2022-CN");
  EXPECT_EQ(convert(cd, "\x1b$)A\x0eVP", {}, 64).out, ucs4(U"\u4E2D"));
  EXPECT_EQ(convert(cd, "VP", {}, 64).out, ucs4(U"VP"));
  const Result r = convert(cd, "\x0eVP", {}, 64);  // no designation any more
  EXPECT_EQ(r.err, EILSEQ);
  EXPECT_EQ(r.consumed, 0u);
  libchset_close(cd);
}

}  // namespace
