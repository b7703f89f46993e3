// Several threads convert at once, each on descriptors of its own, with
// hooks, fallbacks and discard mode, while others list and canonicalize
// names and detect encodings.  Every thread's results must equal those of the same conversions
// made alone; run under ThreadSanitizer (run.sh), no report may appear.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "chset.h"

namespace {

// Runs a fixed set of conversions once on the main thread, then repeats them on eight threads
// while four others list names, canonicalize and detect. The inputs and the results made alone are
// complete before the first thread starts and are only read afterwards. Each thread counts its
// mismatches in its own element of a vector, which the main thread reads after joining them all,
// so no lock is needed. Any mismatch makes the exit status 1.
struct Pair {
  const char *from, *to;
  int mode;  // 0 stop, 1 discard, 2 fallbacks
  std::string input;
};

struct Result {
  std::string out;
  unsigned long hooked = 0;
  int err = 0;
  // Compares all three members, so a different number of hook calls or another error counts as a
  // mismatch even when the text is equal.
  bool operator==(const Result &) const = default;
};

void count(unsigned int, void *data) { ++*static_cast<unsigned long *>(data); }

void question(const char *, size_t, void (*write)(const unsigned *, size_t, void *), void *arg,
              void *) {
  const unsigned q = '?';
  write(&q, 1, arg);
}

void unencodable(unsigned, void (*write)(const char *, size_t, void *), void *arg, void *) {
  write("?", 1, arg);
}

// Converts INPUT in pieces of 7 bytes into room of 11, as a stream would.
Result convert(const Pair &p) {
  Result r;
  libchset_t cd = libchset_open(p.to, p.from);
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    std::fprintf(stderr, "%s -> %s does not open\n", p.from, p.to);
    std::exit(1);
  }
  // The counter belongs to this call's own result, so conversions on other threads never touch it.
  // Every return below closes the descriptor first, while r still exists.
  chset_hooks hooks = {count, nullptr, &r.hooked};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  if (p.mode == 1) {
    int one = 1;
    libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  } else if (p.mode == 2) {
    chset_fallbacks fb = {question, unencodable, nullptr, nullptr, nullptr};
    libchsetctl(cd, CHSET_SET_FALLBACKS, &fb);
  }
  // Bytes fed but not yet consumed. The first piece is "line " and two bytes of a three-byte
  // character; those two wait here for the next piece.
  std::string pending;
  size_t fed = 0;
  while (fed < p.input.size() || !pending.empty()) {
    const size_t piece = std::min<size_t>(7, p.input.size() - fed);
    pending.append(p.input, fed, piece);
    fed += piece;
    const char *in = pending.data();
    size_t inleft = pending.size();
    char room[11];
    for (;;) {
      char *out = room;
      size_t outleft = sizeof room;
      size_t n = libchset(cd, &in, &inleft, &out, &outleft);
      r.out.append(room, out - room);
      if (n != static_cast<size_t>(-1)) break;
      // The room is full: its content is saved already and in and inleft have moved on, so the
      // next turn continues with an empty room.
      if (errno == E2BIG) continue;
      // The piece ends inside a character. That is an error only when no input is left to complete
      // it.
      if (errno == EINVAL && fed < p.input.size()) break;
      r.err = errno;
      libchset_close(cd);
      return r;
    }
    pending.erase(0, in - pending.data());
    if (fed == p.input.size() && !pending.empty()) {
      r.err = EINVAL;
      break;
    }
  }
  char room[64];
  char *out = room;
  size_t outleft = sizeof room;
  // A call without input lets an encoding with shift states, such as ISO-2022-JP, write what it
  // needs to end the text.
  if (libchset(cd, nullptr, nullptr, &out, &outleft) == static_cast<size_t>(-1)) r.err = errno;
  r.out.append(room, out - room);
  libchset_close(cd);
  return r;
}

}  // namespace

int main() {
  std::string text;
  for (int i = 0; i < 40; i++)
    text += "line \xe6\x97\xa5\xe6\x9c\xac\xea\xb0\x80 caf\xc3\xa9 \xf0\x9f\x98\x80 \xff\n";
  // The byte 0xFF at the end of each line is never valid in UTF-8, so every mode has something to
  // act on. The one pair in mode 0 stops at the first of them, and its partial output and error
  // are compared like any other result.
  const std::vector<Pair> pairs = {
      {"UTF-8", "ISO-2022-JP", 2, text}, {"UTF-8", "EUC-KR", 1, text},
      {"UTF-8", "UTF-16", 0, text},      {"UTF-8", "ISO-2022-KR", 2, text},
      {"UTF-8", "GB18030", 1, text},     {"UTF-8", "SHIFT_JIS", 2, text},
      {"UTF-8", "UTF-7", 1, text},       {"UTF-8", "ISO-8859-1//TRANSLIT", 1, text},
      {"UTF-8", "KOI8-R", 2, text},      {"UTF-8", "CP1252//TRANSLIT", 1, text},
  };
  std::vector<Result> alone;
  for (const Pair &p : pairs) alone.push_back(convert(p));
  // Detection of each conversion's output, alone.
  std::vector<std::string> told;
  for (const Result &r : alone) {
    const char *name = chset_detect(r.out.data(), r.out.size(), 1);
    told.push_back(name != nullptr ? name : "");
  }

  constexpr int kThreads = 8, kRounds = 20;
  // Elements 0 to 7 belong to the converting threads, 8 to the listing, 9 to the canonicalizing
  // and 10 and 11 to the detecting ones.
  std::vector<int> wrong(kThreads + 4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; round++) {
        // Threads start on different pairs and move on by one each round, so different conversions
        // overlap. With ten pairs, 20 rounds take each thread through every pair twice.
        const size_t k = (t + round) % pairs.size();
        if (!(convert(pairs[k]) == alone[k])) wrong[t]++;
      }
    });
  threads.emplace_back([&] {
    for (int round = 0; round < 200; round++) {
      unsigned long names = 0;
      libchsetlist(
          [](unsigned int n, const char *const *, void *data) {
            *static_cast<unsigned long *>(data) += n;
            return 0;
          },
          &names);
      if (names == 0) wrong[kThreads]++;
    }
  });
  threads.emplace_back([&] {
    for (int round = 0; round < 2000; round++)
      if (std::string(chset_canonicalize("utf8")) != "UTF-8") wrong[kThreads + 1]++;
  });
  for (int t = 0; t < 2; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; round++)
        for (size_t k = 0; k < alone.size(); k++) {
          const char *name = chset_detect(alone[k].out.data(), alone[k].out.size(), round & 1);
          // told was made with a last argument of 1, so only the odd rounds can be compared; the
          // even ones just run the other setting alongside. A null name is mapped as it was when
          // told was filled.
          if ((round & 1) && told[k] != (name != nullptr ? name : "")) wrong[kThreads + 2 + t]++;
        }
    });
  for (std::thread &th : threads) th.join();
  int status = 0;
  for (size_t i = 0; i < wrong.size(); i++)
    if (wrong[i]) {
      std::fprintf(stderr, "thread %zu: %d results differ from the same conversion alone\n", i,
                   wrong[i]);
      status = 1;
    }
  return status;
}
