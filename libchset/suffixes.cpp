/*
 * Splits a name at its first "//" into the bare name and the flags set by the words after it,
 * where one unknown word fails the whole name.
 */
#include "suffixes.h"

#include <cstring>

#include "registry.h"

namespace chset {

namespace {

// Reads one suffix word of LENGTH bytes at WORD; an empty word means nothing.
bool read_word(const char *word, size_t length, NameSuffixes &suffixes) {
  char buf[16];
  if (length == 0) return true;
  // Too long for the terminated copy that the comparison reads, so no known word either.
  if (length >= sizeof buf) return false;
  std::memcpy(buf, word, length);
  buf[length] = '\0';
  if (equal_ignoring_ascii_case(buf, "TRANSLIT")) {
    suffixes.translit = true;
    return true;
  }
  if (equal_ignoring_ascii_case(buf, "IGNORE")) {
    suffixes.ignore = true;
    return true;
  }
  return false;
}

}  // namespace

bool split_name(const char *name, char *bare, NameSuffixes &suffixes) {
  suffixes = NameSuffixes{};
  const char *slashes = std::strstr(name, "//");
  const size_t length = slashes ? static_cast<size_t>(slashes - name) : std::strlen(name);
  // BARE must hold kMaxNameLength + 1 bytes, the last for the terminator.
  if (length > kMaxNameLength) return false;
  std::memcpy(bare, name, length);
  bare[length] = '\0';
  if (!slashes) return true;
  // Words are separated by "//" or ",".
  const char *p = slashes + 2;
  while (true) {
    size_t n = std::strcspn(p, "/,");
    if (!read_word(p, n, suffixes)) return false;
    p += n;
    if (*p == '\0') return true;
    if (*p == ',') {
      p++;
    } else if (p[0] == '/' && p[1] == '/') {
      p += 2;
    } else {
      // A lone "/" separates nothing: "X//IGNORE/" fails here, with BARE written and ignore
      // already set.
      return false;
    }
  }
}

}  // namespace chset
