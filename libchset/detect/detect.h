// Telling the encoding of a sample of text: the pieces of chset_detect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"

namespace chset::detect {

// A sample: the first LEN bytes of an input; COMPLETE when they are all of it
// (else a character may be cut at the end).
struct Sample {
  const uint8_t *bytes;
  size_t len;
  bool complete;
};

// signals.cpp: what the bytes alone tell for certain.  Each returns the
// canonical name of the encoding, or null when its signal is absent or the
// encoding's strict decoder does not accept the sample.
// A byte-order mark of UTF-8, UTF-16 or UTF-32; names the form that drops it.
const char *by_byte_order_mark(const Sample &s);
// UTF-32 or UTF-16 in either byte order without a mark, by the places of
// their zero bytes.
const char *by_zero_bytes(const Sample &s);
// Seven-bit text with the escape sequences of ISO-2022-JP, -KR or -CN, or
// the shifts of HZ.
const char *by_escapes(const Sample &s);
// Well-formed UTF-8, pure ASCII included.
const char *by_utf8(const Sample &s);

// plausibility.cpp: decoding a sample with a strict decoder and weighing the
// text it gives.
// The encoding's decoder accepts the whole sample (at its end, a character
// cut off by the end of an incomplete sample).
bool accepts(const Encoding &e, const Sample &s);
// What speaks against the sample being text in E: control characters,
// symbols inside words, letters of two scripts or of the wrong case inside a
// word, marks after nothing they could mark.  0 for clean text; a negative
// number when E's decoder rejects the sample.
long implausibility(const Encoding &e, const Sample &s);

// models.cpp: the language models' guess, with the encodings it may be
// confused with.  The guess's canonical name (null for none) and its
// family: the encodings that text of the same languages comes in, in order
// of preference (the supersets that real files use first), the guess among
// them.  Returns the number of family members written to FAMILY (at most
// max_family).
constexpr size_t max_family = 8;
size_t model_guess(const Sample &s, const char **guess, const Encoding *family[max_family]);
// Every member of every family, in order: the candidates when the models'
// guess comes to nothing.  Returns their number (at most max_members).
constexpr size_t max_members = 64;
size_t all_families(const Encoding *members[max_members]);

}  // namespace chset::detect
