// Differential sweeps of the UTF forms against encoders and decoders written
// here from first principles: every scalar value through every form and
// back, every short UTF-8 and UTF-16 sequence, and random mixes that drive
// the bulk paths across block boundaries.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chset.h"
#include "harness.h"

namespace chset_test {
namespace {

const libchset_t kFailed = reinterpret_cast<libchset_t>(-1);
const size_t kError = static_cast<size_t>(-1);
// The -INTERNAL forms and wchar_t use the machine's own byte order, so their expected bytes depend
// on this.
constexpr bool kNativeBig = std::endian::native == std::endian::big;

// Scalar values are the code points up to 10FFFF without the surrogates D800 to DFFF, which no UTF
// form may encode.
bool is_scalar(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// ---- References -------------------------------------------------------

void put_utf8(std::string &s, uint32_t c) {
  // The lead byte carries the length and the top bits, and each later byte six more bits. E9 is
  // below 800, so it gives C0 | 3 and 80 | 29, the bytes C3 A9. C must be a scalar value; nothing
  // here checks it.
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Appends the low BYTES bytes of U, most significant first when BIG. FEFF in two bytes is FE FF
// when big and FF FE when little; the cast to char keeps just the lowest eight bits of each shift.
void put_unit(std::string &s, uint32_t u, int bytes, bool big) {
  for (int j = 0; j < bytes; j++) {
    int shift = big ? 8 * (bytes - 1 - j) : 8 * j;
    s += static_cast<char>(u >> shift);
  }
}

enum class Form { utf8, utf16, ucs2, utf32, utf7 };

struct Target {
  const char *name;
  Form form;
  bool big;
  bool mark;  // a byte-order mark comes first
};

// The UTF-8 row must stay first, because the random test takes targets[0] as its UTF-8 reference.
// The big flag has no effect for UTF-8 and UTF-7.
const Target targets[] = {
    {"UTF-8", Form::utf8, true, false},        {"UTF-16", Form::utf16, true, true},
    {"UTF-16BE", Form::utf16, true, false},    {"UTF-16LE", Form::utf16, false, false},
    {"UCS-2", Form::ucs2, true, true},         {"UCS-2BE", Form::ucs2, true, false},
    {"UCS-2LE", Form::ucs2, false, false},     {"UCS-2-INTERNAL", Form::ucs2, kNativeBig, false},
    {"UTF-32", Form::utf32, true, true},       {"UTF-32BE", Form::utf32, true, false},
    {"UTF-32LE", Form::utf32, false, false},   {"UCS-4", Form::utf32, true, true},
    {"UCS-4BE", Form::utf32, true, false},     {"UCS-4LE", Form::utf32, false, false},
    {"UCS-4-INTERNAL", Form::utf32, kNativeBig, false}, {"wchar_t", Form::utf32, kNativeBig, false},
    {"UTF-7", Form::utf7, true, false},
    {"UTF-16BE-BOM", Form::utf16, true, true}, {"UTF-16LE-BOM", Form::utf16, false, true},
};

std::string reference_encode(const Target &t, const std::vector<uint32_t> &cps) {
  std::string s;
  // The mark is expected once, before the first character, and not at all for empty input.
  if (t.mark && !cps.empty()) put_unit(s, 0xFEFF, t.form == Form::utf32 ? 4 : 2, t.big);
  for (uint32_t c : cps) {
    switch (t.form) {
      case Form::utf8: put_utf8(s, c); break;
      case Form::utf32: put_unit(s, c, 4, t.big); break;
      case Form::ucs2: put_unit(s, c, 2, t.big); break;
      case Form::utf16:
        if (c < 0x10000) {
          put_unit(s, c, 2, t.big);
        } else {
          // A character above FFFF is split into two ten-bit halves after taking off 10000. For
          // 1F600 the rest is F600, whose upper half 3D gives D83D and whose lower half 200 gives
          // DE00.
          put_unit(s, 0xD800 + ((c - 0x10000) >> 10), 2, t.big);
          put_unit(s, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, t.big);
        }
        break;
      case Form::utf7: break;  // held against Python's codec by tests/oracle
    }
  }
  return s;
}

// How a UTF-8 sequence led by B is as long, by its bit pattern; 0 for none.
int sequence_length(uint8_t b) {
  // Only the bit pattern counts here, so C0, C1 and F5 to F7 still get a length; valid_prefix
  // turns them down by their range.
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether the M bytes at P begin some well-formed UTF-8 sequence: the values
// that complete them must meet the range of their length, surrogates aside.
bool valid_prefix(const uint8_t *p, int m) {
  // Works out the lowest and highest value that the missing bytes could still produce, and asks
  // whether that span meets the allowed one. M must be at least 1. For E0 9F the span is 7C0 to
  // 7FF, all below 800, so it is overlong and refused; for F4 90 it begins at 110000, past the
  // last character.
  const int len = sequence_length(p[0]);
  if (len == 0 || m > len) return false;
  // The mask strips the length bits from the lead byte: 1F for two bytes, 0F for three, 07 for
  // four.
  uint32_t lo = len == 1 ? p[0] : p[0] & (0xFF >> (len + 1));
  for (int j = 1; j < m; j++) {
    if ((p[j] & 0xC0) != 0x80) return false;
    lo = lo << 6 | (p[j] & 0x3F);
  }
  uint32_t hi = lo;
  for (int j = m; j < len; j++) {
    lo = lo << 6;
    hi = hi << 6 | 0x3F;
  }
  static const uint32_t first[] = {0, 0, 0x80, 0x800, 0x10000};
  static const uint32_t last[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  lo = std::max(lo, first[len]);
  hi = std::min(hi, last[len]);
  if (lo > hi) return false;
  // Refused only when the whole span lies in the surrogates. ED alone spans D000 to DFFF and may
  // go on; ED A0 spans D800 to D83F and may not.
  return !(lo >= 0xD800 && hi <= 0xDFFF);
}

// Each invalid item decodes as U+FFFF and its length, as the fallback below
// writes it.
struct Decoded {
  // pos is the number of input bytes consumed. On an error it is where the unfinished sequence
  // starts.
  std::vector<uint32_t> chars;
  int err = 0;
  size_t pos = 0;
  bool operator==(const Decoded &) const = default;
};

Decoded reference_utf8(const std::string &bytes) {
  Decoded d;
  const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // m becomes the length of the longest valid prefix at i, at most four bytes and never past the
    // end of the input.
    int m = 0;
    while (m < 4 && i + m < n && valid_prefix(p + i, m + 1)) m++;
    const int len = sequence_length(p[i]);
    if (m > 0 && m == len) {
      uint32_t c = len == 1 ? p[i] : p[i] & (0xFF >> (len + 1));
      for (int j = 1; j < len; j++) c = c << 6 | (p[i + j] & 0x3F);
      d.chars.push_back(c);
      i += len;
    } else if (m > 0 && i + m == n) {
      // The input ends inside a sequence that could still be completed. That is EINVAL at its
      // first byte, not an invalid item.
      d.err = EINVAL;
      d.pos = i;
      return d;
    } else {
      // The invalid item is the longest valid prefix, or one byte if even the first cannot begin a
      // sequence. E2 82 41 is thus an item of two bytes and then the letter 41, while C0 80 is two
      // items of one byte.
      const size_t bad = m > 0 ? m : 1;
      d.chars.insert(d.chars.end(), {0xFFFF, static_cast<uint32_t>(bad)});
      i += bad;
    }
  }
  d.pos = n;
  return d;
}

Decoded reference_utf16(const std::string &bytes, bool big) {
  Decoded d;
  const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
  const size_t n = bytes.size();
  auto unit = [&](size_t i) {
    return big ? uint32_t(p[i]) << 8 | p[i + 1] : uint32_t(p[i + 1]) << 8 | p[i];
  };
  size_t i = 0;
  while (i < n) {
    // A single byte left over is half a unit, so the input is incomplete.
    if (n - i < 2) {
      d.err = EINVAL;
      d.pos = i;
      return d;
    }
    const uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate needs two more bytes before it can be judged. Without them the position
      // stays at the surrogate, even when one byte of the next unit is present.
      if (n - i < 4) {
        d.err = EINVAL;
        d.pos = i;
        return d;
      }
      const uint32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Undoes the split made by reference_encode: D83D DE00 gives 3D shifted by ten bits plus
        // 200, which is F600, and adding 10000 gives 1F600.
        d.chars.push_back(0x10000 + ((u & 0x3FF) << 10 | (v & 0x3FF)));
        i += 4;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF)
      d.chars.insert(d.chars.end(), {0xFFFF, 2});
    else
      d.chars.push_back(u);
    // An unpaired surrogate takes up only its own two bytes. The unit after it is read again from
    // the start, so D800 0041 gives an invalid item and then the letter.
    i += 2;
  }
  d.pos = n;
  return d;
}

// ---- The library's side -------------------------------------------------

std::string native_units(const std::vector<uint32_t> &cps) {
  std::string s(cps.size() * 4, '\0');
  if (!cps.empty()) std::memcpy(s.data(), cps.data(), s.size());
  return s;
}

// The inverse of native_units; bytes beyond a multiple of four are left out. Copying with memcpy
// avoids reading the string through a pointer of another type and alignment.
std::vector<uint32_t> from_native_units(const std::string &s) {
  std::vector<uint32_t> v(s.size() / 4);
  if (!v.empty()) std::memcpy(v.data(), s.data(), v.size() * 4);
  return v;
}

// Converts all of INPUT and flushes; fails the test on any error.
std::string convert(const char *to, const char *from, const std::string &input) {
  // The zero expected from the main call also rules out replaced characters. After a failed open
  // an empty string is returned, so the caller's comparison fails too.
  libchset_t cd = libchset_open(to, from);
  EXPECT_NE(cd, kFailed) << from << " -> " << to;
  if (cd == kFailed) return {};
  std::string out(input.size() * 8 + 64, '\0');
  const char *in = input.data();
  size_t inleft = input.size(), outleft = out.size();
  char *o = out.data();
  size_t r = libchset(cd, &in, &inleft, &o, &outleft);
  EXPECT_EQ(r, 0u) << from << " -> " << to << " errno " << errno << " at "
                   << input.size() - inleft;
  // The flush writes whatever the converter still holds, so it has to come before the output is
  // cut to its final length.
  EXPECT_NE(libchset(cd, nullptr, nullptr, &o, &outleft), kError);
  libchset_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

// A decoder to native units whose invalid items come out as U+FFFF and
// their length.
struct MarkingDecoder {
  // Owns one descriptor for its lifetime and reuses it for each input, which spares an open per
  // sequence in sweeps of hundreds of thousands.
  libchset_t cd;
  std::string out;
  explicit MarkingDecoder(const char *from) : out(1 << 16, '\0') {
    cd = libchset_open("UCS-4-INTERNAL", from);
    chset_fallbacks f{};
    // The lambda captures nothing, so it converts to the plain function pointer the structure
    // holds. N is the length of the invalid item, and write hands the replacement characters back
    // to the converter.
    f.mb_to_uc_fallback = [](const char *, size_t n,
                             void (*write)(const unsigned int *, size_t, void *), void *arg,
                             void *) {
      const unsigned int mark[] = {0xFFFF, static_cast<unsigned>(n)};
      write(mark, 2, arg);
    };
    libchsetctl(cd, CHSET_SET_FALLBACKS, &f);
  }
  ~MarkingDecoder() { libchset_close(cd); }
  Decoded decode(const std::string &input) {
    // Eight bytes of output per input byte is the worst case: one stray byte becomes two units of
    // four bytes, the mark and its length.
    if (out.size() < input.size() * 8 + 64) out.resize(input.size() * 8 + 64);
    // The input before may have ended in an error or an unfinished sequence; the reset keeps that
    // state out of this one.
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    const char *in = input.data();
    size_t inleft = input.size(), outleft = out.size();
    char *o = out.data();
    size_t r = libchset(cd, &in, &inleft, &o, &outleft);
    Decoded d;
    // No flush follows, so an unfinished tail shows as EINVAL, with pos at its first byte, just as
    // the references report it.
    d.err = r == kError ? errno : 0;
    d.pos = input.size() - inleft;
    d.chars = from_native_units(out.substr(0, out.size() - outleft));
    return d;
  }
};

std::string show(const Decoded &d) {
  std::string s = "err " + std::to_string(d.err) + " pos " + std::to_string(d.pos) + ":";
  for (uint32_t c : d.chars) s += " " + std::to_string(c);
  return s;
}

// ---- Sweeps -------------------------------------------------------------

TEST(UnicodeSweep, EveryScalarValueThroughEveryForm) {
  std::vector<uint32_t> all, bmp;
  for (uint32_t c = 0; c <= 0x10FFFF; c++)
    if (is_scalar(c)) {
      all.push_back(c);
      if (c < 0x10000) bmp.push_back(c);
    }
  for (const Target &t : targets) {
    SCOPED_TRACE(t.name);
    // UCS-2 has no surrogate pairs, so it is given only the characters below 10000.
    const std::vector<uint32_t> &cps = t.form == Form::ucs2 ? bmp : all;
    const std::string bytes = convert(t.name, "UCS-4-INTERNAL", native_units(cps));
    if (t.form != Form::utf7) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing strings of several megabytes.
      EXPECT_TRUE(bytes == reference_encode(t, cps));
    }
    // The round trip also covers UTF-7, for which no reference bytes exist here, and checks that a
    // leading byte-order mark is consumed rather than returned as a character.
    EXPECT_TRUE(from_native_units(convert("UCS-4-INTERNAL", t.name, bytes)) == cps);
  }
}

TEST(UnicodeSweep, Utf7RunsOpenedAndClosed) {
  // Characters of every kind between direct ones, so that runs open and close
  // at every bit offset.
  std::vector<uint32_t> cps;
  // Plus opens a UTF-7 run and minus closes one, so both are the delicate neighbours among these.
  const uint32_t direct[] = {'a', '-', ' ', '+', '.', '\n'};
  // Every value below 3000 is taken, then each 97th. Multiples of three are followed by a direct
  // character, chosen in turn: 3 is followed by the minus, 6 by the space.
  for (uint32_t c = 0; c <= 0x10FFFF; c += c < 0x3000 ? 1 : 97) {
    if (!is_scalar(c)) continue;
    cps.push_back(c);
    if (c % 3 == 0) cps.push_back(direct[c / 3 % 6]);
  }
  const std::string bytes = convert("UTF-7", "UCS-4-INTERNAL", native_units(cps));
  for (unsigned char b : bytes) ASSERT_LT(b, 0x80) << "UTF-7 writes ASCII only";
  EXPECT_TRUE(from_native_units(convert("UCS-4-INTERNAL", "UTF-7", bytes)) == cps);
}

TEST(UnicodeSweep, ShortUtf8Sequences) {
  MarkingDecoder dec("UTF-8");
  // These are the edges of the ranges that a second or later byte may have to keep to, such as 80
  // to 8F after F4 or A0 to BF after E0, with some bytes that continue nothing.
  const uint8_t third[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFF};
  std::vector<std::string> inputs;
  for (unsigned a = 0; a < 256; a++) {
    inputs.push_back(std::string(1, char(a)));
    for (unsigned b = 0; b < 256; b++) {
      // The braces make a string of these two bytes; parentheses would take the first as a repeat
      // count.
      std::string two{char(a), char(b)};
      inputs.push_back(two);
      // Only leads from C0 up are tried with a third byte, and only F0 to F4, which can begin four
      // bytes, with a fourth. This keeps the sweep to 446720 inputs.
      if (a < 0xC0) continue;
      for (uint8_t c : third) {
        inputs.push_back(two + char(c));
        if (a < 0xF0 || a > 0xF4) continue;
        for (uint8_t d : third) inputs.push_back(two + char(c) + char(d));
      }
    }
  }
  size_t failures = 0;
  for (const std::string &in : inputs) {
    Decoded got = dec.decode(in), want = reference_utf8(in);
    // The counter moves only on a mismatch, so the first ten are reported and a broad failure does
    // not flood the log.
    if (!(got == want) && failures++ < 10)
      ADD_FAILURE() << "[" << to_hex(in) << "]: " << show(got) << " want " << show(want);
  }
}

TEST(UnicodeSweep, ShortUtf16Sequences) {
  for (bool big : {true, false}) {
    MarkingDecoder dec(big ? "UTF-16BE" : "UTF-16LE");
    size_t failures = 0;
    // Both ends of the high and of the low surrogates, and an ordinary unit at either side.
    const uint32_t followers[] = {0x0041, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF};
    for (uint32_t u = 0; u < 0x10000; u++) {
      std::string one;
      put_unit(one, u, 2, big);
      // The extra byte leaves half a unit at the end. After an ordinary unit the error is at
      // position 2, after a high surrogate at 0, since the pair is still open.
      std::vector<std::string> inputs{one, one + '\x01'};
      for (uint32_t f : followers) {
        std::string two = one;
        put_unit(two, f, 2, big);
        inputs.push_back(two);
      }
      for (const std::string &in : inputs) {
        Decoded got = dec.decode(in), want = reference_utf16(in, big);
        if (!(got == want) && failures++ < 10)
          ADD_FAILURE() << "[" << to_hex(in) << "]: " << show(got) << " want " << show(want);
      }
    }
  }
}

TEST(UnicodeSweep, Utf32ValuesOutsideTheScalars) {
  // The surrogates, the 10000 values just past the last character, and some far larger ones, among
  // them values that would be negative if read as signed.
  std::vector<uint32_t> bad;
  for (uint32_t c = 0xD800; c <= 0xDFFF; c++) bad.push_back(c);
  for (uint32_t c = 0x110000; c < 0x120000; c++) bad.push_back(c);
  for (uint32_t c : {0x7FFFFFFFu, 0x80000000u, 0xFFFEFFFFu, 0xFFFFFFFFu}) bad.push_back(c);
  const struct {
    const char *name;
    bool big;
  } forms[] = {{"UTF-32BE", true}, {"UTF-32LE", false}, {"UCS-4-INTERNAL", kNativeBig}};
  for (auto [name, big] : forms) {
    MarkingDecoder dec(name);
    size_t failures = 0;
    for (uint32_t c : bad) {
      std::string in;
      put_unit(in, 'a', 4, big);
      put_unit(in, c, 4, big);
      Decoded got = dec.decode(in);
      // The letter comes through, the bad unit is one invalid item of four bytes, and all eight
      // bytes are consumed without an error.
      Decoded want{{'a', 0xFFFF, 4}, 0, 8};
      if (!(got == want) && failures++ < 10)
        ADD_FAILURE() << name << " [" << to_hex(in) << "]: " << show(got);
    }
  }
}

// Random text of ASCII runs, other characters and stray bytes, long enough
// to cross the conversion loop's blocks: the bulk paths must give what the
// character-by-character rules give.
TEST(UnicodeSweep, RandomMixesAgainstTheReferences) {
  // The seed is fixed, so each run sees the same texts and a reported round can be repeated.
  std::mt19937 rng(20261220);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  MarkingDecoder dec("UTF-8");
  for (int round = 0; round < 400; round++) {
    // Every tenth round is long; the others may be as short as nothing at all, which covers empty
    // input.
    const size_t target = round % 10 == 0 ? 6000 : pick(300);
    std::vector<uint32_t> cps;
    std::string bytes;
    while (cps.size() < target) {
      // ASCII runs of up to 39 characters get two cases of six. The other ranges are 80 to 7FF,
      // 800 to D7FF, 10000 to 10FFFF and E000 to FFFF, so no surrogate is ever picked and the text
      // can always be encoded.
      switch (pick(6)) {
        case 0:
        case 1:
          for (uint32_t k = pick(40); k > 0; k--) cps.push_back(pick(0x80));
          break;
        case 2: cps.push_back(0x80 + pick(0x780)); break;
        case 3: cps.push_back(0x800 + pick(0xD000)); break;
        case 4: cps.push_back(0x10000 + pick(0x100000)); break;
        default: cps.push_back(0xE000 + pick(0x2000)); break;
      }
    }
    // Encoding: the bulk ASCII path against the reference.
    const std::string utf8 = convert("UTF-8", "UCS-4-INTERNAL", native_units(cps));
    ASSERT_TRUE(utf8 == reference_encode(targets[0], cps)) << "round " << round;
    // Decoding: the same text with stray bytes dropped in.
    bytes = utf8;
    // Up to seven bytes from 80 to FF go in at any place before the end, also in the middle of a
    // character, which then breaks into invalid items. The reference reads the same damaged bytes.
    for (uint32_t k = pick(8); k > 0 && !bytes.empty(); k--)
      bytes.insert(bytes.begin() + pick(static_cast<uint32_t>(bytes.size())),
                   static_cast<char>(0x80 + pick(0x80)));
    Decoded got = dec.decode(bytes), want = reference_utf8(bytes);
    // The message is cut to 400 characters because a long round decodes to thousands of values.
    ASSERT_TRUE(got == want) << "round " << round << ": " << show(got).substr(0, 400);
  }
}

}  // namespace
}  // namespace chset_test
