// The conversion loop's bulk kernels against the codecs' own functions: for
// every pair of a set of encodings, text in the source encoding (valid, then
// with bytes struck at random) is converted with the fast paths and without,
// whole and through small output pieces, and both must give the same bytes,
// the same characters to the hook and the same error at the same place.  The
// fast conversion hands the characters to the run hooks, the scalar one to
// the hook called per character.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "chset.h"
#include "kernels/kernels.h"
#include "unicode/codecs.h"

namespace {

const char *const kEncodings[] = {"UTF-8",  "UTF-16LE",  "ISO-8859-1", "ASCII",  "CP1252", "ISO-8859-15",
                                  "KOI8-R", "EUC-JP",    "SHIFT_JIS",  "GB18030", "CP949",
                                  "BIG5",   "ISO-2022-JP", "UTF-7",    "EUC-JISX0213"};

const char kText[] =
    "Plain ASCII text, long enough to fill runs of eight and sixteen bytes.\n"
    "Gr\u00fc\u00dfe aus K\u00f6ln \u20ac \u201cquoted\u201d\t\u00e9t\u00e9.\n"
    "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451.\n"
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3002\uff8a\uff9d\n"
    "\u543e\u8f29\u306f\u732b\u3067\u3042\u308b\u3002\u540d\u524d\u306f\u307e\u3060\u7121\u3044\u3002"
    "\u3069\u3053\u3067\u751f\u308c\u305f\u304b\u3068\u3093\u3068\u898b\u5f53\u304c\u3064\u304b\u306c\u3002"
    "\u4f55\u3067\u3082\u8584\u6697\u3044\u6240\u3067\u30cb\u30e3\u30fc\u30cb\u30e3\u30fc\u6ce3\u3044\u3066\u3044\u305f\u3002\n"
    "\u4e2d\u6587\u7684\u6587\u672c\uff0c\u7b80\u4f53\u5b57\u3002\n"
    "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8.\U0001F600\U00020000 end\n";

struct Outcome {
  std::string out;
  std::vector<unsigned> hooked;
  int err = 0;
  size_t position = 0;
  bool operator==(const Outcome &) const = default;
};

void hook(unsigned int uc, void *data) { static_cast<Outcome *>(data)->hooked.push_back(uc); }
void run_hook(const unsigned int *chars, size_t n, void *data) {
  auto &hooked = static_cast<Outcome *>(data)->hooked;
  hooked.insert(hooked.end(), chars, chars + n);
}
void latin1_run_hook(const char *bytes, size_t n, void *data) {
  auto &hooked = static_cast<Outcome *>(data)->hooked;
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);  // the characters' numbers
  hooked.insert(hooked.end(), b, b + n);
}

void utf8_run_hook(const char *bytes, size_t n, void *data) {
  auto &hooked = static_cast<Outcome *>(data)->hooked;
  std::vector<char32_t> chars(n);
  chset::CodecState s{};
  const chset::DecodeResult r = chset::utf8_codec.decode(s, chset::utf8_codec.data,
                                                         reinterpret_cast<const uint8_t *>(bytes), n,
                                                         chars.data(), nullptr, n);
  EXPECT_EQ(r.consumed, n) << "a run that is not whole, well-formed UTF-8";
  hooked.insert(hooked.end(), chars.begin(), chars.begin() + r.produced);
}

// Converts INPUT in one call per output piece of PIECE bytes (0: room for all).
Outcome convert(const char *to, const char *from, const std::string &input, size_t piece,
            bool discard, bool runs) {
  Outcome run;
  libchset_t cd = libchset_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << from << " -> " << to;
  if (cd == reinterpret_cast<libchset_t>(-1)) return run;
  chset_hooks hooks = {hook, nullptr, &run};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  chset_run_hook run_hooks = {run_hook, latin1_run_hook, &run};
  chset_utf8_hook utf8_hook = {utf8_run_hook, &run};
  if (runs) libchsetctl(cd, CHSET_SET_RUN_HOOK, &run_hooks);
  if (runs) libchsetctl(cd, CHSET_SET_UTF8_HOOK, &utf8_hook);
  int one = 1;
  if (discard) libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  const char *in = input.data();
  size_t inleft = input.size();
  std::vector<char> room(piece ? piece : 8 * input.size() + 64);
  while (true) {
    char *out = room.data();
    size_t outleft = room.size();
    size_t r = libchset(cd, &in, &inleft, &out, &outleft);
    run.out.append(room.data(), out - room.data());
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG && out != room.data()) continue;
    run.err = errno;
    run.position = in - input.data();
    break;
  }
  libchset_close(cd);
  return run;
}

// TEXT in ENCODING, dropping what it lacks.
std::string encoded(const char *encoding, const std::string &text) {
  std::string target = std::string(encoding) + "//IGNORE";
  libchset_t cd = libchset_open(target.c_str(), "UTF-8");
  std::string out(8 * text.size() + 64, '\0');
  const char *in = text.data();
  size_t inleft = text.size();
  char *o = out.data();
  size_t outleft = out.size();
  libchset(cd, &in, &inleft, &o, &outleft);
  libchset(cd, nullptr, nullptr, &o, &outleft);
  libchset_close(cd);
  out.resize(out.size() - outleft);
  return out;
}

TEST(FastPaths, GiveWhatTheCodecsGive) {
  std::string text;
  while (text.size() < 6000) text += kText;  // several blocks of the loop
  uint32_t seed = 1;
  for (const char *from : kEncodings) {
    const std::string valid = encoded(from, text);
    auto break_now_and_then = [&seed](std::string s) {
      for (size_t k = 0; k < s.size(); k += 37 + (seed = seed * 1103515245u + 12345u) % 200)
        s[k] = static_cast<char>(seed >> 16);
      return s;
    };
    const std::string broken = break_now_and_then(valid);
    // The lines joined: runs of each script as long as its lines together.
    std::string joined = text;
    std::erase(joined, '\n');
    const std::string long_runs = break_now_and_then(encoded(from, joined));
    // Every byte as a lead, before trails at the edges of their ranges.
    std::string edges;
    for (int b0 = 0x80; b0 <= 0xFF; b0++)
      for (int b1 : {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0x41, 0xE3})
        for (int b2 : {0x80, 0xBF, 0x0A})
          edges += {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
                    '\x80', '\xBF', 'a'};
    edges = valid.substr(0, 3000) + edges + valid.substr(0, 3000);
    // More characters of a block held back from the hooks than a stretch
    // of them holds, then long runs.
    std::string astral;
    for (int k = 0; k < 1100; k++) astral += "\U0001F600";
    astral = encoded(from, astral + std::string(3000, 'a') + text.substr(0, 2000));
    const std::string *const inputs[] = {&valid, &broken, &edges, &astral, &long_runs};
    for (const char *to : kEncodings)
      for (const std::string *input : inputs)
        for (size_t piece : {size_t{0}, size_t{1000}, size_t{7}})
          for (bool discard : {false, true}) {
            chset::set_fast_paths(true);
            const Outcome fast = convert(to, from, *input, piece, discard, true);
            chset::set_fast_paths(false);
            const Outcome scalar = convert(to, from, *input, piece, discard, false);
            chset::set_fast_paths(true);
            ASSERT_TRUE(fast == scalar)
                << from << " -> " << to << (input == &valid ? " valid" : input == &broken ? " broken" : input == &edges ? " edges" : input == &astral ? " astral" : " long runs") << ", pieces "
                << piece << (discard ? ", discarding" : "") << ": " << fast.out.size() << " vs "
                << scalar.out.size() << " bytes, error " << fast.err << " at " << fast.position
                << " vs " << scalar.err << " at " << scalar.position;
          }
  }
}

// A long run of two-byte codes in ISO-2022-JP with one code that is no
// character, or a byte out of their range, at every place of the first
// windows: each stops the run there, as without the fast paths.
TEST(FastPaths, TwoByteRunsStopAtEachCodeTheyCannotTake) {
  for (const std::string &flaw : {std::string("\x29\x21"), std::string("\x30\x0A")})
    for (size_t place = 0; place < 80; place++) {
      std::string input = "\x1B$B";
      for (size_t k = 0; k < 100; k++) input += k == place ? flaw : std::string("\x30\x21");
      input += "\x1B(B";
      for (bool discard : {false, true}) {
        chset::set_fast_paths(true);
        const Outcome fast = convert("UTF-8", "ISO-2022-JP", input, 0, discard, true);
        chset::set_fast_paths(false);
        const Outcome scalar = convert("UTF-8", "ISO-2022-JP", input, 0, discard, false);
        chset::set_fast_paths(true);
        ASSERT_TRUE(fast == scalar) << "code " << place << (discard ? ", discarding" : "");
      }
    }
}

}  // namespace
