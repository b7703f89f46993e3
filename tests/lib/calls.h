// Small ways of driving one descriptor, shared by the tests of the East
// Asian encodings: one call, two calls split at a byte, and a run through an
// output buffer of a given size with guard bytes behind it.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

namespace calls {

const char *const kUcs4 = "UCS-4-INTERNAL";

inline std::string ucs4(const std::u32string &s) {
  return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 4);
}

struct Open {
  libchset_t cd;
  Open(const char *to, const char *from) : cd(libchset_open(to, from)) {
    EXPECT_NE(cd, reinterpret_cast<libchset_t>(-1)) << from << " -> " << to;
  }
  ~Open() {
    if (cd != reinterpret_cast<libchset_t>(-1)) libchset_close(cd);
  }
};

struct Result {
  std::string out;
  int err = 0;          // errno of the call that stopped, 0 when all went through
  size_t consumed = 0;  // input bytes consumed
};

// One call over the whole input into a large buffer; with FLUSH, the return
// to the initial shift state follows a successful call.
inline Result once(libchset_t cd, const std::string &in, bool flush = true) {
  std::vector<char> buf(in.size() * 8 + 64);
  const char *ip = in.data();
  size_t il = in.size();
  char *op = buf.data();
  size_t ol = buf.size();
  Result r;
  if (libchset(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) r.err = errno;
  if (!r.err && flush && libchset(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
    r.err = errno;
  r.consumed = in.size() - il;
  r.out.assign(buf.data(), op);
  return r;
}

inline Result convert(const char *to, const char *from, const std::string &in, bool discard = false) {
  Open o(to, from);
  int on = discard ? 1 : 0;
  libchsetctl(o.cd, CHSET_SET_DISCARD_ILSEQ, &on);
  return once(o.cd, in);
}

// Converts IN in two calls split at SPLIT, carrying over what an incomplete
// first call left, then flushes.
inline Result split_in_two(libchset_t cd, const std::string &in, size_t split) {
  std::string out(in.size() * 8 + 64, '\0');
  char *op = out.data();
  size_t ol = out.size();
  Result r;
  const char *ip = in.data();
  size_t il = split;
  if (libchset(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && errno != EINVAL) {
    r.err = errno;
  } else {
    il += in.size() - split;
    if (libchset(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) r.err = errno;
  }
  if (!r.err && libchset(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) r.err = errno;
  r.consumed = static_cast<size_t>(ip - in.data());
  out.resize(out.size() - ol);
  r.out = out;
  return r;
}

// Converts IN with an output buffer of CAP bytes at a time, checking that
// nothing is written past what a call reports.
inline Result small_output(libchset_t cd, const std::string &in, size_t cap) {
  Result r;
  const char *ip = in.data();
  size_t il = in.size();
  std::vector<char> buf(cap + 8);
  bool input_done = false;
  for (int rounds = 0; rounds < 100000; rounds++) {
    std::memset(buf.data(), 0x5A, buf.size());
    char *op = buf.data();
    size_t ol = cap;
    size_t ret = input_done ? libchset(cd, nullptr, nullptr, &op, &ol)
                            : libchset(cd, &ip, &il, &op, &ol);
    const int err = ret == static_cast<size_t>(-1) ? errno : 0;
    r.out.append(buf.data(), op);
    for (size_t i = static_cast<size_t>(op - buf.data()); i < buf.size(); i++)
      EXPECT_EQ(buf[i], 0x5A) << "written past the reported output";
    if (err == E2BIG) {
      EXPECT_GT(cap - ol, 0u) << "no progress with " << cap << " bytes of room";
      if (cap == ol) break;
      continue;
    }
    if (err) {
      r.err = err;
      break;
    }
    if (input_done) break;
    input_done = true;
  }
  r.consumed = in.size() - il;
  return r;
}

}  // namespace calls
