#include "registry.h"

#include <cstring>

#include "chset.h"
#include "locale_names.h"
#include "suffixes.h"

namespace chset {

bool equal_ignoring_ascii_case(const char *a, const char *b) {
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return false;
    if (x == 0) return true;
  }
}

const Encoding *find_encoding(const char *name) {
  const Encoding *found = nullptr;
  for (const EncodingFamily *family : all_families) {
    for (size_t i = 0; i < family->count && !found; i++)
      for (const char *const *n = family->items[i].names; *n; n++)
        if (equal_ignoring_ascii_case(*n, name)) {
          found = &family->items[i];
          break;
        }
    if (found) break;
  }
  return found;
}

}  // namespace chset

extern "C" {

CHSET_API int _libchset_version = _LIBCHSET_VERSION;

void libchsetlist(int (*do_one)(unsigned int namescount, const char *const *names, void *data),
                  void *data) {
  chset::for_each_encoding([&](const chset::Encoding &e) {
    unsigned int count = 0;
    while (e.names[count]) count++;
    return do_one(count, e.names, data) != 0;
  });
}

const char *chset_canonicalize(const char *name) {
  if (!name) return "";
  char bare[chset::kMaxNameLength + 1];
  chset::NameSuffixes suffixes;
  if (!chset::split_name(name, bare, suffixes)) return name;
  const char *resolved = chset::resolve_special_name(bare);
  const chset::Encoding *e = chset::find_encoding(resolved ? resolved : bare);
  if (e) return e->names[0];
  // "char" in a locale whose encoding is unknown gives that encoding's name;
  // "wchar_t" and unknown names stand for themselves.
  return resolved ? resolved : name;
}

}  // extern "C"
