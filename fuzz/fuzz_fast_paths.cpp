// Holds the conversion loop's bulk kernels against the codecs' own
// functions: converts the input once with the fast paths and once without,
// through the same small input and output pieces, and checks that both give
// the same bytes, the same characters to the hook (a run hook on the fast
// side), and the same error at the same place.
//
// Input layout: from index, to index, mode (stop, discard, fallbacks), seed
// of the piece sizes, then the text.  The first names are the encodings that
// have kernels, so that most inputs reach one.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "chset.h"
#include "kernels/kernels.h"
#include "unicode/codecs.h"

namespace {

const char *const kNames[] = {
    "UTF-8",     "UTF-16LE", "UTF-16BE", "UTF-16", "UCS-4-INTERNAL", "ISO-8859-1", "ASCII",
    "CP1252",    "CP1251",   "KOI8-R",   "EUC-JP", "SHIFT_JIS",      "CP932",      "GB18030",
    "GBK",       "CP949",    "EUC-KR",   "BIG5",   "JOHAB",          "ISO-2022-JP", "UTF-7",
    "EUC-JISX0213", "wchar_t",
};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

struct Run {
  std::string out;
  std::vector<unsigned> hooked;
  int err = 0;
  size_t position = 0;
};

void hook(unsigned int uc, void *data) { static_cast<Run *>(data)->hooked.push_back(uc); }
void run_hook(const unsigned int *chars, size_t n, void *data) {
  auto &hooked = static_cast<Run *>(data)->hooked;
  hooked.insert(hooked.end(), chars, chars + n);
}
void latin1_run_hook(const char *bytes, size_t n, void *data) {
  auto &hooked = static_cast<Run *>(data)->hooked;
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);  // the characters' numbers
  hooked.insert(hooked.end(), b, b + n);
}

// The characters of a run of UTF-8 copied, decoded the plain way; a run
// that is not whole, well-formed characters aborts.
void utf8_run_hook(const char *bytes, size_t n, void *data) {
  auto &hooked = static_cast<Run *>(data)->hooked;
  std::vector<char32_t> chars(n);
  chset::CodecState s{};
  const chset::DecodeResult r = chset::utf8_codec.decode(
      s, chset::utf8_codec.data, reinterpret_cast<const uint8_t *>(bytes), n, chars.data(), nullptr, n);
  if (r.consumed != n) abort();
  hooked.insert(hooked.end(), chars.begin(), chars.begin() + r.produced);
}

void mb_to_uc(const char *, size_t, void (*write)(const unsigned *, size_t, void *), void *arg,
              void *) {
  const unsigned r = 0xFFFD;
  write(&r, 1, arg);
}

void uc_to_mb(unsigned, void (*write)(const char *, size_t, void *), void *arg, void *) {
  write("?", 1, arg);
}

uint32_t next(uint32_t &s) {
  s = s * 1103515245u + 12345u;
  return s >> 16;
}

// RUNS: the characters go to a run hook rather than to the hook per character.
Run convert(libchset_t cd, const std::string &input, uint32_t seed, bool runs) {
  Run run;
  chset_hooks hooks = {hook, nullptr, &run};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  chset_run_hook run_hooks = {run_hook, latin1_run_hook, &run};
  libchsetctl(cd, CHSET_SET_RUN_HOOK, runs ? &run_hooks : nullptr);
  chset_utf8_hook utf8_hook = {utf8_run_hook, &run};
  libchsetctl(cd, CHSET_SET_UTF8_HOOK, runs ? &utf8_hook : nullptr);
  libchset(cd, nullptr, nullptr, nullptr, nullptr);
  const char *in = input.data();
  size_t inleft = input.size();
  std::vector<char> room;
  size_t fed_end = 0;
  while (true) {
    // Pieces of up to 5000 bytes (beyond one block of the loop) and output
    // room of up to 3000 bytes; one call in eight takes all the rest, with
    // room for all of it, so that a call may hold back more characters from
    // the hooks than the loop's blocks do.
    const bool whole = next(seed) % 8 == 0;
    fed_end = whole ? input.size()
                    : std::min(input.size(), static_cast<size_t>(in - input.data()) + 1 + next(seed) % 5000);
    size_t piece = fed_end - (in - input.data());
    size_t want = whole ? 8 * piece + 64 : 1 + next(seed) % 3000;
    room.assign(want, '\0');
    char *out = room.data();
    size_t outleft = want;
    size_t before = piece;
    size_t r = libchset(cd, &in, &piece, &out, &outleft);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    run.out.append(room.data(), want - outleft);
    inleft -= before - piece;
    if (err == E2BIG || (err == EINVAL && fed_end < input.size())) continue;
    if (err) {
      run.err = err;
      run.position = in - input.data();
      return run;
    }
    if (inleft == 0) break;
  }
  char tail[64];
  char *out = tail;
  size_t outleft = sizeof tail;
  if (libchset(cd, nullptr, nullptr, &out, &outleft) == static_cast<size_t>(-1)) {
    run.err = errno;
    run.position = input.size();
  }
  run.out.append(tail, sizeof tail - outleft);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const char *from = kNames[data[0] % kCount];
  const char *to = kNames[data[1] % kCount];
  const int mode = data[2] % 3;
  const uint32_t seed = data[3];
  const std::string input(reinterpret_cast<const char *>(data + 4), size - 4);
  libchset_t cd = libchset_open(to, from);
  if (cd == reinterpret_cast<libchset_t>(-1)) std::abort();
  if (mode == 1) {
    int one = 1;
    libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  } else if (mode == 2) {
    chset_fallbacks fb = {mb_to_uc, uc_to_mb, nullptr, nullptr, nullptr};
    libchsetctl(cd, CHSET_SET_FALLBACKS, &fb);
  }
  chset::set_fast_paths(true);
  Run fast = convert(cd, input, seed, true);
  chset::set_fast_paths(false);
  Run scalar = convert(cd, input, seed, false);
  chset::set_fast_paths(true);
  if (fast.out != scalar.out || fast.hooked != scalar.hooked || fast.err != scalar.err ||
      fast.position != scalar.position) {
    std::fprintf(stderr,
                 "%s -> %s, mode %d: fast paths give %zu bytes, %zu characters, error %d at %zu;"
                 " the codecs give %zu bytes, %zu characters, error %d at %zu\n",
                 from, to, mode, fast.out.size(), fast.hooked.size(), fast.err, fast.position,
                 scalar.out.size(), scalar.hooked.size(), scalar.err, scalar.position);
    std::abort();
  }
  libchset_close(cd);
  return 0;
}
