// Converts the input between two encodings that the input selects, once in
// one call and once streamed in small input and output pieces, and checks
// that both give the same bytes, the same characters to the hook, and the
// same error at the same place.  Output pieces carry guard bytes that must
// stay untouched.
//
// Input layout: from index, to index, mode (stop, discard, fallbacks), seed
// of the piece sizes, then the text.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

namespace {

std::vector<std::string> &names() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> v;
    libchsetlist(
        [](unsigned int n, const char *const *list, void *data) {
          if (n) static_cast<std::vector<std::string> *>(data)->push_back(list[0]);
          return 0;
        },
        &v);
    v.push_back("wchar_t");
    return v;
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
      room.assign(want + 16, '\x5A');
      char *out = room.data();
      size_t outleft = want;
      size_t r = libchset(cd, &in, &inleft, &out, &outleft);
      int err = r == static_cast<size_t>(-1) ? errno : 0;
      for (size_t g = want; g < want + 16; g++)
        if (room[g] != '\x5A') std::abort();  // written past the room it was given
      if (static_cast<size_t>(out - room.data()) != want - outleft) std::abort();
      run.out.append(room.data(), want - outleft);
      if (err == E2BIG) {
        if (out == room.data()) want *= 2;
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
    room.assign(want + 16, '\x5A');
    char *out = room.data();
    size_t outleft = want;
    size_t r = libchset(cd, nullptr, nullptr, &out, &outleft);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    for (size_t g = want; g < want + 16; g++)
      if (room[g] != '\x5A') std::abort();
    run.out.append(room.data(), want - outleft);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const auto &list = names();
  const std::string &from = list[data[0] % list.size()];
  const std::string &to = list[data[1] % list.size()];
  const int mode = data[2] % 3;
  const uint32_t seed = data[3];
  const std::string input(reinterpret_cast<const char *>(data + 4), size - 4);

  libchset_t cd = libchset_open(to.c_str(), from.c_str());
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
  for (const Run *r : {&pieces, &bytes})
    if (r->out != whole.out || r->hooked != whole.hooked || r->err != whole.err ||
        r->position != whole.position) {
      std::fprintf(stderr,
                   "%s -> %s, mode %d: whole gives %zu bytes, %zu characters, error %d at %zu;"
                   " %s gives %zu bytes, %zu characters, error %d at %zu\n",
                   from.c_str(), to.c_str(), mode, whole.out.size(), whole.hooked.size(),
                   whole.err, whole.position, r == &bytes ? "byte by byte" : "in pieces",
                   r->out.size(), r->hooked.size(), r->err, r->position);
      std::abort();
    }
  libchset_close(f.question);
  libchset_close(cd);
  return 0;
}
