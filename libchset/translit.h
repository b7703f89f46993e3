// Close equivalents of characters, for targets that lack them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// The generated table (tables/translit.cpp).
extern const size_t translit_count;
extern const char32_t translit_keys[];
extern const uint32_t translit_offsets[];
extern const char32_t translit_pool[];

struct Equivalent {
  const char32_t *chars;
  size_t length;  // 0 when C has no equivalent
};

// The equivalent of C: one or more characters that stand for it.
Equivalent find_equivalent(char32_t c);

}  // namespace chset
