// Romanization of the letters of scripts beyond Latin, for targets that lack
// them: a generated table of each letter's ASCII form and class, and the few
// rules by which neighbouring letters change one another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// How a letter's neighbours change its ASCII form (tools/gen_translit.py
// describes each).
enum class RomanClass : uint8_t {
  plain,
  consonant,       // an Indic consonant: its inherent "a" unless a sign follows
  nukta,           // writes nothing and owes the inherent "a" in its place
  sign,            // an Indic vowel sign or virama
  lead_vowel,      // a Thai or Lao vowel written after the consonant after it
  thai_consonant,  // a Thai or Lao consonant, that takes such a vowel
  kana,            // a kana syllable: its vowel gives way to a small kana after it
  kana_palatal,    // ...and a small ya/yu/yo loses its y too (shi + ya = sha)
  small_y,         // the small ya, yu, yo
  small_vowel,     // the small a, i, u, e, o
  sokuon,          // the small tsu: the next consonant written twice
  han,             // a Han character: a space before a next Han character
  repeat,          // the Arabic gemination sign, the iteration marks: the letter before again
  pair_first,      // the first letter of a digraph of one sound (Armenian ու u)
  pair_second,     // ...and its second, that writes the digraph's letters
};

struct RomanRun {
  char32_t first;
  uint16_t count;
  RomanClass cls;
  uint32_t start;  // index of FIRST in roman_index
};

struct RomanForm {
  char32_t c;
  uint16_t at;  // offset in roman_pool
};

struct RomanPair {
  char32_t first;
  char32_t second;
  uint16_t at;  // offset in roman_pool
};

// The generated table (tables/romanize.cpp).
extern const size_t roman_run_count;
extern const RomanRun roman_runs[];
extern const uint16_t roman_index[];
extern const size_t roman_pair_count;
extern const RomanPair roman_pairs[];  // digraphs of one sound
extern const size_t roman_nukta_form_count;
extern const RomanForm roman_nukta_forms[];  // an Indic consonant before a nukta
extern const char roman_pool[];

// The longest romanization of one character.
constexpr size_t kRomanMost = 32;

// "Nothing after it" for romanize's NEXT and PREV.
constexpr char32_t kNoChar = 0;

// Whether C has a romanization that depends on the character after it.
bool romanization_needs_next(char32_t c);

// The romanization of C between PREV and NEXT (kNoChar when there is none),
// written to OUT (room for kRomanMost); its length, or -1 when C has none.
int romanize(char32_t prev, char32_t c, char32_t next, char *out);

// Languages whose users write some Latin letters their own way in ASCII.
enum class LatinConvention : uint8_t { neutral, german, danish_norwegian, swedish };

// The convention of the locale whose LC_CTYPE name is NAME (null: neutral).
LatinConvention latin_convention(const char *name);

// The ASCII form of C under CONVENTION (ä as "ae" in German, ...), with its
// case fitted to the neighbours; its length, or -1 when the convention has
// no form of its own for C.
int convention_form(LatinConvention convention, char32_t prev, char32_t c, char32_t next,
                    char *out);

}  // namespace chset
