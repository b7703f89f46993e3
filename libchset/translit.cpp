/*
 * Finds a character's equivalent by binary search, so translit_keys must stay sorted ascending.
 */
#include "translit.h"

#include <algorithm>

namespace chset {

Equivalent find_equivalent(char32_t c) {
  const char32_t *end = translit_keys + translit_count;
  const char32_t *at = std::lower_bound(translit_keys, end, c);
  if (at == end || *at != c) return {nullptr, 0};
  const size_t i = static_cast<size_t>(at - translit_keys);
  // The next offset ends the run, so translit_offsets needs translit_count + 1 entries.
  return {translit_pool + translit_offsets[i], translit_offsets[i + 1] - translit_offsets[i]};
}

}  // namespace chset
