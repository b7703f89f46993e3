// Converts the input between two encodings that the input selects, once in
// one call and once streamed in small input and output pieces, and checks
// that both give the same bytes, the same characters to the hook, and the
// same error at the same place.  Output pieces carry guard bytes on both
// sides that must stay untouched.
//
// Input layout: from index, to index, mode (the byte modulo 3: stop,
// discard, fallbacks; the byte divided by 3, modulo 3: the target as it is,
// with //TRANSLIT, with //TRANSLIT//IGNORE), seed of the piece sizes (in one
// run also of their bounds), then the text.  Both indexes 255: the text begins with the two canonical names, each ending in
// a NUL.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"
#include "pool.h"
#include "registry.h"

namespace {

std::vector<std::string> &names() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> v;
    libchsetlist(
        [](unsigned int n, const char *const *list, void *data) {
          // CHSET_FUZZ_SKIP names encodings to leave out, for triage:
          // "BIG5,CP950".
          const char *skip = std::getenv("CHSET_FUZZ_SKIP");
          std::string padded = std::string(",") + (skip ? skip : "") + ",";
          if (n && padded.find("," + std::string(list[0]) + ",") == std::string::npos &&
              chset_fuzz::in_pool(list[0]))
            static_cast<std::vector<std::string> *>(data)->push_back(list[0]);
          return 0;
        },
        &v);
    if (chset_fuzz::in_pool("wchar_t")) v.push_back("wchar_t");
    return chset_fuzz::nonempty_pool(v);
  }();
  return all;
}

struct Run {
  std::string out;
  std::vector<unsigned> hooked;
  int err = 0;
  size_t position = 0;  // input offset where the conversion stopped
};

void hook(unsigned int uc, void *data) { static_cast<Run *>(data)->hooked.push_back(uc); }

// Substitutes '?' in the target, converted on a descriptor of its own while
// the main call is in progress.
struct Fallback {
  libchset_t question;  // UCS-4-INTERNAL -> target
};

void mb_to_uc(const char *, size_t n, void (*write)(const unsigned *, size_t, void *), void *arg,
              void *) {
  unsigned r[2] = {'?', static_cast<unsigned>(n)};
  write(r, 1, arg);
}

void uc_to_mb(unsigned, void (*write)(const char *, size_t, void *), void *arg, void *data) {
  auto *f = static_cast<Fallback *>(data);
  const unsigned q = '?';
  const char *in = reinterpret_cast<const char *>(&q);
  size_t inleft = 4;
  char buf[64];
  char *out = buf;
  size_t outleft = sizeof buf;
  libchset(f->question, nullptr, nullptr, nullptr, nullptr);
  if (libchset(f->question, &in, &inleft, &out, &outleft) == static_cast<size_t>(-1)) return;
  if (libchset(f->question, nullptr, nullptr, &out, &outleft) == static_cast<size_t>(-1)) return;
  write(buf, sizeof buf - outleft, arg);
}

// Output room is surrounded by guard bytes that must stay untouched.
constexpr size_t kGuard = 16;

void check_guards(const std::vector<char> &room, size_t want) {
  for (size_t g = 0; g < kGuard; g++)
    if (room[g] != '\x5A' || room[kGuard + want + g] != '\x5A') std::abort();
}

uint32_t next(uint32_t &s) {
  s = s * 1103515245u + 12345u;
  return s >> 16;
}

// Converts INPUT, with input pieces of at most MAXIN bytes and output room of
// at most MAXOUT bytes (0: unlimited), the way a stream converter does.
Run convert(libchset_t cd, const std::string &input, uint32_t seed, size_t maxin, size_t maxout) {
  Run run;
  chset_hooks hooks = {hook, nullptr, &run};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  libchset(cd, nullptr, nullptr, nullptr, nullptr);
  std::string pending;
  size_t fed = 0;       // bytes of INPUT handed over so far
  size_t consumed = 0;  // bytes of INPUT consumed
  std::vector<char> room;
  bool at_end = false;
  while (!at_end) {
    size_t piece = maxin ? 1 + next(seed) % maxin : input.size();
    piece = std::min(piece, input.size() - fed);
    pending.append(input, fed, piece);
    fed += piece;
    const bool last = fed == input.size();
    const char *in = pending.data();
    size_t inleft = pending.size();
    size_t want = maxout ? 1 + next(seed) % maxout : 4 * inleft + 64;
    while (true) {
      room.assign(kGuard + want + kGuard, '\x5A');
      char *const begin = room.data() + kGuard;
      char *out = begin;
      size_t outleft = want;
      size_t r = libchset(cd, &in, &inleft, &out, &outleft);
      int err = r == static_cast<size_t>(-1) ? errno : 0;
      check_guards(room, want);  // nothing written outside the room it was given
      if (static_cast<size_t>(out - begin) != want - outleft) std::abort();
      run.out.append(begin, want - outleft);
      if (err == E2BIG) {
        if (out == begin) want *= 2;
        continue;
      }
      if (err == EINVAL && !last) break;  // more input may complete it
      if (err) {
        run.err = err;
        run.position = consumed + (in - pending.data());
        return run;
      }
      break;
    }
    consumed += in - pending.data();
    pending.erase(0, in - pending.data());
    at_end = last;
  }
  // The final flush, with growing room.
  size_t want = 1;
  while (true) {
    room.assign(kGuard + want + kGuard, '\x5A');
    char *const begin = room.data() + kGuard;
    char *out = begin;
    size_t outleft = want;
    size_t r = libchset(cd, nullptr, nullptr, &out, &outleft);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    check_guards(room, want);
    if (static_cast<size_t>(out - begin) != want - outleft) std::abort();
    run.out.append(begin, want - outleft);
    if (err == E2BIG) {
      want *= 2;
      continue;
    }
    if (err) {
      run.err = err;
      run.position = input.size();
    }
    return run;
  }
}

// Source encodings named in CHSET_FUZZ_SKIP_SOURCES (comma-separated) are
// not converted: fuzz/run.sh sets it, when asked, to the sources of the open
// findings, so that a short run looks for new faults rather than the known.
bool skipped(const std::string &from) {
  static const std::string list = [] {
    const char *e = std::getenv("CHSET_FUZZ_SKIP_SOURCES");
    return e ? "," + std::string(e) + "," : std::string();
  }();
  return !list.empty() && list.find("," + from + ",") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const auto &list = names();
  std::string from = list[data[0] % list.size()];
  std::string to = list[data[1] % list.size()];
  const int mode = data[2] % 3;
  // Romanization looks at the characters around the one it replaces and
  // keeps them across calls: the pieces must not change what it writes.
  static const char *const kSuffixes[] = {"", "//TRANSLIT", "//TRANSLIT//IGNORE"};
  const char *const suffix = kSuffixes[data[2] / 3 % 3];
  const uint32_t seed = data[3];
  std::string input(reinterpret_cast<const char *>(data + 4), size - 4);
  if (data[0] == 0xFF && data[1] == 0xFF) {
    // Both names spelled out at the start of the text, each ending in a NUL:
    // inputs that stay meaningful when the list grows.
    const size_t a = input.find('\0');
    const size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
    if (b == std::string::npos) return 0;
    from = input.substr(0, a);
    to = input.substr(a + 1, b - a - 1);
    input.erase(0, b + 1);
    for (const std::string *n : {&from, &to})
      if (std::find(list.begin(), list.end(), *n) == list.end()) return 0;
  }

  if (skipped(from)) return 0;
  libchset_t cd = libchset_open((to + suffix).c_str(), from.c_str());
  if (cd == reinterpret_cast<libchset_t>(-1)) std::abort();  // every listed name opens
  Fallback f{libchset_open(to.c_str(), "UCS-4-INTERNAL")};
  if (mode == 1) {
    int one = 1;
    libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  } else if (mode == 2) {
    chset_fallbacks fb = {mb_to_uc, uc_to_mb, nullptr, nullptr, &f};
    libchsetctl(cd, CHSET_SET_FALLBACKS, &fb);
  }
  Run whole = convert(cd, input, seed, 0, 0);
  Run pieces = convert(cd, input, seed, 7, 13);
  Run bytes = convert(cd, input, seed, 1, 1);
  // Piece bounds that the input chooses, up to 64 bytes in and 69 out.
  Run chosen = convert(cd, input, seed, 1 + seed % 64, 1 + (seed >> 6) * 17);
  // A character that begins with bytes an earlier call consumed and held
  // back (a letter that the next call's tone byte completes) stops the call
  // at its start, past those bytes.
  const chset::Encoding *source = chset::find_encoding(from.c_str());
  const bool holding = source && source->codec->decode_end;
  auto same_stop = [&](const Run &r) {
    if (r.position == whole.position) return true;
    return holding && r.err == EILSEQ && r.position > whole.position &&
           r.position - whole.position < chset::kMaxHeldChars;
  };
  for (const Run *r : {&pieces, &bytes, &chosen})
    if (r->out != whole.out || r->hooked != whole.hooked || r->err != whole.err || !same_stop(*r)) {
      std::fprintf(stderr,
                   "%s -> %s%s, mode %d: whole gives %zu bytes, %zu characters, error %d at %zu;"
                   " %s gives %zu bytes, %zu characters, error %d at %zu\n",
                   from.c_str(), to.c_str(), suffix, mode, whole.out.size(), whole.hooked.size(),
                   whole.err, whole.position, r == &bytes ? "byte by byte" : r == &pieces ? "in pieces" : "in chosen pieces",
                   r->out.size(), r->hooked.size(), r->err, r->position);
      std::abort();
    }
  libchset_close(f.question);
  libchset_close(cd);
  return 0;
}
