// Suffixes on an encoding name: "UTF-8//TRANSLIT", "ASCII//IGNORE",
// "ASCII//TRANSLIT//IGNORE" (or "//TRANSLIT,IGNORE"), in any order and case.
#pragma once

#include <cstddef>

namespace chset {

struct NameSuffixes {
  bool translit = false;  // replace a character the target lacks by a close equivalent
  bool ignore = false;    // drop what cannot be converted and go on
};

// The longest bare name that is looked up; longer names are unknown.
inline constexpr size_t kMaxNameLength = 127;

// Copies the bare name of NAME (without suffixes) into BARE, which has room
// for kMaxNameLength + 1 bytes, and reads the suffixes into SUFFIXES.
// Returns false when the name is too long or a suffix is unknown.
bool split_name(const char *name, char *bare, NameSuffixes &suffixes);

}  // namespace chset
