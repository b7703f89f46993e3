// Holds the library against ICU, an independent converter, on the
// encodings whose tables the oracle sweeps show equal to ICU's: the Unicode
// forms with CESU-8, UTF-7-IMAP, BOCU-1 and SCSU, ASCII and ISO-8859-1, the
// Windows code pages and the single-byte encodings generated from ICU, GSM
// 03.38, CP936, GB18030-2005, CP949, CP950, EUC-TW, ISO-2022-CN,
// ISO-2022-CN-EXT, JIS7, JIS8, IBM25546, IBM5478, IBM's EUC and Korean code pages, the
// mainframe EBCDIC encodings with SO/SI and the forms of LMBCS.
// kPairs maps each of our names to ICU's converter.  ICU stops at its first
// error through its stop callbacks (UCNV_TO_U_CALLBACK_STOP,
// UCNV_FROM_U_CALLBACK_STOP); the library converts
// through its C interface, to or from UCS-4-INTERNAL, UTF-8 or UTF-16LE as
// the input chooses, so the conversion loop and its fast paths are held too.
//
// Decoding: the input is decoded by both from the initial state.  Both must
// give the same scalar values up to the first error, and the error at the
// same offset.  Maximal subparts: where a sequence is not well formed the
// two may legitimately take parts of different lengths as the invalid
// sequence (a lead byte alone, or the lead with its trail; at the end of the
// input, the rest as a cut off sequence where the other finds a shorter
// part of it invalid), so neither the length nor the kind of the error
// (invalid, or cut off) is compared: only what both define, the characters
// before the error and the offset where it begins.  In an encoding without
// shift states both then start afresh after the bytes that ICU took as
// invalid, and the comparison goes on to the end of the input; in one with
// shift states it ends at the first error.
//
// Encoding: scalar values from the input (many of them characters that the
// encoding has, read by ICU from the input bytes) are encoded by both.
// Both must refuse the same first character and give the same bytes for the
// characters before it, the return to the initial shift state included;
// then both go on after the refused character from the initial state.
//
// Deviations that the library chose (doc/encodings/, by the names used
// there) are excluded by the table kDeviations: each entry names the
// encoding and the deviation and matches only the place where the two part
// for that reason, and says how the comparison goes on.  Anything else that
// parts them is a finding: the target prints both sides and aborts.
//
// Input layout: encoding index, flags (bit 0: encode; bits 1-2: the other
// side of the library's conversion), then the bytes.  Index 255: the bytes
// begin with the library's canonical name and a NUL.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chset.h"
#include "pool.h"

namespace {

struct Pair {
  const char *ours;    // the library's canonical name
  const char *icu;     // ICU's converter
  bool shift_states;   // no comparison past the first error
  // The library writes the byte-order mark big-endian where ICU's UTF-16
  // and UTF-32 write the machine's order: the encoder is held against ICU's
  // big-endian converter with U+FEFF before the first character.
  const char *icu_encoder = nullptr;
};

const Pair kPairs[] = {
    {"UTF-8", "UTF-8", false},
    {"UTF-16BE", "UTF-16BE", false},
    {"UTF-16LE", "UTF-16LE", false},
    {"UTF-16", "UTF-16", false, "UTF-16BE"},
    {"UTF-32BE", "UTF-32BE", false},
    {"UTF-32LE", "UTF-32LE", false},
    {"UTF-32", "UTF-32", false, "UTF-32BE"},
    {"UTF-16BE-BOM", "UTF-16BE,version=1", false},
    {"UTF-16LE-BOM", "x-UTF-16LE-BOM", false},
    {"ASCII", "US-ASCII", false},
    {"ISO-8859-1", "ISO-8859-1", false},
    {"CESU-8", "CESU-8", false},
    {"UTF-7-IMAP", "IMAP-mailbox-name", true},
    {"BOCU-1", "BOCU-1", true},
    {"SCSU", "SCSU", true},
    {"GSM-03.38-2009", "gsm-03.38-2009", false},
    {"CP949", "windows-949-2000", false},
    {"CP950", "windows-950-2000", false},
    {"CP936", "windows-936-2000", false},
    {"GB18030-2005", "gb18030", false},
    {"EUC-TW", "euc-tw-2014", false},
    {"ISO-2022-CN", "ISO-2022-CN", true},
    {"ISO-2022-CN-EXT", "ISO-2022-CN-EXT", true},
    {"JIS7", "ISO_2022,locale=ja,version=3", true},
    {"JIS8", "ISO_2022,locale=ja,version=4", true},
    {"IBM25546", "ISO_2022,locale=ko,version=1", true},
    {"IBM5478", "ibm-5478_P100-1995", false},
    {"IBM1363", "ibm-1363_P110-1997", false},
    {"IBM1363C", "ibm-1363_P11B-1998", false},
    {"IBM949", "ibm-949_P110-1999", false},
    {"IBM949C", "ibm-949_P11A-1999", false},
    {"IBM970", "ibm-970_P110_P110-2006_U2", false},
    {"IBM971", "ibm-971_P100-1995", false},
    {"IBM33722", "ibm-33722_P120-1999", false},
    {"IBM-EUCJP", "ibm-33722_P12A_P12A-2009_U2", false},
    {"IBM954", "ibm-954_P101-2007", false},
    {"IBM964", "ibm-964_P110-1999", false},
    {"IBM1383", "ibm-1383_P110-1999", false},
    {"IBM930", "ibm-930_P120-1999", true},
    {"IBM939", "ibm-939_P120-1999", true},
    {"IBM1390", "ibm-1390_P110-2003", true},
    {"IBM1399", "ibm-1399_P110-2003", true},
    {"IBM16684", "ibm-16684_P110-2003", false},
    {"IBM933", "ibm-933_P110-1995", true},
    {"IBM1364", "ibm-1364_P110-2007", true},
    {"IBM935", "ibm-935_P110-1999", true},
    {"IBM1388", "ibm-1388_P103-2001", true},
    {"IBM937", "ibm-937_P110-1999", true},
    {"IBM1371", "ibm-1371_P100-1999", true},
    {"LMBCS-1", "LMBCS-1", false},
    {"LMBCS-2", "LMBCS-2", false},
    {"LMBCS-3", "LMBCS-3", false},
    {"LMBCS-4", "LMBCS-4", false},
    {"LMBCS-5", "LMBCS-5", false},
    {"LMBCS-6", "LMBCS-6", false},
    {"LMBCS-8", "LMBCS-8", false},
    {"LMBCS-11", "LMBCS-11", false},
    {"LMBCS-16", "LMBCS-16", false},
    {"LMBCS-17", "LMBCS-17", false},
    {"LMBCS-18", "LMBCS-18", false},
    {"LMBCS-19", "LMBCS-19", false},
    // The single-byte tables from here on: the Windows code pages, whose
    // tables are ICU's where Python's leave bytes undefined, and the
    // tables generated from ICU's.
    {"CP1250", "ibm-5346_P100-1998", false},
    {"CP1251", "ibm-5347_P100-1998", false},
    {"CP1252", "ibm-5348_P100-1997", false},
    {"CP1253", "ibm-5349_P100-1998", false},
    {"CP1254", "ibm-5350_P100-1998", false},
    {"CP1255", "ibm-9447_P100-2002", false},
    {"CP1256", "ibm-9448_X100-2005", false},
    {"CP1257", "ibm-9449_P100-2002", false},
    {"CP1258", "ibm-5354_P100-1998", false},
    {"CP874", "windows-874-2000", false},
    {"CP922", "ibm-922_P100-1999", false},
    {"MACUKRAINE", "x-MacUkraine", false},
    {"ADOBE-STANDARD-ENCODING", "ibm-1276_P100-1995", false},
    {"IBM277", "ibm-277_P100-1995", false},
    {"IBM278", "ibm-278_P100-1995", false},
    {"IBM280", "ibm-280_P100-1995", false},
    {"IBM284", "ibm-284_P100-1995", false},
    {"IBM285", "ibm-285_P100-1995", false},
    {"IBM290", "ibm-290_P100-1995", false},
    {"IBM297", "ibm-297_P100-1995", false},
    {"IBM420", "ibm-420_X120-1999", false},
    {"IBM870", "ibm-870_P100-1995", false},
    {"IBM871", "ibm-871_P100-1995", false},
    {"IBM918", "ibm-918_P100-1995", false},
    {"IBM1047", "ibm-1047_P100-1995", false},
    {"IBM1141", "ibm-1141_P100-1997", false},
    {"IBM1142", "ibm-1142_P100-1997", false},
    {"IBM1143", "ibm-1143_P100-1997", false},
    {"IBM1144", "ibm-1144_P100-1997", false},
    {"IBM1145", "ibm-1145_P100-1997", false},
    {"IBM1146", "ibm-1146_P100-1997", false},
    {"IBM1147", "ibm-1147_P100-1997", false},
    {"IBM1148", "ibm-1148_P100-1997", false},
    {"IBM1149", "ibm-1149_P100-1997", false},
    {"IBM813", "ibm-813_P100-1995", false},
    {"IBM916", "ibm-916_P100-1995", false},
    {"IBM874", "ibm-874_P100-1995", false},
    {"IBM1162", "ibm-1162_P100-1999", false},
    {"IBM851", "ibm-851_P100-1995", false},
    {"IBM867", "ibm-867_P100-1998", false},
    {"IBM868", "ibm-868_P100-1995", false},
    {"IBM901", "ibm-901_P100-1999", false},
    {"IBM902", "ibm-902_P100-1999", false},
    {"IBM4909", "ibm-4909_P100-1999", false},
    {"IBM1250", "ibm-1250_P100-1995", false},
    {"IBM1251", "ibm-1251_P100-1995", false},
    {"IBM1252", "ibm-1252_P100-2000", false},
    {"IBM1253", "ibm-1253_P100-1995", false},
    {"IBM1254", "ibm-1254_P100-1995", false},
    {"IBM1255", "ibm-1255_P100-1995", false},
    {"IBM5351", "ibm-5351_P100-1998", false},
    {"IBM1256", "ibm-1256_P110-1997", false},
    {"IBM5352", "ibm-5352_P100-1998", false},
    {"IBM1257", "ibm-1257_P100-1995", false},
    {"IBM5353", "ibm-5353_P100-1998", false},
    {"IBM1258", "ibm-1258_P100-1997", false},
    {"IBM1051", "ibm-1051_P100-1995", false},
    {"IBM1098", "ibm-1098_P100-1995", false},
    {"IBM1124", "ibm-1124_P100-1996", false},
    {"IBM1129", "ibm-1129_P100-1997", false},
    {"IBM1131", "ibm-1131_P100-1997", false},
    {"IBM1133", "ibm-1133_P100-1997", false},
    {"IBM803", "ibm-803_P100-1999", false},
    {"IBM838", "ibm-838_P100-1995", false},
    {"IBM1025", "ibm-1025_P100-1995", false},
    {"IBM1097", "ibm-1097_P100-1995", false},
    {"IBM1112", "ibm-1112_P100-1995", false},
    {"IBM1122", "ibm-1122_P100-1999", false},
    {"IBM1123", "ibm-1123_P100-1995", false},
    {"IBM1130", "ibm-1130_P100-1997", false},
    {"IBM1132", "ibm-1132_P100-1998", false},
    {"IBM1137", "ibm-1137_P100-1999", false},
    {"IBM4517", "ibm-4517_P100-2005", false},
    {"IBM1153", "ibm-1153_P100-1999", false},
    {"IBM1154", "ibm-1154_P100-1999", false},
    {"IBM1155", "ibm-1155_P100-1999", false},
    {"IBM1156", "ibm-1156_P100-1999", false},
    {"IBM1157", "ibm-1157_P100-1999", false},
    {"IBM1158", "ibm-1158_P100-1999", false},
    {"IBM1160", "ibm-1160_P100-1999", false},
    {"IBM1164", "ibm-1164_P100-1999", false},
    {"IBM5123", "ibm-5123_P100-1999", false},
    {"IBM8482", "ibm-8482_P100-1999", false},
    {"IBM4899", "ibm-4899_P100-1998", false},
    {"IBM4971", "ibm-4971_P100-1999", false},
    {"IBM9067", "ibm-9067_X100-2005", false},
    {"IBM12712", "ibm-12712_P100-1998", false},
    {"IBM16804", "ibm-16804_X110-1999", false},
    {"IBM037-S390", "ibm-37_P100-1995,swaplfnl", false},
    {"IBM1047-S390", "ibm-1047_P100-1995,swaplfnl", false},
    {"IBM1140-S390", "ibm-1140_P100-1997,swaplfnl", false},
    {"IBM1141-S390", "ibm-1141_P100-1997,swaplfnl", false},
    {"IBM1142-S390", "ibm-1142_P100-1997,swaplfnl", false},
    {"IBM1143-S390", "ibm-1143_P100-1997,swaplfnl", false},
    {"IBM1144-S390", "ibm-1144_P100-1997,swaplfnl", false},
    {"IBM1145-S390", "ibm-1145_P100-1997,swaplfnl", false},
    {"IBM1146-S390", "ibm-1146_P100-1997,swaplfnl", false},
    {"IBM1147-S390", "ibm-1147_P100-1997,swaplfnl", false},
    {"IBM1148-S390", "ibm-1148_P100-1997,swaplfnl", false},
    {"IBM1149-S390", "ibm-1149_P100-1997,swaplfnl", false},
    {"IBM1153-S390", "ibm-1153_P100-1999,swaplfnl", false},
    {"IBM12712-S390", "ibm-12712_P100-1998,swaplfnl", false},
    {"IBM16804-S390", "ibm-16804_X110-1999,swaplfnl", false},
};
constexpr size_t kPairCount = sizeof kPairs / sizeof kPairs[0];

// The indexes of the pairs in CHSET_FUZZ_POOL (all of them when it is unset).
const std::vector<size_t> &pool() {
  static const std::vector<size_t> all = [] {
    std::vector<size_t> v;
    for (size_t i = 0; i < kPairCount; i++)
      if (chset_fuzz::in_pool(kPairs[i].ours)) v.push_back(i);
    return chset_fuzz::nonempty_pool(v);
  }();
  return all;
}

// ---------------------------------------------------------------------------
// Deviations

enum class Error { none, invalid, incomplete };
const char *error_name(Error e) {
  return e == Error::none ? "none" : e == Error::invalid ? "invalid" : "incomplete";
}

struct Decoded {
  std::vector<char32_t> chars;
  std::vector<size_t> offsets;  // ICU only: where each character begins
  Error error = Error::none;
  size_t at = 0;      // the offset of the error
  size_t length = 0;  // ICU only: the bytes it took as invalid
};

// Where the two part while decoding: one side reports an error at AT that
// the other reads through.
struct DecodeSplit {
  const uint8_t *in;
  size_t len;
  size_t at;
  bool ours_rejects;  // true: the library reports an error at AT; false: ICU does
  const Decoded &ours, &icu;
};

// resume: both start afresh after AT; stop: the comparison ends at AT;
// prefix: the comparison ends, and only the characters that both give
// before it are compared (the offsets of ICU's characters do not tell).
enum class Verdict { finding, resume, stop, prefix };

// Where the two part while encoding: one side refuses C, the other writes it.
struct EncodeSplit {
  char32_t c;
  bool ours_refuses;
  bool ours_writes_ss3;  // the library writes C alone behind a single shift 3 (ESC O)
  bool icu_drops;        // ICU writes nothing for C, and reports nothing
};

// Where the bytes part while encoding: the first byte at which the outputs
// for the same characters differ.
struct BytesSplit {
  const std::vector<uint8_t> &ours, &icu;
  size_t at;
};

struct Deviation {
  // "*": every encoding; "single-byte": every table of the last part of kPairs;
  // "LMBCS": every form of LMBCS
  const char *encoding;
  const char *name;      // as doc/encodings/ names it
  Verdict (*decode)(const DecodeSplit &) = nullptr;
  bool (*encode)(const EncodeSplit &) = nullptr;
  // With bytes: both outputs are then held to decode to the characters.
  bool (*bytes)(const BytesSplit &) = nullptr;
  char32_t ours = 0, icu = 0;           // a character that the two read differently
  const char *one_way_bytes = nullptr;  // bytes that ICU reads and the library rejects
  const char32_t *chars = nullptr;      // the characters that ENCODE is about (0 ends them)
  bool written_otherwise = false;       // CHARS are written by both, to other codes
  // ICU's reading of a whole input, rewritten as the library reads it
  // where the two read the same bytes as different characters.
  void (*icu_reading)(const uint8_t *in, size_t len, Decoded &icu) = nullptr;
};

// Bytes that ICU reads (one way, or as characters the library leaves out)
// and the library rejects: both go on after the byte.
Verdict one_way_byte(const DecodeSplit &) { return Verdict::resume; }  // bytes checked below

// A byte that ICU reads one way as the substitute control U+001A, which
// some EBCDIC tables give their unassigned bytes, is invalid here: it
// stands for no character.
Verdict filler(const DecodeSplit &s) {
  const size_t k = s.ours.chars.size();
  return s.ours_rejects && k < s.icu.chars.size() && s.icu.chars[k] == 0x1A &&
                 s.icu.offsets[k] == s.at
             ? Verdict::resume
             : Verdict::finding;
}

// Characters that ICU writes and the library refuses, or that the library
// writes one way and ICU refuses.
bool icu_one_way(const EncodeSplit &s) { return s.ours_refuses; }
bool ours_one_way(const EncodeSplit &s) { return !s.ours_refuses; }

// ICU writes nothing for a default-ignorable code point (U+00AD, U+034F,
// U+200B, the tags U+E0000..) that the encoding lacks; the library reports
// it as unconvertible.
bool ignorables_dropped(const EncodeSplit &s) { return s.ours_refuses && s.icu_drops; }

// While shifted out, a C0 control, space or delete is itself here; ICU
// rejects it.
Verdict controls_in_so(const DecodeSplit &s) {
  const uint8_t b = s.in[s.at];
  return !s.ours_rejects && (b <= 0x20 || b == 0x7F) ? Verdict::stop : Verdict::finding;
}

// A single shift belongs to the character after it: the library reports a
// bad or missing character at the ESC N (or ESC O); ICU after the shift, or
// not at all for a lone one.
Verdict single_shift_with_its_character(const DecodeSplit &s) {
  return s.ours_rejects && s.at + 1 < s.len && s.in[s.at] == 0x1B &&
                 (s.in[s.at + 1] == 'N' || s.in[s.at + 1] == 'O')
             ? Verdict::stop
             : Verdict::finding;
}

// The extended form reads and writes CNS planes 3..7; ICU has no
// characters there.  ICU rejects the character behind ESC O.
Verdict planes_3_to_7_read(const DecodeSplit &s) {
  return !s.ours_rejects && s.at >= 2 && s.in[s.at - 2] == 0x1B && s.in[s.at - 1] == 'O'
             ? Verdict::stop
             : Verdict::finding;
}
bool planes_3_to_7_written(const EncodeSplit &s) { return !s.ours_refuses && s.ours_writes_ss3; }

// The encoder writes every character in the set that it is written in from
// the initial state, whatever is designated; ICU first tries the sets
// already designated, so the two may write a character from different sets.
// They part at an escape sequence (a designation or a single shift) on one
// side.
bool set_order(const BytesSplit &s) {
  const auto escape_at = [&](const std::vector<uint8_t> &b) {
    for (size_t e = s.at >= 3 ? s.at - 3 : 0; e <= s.at && e < b.size(); e++)
      if (b[e] == 0x1B) return true;
    return false;
  };
  return escape_at(s.ours) || escape_at(s.icu);
}

// JIS7 and JIS8 read ESC $ ( B as JIS X 0208, as ESC $ B; ICU rejects it.
Verdict long_form_0208(const DecodeSplit &s) {
  return !s.ours_rejects && s.len - s.at >= 4 && std::memcmp(s.in + s.at, "\x1B$(B", 4) == 0
             ? Verdict::stop
             : Verdict::finding;
}

// ESC & @, which announces the 1990 edition of the next designation, is
// an invalid escape here; ICU reads what follows it as JIS X 0208, or
// rejects it, depending on what follows.
Verdict revision_announcer(const DecodeSplit &s) {
  return s.ours_rejects && s.len - s.at >= 2 && s.in[s.at] == 0x1B && s.in[s.at + 1] == '&'
             ? Verdict::stop
             : Verdict::finding;
}

// A line end keeps the sets designated to G0 and G2 here; ICU returns to
// ASCII (but from JIS X 0201 Roman) and forgets G2 there.  ICU's reading is
// redone with the designations in effect written again after each line
// end, its offsets taken back to the input's.
UConverter *converter(const char *name);
Decoded icu_decode(UConverter *c, const uint8_t *in, size_t len);

void designations_kept(UConverter *c, const uint8_t *in, size_t len, Decoded &icu) {
  std::vector<uint8_t> text;
  std::vector<size_t> origin;  // the input offset of each byte of TEXT
  std::vector<uint8_t> g0, g2;
  const auto put = [&](const std::vector<uint8_t> &seq, size_t at) {
    text.insert(text.end(), seq.begin(), seq.end());
    origin.insert(origin.end(), seq.size(), at);
  };
  bool again = false;
  for (size_t i = 0; i < len; i++) {
    text.push_back(in[i]);
    origin.push_back(i);
    if (in[i] == 0x1B) {
      size_t j = i + 1;
      while (j < len && in[j] >= 0x20 && in[j] <= 0x2F) j++;
      if (j > i + 1 && j < len && in[j] >= 0x30 && in[j] <= 0x7E) {
        std::vector<uint8_t> seq(in + i, in + j + 1);
        (in[i + 1] == '.' ? g2 : g0) = seq;
        for (size_t k = i + 1; k <= j; k++) {
          text.push_back(in[k]);
          origin.push_back(k);
        }
        i = j;
      }
    } else if (in[i] == '\n' || in[i] == '\r') {
      const bool kept_by_icu = g0.size() == 3 && g0[1] == '(' && (g0[2] == 'B' || g0[2] == 'J');
      if (!g0.empty() && !kept_by_icu) put(g0, i + 1), again = true;
      if (!g2.empty()) put(g2, i + 1), again = true;
    }
  }
  if (!again) return;
  icu = icu_decode(c, text.data(), text.size());
  for (size_t &o : icu.offsets) o = origin[o];
  icu.at = icu.at < origin.size() ? origin[icu.at] : len;
}
void jis7_lines(const uint8_t *in, size_t len, Decoded &icu) {
  static UConverter *const c = converter("ISO_2022,locale=ja,version=3");
  designations_kept(c, in, len, icu);
}
void jis8_lines(const uint8_t *in, size_t len, Decoded &icu) {
  static UConverter *const c = converter("ISO_2022,locale=ja,version=4");
  designations_kept(c, in, len, icu);
}

// KS C 5601's user-defined rows 0x49 and 0x7E, which ICU reads as the
// Private Use Area in JIS7 and JIS8 and writes there, are not read here.
bool ksc_user_row_char(char32_t c) { return c >= 0xE000 && c <= 0xE0BB; }
Verdict ksc_user_rows_read(const DecodeSplit &s) {
  const size_t k = s.ours.chars.size();
  return s.ours_rejects && k < s.icu.chars.size() && ksc_user_row_char(s.icu.chars[k])
             ? Verdict::stop
             : Verdict::finding;
}
bool ksc_user_rows_written(const EncodeSplit &s) { return s.ours_refuses && ksc_user_row_char(s.c); }

// ICU writes the header ESC $ ) C and nothing more for a default-ignorable
// code point; the library reports it as unconvertible.
bool ignorables_after_header(const EncodeSplit &s) {
  return s.ours_refuses && u_hasBinaryProperty(static_cast<UChar32>(s.c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Text without a character is empty here; ICU writes the header for it.
bool header_without_text(const BytesSplit &s) {
  static const uint8_t header[] = {0x1B, '$', ')', 'C'};
  return s.ours.empty() && s.icu.size() == 4 && std::equal(header, header + 4, s.icu.begin());
}

// While shifted out, controls, space and delete are themselves here, and a
// line feed ends the shift; ICU rejects them, or reads on past a NUL as if
// it had not been there.  ICU's reading is cut at the first of them, and
// only the characters that both give before it are compared.
size_t first_control_in_shift(const uint8_t *in, size_t len) {
  bool shifted = false;
  for (size_t i = 0; i < len; i++) {
    const uint8_t b = in[i];
    if (b == 0x0E) shifted = true;
    else if (b == 0x0F) shifted = false;
    else if (shifted && (b <= 0x20 || b == 0x7F) && b != 0x1B) return i;
  }
  return SIZE_MAX;
}
void controls_in_shift_cut(const uint8_t *in, size_t len, Decoded &icu) {
  const size_t at = first_control_in_shift(in, len);
  if (at == SIZE_MAX || (icu.error != Error::none && icu.at <= at)) return;
  size_t k = 0;
  while (k < icu.chars.size() && icu.offsets[k] < at) k++;
  icu.chars.resize(k);
  icu.offsets.resize(k);
  icu.error = Error::invalid;
  icu.at = at;
  icu.length = 1;
}
Verdict controls_after_so(const DecodeSplit &s) {
  return !s.ours_rejects && first_control_in_shift(s.in, s.len) == s.at ? Verdict::prefix
                                                                        : Verdict::finding;
}

// The first byte of a pair followed by an escape sequence is invalid here;
// ICU reads the escape sequence and goes on, its error (if any) later.
Verdict pair_cut_by_escape(const DecodeSplit &s) {
  return s.ours_rejects && s.at + 1 < s.len && s.in[s.at + 1] == 0x1B ? Verdict::stop
                                                                        : Verdict::finding;
}

// SO before the header ESC $ ) C is invalid here; ICU reads KS X 1001.
Verdict so_before_header(const DecodeSplit &s) {
  return s.ours_rejects && s.in[s.at] == 0x0E ? Verdict::stop : Verdict::finding;
}

// ICU reads an unpaired surrogate (a half of CESU-8, a unit of a UTF-7-IMAP
// run or of SCSU's Unicode mode, a difference of BOCU-1) as that UTF-16
// unit; the library produces scalar values only and rejects it.  ICU's next
// character is the surrogate.  In the stateful forms ICU's offsets of such
// units do not tell where they begin: the characters before are compared
// by count.
bool icu_gives_surrogate(const DecodeSplit &s) {
  const size_t k = s.ours.chars.size();
  return s.ours_rejects && k < s.icu.chars.size() && s.icu.chars[k] >= 0xD800 &&
         s.icu.chars[k] <= 0xDFFF;
}
Verdict lone_surrogate(const DecodeSplit &s) {
  return icu_gives_surrogate(s) ? Verdict::resume : Verdict::finding;
}
Verdict lone_surrogate_in_state(const DecodeSplit &s) {
  return icu_gives_surrogate(s) ? Verdict::prefix : Verdict::finding;
}

// An error inside a UTF-7-IMAP run is reported at the end of the last whole
// character before it (at the "&" when there is none), ICU's where it
// notices it: both must fail, and agree on the characters before.
Verdict run_errors(const DecodeSplit &s) {
  return s.ours.error != Error::none && s.icu.error != Error::none ? Verdict::prefix
                                                                   : Verdict::finding;
}

// LMBCS's UTF-16 group before U+FFFE or U+FFFF, which ICU writes there
// and refuses to read; the library reads the character.
Verdict utf16_fffe_ffff(const DecodeSplit &s) {
  return !s.ours_rejects && s.len - s.at >= 3 && s.in[s.at] == 0x14 && s.in[s.at + 1] == 0xFF &&
                 s.in[s.at + 2] >= 0xFE
             ? Verdict::stop
             : Verdict::finding;
}

// 0x1B at the very end of the input waits for its septet (EINVAL); ICU
// reads it as a space, its last character.
Verdict trailing_escape(const DecodeSplit &s) {
  return s.ours_rejects && s.ours.error == Error::incomplete && s.at + 1 == s.len &&
                 s.in[s.at] == 0x1B && s.icu.error == Error::none &&
                 s.icu.chars.size() == s.ours.chars.size() + 1 && s.icu.chars.back() == 0x20
             ? Verdict::prefix
             : Verdict::finding;
}

// A mark of the other byte order at the start is the character U+FFFE
// here; ICU stops there.
Verdict other_mark(const DecodeSplit &s) {
  return !s.ours_rejects && s.at == 0 && s.len >= 2 &&
                 ((s.in[0] == 0xFF && s.in[1] == 0xFE) || (s.in[0] == 0xFE && s.in[1] == 0xFF))
             ? Verdict::stop
             : Verdict::finding;
}

// The flush writes the reset byte 0xFF when the last character leaves prev
// elsewhere than at its start; ICU writes nothing more.
bool final_reset(const BytesSplit &s) {
  return s.ours.size() == s.icu.size() + 1 && s.at == s.icu.size() && s.ours.back() == 0xFF;
}

// A window tag (SD0..SD7 in single-byte mode, UD0..UD7 in Unicode mode)
// whose offset byte is reserved (0x00, 0xA8..0xF8) is invalid with that
// byte; ICU drops both without an error.
Verdict reserved_offset(const DecodeSplit &s) {
  if (!s.ours_rejects || s.at + 1 >= s.len) return Verdict::finding;
  const uint8_t tag = s.in[s.at], offset = s.in[s.at + 1];
  return ((tag >= 0x18 && tag <= 0x1F) || (tag >= 0xE8 && tag <= 0xEF)) &&
                 (offset == 0 || (offset >= 0xA8 && offset <= 0xF8))
             ? Verdict::stop
             : Verdict::finding;
}

// The encoder never looks at the characters ahead, so that its output does
// not depend on how the input is cut; ICU's does, and chooses other windows
// and modes.
bool no_lookahead(const BytesSplit &) { return true; }

// 0x1B before a septet that has no extension reads, with it, as the
// septet's own character; ICU reads a space and then the septet.  ICU's
// offsets of these spaces do not tell where they begin, so its characters
// are walked along the codes as the library reads them: 0x1B 0x1B is one
// space, 0x1B before an extension one character, any other septet one.
void unknown_extension(const uint8_t *in, size_t len, Decoded &icu) {
  size_t j = 0;  // ICU's character for the code at I
  for (size_t i = 0; i < len && j < icu.chars.size() && in[i] < 0x80; i++, j++) {
    if (in[i] != 0x1B || i + 1 == len || in[i + 1] >= 0x80) continue;
    const uint8_t next = in[i + 1];
    const bool extension = next == 0x0A || next == 0x14 || next == 0x28 || next == 0x29 ||
                           next == 0x2F || next == 0x3C || next == 0x3D || next == 0x3E ||
                           next == 0x40 || next == 0x65 || next == 0x1B;
    if (!extension && j + 1 < icu.chars.size() && icu.chars[j] == 0x20) {
      icu.chars.erase(icu.chars.begin() + static_cast<std::ptrdiff_t>(j));
      icu.offsets.erase(icu.offsets.begin() + static_cast<std::ptrdiff_t>(j));
      icu.offsets[j] = i;
    }
    i++;
  }
}

constexpr char32_t kIbm4517OneWay[] = {0xF8F4, 0xF8F5, 0xF8F6, 0xF8F7, 0};
constexpr char32_t kCp950OneWay[] = {0x00A2, 0x00A3, 0x00A5, 0x2022, 0x203E,
                                     0x223C, 0x2609, 0x2641, 0xFF64, 0};
constexpr char32_t kCp949Singles[] = {0x0080, 0xF8F7, 0};
constexpr char32_t kCp950Singles[] = {0x0080, 0xF8F8, 0};
constexpr char32_t kCp950BoxDrawing[] = {0x2550, 0x255E, 0x2561, 0x256A, 0};
constexpr char32_t kPrivateUseFallback[] = {0xF86F, 0};

const Deviation kDeviations[] = {
    // Named IGNORABLES_DROPPED for the Chinese encodings, "icu drops
    // ignorables" for CP949; ICU's converters do it in every table.
    {.encoding = "*", .name = "IGNORABLES_DROPPED", .encode = ignorables_dropped},
    {.encoding = "single-byte", .name = "Fillers", .decode = filler},
    {.encoding = "IBM4517", .name = "one-way characters left out", .encode = icu_one_way,
     .chars = kIbm4517OneWay},
    {.encoding = "CP949", .name = "cp949 single bytes 0x80 and 0xFF", .decode = one_way_byte,
     .encode = icu_one_way, .one_way_bytes = "\x80\xFF", .chars = kCp949Singles},
    {.encoding = "CP950", .name = "CP950_BYTES_80_FF", .decode = one_way_byte,
     .encode = icu_one_way, .one_way_bytes = "\x80\xFF", .chars = kCp950Singles},
    {.encoding = "CP950", .name = "CP950_ONE_WAY", .encode = ours_one_way, .chars = kCp950OneWay},
    {.encoding = "CP950", .name = "CP950_BOX_DRAWING", .chars = kCp950BoxDrawing,
     .written_otherwise = true},
    {.encoding = "CESU-8", .name = "LONE_SURROGATE", .decode = lone_surrogate},
    {.encoding = "UTF-7-IMAP", .name = "LONE_SURROGATE", .decode = lone_surrogate_in_state},
    {.encoding = "UTF-7-IMAP", .name = "RUN_ERRORS", .decode = run_errors},
    {.encoding = "UTF-16BE-BOM", .name = "OTHER_MARK", .decode = other_mark},
    {.encoding = "UTF-16LE-BOM", .name = "OTHER_MARK", .decode = other_mark},
    {.encoding = "BOCU-1", .name = "FINAL_RESET", .bytes = final_reset},
    {.encoding = "BOCU-1", .name = "LONE_SURROGATE", .decode = lone_surrogate_in_state},
    {.encoding = "SCSU", .name = "LONE_SURROGATE", .decode = lone_surrogate_in_state},
    {.encoding = "SCSU", .name = "RESERVED_OFFSET", .decode = reserved_offset},
    {.encoding = "SCSU", .name = "NO_LOOKAHEAD", .bytes = no_lookahead},
    {.encoding = "GSM-03.38-2009", .name = "TRAILING_ESCAPE", .decode = trailing_escape},
    {.encoding = "GSM-03.38-2009", .name = "UNKNOWN_EXTENSION",
     .icu_reading = unknown_extension},
    {.encoding = "ISO-2022-CN", .name = "GB2312_A3A7", .ours = 0xFF07, .icu = 0x00B4},
    {.encoding = "ISO-2022-CN-EXT", .name = "GB2312_A3A7", .ours = 0xFF07, .icu = 0x00B4},
    {.encoding = "ISO-2022-CN", .name = "CONTROLS_IN_SO", .decode = controls_in_so},
    {.encoding = "ISO-2022-CN-EXT", .name = "CONTROLS_IN_SO", .decode = controls_in_so},
    {.encoding = "ISO-2022-CN", .name = "SS2_WITH_ITS_CHARACTER",
     .decode = single_shift_with_its_character},
    {.encoding = "ISO-2022-CN-EXT", .name = "SS2_WITH_ITS_CHARACTER",
     .decode = single_shift_with_its_character},
    {.encoding = "ISO-2022-CN-EXT", .name = "PLANES_3_TO_7", .decode = planes_3_to_7_read,
     .encode = planes_3_to_7_written},
    {.encoding = "ISO-2022-CN", .name = "SET_ORDER", .bytes = set_order},
    {.encoding = "IBM930", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM939", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM1390", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM1399", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM16684", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM33722", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM-EUCJP", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "IBM954", .name = "private-use fallback", .encode = icu_one_way,
     .chars = kPrivateUseFallback},
    {.encoding = "ISO-2022-CN-EXT", .name = "SET_ORDER", .bytes = set_order},
    {.encoding = "LMBCS", .name = "LONE_SURROGATE", .decode = lone_surrogate_in_state},
    {.encoding = "LMBCS", .name = "UTF16_FFFE_FFFF", .decode = utf16_fffe_ffff},
    // JIS7, JIS8 and IBM25546, by the names of tests/oracle/test_iso2022_icu.py.
    {.encoding = "JIS7", .name = "GB 2312 0x2327", .ours = 0xFF07, .icu = 0x00B4},
    {.encoding = "JIS7", .name = "controls among katakana and JIS X 0208", .decode = controls_in_so},
    {.encoding = "JIS7", .name = "long form of JIS X 0208", .decode = long_form_0208},
    {.encoding = "JIS7", .name = "designations across lines", .icu_reading = jis7_lines},
    {.encoding = "JIS7", .name = "KS C 5601 user-defined rows", .decode = ksc_user_rows_read,
     .encode = ksc_user_rows_written},
    {.encoding = "JIS7", .name = "U+F86F", .encode = icu_one_way, .chars = kPrivateUseFallback},
    {.encoding = "JIS7", .name = "another designation", .bytes = set_order},
    {.encoding = "JIS7", .name = "ESC & @", .decode = revision_announcer},
    {.encoding = "JIS7", .name = "single shift with its character",
     .decode = single_shift_with_its_character},
    {.encoding = "JIS8", .name = "GB 2312 0x2327", .ours = 0xFF07, .icu = 0x00B4},
    {.encoding = "JIS8", .name = "controls among katakana and JIS X 0208", .decode = controls_in_so},
    {.encoding = "JIS8", .name = "long form of JIS X 0208", .decode = long_form_0208},
    {.encoding = "JIS8", .name = "designations across lines", .icu_reading = jis8_lines},
    {.encoding = "JIS8", .name = "KS C 5601 user-defined rows", .decode = ksc_user_rows_read,
     .encode = ksc_user_rows_written},
    {.encoding = "JIS8", .name = "U+F86F", .encode = icu_one_way, .chars = kPrivateUseFallback},
    {.encoding = "JIS8", .name = "another designation", .bytes = set_order},
    {.encoding = "JIS8", .name = "ESC & @", .decode = revision_announcer},
    {.encoding = "JIS8", .name = "single shift with its character",
     .decode = single_shift_with_its_character},
    {.encoding = "IBM25546", .name = "SO before the header", .decode = so_before_header},
    {.encoding = "IBM25546", .name = "controls in the shift", .decode = controls_after_so,
     .icu_reading = controls_in_shift_cut},
    {.encoding = "IBM25546", .name = "icu drops ignorables", .encode = ignorables_after_header},
    {.encoding = "IBM25546", .name = "header without text", .bytes = header_without_text},
    {.encoding = "IBM25546", .name = "pair cut by an escape", .decode = pair_cut_by_escape},
};

bool single_byte(const Pair &p) {
  static const Pair *const first = [] {
    const Pair *q = kPairs;
    while (std::strcmp(q->ours, "CP1250") != 0) q++;
    return q;
  }();
  return &p >= first;
}

bool applies(const Deviation &d, const Pair &p) {
  return std::strcmp(d.encoding, p.ours) == 0 || std::strcmp(d.encoding, "*") == 0 ||
         (std::strcmp(d.encoding, "LMBCS") == 0 && std::strncmp(p.ours, "LMBCS-", 6) == 0) ||
         (std::strcmp(d.encoding, "single-byte") == 0 && single_byte(p));
}

bool listed(const char32_t *list, char32_t c) {
  for (; list && *list; list++)
    if (*list == c) return true;
  return false;
}

const Deviation *matching(const Pair &p, const DecodeSplit &s, Verdict &verdict) {
  for (const Deviation &d : kDeviations) {
    if (!applies(d, p) || !d.decode) continue;
    if (d.one_way_bytes &&
        !(s.ours_rejects && s.in[s.at] && std::strchr(d.one_way_bytes, s.in[s.at])))
      continue;
    verdict = d.decode(s);
    if (verdict != Verdict::finding) return &d;
  }
  verdict = Verdict::finding;
  return nullptr;
}

const Deviation *matching(const Pair &p, const EncodeSplit &s) {
  for (const Deviation &d : kDeviations) {
    if (!applies(d, p) || !d.encode) continue;
    if (d.chars && !listed(d.chars, s.c)) continue;
    if (d.encode(s)) return &d;
  }
  return nullptr;
}

const Deviation *matching(const Pair &p, const BytesSplit &s) {
  for (const Deviation &d : kDeviations)
    if (applies(d, p) && d.bytes && d.bytes(s)) return &d;
  return nullptr;
}

// Characters that the two read differently, or that one of them writes
// only one way, by design: equal for the comparison.
bool same_char(const Pair &p, char32_t ours, char32_t icu) {
  if (ours == icu) return true;
  for (const Deviation &d : kDeviations)
    if (d.ours && d.ours == ours && d.icu == icu && applies(d, p))
      return true;
  return false;
}

bool skipped_char(const Pair &p, char32_t c) {
  for (const Deviation &d : kDeviations)
    if (applies(d, p) && ((d.ours && (d.ours == c || d.icu == c)) ||
                          (d.written_otherwise && listed(d.chars, c))))
      return true;
  return false;
}

// ---------------------------------------------------------------------------
// Reports

void hex(const char *what, const uint8_t *b, size_t n) {
  std::fprintf(stderr, "%s:", what);
  for (size_t i = 0; i < n; i++) std::fprintf(stderr, " %02X", b[i]);
  std::fprintf(stderr, "\n");
}

void chars(const char *what, const std::vector<char32_t> &v) {
  std::fprintf(stderr, "%s:", what);
  for (char32_t c : v) std::fprintf(stderr, " U+%04X", static_cast<unsigned>(c));
  std::fprintf(stderr, "\n");
}

// ---------------------------------------------------------------------------
// Decoding

const char *const kSides[] = {"UCS-4-INTERNAL", "UTF-8", "UTF-16LE"};

// The library's scalar values from its output in SIDE.
std::vector<char32_t> scalars_of(int side, const char *b, size_t n) {
  std::vector<char32_t> v;
  const auto *u = reinterpret_cast<const uint8_t *>(b);
  for (size_t i = 0; i < n;) {
    if (side == 0) {
      uint32_t c;
      std::memcpy(&c, u + i, 4);
      v.push_back(c);
      i += 4;
    } else if (side == 1) {
      const int len = u[i] < 0x80 ? 1 : u[i] < 0xE0 ? 2 : u[i] < 0xF0 ? 3 : 4;
      char32_t c = len == 1 ? u[i] : u[i] & (0x7F >> len);
      for (int k = 1; k < len; k++) c = c << 6 | (u[i + k] & 0x3F);
      v.push_back(c);
      i += len;
    } else {
      char32_t c = u[i] | u[i + 1] << 8;
      i += 2;
      if (c >= 0xD800 && c < 0xDC00) {
        c = 0x10000 + ((c - 0xD800) << 10) + ((u[i] | u[i + 1] << 8) - 0xDC00);
        i += 2;
      }
      v.push_back(c);
    }
  }
  return v;
}

libchset_t descriptor(const char *to, const char *from) {
  libchset_t cd = libchset_open(to, from);
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    std::fprintf(stderr, "fuzz_icu: the library cannot open %s to %s\n", from, to);
    std::abort();
  }
  return cd;
}

UConverter *converter(const char *name) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter *c = ucnv_open(name, &e);
  if (U_FAILURE(e)) {
    std::fprintf(stderr, "fuzz_icu: ICU has no converter %s: %s\n", name, u_errorName(e));
    std::abort();
  }
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  return c;
}

// One descriptor or converter per encoding (and side), opened on first use.
struct Handles {
  libchset_t decoder[3] = {};
  libchset_t encoder[3] = {};
  UConverter *icu = nullptr;
  UConverter *icu_encoder = nullptr;
};

Handles &handles(size_t index) {
  static Handles all[kPairCount];
  Handles &h = all[index];
  if (!h.icu) {
    const Pair &p = kPairs[index];
    for (int s = 0; s < 3; s++) {
      h.decoder[s] = descriptor(kSides[s], p.ours);
      h.encoder[s] = descriptor(p.ours, kSides[s]);
    }
    h.icu = converter(p.icu);
    h.icu_encoder = p.icu_encoder ? converter(p.icu_encoder) : h.icu;
  }
  return h;
}

Decoded ours_decode(libchset_t cd, int side, const uint8_t *in, size_t len) {
  Decoded d;
  libchset(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> out(8 * len + 64);
  const char *ip = reinterpret_cast<const char *>(in);
  size_t ileft = len;
  char *op = out.data();
  size_t oleft = out.size();
  if (libchset(cd, &ip, &ileft, &op, &oleft) == static_cast<size_t>(-1)) {
    if (errno != EILSEQ && errno != EINVAL) {
      std::fprintf(stderr, "fuzz_icu: decoding fails with errno %d\n", errno);
      std::abort();
    }
    d.error = errno == EILSEQ ? Error::invalid : Error::incomplete;
    d.at = len - ileft;
  } else if (libchset(cd, nullptr, nullptr, &op, &oleft) == static_cast<size_t>(-1)) {
    d.error = Error::incomplete;
    d.at = len;
  }
  d.chars = scalars_of(side, out.data(), out.size() - oleft);
  return d;
}

// Whether ICU reads IN (LEN bytes) to the end without an error.
bool icu_reads_whole(UConverter *c, const uint8_t *in, size_t len) {
  ucnv_resetToUnicode(c);
  std::vector<UChar> out(2 * len + 16);
  const char *src = reinterpret_cast<const char *>(in);
  UChar *tgt = out.data();
  UErrorCode e = U_ZERO_ERROR;
  ucnv_toUnicode(c, &tgt, out.data() + out.size(), &src, src + len, nullptr, true, &e);
  ucnv_resetToUnicode(c);
  return U_SUCCESS(e);
}

Decoded icu_decode(UConverter *c, const uint8_t *in, size_t len) {
  Decoded d;
  if (!len) return d;
  ucnv_resetToUnicode(c);
  std::vector<UChar> out(2 * len + 16);
  std::vector<int32_t> offsets(out.size());
  const char *src = reinterpret_cast<const char *>(in);
  UChar *tgt = out.data();
  UErrorCode e = U_ZERO_ERROR;
  ucnv_toUnicode(c, &tgt, out.data() + out.size(), &src, src + len, offsets.data(), true, &e);
  if (U_FAILURE(e)) {
    if (e == U_BUFFER_OVERFLOW_ERROR) {
      std::fprintf(stderr, "fuzz_icu: ICU wants more room\n");
      std::abort();
    }
    char bad[32];
    int8_t n = sizeof bad;
    UErrorCode e2 = U_ZERO_ERROR;
    ucnv_getInvalidChars(c, bad, &n, &e2);
    d.error = e == U_TRUNCATED_CHAR_FOUND ? Error::incomplete : Error::invalid;
    const size_t stop = static_cast<size_t>(src - reinterpret_cast<const char *>(in));
    if (n > 0) {
      d.length = static_cast<size_t>(n);
      d.at = stop - d.length;
    } else {
      // Some converters (gsm-03.38-2009) hand no bytes to the callback: the
      // error is where the longest prefix before the stop that ICU reads
      // whole ends.
      size_t cut = stop ? stop - 1 : 0;
      while (cut > 0 && !icu_reads_whole(c, in, cut)) cut--;
      d.at = cut;
      d.length = stop - cut;
    }
  }
  for (UChar *u = out.data(); u < tgt; u++) {
    char32_t ch = *u;
    if (ch >= 0xD800 && ch < 0xDC00 && u + 1 < tgt && u[1] >= 0xDC00 && u[1] < 0xE000) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (u[1] - 0xDC00);
      u++;
    }
    d.chars.push_back(ch);
    d.offsets.push_back(static_cast<size_t>(offsets[u - out.data()]));
  }
  return d;
}

[[noreturn]] void decode_finding(const Pair &p, const char *what, const uint8_t *in, size_t len,
                                 const Decoded &ours, const Decoded &icu) {
  std::fprintf(stderr, "fuzz_icu: %s decoding: %s\n", p.ours, what);
  hex("input", in, len);
  chars("ours", ours.chars);
  std::fprintf(stderr, "ours: %s at %zu\n", error_name(ours.error), ours.at);
  chars("ICU", icu.chars);
  std::fprintf(stderr, "ICU (%s): %s at %zu, %zu bytes\n", p.icu, error_name(icu.error), icu.at,
               icu.length);
  std::abort();
}

bool same_chars(const Pair &p, const std::vector<char32_t> &ours, const std::vector<char32_t> &icu,
                size_t n) {
  if (ours.size() != n || icu.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (!same_char(p, ours[i], icu[i])) return false;
  return true;
}

size_t chars_before(const Decoded &icu, size_t at) {
  size_t n = 0;
  while (n < icu.chars.size() && icu.offsets[n] < at) n++;
  return n;
}

void check_decoding(size_t index, int side, const uint8_t *in, size_t len) {
  const Pair &p = kPairs[index];
  Handles &h = handles(index);
  size_t pos = 0;
  while (true) {
    const uint8_t *seg = in + pos;
    const size_t n = len - pos;
    const Decoded ours = ours_decode(h.decoder[side], side, seg, n);
    Decoded icu = icu_decode(h.icu, seg, n);
    for (const Deviation &d : kDeviations)
      if (d.icu_reading && applies(d, p)) d.icu_reading(seg, n, icu);
    const size_t ours_at = ours.error == Error::none ? SIZE_MAX : ours.at;
    const size_t icu_at = icu.error == Error::none ? SIZE_MAX : icu.at;
    if (ours_at == icu_at) {
      // ICU may give characters of the bytes that it then reports as the
      // invalid sequence (the units of a UTF-7-IMAP run); they are not
      // before the error.
      const size_t before =
          ours.error == Error::none ? icu.chars.size() : chars_before(icu, ours_at);
      if (!same_chars(p, ours.chars, icu.chars, before))
        decode_finding(p, "the characters differ", seg, n, ours, icu);
      if (ours.error == Error::none) return;
      // The kinds (invalid, or cut off by the end of the input) are not
      // compared: one side may take the rest of the input as a cut off
      // sequence where the other finds a shorter part of it invalid.
      if (p.shift_states || ours.error == Error::incomplete || icu.error == Error::incomplete)
        return;
      pos += ours_at + (icu.length ? icu.length : 1);
      continue;
    }
    const DecodeSplit split{seg, n, ours_at < icu_at ? ours_at : icu_at, ours_at < icu_at, ours,
                            icu};
    Verdict verdict;
    if (!matching(p, split, verdict))
      decode_finding(p, split.ours_rejects ? "ICU reads what the library rejects"
                                           : "the library reads what ICU rejects",
                     seg, n, ours, icu);
    if (verdict == Verdict::prefix) {
      const size_t k = std::min(ours.chars.size(), icu.chars.size());
      if (!same_chars(p, std::vector<char32_t>(ours.chars.begin(), ours.chars.begin() + k),
                      icu.chars, k))
        decode_finding(p, "the characters before the errors differ", seg, n, ours, icu);
      return;
    }
    // The characters before the place where they part must agree.
    const size_t before = chars_before(icu, split.at);
    if (split.ours_rejects) {
      if (!same_chars(p, ours.chars, icu.chars, before))
        decode_finding(p, "the characters before the deviation differ", seg, n, ours, icu);
    } else {
      const Decoded cut = ours_decode(h.decoder[side], side, seg, split.at);
      if (cut.error == Error::invalid || !same_chars(p, cut.chars, icu.chars, before))
        decode_finding(p, "the characters before the deviation differ", seg, n, ours, icu);
    }
    if (verdict == Verdict::stop || p.shift_states) return;
    pos += split.at + 1;
  }
}

// ---------------------------------------------------------------------------
// Encoding

// Scalar values from the input, three bytes each: an ASCII character, a
// character that ICU reads from the next two bytes (most of them are
// characters that the encoding has), any character of the BMP, or any
// scalar value.
std::vector<char32_t> scalars(const Pair &p, UConverter *icu, const uint8_t *in, size_t len) {
  std::vector<char32_t> v;
  for (size_t i = 0; i + 3 <= len; i += 3) {
    char32_t c;
    if (in[i] < 0x40) {
      c = in[i + 1] & 0x7F;
    } else if (in[i] < 0xC0) {
      const size_t n = in[i] < 0x80 ? 1 : 2;
      const Decoded d = icu_decode(icu, in + i + 1, n);
      if (d.chars.empty()) continue;
      c = d.chars[0];
    } else if (in[i] < 0xE0) {
      c = static_cast<char32_t>(in[i + 1]) << 8 | in[i + 2];
    } else {
      c = (static_cast<char32_t>(in[i] & 0x1F) << 16 | in[i + 1] << 8 | in[i + 2]) % 0x110000;
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = in[i + 2];
    if (!skipped_char(p, c)) v.push_back(c);
  }
  return v;
}

struct Encoded {
  std::vector<uint8_t> bytes;
  size_t refused;  // the index of the first character refused, or the count
};

// The library's input in SIDE for the characters, with where each begins.
std::vector<char> serialize(int side, const char32_t *c, size_t n, std::vector<size_t> &starts) {
  std::vector<char> b;
  for (size_t i = 0; i < n; i++) {
    starts.push_back(b.size());
    const char32_t ch = c[i];
    if (side == 0) {
      char u[4];
      std::memcpy(u, &ch, 4);
      b.insert(b.end(), u, u + 4);
    } else if (side == 1) {
      if (ch < 0x80) {
        b.push_back(static_cast<char>(ch));
      } else if (ch < 0x800) {
        b.push_back(static_cast<char>(0xC0 | ch >> 6));
        b.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      } else if (ch < 0x10000) {
        b.push_back(static_cast<char>(0xE0 | ch >> 12));
        b.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      } else {
        b.push_back(static_cast<char>(0xF0 | ch >> 18));
        b.push_back(static_cast<char>(0x80 | (ch >> 12 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (ch >> 6 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
      }
    } else {
      auto unit = [&](unsigned u) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
      };
      if (ch < 0x10000) {
        unit(ch);
      } else {
        unit(0xD800 + ((ch - 0x10000) >> 10));
        unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
      }
    }
  }
  starts.push_back(b.size());
  return b;
}

Encoded ours_encode(libchset_t cd, int side, const char32_t *c, size_t n) {
  std::vector<size_t> starts;
  const std::vector<char> in = serialize(side, c, n, starts);
  libchset(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> out(16 * n + 64);
  const char *ip = in.data();
  size_t ileft = in.size();
  char *op = out.data();
  size_t oleft = out.size();
  Encoded e{{}, n};
  if (libchset(cd, &ip, &ileft, &op, &oleft) == static_cast<size_t>(-1)) {
    if (errno != EILSEQ) {
      std::fprintf(stderr, "fuzz_icu: encoding fails with errno %d\n", errno);
      std::abort();
    }
    const size_t at = in.size() - ileft;
    e.refused = 0;
    while (starts[e.refused] < at) e.refused++;
  }
  if (libchset(cd, nullptr, nullptr, &op, &oleft) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "fuzz_icu: the flush of the encoder fails with errno %d\n", errno);
    std::abort();
  }
  e.bytes.assign(out.data(), op);
  return e;
}

Encoded icu_encode(UConverter *cnv, bool mark, const char32_t *c, size_t n) {
  std::vector<UChar> in;
  std::vector<size_t> index;  // the character of each unit
  if (mark && n) {
    in.push_back(0xFEFF);
    index.push_back(SIZE_MAX);
  }
  for (size_t i = 0; i < n; i++) {
    if (c[i] < 0x10000) {
      in.push_back(static_cast<UChar>(c[i]));
      index.push_back(i);
    } else {
      in.push_back(static_cast<UChar>(0xD800 + ((c[i] - 0x10000) >> 10)));
      in.push_back(static_cast<UChar>(0xDC00 + ((c[i] - 0x10000) & 0x3FF)));
      index.push_back(i);
      index.push_back(i);
    }
  }
  ucnv_resetFromUnicode(cnv);
  std::vector<char> out(16 * n + 64);
  char *tgt = out.data();
  const UChar *src = in.data();
  UErrorCode e = U_ZERO_ERROR;
  ucnv_fromUnicode(cnv, &tgt, out.data() + out.size(), &src, in.data() + in.size(), nullptr, true,
                   &e);
  Encoded r{{}, n};
  if (U_FAILURE(e)) {
    if (e == U_BUFFER_OVERFLOW_ERROR) {
      std::fprintf(stderr, "fuzz_icu: ICU wants more room\n");
      std::abort();
    }
    UChar bad[8];
    int8_t len = 8;
    UErrorCode e2 = U_ZERO_ERROR;
    ucnv_getInvalidUChars(cnv, bad, &len, &e2);
    r.refused = index[static_cast<size_t>(src - in.data()) - static_cast<size_t>(len)];
  }
  r.bytes.assign(out.data(), tgt);
  return r;
}

[[noreturn]] void encode_finding(const Pair &p, const char *what, const char32_t *c, size_t n,
                                 const Encoded &ours, const Encoded &icu) {
  std::fprintf(stderr, "fuzz_icu: %s encoding: %s\n", p.ours, what);
  chars("input", std::vector<char32_t>(c, c + n));
  std::fprintf(stderr, "ours refuses %zu, ICU %zu\n", ours.refused, icu.refused);
  hex("ours", ours.bytes.data(), ours.bytes.size());
  hex("ICU", icu.bytes.data(), icu.bytes.size());
  std::abort();
}

void check_encoding(size_t index, int side, const uint8_t *in, size_t len) {
  const Pair &p = kPairs[index];
  Handles &h = handles(index);
  const std::vector<char32_t> all = scalars(p, h.icu, in, len);
  const bool mark = p.icu_encoder != nullptr;
  size_t pos = 0;
  while (pos <= all.size()) {
    const char32_t *c = all.data() + pos;
    const size_t n = all.size() - pos;
    Encoded ours = ours_encode(h.encoder[side], side, c, n);
    Encoded icu = icu_encode(h.icu_encoder, mark, c, n);
    const size_t m = ours.refused < icu.refused ? ours.refused : icu.refused;
    if (ours.refused != icu.refused) {
      EncodeSplit split{c[m], ours.refused == m, false, false};
      if (split.ours_refuses) {
        const Encoded alone = icu_encode(h.icu_encoder, false, c + m, 1);
        split.icu_drops = alone.refused == 1 && alone.bytes.empty();
      } else {
        const Encoded alone = ours_encode(h.encoder[side], side, c + m, 1);
        const uint8_t ss3[] = {0x1B, 'O'};
        split.ours_writes_ss3 =
            std::search(alone.bytes.begin(), alone.bytes.end(), ss3, ss3 + 2) != alone.bytes.end();
      }
      if (!matching(p, split))
        encode_finding(p, split.ours_refuses ? "ICU writes a character the library refuses"
                                             : "the library writes a character ICU refuses",
                       c, n, ours, icu);
    }
    if (m < n || ours.refused != icu.refused) {
      ours = ours_encode(h.encoder[side], side, c, m);
      icu = icu_encode(h.icu_encoder, mark, c, m);
    }
    if (ours.bytes != icu.bytes) {
      const auto diff = std::mismatch(ours.bytes.begin(), ours.bytes.end(), icu.bytes.begin(),
                                      icu.bytes.end());
      const BytesSplit split{ours.bytes, icu.bytes,
                             static_cast<size_t>(diff.first - ours.bytes.begin())};
      if (!matching(p, split)) encode_finding(p, "the bytes differ", c, m, ours, icu);
      // Each side must read the other's bytes as the characters.
      const Decoded by_icu = icu_decode(h.icu, ours.bytes.data(), ours.bytes.size());
      const Decoded by_ours = ours_decode(h.decoder[0], 0, icu.bytes.data(), icu.bytes.size());
      const std::vector<char32_t> want(c, c + m);
      if (by_icu.error != Error::none || by_ours.error != Error::none ||
          !same_chars(p, by_ours.chars, want, m) || !same_chars(p, want, by_icu.chars, m))
        encode_finding(p, "the bytes differ, and one side does not read the other's", c, m, ours,
                       icu);
    }
    pos += m + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t index = pool()[data[0] % pool().size()];
  const unsigned flags = data[1];
  data += 2;
  size -= 2;
  if (data[-2] == 0xFF) {
    // The encoding named in the text, up to a NUL: inputs that stay
    // meaningful when the list grows.
    const void *nul = std::memchr(data, 0, size);
    if (!nul) return 0;
    size_t i = 0;
    while (i < kPairCount && std::strcmp(kPairs[i].ours, reinterpret_cast<const char *>(data)))
      i++;
    if (i == kPairCount || !chset_fuzz::in_pool(kPairs[i].ours)) return 0;
    index = i;
    size -= static_cast<const uint8_t *>(nul) + 1 - data;
    data = static_cast<const uint8_t *>(nul) + 1;
  }
  const int side = static_cast<int>((flags >> 1) & 3) % 3;
  if (flags & 1)
    check_encoding(index, side, data, size);
  else
    check_decoding(index, side, data, size);
  return 0;
}
