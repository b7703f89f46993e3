/*
 * Finds the encoding that a name stands for, and gives an encoding's names back. A lookup goes
 * through the families' own names and then the extra names, which refer to an encoding by its
 * canonical name, names[0]. It ignores only case at first, and separators too when that finds
 * nothing. chset_canonicalize cuts off suffixes and resolves platform names before it looks up.
 */
#include "registry.h"

#include <cstring>
#include <iterator>

#include "chset.h"
#include "locale_names.h"
#include "suffixes.h"

namespace chset {

namespace {

inline unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

inline bool is_separator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

// The encoding of R whose canonical name is CANONICAL, exactly.
const Encoding *by_canonical_name(const Registry &r, const char *canonical) {
  for (size_t f = 0; f < r.family_count; f++)
    for (size_t i = 0; i < r.families[f]->count; i++)
      if (std::strcmp(r.families[f]->items[i].names[0], canonical) == 0)
        return &r.families[f]->items[i];
  return nullptr;
}

// Calls VISIT with each encoding of R that has a name EQUAL finds equal to
// NAME: first for their own names, then for their extra names (an extra
// name of an encoding that R lacks counts for nothing); stops when VISIT
// returns true.
template <typename Equal, typename Visit>
void for_each_match(const Registry &r, const char *name, Equal equal, Visit visit) {
  for (size_t f = 0; f < r.family_count; f++)
    for (size_t i = 0; i < r.families[f]->count; i++)
      for (const char *const *n = r.families[f]->items[i].names; *n; n++)
        if (equal(*n, name)) {
          // The break below ends the search of this encoding's names, so several matching names of
          // its own bring it to VISIT once; the extra names can bring it up again.
          if (visit(&r.families[f]->items[i])) return;
          break;
        }
  for (size_t i = 0; i < r.extra_count; i++)
    for (const char *const *n = r.extra[i].names; *n; n++)
      if (equal(*n, name)) {
        const Encoding *e = by_canonical_name(r, r.extra[i].canonical);
        if (e && visit(e)) return;
        break;
      }
}

}  // namespace

bool equal_ignoring_ascii_case(const char *a, const char *b) {
  for (;; a++, b++) {
    const unsigned char x = upper(static_cast<unsigned char>(*a));
    const unsigned char y = upper(static_cast<unsigned char>(*b));
    if (x != y) return false;
    // Here x equals y, so both strings end together; a shorter string already differed at its
    // terminator, and neither is read past its end.
    if (x == 0) return true;
  }
}

// Separators are skipped at the end as well, so "UTF-8", "utf8" and "utf_8-" are equal, and a name
// of separators alone equals the empty one.
bool equal_loosely(const char *a, const char *b) {
  for (;; a++, b++) {
    while (is_separator(*a)) a++;
    while (is_separator(*b)) b++;
    const unsigned char x = upper(static_cast<unsigned char>(*a));
    const unsigned char y = upper(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

const Encoding *find_encoding_in(const Registry &r, const char *name) {
  const Encoding *found = nullptr;
  for_each_match(r, name, equal_ignoring_ascii_case, [&](const Encoding *e) {
    found = e;
    return true;
  });
  if (found) return found;
  bool ambiguous = false;
  for_each_match(r, name, equal_loosely, [&](const Encoding *e) {
    // Meeting the same encoding again is no ambiguity; a second, different one ends the pass, and
    // the name then finds nothing.
    ambiguous = found && found != e;
    found = e;
    return ambiguous;
  });
  return ambiguous ? nullptr : found;
}

const Encoding *find_encoding(const char *name) {
  static const Registry all = {all_families, std::size(all_families), extra_names,
                               extra_names_count};
  return find_encoding_in(all, name);
}

// NAMES needs room for kMaxNamesPerEncoding pointers; it receives the tables' own strings, the
// canonical name first.
size_t all_names_of(const Encoding &e, const char **names) {
  size_t count = 0;
  while (e.names[count] && count < kMaxNamesPerEncoding) {
    names[count] = e.names[count];
    count++;
  }
  const size_t own = count;
  for (size_t i = 0; i < extra_names_count; i++) {
    if (std::strcmp(extra_names[i].canonical, e.names[0]) != 0) continue;
    for (const char *const *n = extra_names[i].names; *n && count < kMaxNamesPerEncoding; n++) {
      bool spelled = false;
      // An extra name that differs from one of the encoding's own names only in case or separators
      // is left out.
      for (size_t j = 0; j < own && !spelled; j++) spelled = equal_loosely(names[j], *n);
      if (!spelled) names[count++] = *n;
    }
  }
  return count;
}

}  // namespace chset

extern "C" {

CHSET_API int _libchset_version = _LIBCHSET_VERSION;

void libchsetlist(int (*do_one)(unsigned int namescount, const char *const *names, void *data),
                  void *data) {
  chset::for_each_encoding([&](const chset::Encoding &e) {
    // This array is filled anew for each encoding and ends with the visit, so DO_ONE must not keep
    // the pointer to it.
    const char *names[chset::kMaxNamesPerEncoding];
    const size_t count = chset::all_names_of(e, names);
    return do_one(static_cast<unsigned int>(count), names, data) != 0;
  });
}

const char *chset_canonicalize(const char *name) {
  if (!name) return "";
  // BARE ends with this call, so the result is a table's string, the resolved name or the caller's
  // own NAME with its suffixes, but not BARE.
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
