#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chset.h"
#include "registry.h"

namespace chset_test {

namespace {

constexpr size_t kGuard = 16;

// How a session sees the characters: one hook call each, or in runs.
enum class Hooks { each, runs };

// One open descriptor with the hook and the policies of a mode.
struct Session {
  libchset_t cd;
  const char *to;
  std::vector<uint32_t> hooked;

  Session(const char *from, const char *to_, Mode mode, Hooks how = Hooks::each) : to(to_) {
    cd = libchset_open(to, from);
    if (cd == reinterpret_cast<libchset_t>(-1)) {
      ADD_FAILURE() << "cannot open " << from << " -> " << to;
      return;
    }
    chset_hooks hooks{};
    hooks.uc_hook = [](unsigned int uc, void *data) {
      static_cast<Session *>(data)->hooked.push_back(uc);
    };
    hooks.data = this;
    libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
    if (how == Hooks::runs) {
      chset_run_hook runs{};
      runs.uc_run_hook = [](const unsigned int *chars, size_t n, void *data) {
        if (n == 0) ADD_FAILURE() << "an empty run";
        auto &hooked = static_cast<Session *>(data)->hooked;
        hooked.insert(hooked.end(), chars, chars + n);
      };
      runs.latin1_run_hook = [](const char *bytes, size_t n, void *data) {
        if (n == 0) ADD_FAILURE() << "an empty run";
        auto &hooked = static_cast<Session *>(data)->hooked;
        const auto *b = reinterpret_cast<const unsigned char *>(bytes);  // the characters' numbers
        hooked.insert(hooked.end(), b, b + n);
      };
      runs.data = this;
      libchsetctl(cd, CHSET_SET_RUN_HOOK, &runs);
    }
    if (mode == Mode::discard) {
      int on = 1;
      libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &on);
    }
    if (mode == Mode::fallback) {
      chset_fallbacks f{};
      f.mb_to_uc_fallback = byte_fallback;
      f.uc_to_mb_fallback = char_fallback;
      f.data = this;
      libchsetctl(cd, CHSET_SET_FALLBACKS, &f);
    }
  }
  ~Session() {
    if (ok()) libchset_close(cd);
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  bool ok() const { return cd != reinterpret_cast<libchset_t>(-1); }

  // "[XX]" per byte, handed over in two parts.
  static void byte_fallback(const char *in, size_t n,
                            void (*write)(const unsigned int *, size_t, void *), void *arg,
                            void *) {
    static const char digits[] = "0123456789ABCDEF";
    std::vector<unsigned int> text;
    for (size_t i = 0; i < n; i++) {
      unsigned char b = static_cast<unsigned char>(in[i]);
      text.insert(text.end(), {'[', static_cast<unsigned>(digits[b >> 4]),
                               static_cast<unsigned>(digits[b & 15]), ']'});
    }
    write(text.data(), 1, arg);
    write(text.data() + 1, text.size() - 1, arg);
  }

  // "<U+XXXX>" in the target encoding, converted on a descriptor of its own
  // while the call is in progress, handed over in two parts.
  static void char_fallback(unsigned int code, void (*write)(const char *, size_t, void *),
                            void *arg, void *data) {
    auto *s = static_cast<Session *>(data);
    char text[16];
    std::snprintf(text, sizeof text, "<U+%04X>", code);
    libchset_t cd = libchset_open(s->to, "ASCII");
    if (cd == reinterpret_cast<libchset_t>(-1)) return;
    char buf[128];
    const char *in = text;
    size_t inleft = std::strlen(text);
    char *out = buf;
    size_t outleft = sizeof buf;
    bool good = libchset(cd, &in, &inleft, &out, &outleft) != static_cast<size_t>(-1) &&
                libchset(cd, nullptr, nullptr, &out, &outleft) != static_cast<size_t>(-1);
    libchset_close(cd);
    if (!good) return;
    size_t n = sizeof buf - outleft, half = n / 2;
    write(buf, half, arg);
    write(buf + half, n - half, arg);
  }
};

// An output window with guard bytes after it.
struct Window {
  std::vector<unsigned char> bytes;
  unsigned char fill;
  size_t size;
  Window(size_t n, unsigned char f) : bytes(n + kGuard, f), fill(f), size(n) {}
  char *data() { return reinterpret_cast<char *>(bytes.data()); }
  // Checks that nothing past the WRITTEN bytes changed.
  void check(size_t written, const char *what) const {
    for (size_t i = written; i < bytes.size(); i++)
      if (bytes[i] != fill) {
        ADD_FAILURE() << what << ": byte written at " << i << " past the reported " << written;
        return;
      }
  }
};

int call(Session &s, const char **in, size_t *inleft, Window &w, size_t &written,
         size_t &irreversible, bool flush) {
  char *out = w.data();
  size_t outleft = w.size;
  size_t r = flush ? libchset(s.cd, nullptr, nullptr, &out, &outleft)
                   : libchset(s.cd, in, inleft, &out, &outleft);
  int err = r == static_cast<size_t>(-1) ? errno : 0;
  written = w.size - outleft;
  EXPECT_EQ(out, w.data() + written) << "output pointer and count disagree";
  if (!err) irreversible += r;
  return err;
}

size_t ample(const std::string &input) { return 128 * (input.size() + 1); }

// Whether the decoder of FROM holds characters back for the bytes after them.
bool holds_back(const char *from) {
  const chset::Encoding *e = chset::find_encoding(from);
  return e && e->codec->decode_end;
}

// The conversion of INPUT without the flush: what a stream converter has
// written once it has consumed INPUT.  False when that is not known from
// INPUT alone: the call failed, or the decoder holds characters back that
// the bytes after INPUT decide (the flush hands them to the hooks).
bool convert_prefix(const char *from, const char *to, const std::string &input, Mode mode,
                    std::string &out, std::string &flushed) {
  Session s(from, to, mode);
  if (!s.ok()) return false;
  Window w(ample(input), 0xA5);
  const char *in = input.data();
  size_t inleft = input.size(), written, irr = 0;
  int err = call(s, &in, &inleft, w, written, irr, false);
  out.assign(w.data(), written);
  if (err) return false;
  const size_t taken = s.hooked.size();
  Window rest(ample(input), 0xA5);
  const bool ok = call(s, nullptr, nullptr, rest, written, irr, true) == 0 && s.hooked.size() == taken;
  flushed.assign(rest.data(), written);
  return ok;
}

// Converts with output windows of SIZE bytes (FIRST for the first one),
// retrying after each E2BIG as a stream converter does.  Returns false when
// an item cannot fit a window of that size.
bool convert_in_windows(const char *from, const char *to, const std::string &input, Mode mode,
                        size_t first, size_t size, Result &res) {
  Session s(from, to, mode, Hooks::runs);
  if (!s.ok()) return false;
  const char *in = input.data();
  size_t inleft = input.size();
  size_t offered = first;
  bool flushing = false;
  for (unsigned round = 0;; round++) {
    Window w(offered, round % 2 ? 0x5A : 0xA5);
    const char *before = in;
    size_t written;
    int err = call(s, &in, &inleft, w, written, res.irreversible, flushing);
    w.check(written, "windowed output");
    res.out.append(w.data(), written);
    if (err == E2BIG) {
      if (flushing) {
        // The flush writes the characters that the decoder held back one by
        // one, and the bytes back to the initial shift state all at once.
        if (written == 0 && offered == size) return false;
        offered = size;
        continue;
      }
      if (written == 0 && in == before && offered == size) return false;
      // The input stops at a character boundary: what was consumed converts
      // on its own to exactly what was written (unless the last item was
      // told from the bytes after it, as a maximal subpart is).
      std::string expect, flushed;
      size_t pos = static_cast<size_t>(in - input.data());
      if (convert_prefix(from, to, input.substr(0, pos), mode, expect, flushed)) {
        // A decoder that holds may have written the first characters of a
        // sequence of several whose bytes it has not consumed yet; an
        // encoder that holds characters back for the next one writes them
        // once the next one comes, also when that one does not fit (what
        // its flush would write for them).
        std::string got = res.out;
        if (got.size() > expect.size() && got.compare(0, expect.size(), expect) == 0) {
          if (holds_back(from)) got = expect;
          const std::string more = got.substr(expect.size());
          if (flushed.compare(0, more.size(), more) == 0) got = expect;
        }
        EXPECT_EQ(to_hex(got), to_hex(expect)) << "E2BIG at " << pos;
      }
      offered = size;
      continue;
    }
    if (err) {
      res.err = err;
      res.flush_failed = flushing;
      break;
    }
    if (flushing) break;
    flushing = true;
    offered = size;
  }
  res.pos = static_cast<size_t>(in - input.data());
  res.hooked = s.hooked;
  return true;
}

Result split_at(const char *from, const char *to, const std::string &input, Mode mode,
                size_t k, bool &all_succeeded) {
  Result res;
  Session s(from, to, mode, Hooks::runs);
  all_succeeded = true;
  if (!s.ok()) return res;
  const char *in = input.data();
  size_t inleft = k;
  auto run = [&](bool flush) {
    Window w(ample(input), 0xA5);
    size_t written;
    int err = call(s, &in, &inleft, w, written, res.irreversible, flush);
    w.check(written, "split output");
    res.out.append(w.data(), written);
    if (err) all_succeeded = false;
    return err;
  };
  int err = run(false);
  if (err == 0 || err == EINVAL) {
    // Whatever the first call left (an incomplete character) goes ahead of
    // the rest.
    inleft += input.size() - k;
    err = run(false);
    if (err == 0) {
      err = run(true);
      res.flush_failed = err != 0;
    }
  }
  res.err = err;
  res.pos = static_cast<size_t>(in - input.data());
  res.hooked = s.hooked;
  return res;
}

// Stops at the first invalid or unconvertible item, then turns discard mode
// on and goes on from there with the same descriptor, as a caller that
// retries does.
Result stop_then_discard(const char *from, const char *to, const std::string &input) {
  Result res;
  Session s(from, to, Mode::stop);
  if (!s.ok()) return res;
  const char *in = input.data();
  size_t inleft = input.size(), written;
  int err = EILSEQ;
  for (int round = 0; err == EILSEQ && round < 2; round++) {
    if (round == 1) {
      int on = 1;
      libchsetctl(s.cd, CHSET_SET_DISCARD_ILSEQ, &on);
    }
    Window w(ample(input), 0xA5);
    err = call(s, &in, &inleft, w, written, res.irreversible, false);
    res.out.append(w.data(), written);
  }
  // A held character that the flush cannot convert stops it the same way.
  for (int round = 0; err == 0 && round < 2; round++) {
    Window w(ample(input), 0xA5);
    err = call(s, nullptr, nullptr, w, written, res.irreversible, true);
    res.out.append(w.data(), written);
    res.flush_failed = err != 0;
    if (err != EILSEQ || round == 1) break;
    int on = 1;
    libchsetctl(s.cd, CHSET_SET_DISCARD_ILSEQ, &on);
    err = 0;
  }
  res.err = err;
  res.pos = static_cast<size_t>(in - input.data());
  res.hooked = s.hooked;
  return res;
}

}  // namespace

const char *mode_name(Mode m) {
  return m == Mode::stop ? "stop" : m == Mode::discard ? "discard" : "fallback";
}

std::string from_hex(const char *hex) {
  std::string out;
  int nibble = -1;
  for (const char *p = hex; *p; p++) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<char>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

std::string to_hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string utf32be(const std::vector<uint32_t> &cps) {
  std::string out;
  for (uint32_t c : cps)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(c >> shift));
  return out;
}

std::vector<uint32_t> code_points(const char *hex_list) {
  std::vector<uint32_t> out;
  const char *p = hex_list;
  while (*p) {
    char *end;
    unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) {
      p++;
      continue;
    }
    out.push_back(static_cast<uint32_t>(v));
    p = end;
  }
  return out;
}

std::string describe(const Result &r) {
  std::string s = "out [" + to_hex(r.out) + "] err " +
                  (r.err == 0 ? "0" : r.err == EILSEQ ? "EILSEQ" : r.err == EINVAL ? "EINVAL"
                                                                                    : "other") +
                  " pos " + std::to_string(r.pos) + (r.flush_failed ? " (flush)" : "") +
                  " irreversible " + std::to_string(r.irreversible) + " hooked";
  for (uint32_t c : r.hooked) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %04X", c);
    s += buf;
  }
  return s;
}

Result convert_once(const char *from, const char *to, const std::string &input, Mode mode) {
  Result res;
  Session s(from, to, mode);
  if (!s.ok()) return res;
  Window w(ample(input), 0xA5);
  const char *in = input.data();
  size_t inleft = input.size(), written;
  int err = call(s, &in, &inleft, w, written, res.irreversible, false);
  EXPECT_NE(err, E2BIG) << "ample output was not enough";
  w.check(written, "output");
  res.out.assign(w.data(), written);
  if (err == 0) {
    Window fw(ample(input), 0x5A);
    err = call(s, nullptr, nullptr, fw, written, res.irreversible, true);
    fw.check(written, "flush output");
    res.out.append(fw.data(), written);
    res.flush_failed = err != 0;
  }
  res.err = err;
  res.pos = static_cast<size_t>(in - input.data());
  res.hooked = s.hooked;
  return res;
}

Result convert_all_ways(const char *from, const char *to, const std::string &input, Mode mode) {
  const Result once = convert_once(from, to, input, mode);
  const std::string where = std::string(from) + " -> " + to + " (" + mode_name(mode) + ") of [" +
                            to_hex(input) + "]";
  const bool holding = holds_back(from);

  for (size_t k = 0; k <= input.size(); k++) {
    bool all_succeeded;
    Result r = split_at(from, to, input, mode, k, all_succeeded);
    if (!all_succeeded) r.irreversible = once.irreversible;
    // A character that begins with bytes the first call consumed and held
    // (a letter that the second call's tone byte completes) stops the second
    // call at its start: the bytes before are the first call's.
    if (holding && r.err == EILSEQ && !r.flush_failed && r.pos == k && once.pos < k &&
        k - once.pos < chset::kMaxHeldChars)
      r.pos = once.pos;
    if (!(r == once))
      ADD_FAILURE() << where << " split at " << k << ":\n  " << describe(r) << "\n  one-shot: "
                    << describe(once);
  }

  if (mode == Mode::stop && once.err == EILSEQ) {
    Result discarded = convert_once(from, to, input, Mode::discard);
    Result r = stop_then_discard(from, to, input);
    r.irreversible = discarded.irreversible;  // the stopped call's count is lost
    if (!(r == discarded))
      ADD_FAILURE() << where << " stopped, then discarding:\n  " << describe(r)
                    << "\n  discarding throughout: " << describe(discarded);
  }

  const size_t total = once.out.size();
  auto compare_windows = [&](size_t first, size_t size, bool must_fit) {
    Result r;
    if (!convert_in_windows(from, to, input, mode, first, size, r)) {
      if (must_fit) ADD_FAILURE() << where << ": stuck with windows of " << size;
      return;
    }
    r.irreversible = once.irreversible;  // lost in the calls that failed with E2BIG
    if (!(r == once))
      ADD_FAILURE() << where << " windows " << first << "/" << size << ":\n  " << describe(r)
                    << "\n  one-shot: " << describe(once);
  };
  if (total > 0) compare_windows(total - 1, ample(input), true);
  for (size_t size = 1; size <= total + 1; size++) compare_windows(size, size, size >= total);
  return once;
}

}  // namespace chset_test
