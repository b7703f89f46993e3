// Looks names up the way a caller's command line hands them over: any bytes,
// any length, with or without suffixes.  A name opens exactly when it
// canonicalizes to something other than itself; the canonical name opens
// too and is its own canonical name; flipping the case of ASCII letters
// changes neither.  A failed open says EINVAL.  A bare name (no suffix, not
// "char" or "wchar_t") opens what a reading of the list of its own gives: the
// encoding with a name equal to it ignoring ASCII case, else the one
// encoding with names equal to it ignoring also '-', '_', '.' and space.
//
// Input layout: mode byte, then the name bytes.  Mode bit 0 set: the name
// is a listed name (chosen by the next byte) with the rest of the input
// mixed in: bits 1-2 say where (after it, before it, as its case pattern,
// as separators put between its characters).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

namespace {

std::string fold(const std::string &s, bool drop_separators) {
  std::string out;
  for (char c : s) {
    if (drop_separators && (c == '-' || c == '_' || c == '.' || c == ' ')) continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return out;
}

struct Listed {
  std::string name, canonical;
  std::string exact, loose;  // the name folded for the first and the second try
};

const std::vector<Listed> &listed() {
  static const std::vector<Listed> all = [] {
    std::vector<Listed> v;
    libchsetlist(
        [](unsigned int n, const char *const *names, void *data) {
          for (unsigned i = 0; i < n; i++)
            static_cast<std::vector<Listed> *>(data)->push_back(
                {names[i], names[0], fold(names[i], false), fold(names[i], true)});
          return 0;
        },
        &v);
    return v;
  }();
  return all;
}

bool is_special(const std::string &folded) { return folded == "CHAR" || folded == "WCHAR_T"; }

// What the list says NAME opens: the canonical name, or "" for nothing.
std::string expected_canonical(const std::string &name) {
  const std::string exact = fold(name, false);
  for (const Listed &l : listed())
    if (l.exact == exact) return l.canonical;
  const std::string loose = fold(name, true);
  std::string found;
  for (const Listed &l : listed())
    if (l.loose == loose) {
      if (!found.empty() && found != l.canonical) return "";
      found = l.canonical;
    }
  return found;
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
  if (name.find('/') == std::string::npos && name.size() <= 127 && !is_special(fold(name, false))) {
    const std::string expected = expected_canonical(name);
    if (expected.empty() ? as_target : !as_target || expected != canonical)
      fail(name, "opens other than the list says");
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
  const Listed &entry = names[data[1] % names.size()];
  const std::string &base = entry.name;
  std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
  rest.resize(std::strlen(rest.c_str()));
  std::string name;
  switch (mode >> 1 & 3) {
    case 0: name = base + rest; break;
    case 1: name = rest + base; break;
    case 2: {
      // Every listed name opens, in any letter case.
      name = flip_case(base, data + 2, size - 2);
      if (!opens(name.c_str(), "UTF-8")) fail(name, "a listed name does not open");
      if (std::strcmp(chset_canonicalize(name.c_str()), entry.canonical.c_str()) != 0)
        fail(name, "letter case changes the canonical name");
      break;
    }
    default: {
      // Separators anywhere in a listed name leave its encoding: byte k of
      // the rest puts one of them (its low two bits) before character
      // k of the name, when its bit 2 is set.
      static const char separators[] = {'-', '_', '.', ' '};
      for (size_t k = 0; k < base.size(); k++) {
        if (k < rest.size() && (rest[k] & 4)) name += separators[rest[k] & 3];
        name += base[k];
      }
      if (name.size() <= 127 &&
          std::strcmp(chset_canonicalize(name.c_str()), entry.canonical.c_str()) != 0)
        fail(name, "separators change the encoding of a listed name");
    }
  }
  check(name);
  return 0;
}
