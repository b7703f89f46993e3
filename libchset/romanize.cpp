/*
 * Writes one character in Latin letters, looking at the character on either side of it. Hangul
 * syllables are worked out by arithmetic; for other characters a table gives a text and a class,
 * and the class decides how the neighbours change the text. Since each call writes for one
 * character, a rule that joins two is split between their calls: one holds letters back and the
 * other supplies them. romanization_needs_next tells when the following character matters.
 * convention_form is a separate path for the few letters that a language spells its own way.
 */
#include "romanize.h"

#include <algorithm>
#include <cstring>

#include "translit.h"

namespace chset {

namespace {

struct Letter {
  const char *text;  // null when the character has no romanization
  RomanClass cls;
};

// The search leaves lo as the number of runs that start at or before C, so the run at lo - 1 is
// the one that can hold it; roman_runs must be sorted by first. A null text means no romanization,
// while an empty one means a known character that writes nothing.
Letter letter(char32_t c) {
  size_t lo = 0, hi = roman_run_count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (roman_runs[mid].first <= c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return {nullptr, RomanClass::plain};
  const RomanRun &r = roman_runs[lo - 1];
  // C lies in the gap after this run.
  if (c - r.first >= r.count) return {nullptr, RomanClass::plain};
  const uint16_t at = roman_index[r.start + (c - r.first)];
  // 0xFFFF marks a character inside a run that has no romanization, so no text may start at that
  // offset of the pool.
  if (at == 0xFFFF) return {nullptr, RomanClass::plain};
  return {roman_pool + at, r.cls};
}

bool has_class(char32_t c, RomanClass cls) {
  const Letter l = letter(c);
  return l.text && l.cls == cls;
}

// Hangul syllables: U+AC00 + (initial * 21 + vowel) * 28 + final.
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;
constexpr int kVowels = 21, kFinals = 28;
constexpr int kInitialSilent = 11;  // ㅇ, no sound at the start of a syllable
// These index the tables below: kInitials[5] is "r", kFinalLetters[8] is "l" and kFinalLetters[4]
// is "n".
constexpr int kInitialRieul = 5, kFinalRieul = 8, kFinalNieun = 4;

// Revised Romanization of Korean.
const char *const kInitials[19] = {"g", "kk", "n", "d", "tt", "r", "m", "b", "pp", "s",
                                   "ss", "", "j", "jj", "ch", "k", "t", "p", "h"};
const char *const kVowelLetters[kVowels] = {"a",  "ae", "ya", "yae", "eo", "e",  "yeo",
                                            "ye", "o",  "wa", "wae", "oe", "yo", "u",
                                            "wo", "we", "wi", "yu", "eu", "ui", "i"};
// A final before a consonant or at the end of a word...
const char *const kFinalLetters[kFinals] = {"",  "k", "k", "k", "n", "n", "n", "t", "l", "k",
                                            "m", "l", "l", "l", "p", "l", "m", "p", "p", "t",
                                            "t", "ng", "t", "t", "k", "t", "p", "t"};
// ...and before a vowel, where it is carried over as the next initial.
const char *const kFinalsBeforeVowel[kFinals] = {"",   "g",  "kk", "ks", "n",  "nj", "n",
                                                 "d",  "r",  "lg", "lm", "lb", "ls", "lt",
                                                 "lp", "r",  "m",  "b",  "ps", "s",  "ss",
                                                 "ng", "j",  "ch", "k",  "t",  "p",  ""};

bool is_hangul(char32_t c) { return c >= kHangulFirst && c <= kHangulLast; }
// Like final_of, this needs a Hangul syllable, since a smaller code point would wrap around in the
// subtraction; callers test is_hangul first.
int initial_of(char32_t s) { return static_cast<int>(s - kHangulFirst) / (kVowels * kFinals); }
int final_of(char32_t s) { return static_cast<int>(s - kHangulFirst) % kFinals; }

// Adds TEXT at OUT[N] and returns the new length. Letters beyond kRomanMost are dropped, and no
// terminator is written.
size_t append(char *out, size_t n, const char *text) {
  while (*text && n < kRomanMost) out[n++] = *text++;
  return n;
}

// For 한 (U+D55C) the index is 10588: initial 10588 / 588 = 18 "h", vowel 378 % 21 = 0 "a", final
// 10588 % 28 = 4 "n", together "han".
size_t hangul(char32_t prev, char32_t s, char32_t next, char *out) {
  const int index = static_cast<int>(s - kHangulFirst);
  const int initial = index / (kVowels * kFinals);
  const int vowel = index / kFinals % kVowels;
  const int final = index % kFinals;
  size_t n = 0;
  // ㄹ after ㄴ or ㄹ is "l" (Silla, dalla), not "r".
  const bool liquid_before = is_hangul(prev) && (final_of(prev) == kFinalRieul ||
                                                 final_of(prev) == kFinalNieun);
  n = append(out, n, initial == kInitialRieul && liquid_before ? "l" : kInitials[initial]);
  n = append(out, n, kVowelLetters[vowel]);
  // The final depends on how the next syllable starts. 국 alone is "guk", but before 어 it is "gug",
  // giving "gugeo". ㄴ before ㄹ becomes "l", and the next call does its half through liquid_before:
  // 신라 is "sil" and then "la".
  if (is_hangul(next) && initial_of(next) == kInitialSilent)
    n = append(out, n, kFinalsBeforeVowel[final]);
  else if (final == kFinalNieun && is_hangul(next) && initial_of(next) == kInitialRieul)
    n = append(out, n, "l");
  else
    n = append(out, n, kFinalLetters[final]);
  return n;
}

bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }

// The first ASCII character that C reads as: itself, the first of its
// romanization or of its equivalent; 0 when none.
char32_t reads_as(char32_t c) {
  if (c < 0x80) return c;
  const Letter l = letter(c);
  // An empty romanization gives no letter to judge by, so the equivalent is tried next.
  if (l.text && *l.text) return static_cast<unsigned char>(l.text[0]);
  const Equivalent e = find_equivalent(c);
  return e.length && e.chars[0] < 0x80 ? e.chars[0] : 0;
}

bool reads_upper(char32_t c) { return is_ascii_upper(reads_as(c)); }
bool reads_letter(char32_t c) { return reads_upper(c) || is_ascii_lower(reads_as(c)); }

// "Sh" for Ш stays so before lower case ("Shchi"), and becomes "SH" within
// upper case ("SHCHI"), as in the word it stands in.
void fit_case(char32_t prev, char32_t next, char *out, size_t n) {
  // Only a capital followed by nothing but lower-case letters is changed; single letters and texts
  // with other signs in them stay as they are.
  if (n < 2 || !is_ascii_upper(out[0])) return;
  for (size_t i = 1; i < n; i++)
    if (!is_ascii_lower(out[i])) return;
  // The next character decides when it reads as a letter. At the end of a word the previous one
  // does, so a final Ш after a capital is "SH", and one with no letter on either side stays "Sh".
  const bool upper = reads_letter(next) ? reads_upper(next) : reads_upper(prev);
  if (!upper) return;
  for (size_t i = 1; i < n; i++) out[i] = static_cast<char>(out[i] - 'a' + 'A');
}

// The letters of consonant C when a nukta follows it (क + ़ = q), or null.
const char *nukta_form(char32_t c) {
  // The binary search needs roman_nukta_forms sorted by c.
  const RomanForm *end = roman_nukta_forms + roman_nukta_form_count;
  const RomanForm *at = std::lower_bound(roman_nukta_forms, end, c,
                                         [](const RomanForm &f, char32_t x) { return f.c < x; });
  return at != end && at->c == c ? roman_pool + at->at : nullptr;
}

// The letters of the digraph FIRST SECOND, or null when they are none.
const char *digraph(char32_t first, char32_t second) {
  for (size_t i = 0; i < roman_pair_count; i++)
    if (roman_pairs[i].first == first && roman_pairs[i].second == second)
      return roman_pool + roman_pairs[i].at;
  return nullptr;
}

// A consonant carries an "a" unless a sign follows, which replaces or removes it. A nukta holds it
// back too, because the nukta's own call sees what comes after and adds the "a" there if it is
// due.
bool cancels_inherent_vowel(char32_t next) {
  const Letter l = letter(next);
  return l.text && (l.cls == RomanClass::sign || l.cls == RomanClass::nukta);
}

}  // namespace

// Must agree with romanize: a class whose branch there looks at NEXT belongs in this list, or its
// characters may be written before their neighbour is known.
bool romanization_needs_next(char32_t c) {
  if (is_hangul(c)) return true;
  const Letter l = letter(c);
  if (!l.text) return false;
  switch (l.cls) {
    case RomanClass::consonant:
    case RomanClass::nukta:
    case RomanClass::lead_vowel:
    case RomanClass::kana:
    case RomanClass::kana_palatal:
    case RomanClass::sokuon:
    case RomanClass::han:
    case RomanClass::pair_first:
      return true;
    default:
      // fit_case may turn such a text into capitals depending on NEXT; a single letter gives it
      // nothing to change.
      return l.text[0] && l.text[1] && is_ascii_upper(l.text[0]);
  }
}

// Returns the number of letters put in OUT, which needs room for kRomanMost and gets no
// terminator. 0 means that the character writes nothing itself, often because a neighbour's call
// writes for it; -1 means that it has no romanization.
int romanize(char32_t prev, char32_t c, char32_t next, char *out) {
  if (is_hangul(c)) return static_cast<int>(hangul(prev, c, next, out));
  const Letter l = letter(c);
  if (!l.text) return -1;
  size_t n = 0;
  switch (l.cls) {
    case RomanClass::consonant:
    case RomanClass::nukta: {
      // A consonant with no dotted form in the table keeps its plain letters.
      const char *dotted = l.cls == RomanClass::consonant && has_class(next, RomanClass::nukta)
                               ? nukta_form(c)
                               : nullptr;
      n = append(out, n, dotted ? dotted : l.text);
      if (!cancels_inherent_vowel(next)) n = append(out, n, "a");
      break;
    }
    case RomanClass::lead_vowel:
      // A Thai leading vowel is written before its consonant but read after it, so it stays silent
      // here and the consonant's call adds it from PREV.
      if (!has_class(next, RomanClass::thai_consonant)) n = append(out, n, l.text);
      break;
    case RomanClass::thai_consonant: {
      n = append(out, n, l.text);
      const Letter before = letter(prev);
      if (before.text && before.cls == RomanClass::lead_vowel) n = append(out, n, before.text);
      break;
    }
    case RomanClass::kana:
    case RomanClass::kana_palatal:
      n = append(out, n, l.text);
      // The small kana brings its own vowel, so the last letter goes: "ki" before small "ya"
      // leaves "k", and the two make "kya". The text of a kana must therefore have at least one
      // letter.
      if (has_class(next, RomanClass::small_y) || has_class(next, RomanClass::small_vowel)) n--;
      break;
    case RomanClass::small_y: {
      const Letter before = letter(prev);
      const bool palatal = before.text && before.cls == RomanClass::kana_palatal;
      // After a palatal kana the "y" is already heard, so it is skipped: "shi" gives "sh", then
      // "ya" gives "a", together "sha".
      n = append(out, n, palatal ? l.text + 1 : l.text);
      break;
    }
    case RomanClass::sokuon: {
      // The consonant of the next kana, twice: "tch" for "ch".
      const Letter after = letter(next);
      const char first = after.text ? after.text[0] : '\0';
      // The test of FIRST itself matters, as strchr would find '\0' at the end of the vowel list.
      // Before a vowel, "y", another sokuon or nothing romanized, the sokuon's own text is
      // written.
      if (first && !std::strchr("aeiouy", first) && after.cls != RomanClass::sokuon)
        out[n++] = first == 'c' ? 't' : first;
      else
        n = append(out, n, l.text);
      break;
    }
    case RomanClass::han:
      n = append(out, n, l.text);
      // The space comes only between two such characters, so none trails at the end of a run or
      // before punctuation.
      if (has_class(next, RomanClass::han)) n = append(out, n, " ");
      break;
    case RomanClass::repeat: {
      const Letter before = letter(prev);
      // Repeats the table text of PREV without regard to its neighbours. After another repeat mark
      // nothing is written, since only one character back is known.
      if (before.text && before.cls != RomanClass::repeat) n = append(out, n, before.text);
      break;
    }
    case RomanClass::pair_first:
      // When the two form a digraph, this call writes nothing and the pair_second call writes the
      // letters of both.
      if (!digraph(c, next)) n = append(out, n, l.text);
      break;
    case RomanClass::pair_second: {
      const char *both = digraph(prev, c);
      n = append(out, n, both ? both : l.text);
      break;
    }
    case RomanClass::plain:
    case RomanClass::sign:
    case RomanClass::small_vowel:
      n = append(out, n, l.text);
      break;
  }
  // Comes last, so that it sees the text as joined from both neighbours.
  fit_case(prev, next, out, n);
  return static_cast<int>(n);
}

LatinConvention latin_convention(const char *name) {
  if (!name) return LatinConvention::neutral;
  auto language = [name](const char *lang) {
    const size_t n = std::strlen(lang);
    // The character after the code must end it, so "de_DE" is German and "den" is not. name[n] can
    // be read because strncmp has just matched n characters before it.
    return std::strncmp(name, lang, n) == 0 &&
           (name[n] == '\0' || name[n] == '_' || name[n] == '.' || name[n] == '@');
  };
  if (language("de")) return LatinConvention::german;
  if (language("da") || language("nb") || language("nn") || language("no"))
    return LatinConvention::danish_norwegian;
  if (language("sv")) return LatinConvention::swedish;
  return LatinConvention::neutral;
}

// Returns the number of letters written, or -1 when the convention has no form of its own for C.
int convention_form(LatinConvention convention, char32_t prev, char32_t c, char32_t next,
                    char *out) {
  struct Form {
    char32_t c;
    const char *text;
  };
  static const Form german[] = {{U'ä', "ae"}, {U'ö', "oe"}, {U'ü', "ue"},
                                {U'Ä', "Ae"}, {U'Ö', "Oe"}, {U'Ü', "Ue"}};
  static const Form danish_norwegian[] = {{U'å', "aa"}, {U'æ', "ae"}, {U'ø', "oe"},
                                          {U'Å', "Aa"}, {U'Æ', "Ae"}, {U'Ø', "Oe"}};
  // As Swedish passports write names.
  static const Form swedish[] = {{U'å', "aa"}, {U'ä', "ae"}, {U'ö', "oe"},
                                 {U'Å', "Aa"}, {U'Ä', "Ae"}, {U'Ö', "Oe"}};
  const Form *forms = convention == LatinConvention::german             ? german
                      : convention == LatinConvention::danish_norwegian ? danish_norwegian
                      : convention == LatinConvention::swedish          ? swedish
                                                                        : nullptr;
  if (!forms) return -1;
  // The same letters decomposed (a and U+0308, as in file names written in
  // decomposed form): the mark writes the second letter, in the case of the
  // base when the word goes on in capitals.
  struct MarkForm {
    LatinConvention convention;
    char32_t mark;
    const char *bases;
    char text;
  };
  static const MarkForm marks[] = {{LatinConvention::german, 0x0308, "aouAOU", 'e'},
                                   {LatinConvention::danish_norwegian, 0x030A, "aA", 'a'},
                                   {LatinConvention::swedish, 0x030A, "aA", 'a'},
                                   {LatinConvention::swedish, 0x0308, "aoAO", 'e'}};
  for (const MarkForm &m : marks) {
    // PREV must be ASCII before it is narrowed to char: U+0161 would otherwise be cut to 0x61 and
    // pass for "a".
    if (m.convention != convention || m.mark != c || prev == kNoChar || prev >= 0x80 ||
        !std::strchr(m.bases, static_cast<char>(prev)))
      continue;
    // The base letter is not written here, only the "e" or "a" after it: A, U+0308 and R add "E",
    // but before a lower-case letter "e" is added.
    const bool upper = is_ascii_upper(prev) && reads_upper(next);
    out[0] = upper ? static_cast<char>(m.text - 'a' + 'A') : m.text;
    return 1;
  }
  // Each of the three tables has six entries; a table of another length needs this bound changed.
  for (size_t i = 0; i < 6; i++) {
    if (forms[i].c != c) continue;
    size_t n = append(out, 0, forms[i].text);
    // Ä becomes "AE" before a capital R and stays "Ae" before a small one.
    fit_case(prev, next, out, n);
    return static_cast<int>(n);
  }
  return -1;
}


}  // namespace chset
