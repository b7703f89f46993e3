// Encoding names: lookup ignoring ASCII case, canonical names, the list.
#pragma once

#include "codec.h"

namespace chset {

// Compares two names, ignoring the case of ASCII letters only.
bool equal_ignoring_ascii_case(const char *a, const char *b);

// The encoding that NAME (or one of its aliases) names, ignoring ASCII case;
// null when none does.  "char" and "wchar_t" are resolved by locale.h.
const Encoding *find_encoding(const char *name);

// Calls VISIT for every encoding, grouped as a reader expects (Unicode,
// European, Semitic, Japanese, Chinese, Korean, others); stops when it
// returns true.
template <typename Visit>
void for_each_encoding(Visit visit);

// The families in the order the list shows them within each group.
inline constexpr const EncodingFamily *all_families[] = {
    &unicode_family, &latin1_family, &sbcs_family,
    &japanese_family, &chinese_family, &korean_family, &gsm_family,
};

template <typename Visit>
void for_each_encoding(Visit visit) {
  constexpr Group groups[] = {Group::unicode,  Group::european, Group::semitic, Group::japanese,
                              Group::chinese,  Group::korean,   Group::other};
  for (Group g : groups)
    for (const EncodingFamily *family : all_families)
      for (size_t i = 0; i < family->count; i++)
        if (family->items[i].group == g && visit(family->items[i])) return;
}

}  // namespace chset
