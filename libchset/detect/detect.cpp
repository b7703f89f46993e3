// chset_detect: the certain signals first, then the language models' guess
// and its relatives, kept only when our strict decoders accept the sample,
// and chosen among by how much the decoded text looks like text.
#include "chset.h"
#include "detect.h"

namespace chset::detect {

namespace {

// Among the family, the encoding whose decoding of the sample looks most
// like text; the guess wins a tie, else the earlier member.
const char *most_plausible(const Sample &s, const char *guess, const Encoding *const *family,
                           size_t n) {
  const char *best = nullptr;
  long best_weight = 0;
  for (size_t i = 0; i < n; i++) {
    const long weight = implausibility(*family[i], s);
    if (weight < 0) continue;
    const char *name = family[i]->names[0];
    if (best == nullptr || weight < best_weight || (weight == best_weight && name == guess)) {
      best = name;
      best_weight = weight;
    }
  }
  return best;
}

// The last resort: the code pages of every family compete on how much
// their text reads like text.  Scripts apart, this tells little (one
// Cyrillic code page's text reads much like another's), but more than no
// answer; text that reads badly in all of them stays untold.
const char *best_reading(const Sample &s) {
  const chset::Encoding *members[max_members];
  const size_t n = all_families(members);
  const char *best = nullptr;
  long best_weight = 0;
  for (size_t i = 0; i < n; i++) {
    const long weight = implausibility(*members[i], s);
    if (weight >= 0 && (best == nullptr || weight < best_weight)) {
      best = members[i]->names[0];
      best_weight = weight;
    }
  }
  size_t beyond_ascii = 0;
  for (size_t i = 0; i < s.len; i++) beyond_ascii += s.bytes[i] >= 0x80;
  return best != nullptr && 2 * best_weight <= static_cast<long>(beyond_ascii) ? best : nullptr;
}

const char *detect_sample(const Sample &s) {
  if (const char *name = by_byte_order_mark(s)) return name;
  if (const char *name = by_zero_bytes(s)) return name;
  if (const char *name = by_escapes(s)) return name;
  if (const char *name = by_utf8(s)) return name;
  const char *guess;
  const chset::Encoding *family[max_family];
  const size_t n = model_guess(s, &guess, family);
  return most_plausible(s, guess, family, n);
}

}  // namespace

}  // namespace chset::detect

extern "C" const char *chset_detect(const char *buf, size_t len, int complete) {
  using namespace chset::detect;
  if (buf == nullptr) len = 0;
  const Sample s = {reinterpret_cast<const uint8_t *>(buf), len, complete != 0};
  if (const char *name = detect_sample(s)) return name;
  // A whole input that ends inside a character: told as if more followed,
  // so that its conversion can report the cut where it is.
  const Sample cut = {s.bytes, s.len, false};
  if (s.complete)
    if (const char *name = detect_sample(cut)) return name;
  // The models guessed nothing, or nothing that reads the sample.
  return best_reading(cut);
}
