// Encoding names: every name of the references opens the encoding it must,
// the second, loose lookup, and that no two encodings share a spelling.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chset.h"
#include "registry.h"

namespace {

const libchset_t kFailed = reinterpret_cast<libchset_t>(-1);

bool opens(const char *to, const char *from) {
  libchset_t cd = libchset_open(to, from);
  if (cd == kFailed) return false;
  libchset_close(cd);
  return true;
}

struct ReferenceName {
  std::string name, encoding, lists;
};

// tests/data/reference_names.tsv: name, canonical name, the lists holding it.
std::vector<ReferenceName> reference_names() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind("/tests/")) + "/tests/data/reference_names.tsv";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<ReferenceName> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    ReferenceName r;
    std::getline(fields, r.name, '\t');
    std::getline(fields, r.encoding, '\t');
    std::getline(fields, r.lists, '\t');
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::vector<std::string>> listed() {
  std::vector<std::vector<std::string>> all;
  libchsetlist(
      [](unsigned int n, const char *const *names, void *data) {
        static_cast<std::vector<std::vector<std::string>> *>(data)->emplace_back(names, names + n);
        return 0;
      },
      &all);
  return all;
}

std::string loose_key(const std::string &name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

TEST(ReferenceNames, EveryNameOpensItsEncoding) {
  const auto rows = reference_names();
  // The web's labels, ICU's names and Python's aliases: several hundred.
  ASSERT_GT(rows.size(), 500u);
  std::set<std::string> lists;
  for (const ReferenceName &r : rows) {
    SCOPED_TRACE(r.name + " (" + r.lists + ")");
    std::stringstream ls(r.lists);
    for (std::string l; std::getline(ls, l, ',');) lists.insert(l);
    EXPECT_STREQ(chset_canonicalize(r.name.c_str()), r.encoding.c_str());
    EXPECT_TRUE(opens(r.name.c_str(), "UTF-8"));
    EXPECT_TRUE(opens("UTF-8", r.name.c_str()));
  }
  EXPECT_EQ(lists, (std::set<std::string>{"whatwg", "iana", "mime", "python"}));
}

TEST(ReferenceNames, NoTwoEncodingsShareALooseSpelling) {
  std::map<std::string, std::string> owner;
  for (const auto &names : listed())
    for (const std::string &n : names) {
      auto [it, fresh] = owner.emplace(loose_key(n), names[0]);
      EXPECT_TRUE(fresh || it->second == names[0])
          << n << " spells both " << it->second << " and " << names[0];
    }
  // The extra names too, also those of encodings still to come.
  for (size_t i = 0; i < chset::extra_names_count; i++)
    for (const char *const *n = chset::extra_names[i].names; *n; n++) {
      auto [it, fresh] = owner.emplace(loose_key(*n), chset::extra_names[i].canonical);
      EXPECT_TRUE(fresh || it->second == chset::extra_names[i].canonical)
          << *n << " spells both " << it->second << " and " << chset::extra_names[i].canonical;
    }
}

TEST(ReferenceNames, ListShowsEveryNameOnceInItsEncodingsLine) {
  for (const auto &names : listed()) {
    EXPECT_LT(names.size(), chset::kMaxNamesPerEncoding) << names[0];
    std::set<std::string> seen;
    for (const std::string &n : names) {
      std::string upper = n;
      for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      EXPECT_TRUE(seen.insert(upper).second) << n << " listed twice for " << names[0];
      EXPECT_STREQ(chset_canonicalize(n.c_str()), names[0].c_str()) << n;
    }
  }
  // Each extra name is listed with its encoding, unless one of the
  // encoding's own names spells it already.
  std::map<std::string, std::set<std::string>> keys;
  for (const auto &names : listed())
    for (const std::string &n : names) keys[names[0]].insert(loose_key(n));
  for (size_t i = 0; i < chset::extra_names_count; i++) {
    const std::string canonical = chset::extra_names[i].canonical;
    if (!keys.count(canonical)) continue;  // still to come
    for (const char *const *n = chset::extra_names[i].names; *n; n++)
      EXPECT_TRUE(keys[canonical].count(loose_key(*n))) << *n;
  }
}

TEST(LooseNames, SecondLookupIgnoresSeparatorsAndCase) {
  struct Row {
    const char *name, *canonical;  // null: unknown
  } rows[] = {
      {"latin-1", "ISO-8859-1"},
      {"UTF_8", "UTF-8"},
      {"utf_16le", "UTF-16LE"},
      {"euc_kr", "EUC-KR"},
      {"windows1252", "CP1252"},
      {"cp-1252", "CP1252"},
      {"mac-cyrillic", "MACCYRILLIC"},
      {"utf 8", "UTF-8"},
      {"U.T.F.-.8", "UTF-8"},
      {"-utf8-", "UTF-8"},
      {"iso_8859_15", "ISO-8859-15"},
      {"shift-jis-2004", "SHIFT_JIS-2004"},
      {"utf8bom", "UTF-8-BOM"},
      // The East Asian encodings reach the program by their canonical names.
      {"x-euc-jp", "EUC-JP"},
      {"gb-2312", "GB2312"},
      {"g_b_k", "GBK"},
      {"euc tw", "EUC-TW"},
      {"big_5", "BIG5"},
      {"cp_949", "CP949"},
      {"jo-hab", "JOHAB"},
      // Other characters are not ignored, nor letters changed.
      {"utf+8", nullptr},
      {"utf/8", nullptr},
      {"utf:8", nullptr},
      {"utf-9", nullptr},
      {"latin1x", nullptr},
      {"", nullptr},
      {"-", nullptr},
      {"- _ .", nullptr},
      {"replacement", nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string("\"") + r.name + "\"");
    const char *got = chset_canonicalize(r.name);
    if (r.canonical) {
      EXPECT_STREQ(got, r.canonical);
      EXPECT_TRUE(opens(r.name, "UTF-8"));
      EXPECT_TRUE(opens("UTF-8", r.name));
    } else {
      EXPECT_EQ(got, r.name);
      EXPECT_FALSE(opens(r.name, "UTF-8"));
      EXPECT_FALSE(opens("UTF-8", r.name));
    }
  }
}

TEST(LooseNames, SuffixesKeepTheirMeaning) {
  EXPECT_STREQ(chset_canonicalize("latin_1//TRANSLIT"), "ISO-8859-1");
  EXPECT_STREQ(chset_canonicalize("utf_8//IGNORE"), "UTF-8");
  EXPECT_TRUE(opens("ascii_//TRANSLIT//IGNORE", "utf_8"));
  // The suffix itself is not spelled loosely.
  EXPECT_FALSE(opens("latin-1//TRANS_LIT", "UTF-8"));
  // Transliteration still applies: "é" becomes "e" in ASCII.
  libchset_t cd = libchset_open("us_ascii//TRANSLIT", "utf_8");
  ASSERT_NE(cd, kFailed);
  const char in[] = "\xc3\xa9";
  const char *inp = in;
  size_t inleft = 2;
  char out[8];
  char *outp = out;
  size_t outleft = sizeof out;
  EXPECT_NE(libchset(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1));
  EXPECT_EQ(std::string(out, outp), "e");
  libchset_close(cd);
}

// A made-up registry in which loose spellings collide: "AB-C" and "A-BC"
// belong to different encodings, "X-Y" and "XY" to one, and the extra name
// "AB_C" to a third.
TEST(LooseNames, ASpellingOfTwoEncodingsNamesNeither) {
  const char *const one_names[] = {"AB-C", "X-Y", "XY", nullptr};
  const char *const two_names[] = {"A-BC", nullptr};
  const char *const three_names[] = {"THREE", nullptr};
  const chset::Codec *codec = chset::find_encoding("UTF-8")->codec;
  const chset::Encoding items[] = {{one_names, codec, chset::Group::other},
                                   {two_names, codec, chset::Group::other},
                                   {three_names, codec, chset::Group::other}};
  const chset::EncodingFamily family = {items, 3};
  const chset::EncodingFamily *const families[] = {&family};
  const char *const three_extra[] = {"AB_C", "T-3", nullptr};
  const char *const absent_extra[] = {"T3", nullptr};
  const chset::ExtraNames extra[] = {{"THREE", three_extra}, {"ABSENT", absent_extra}};
  const chset::Registry r = {families, 1, extra, 2};
  struct Row {
    const char *name;
    const chset::Encoding *expected;
  } rows[] = {
      {"ab-c", &items[0]},   // exact names win
      {"A-BC", &items[1]},
      {"ab_c", &items[2]},   // an exact extra name
      {"abc", nullptr},      // loosely three encodings
      {"a.b.c", nullptr},
      {"x_y", &items[0]},    // loosely two names of one encoding
      {"t 3", &items[2]},    // an extra name whose encoding is absent does not count
      {"three", &items[2]},
      {"four", nullptr},
  };
  for (const Row &row : rows) EXPECT_EQ(chset::find_encoding_in(r, row.name), row.expected) << row.name;
}

TEST(LooseNames, ComparisonSkipsSeparatorsOnBothSides) {
  struct Row {
    const char *a, *b;
    bool equal;
  } rows[] = {
      {"UTF-8", "utf8", true},     {"utf8", "U_T_F_8", true}, {"ISO_8859-1", "iso 8859 1", true},
      {"", "-_. ", true},          {"CP1252", "CP125", false}, {"CP125", "CP1252", false},
      {"UTF-8", "UTF-8-BOM", false}, {"ab", "a+b", false},    {"\xc3\xa9", "\xc3\x89", false},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(chset::equal_loosely(r.a, r.b), r.equal) << r.a << " / " << r.b;
    EXPECT_EQ(chset::equal_loosely(r.b, r.a), r.equal) << r.b << " / " << r.a;
  }
}

}  // namespace
