// The statistical step: the language models of libuchardet guess an
// encoding, and the guess brings along the encodings that text of the same
// languages comes in, which the models confuse or do not know.
#include <uchardet/uchardet.h>

#include <cstring>

#include "detect.h"
#include "registry.h"

namespace chset::detect {

namespace {

// The models' names that are not ours, and what they stand for; a null
// target for a name with no encoding of ours.
struct Rename {
  const char *theirs;
  const char *ours;
};
constexpr Rename renames[] = {
    {"MAC-CYRILLIC", "MACCYRILLIC"},
    {"UHC", "EUC-KR"},  // CP949 only where EUC-KR's decoder rejects the sample
    {"GB2312", "GB18030"},  // GB18030 holds GBK, which holds GB2312, alike
    {"GBK", "GB18030"},
    {"CP936", "GB18030"},
    {"X-ISO-10646-UCS-4-3412", nullptr},
    {"X-ISO-10646-UCS-4-2143", nullptr},
};

// Encodings of the same languages, in order of preference: the one that
// real files use first, then those whose characters it lacks or places
// elsewhere.
const char *const western[] = {"CP1252", "ISO-8859-15", "ISO-8859-1", nullptr};
const char *const central_european[] = {"CP1250", "ISO-8859-2", "ISO-8859-16", nullptr};
const char *const cyrillic[] = {"CP1251", "KOI8-R", "KOI8-U", "ISO-8859-5", "CP866",
                                "MACCYRILLIC", nullptr};
const char *const greek[] = {"CP1253", "ISO-8859-7", nullptr};
const char *const turkish[] = {"CP1254", "ISO-8859-9", nullptr};
const char *const hebrew[] = {"CP1255", "ISO-8859-8", nullptr};
const char *const arabic[] = {"CP1256", "ISO-8859-6", nullptr};
const char *const baltic[] = {"CP1257", "ISO-8859-13", "ISO-8859-4", nullptr};
const char *const thai[] = {"CP874", "ISO-8859-11", "TIS-620", nullptr};
const char *const korean[] = {"EUC-KR", "CP949", nullptr};
const char *const japanese_sjis[] = {"SHIFT_JIS", "CP932", nullptr};
const char *const traditional_chinese[] = {"BIG5", "BIG5-HKSCS", "CP950", nullptr};
const char *const *const families[] = {
    western, central_european, cyrillic, greek,  turkish,       hebrew,
    arabic,  baltic,           thai,     korean, japanese_sjis, traditional_chinese,
};

const Encoding *ours(const char *theirs) {
  for (const Rename &r : renames)
    if (equal_ignoring_ascii_case(r.theirs, theirs))
      return r.ours != nullptr ? find_encoding(r.ours) : nullptr;
  return find_encoding(theirs);
}

// The models' guess for the sample, by its canonical name; null for none.
// A detector of its own for each call: nothing is shared between threads.
const Encoding *models_guess(const Sample &s) {
  uchardet_t ud = uchardet_new();
  if (ud == nullptr) return nullptr;
  const Encoding *guess = nullptr;
  if (uchardet_handle_data(ud, reinterpret_cast<const char *>(s.bytes), s.len) == 0) {
    uchardet_data_end(ud);
    const char *name = uchardet_get_charset(ud);
    if (name != nullptr && *name != '\0') guess = ours(name);
  }
  uchardet_delete(ud);
  return guess;
}

}  // namespace

size_t all_families(const Encoding *members[max_members]) {
  size_t n = 0;
  for (const char *const *family : families)
    for (const char *const *m = family; *m != nullptr && n < max_members; m++)
      if (const Encoding *e = find_encoding(*m)) members[n++] = e;
  return n;
}

size_t model_guess(const Sample &s, const char **guess, const Encoding *family[max_family]) {
  const Encoding *g = models_guess(s);
  *guess = g != nullptr ? g->names[0] : nullptr;
  if (g == nullptr) return 0;
  for (const char *const *members : families) {
    bool in_it = false;
    for (const char *const *m = members; *m != nullptr; m++) in_it |= find_encoding(*m) == g;
    if (!in_it) continue;
    size_t n = 0;
    for (const char *const *m = members; *m != nullptr && n < max_family; m++)
      if (const Encoding *e = find_encoding(*m)) family[n++] = e;
    return n;
  }
  family[0] = g;
  return 1;
}

}  // namespace chset::detect
