// Looks names up the way a caller's command line hands them over: any bytes,
// any length, with or without suffixes.  A name opens exactly when it
// canonicalizes to something other than itself; the canonical name opens
// too and is its own canonical name; flipping the case of ASCII letters
// changes neither.  A failed open says EINVAL.
//
// Input layout: mode byte, then the name bytes.  Mode bit 0 set: the name
// is a listed name (chosen by the next byte) with the rest of the input
// mixed in: bits 1-2 say where (after it, before it, as its case pattern).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

namespace {

const std::vector<std::string> &listed() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    libchsetlist(
        [](unsigned int n, const char *const *names, void *data) {
          for (unsigned i = 0; i < n; i++)
            static_cast<std::vector<std::string> *>(data)->push_back(names[i]);
          return 0;
        },
        &v);
    return v;
  }();
  return all;
}

[[noreturn]] void fail(const std::string &name, const char *what) {
  std::fprintf(stderr, "name of %zu bytes \"%s\": %s\n", name.size(), name.c_str(), what);
  std::abort();
}

bool opens(const char *to, const char *from) {
  errno = 0;
  libchset_t cd = libchset_open(to, from);
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    if (errno != EINVAL) fail(to, "a failed open does not say EINVAL");
    return false;
  }
  if (libchset_close(cd) != 0) std::abort();
  return true;
}

std::string flip_case(std::string s, const uint8_t *pattern, size_t n) {
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    const bool flip = n ? (pattern[i % n] >> (i / n % 8)) & 1 : i % 2;
    if (!flip) continue;
    if (ch >= 'a' && ch <= 'z') s[i] = static_cast<char>(ch - 32);
    else if (ch >= 'A' && ch <= 'Z') s[i] = static_cast<char>(ch + 32);
  }
  return s;
}

// The checks on one name, as source and as target.
void check(const std::string &name) {
  const char *n = name.c_str();
  const bool as_target = opens(n, "UTF-8");
  const bool as_source = opens("UTF-8", n);
  if (as_target != as_source) fail(name, "opens on one side only");
  const char *canonical = chset_canonicalize(n);
  if (canonical == nullptr) fail(name, "canonicalizes to null");
  if ((canonical != n) != as_target) fail(name, "canonicalizes unlike it opens");
  if (as_target) {
    const std::string c = canonical;
    if (std::strcmp(chset_canonicalize(c.c_str()), c.c_str()) != 0)
      fail(name, "the canonical name is not its own canonical name");
    if (!opens(c.c_str(), c.c_str())) fail(name, "the canonical name does not open");
  }
  const std::string flipped = flip_case(name, nullptr, 0);
  if (flipped != name) {
    const char *f = chset_canonicalize(flipped.c_str());
    if ((f != flipped.c_str()) != as_target) fail(name, "letter case changes whether it opens");
    if (as_target && std::strcmp(f, canonical) != 0)
      fail(name, "letter case changes the canonical name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const unsigned mode = data[0];
  if (!(mode & 1)) {
    // Raw bytes, cut at the first NUL as a C string would be.
    std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
    name.resize(std::strlen(name.c_str()));
    check(name);
    return 0;
  }
  if (size < 2) return 0;
  const auto &names = listed();
  const std::string &base = names[data[1] % names.size()];
  std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
  rest.resize(std::strlen(rest.c_str()));
  std::string name;
  switch (mode >> 1 & 3) {
    case 0: name = base + rest; break;
    case 1: name = rest + base; break;
    default: {
      // Every listed name opens, in any letter case.
      name = flip_case(base, data + 2, size - 2);
      if (!opens(name.c_str(), "UTF-8")) fail(name, "a listed name does not open");
      if (std::strcmp(chset_canonicalize(name.c_str()), chset_canonicalize(base.c_str())) != 0)
        fail(name, "letter case changes the canonical name");
    }
  }
  check(name);
  return 0;
}
