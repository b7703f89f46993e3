// CHSET_FUZZ_POOL narrows the encodings a target draws from to those it
// names, comma-separated, with letter case ignored and a trailing '*'
// standing for any rest: "TSCII,ISCII-*,UTF-8".  Unset or empty, every
// encoding is in the pool.  An input that names an encoding outside the pool
// is passed over, so that a campaign spends its time on the ones it aims at.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace chset_fuzz {

inline bool in_pool(const char *name) {
  static const std::string pool = [] {
    const char *e = std::getenv("CHSET_FUZZ_POOL");
    return std::string(e ? e : "");
  }();
  if (pool.empty()) return true;
  const std::string n(name);
  size_t start = 0;
  while (start <= pool.size()) {
    size_t end = pool.find(',', start);
    if (end == std::string::npos) end = pool.size();
    std::string item = pool.substr(start, end - start);
    const bool prefix = !item.empty() && item.back() == '*';
    if (prefix) item.pop_back();
    if (prefix ? n.size() >= item.size() && strncasecmp(n.c_str(), item.c_str(), item.size()) == 0
               : strcasecmp(n.c_str(), item.c_str()) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Ends the run when the pool names nothing the target knows.
template <class List>
const List &nonempty_pool(const List &list) {
  if (list.empty()) {
    std::fprintf(stderr, "CHSET_FUZZ_POOL names no encoding of this target\n");
    std::exit(1);
  }
  return list;
}

}  // namespace chset_fuzz
