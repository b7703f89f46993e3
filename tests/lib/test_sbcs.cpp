// The single-byte encodings: their names in the registry and the list, the
// shape of every generated table, the encoder's runs against its table, and
// the codec's error positions and output limits around its fast paths.  The tables' contents are swept
// against their references by tests/oracle/test_sbcs.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chset.h"
#include "kernels/kernels.h"
#include "registry.h"
#include "sbcs.h"

namespace {

const char *const kUcs4 = "UCS-4-INTERNAL";
const libchset_t kFailed = reinterpret_cast<libchset_t>(-1);

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The encodings of doc/encodings/single-byte.md: canonical name first.
std::vector<std::vector<std::string>> documented_encodings() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind("/tests/")) + "/doc/encodings/single-byte.md";
  std::ifstream doc(path);
  EXPECT_TRUE(doc) << path;
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(doc, line)) {
    // "| NAME | ALIASES | group | Reference `...` | notes |"
    if (line.rfind("| ", 0) != 0 || line.find('`') == std::string::npos) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line.substr(1));
    std::string cell;
    while (std::getline(ss, cell, '|')) cells.push_back(cell);
    if (cells.size() < 4) continue;
    std::vector<std::string> names;
    for (int k = 0; k < 2; k++) {
      std::stringstream words(cells[k]);
      std::string w;
      while (words >> w) names.push_back(w);
    }
    out.push_back(names);
  }
  return out;
}

TEST(SbcsNames, EveryDocumentedNameOpensIgnoringCase) {
  const auto encodings = documented_encodings();
  ASSERT_GT(encodings.size(), 100u);
  for (const auto &names : encodings)
    for (const std::string &name : names)
      for (const std::string &spelling : {name, lower(name)}) {
        libchset_t to = libchset_open(spelling.c_str(), kUcs4);
        libchset_t from = libchset_open(kUcs4, spelling.c_str());
        EXPECT_NE(to, kFailed) << spelling;
        EXPECT_NE(from, kFailed) << spelling;
        if (to != kFailed) libchset_close(to);
        if (from != kFailed) libchset_close(from);
        EXPECT_STREQ(chset_canonicalize(spelling.c_str()), names[0].c_str()) << spelling;
      }
}

struct Listed {
  std::vector<std::vector<std::string>> encodings;
};

int collect(unsigned int count, const char *const *names, void *data) {
  auto *l = static_cast<Listed *>(data);
  l->encodings.emplace_back(names, names + count);
  return 0;
}

TEST(SbcsNames, ListShowsEachEncodingOnceWithAllItsNames) {
  Listed listed;
  libchsetlist(collect, &listed);
  std::map<std::string, std::vector<std::string>> by_canonical;
  for (const auto &names : listed.encodings) {
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(by_canonical.emplace(names[0], names).second) << "listed twice: " << names[0];
  }
  // The documented names, then the extra names that none of them spells.
  for (const auto &names : documented_encodings()) {
    auto it = by_canonical.find(names[0]);
    ASSERT_NE(it, by_canonical.end()) << names[0];
    std::vector<std::string> expected = names;
    for (size_t i = 0; i < chset::extra_names_count; i++) {
      if (names[0] != chset::extra_names[i].canonical) continue;
      for (const char *const *n = chset::extra_names[i].names; *n; n++) {
        bool spelled = false;
        for (const std::string &own : names) spelled |= chset::equal_loosely(own.c_str(), *n);
        if (!spelled) expected.push_back(*n);
      }
    }
    EXPECT_EQ(it->second, expected) << names[0];
  }
}

TEST(SbcsNames, EveryNameOfTheRegistryIsUniqueIgnoringCase) {
  Listed listed;
  libchsetlist(collect, &listed);
  std::map<std::string, std::string> owner;
  for (const auto &names : listed.encodings)
    for (const std::string &n : names) {
      auto [it, fresh] = owner.emplace(upper(n), names[0]);
      EXPECT_TRUE(fresh) << n << " names both " << it->second << " and " << names[0];
    }
}

// ---------------------------------------------------------------------------
// Every generated table: each character that encodes goes to a byte that
// decodes to it, and encoding knows no character that no byte decodes to.
// Bytes decoded only (a character that another byte, or none, is written
// as) are few and listed by encoding in doc/encodings/single-byte.md.

TEST(SbcsTables, EncodingWritesAByteThatDecodesToTheCharacter) {
  ASSERT_GT(chset::sbcs_family.count, 100u);
  for (size_t i = 0; i < chset::sbcs_family.count; i++) {
    const chset::Encoding &e = chset::sbcs_family.items[i];
    const auto &t = *static_cast<const chset::SbcsTable *>(e.codec->data);
    bool ascii = true;
    for (int b = 0; b < 256; b++) {
      const char32_t c = t.decode[b];
      if (b < 0x80 && c != static_cast<char32_t>(b)) ascii = false;
      if (c == chset::kSbcsInvalid) continue;
      const int written = chset::sbcs_encode_step(t, c);
      if (written >= 0) {
        EXPECT_EQ(t.decode[written], c) << e.names[0] << " byte " << b;
      }
    }
    for (char32_t c = 0; c < 0x80; c++)
      if (chset::sbcs_encode_step(t, c) != static_cast<int>(c)) ascii = false;
    EXPECT_EQ(t.ascii_lower, ascii) << e.names[0];
    for (uint32_t hi = 0; hi < t.stage1_size; hi++)
      for (uint32_t lo = 0; lo < 256; lo++) {
        const int b = chset::sbcs_encode_step(t, (hi << 8) | lo);
        if (b >= 0) {
          EXPECT_EQ(t.decode[b], (hi << 8) | lo) << e.names[0];
        }
      }
    EXPECT_EQ(chset::sbcs_encode_step(t, 0x10FFFF), -1) << e.names[0];
  }
}

// The encoder's runs of eight (all ASCII, or all below U+0100) against its
// table one character at a time: every character up to U+02FF at each
// place of a run among characters that have bytes.
TEST(SbcsTables, EncoderRunsGiveWhatTheTableGives) {
  for (size_t i = 0; i < chset::sbcs_family.count; i++) {
    const chset::Encoding &e = chset::sbcs_family.items[i];
    const auto &t = *static_cast<const chset::SbcsTable *>(e.codec->data);
    std::vector<char32_t> held;  // characters with a byte, low ones first
    for (int b = 0; b < 256; b++)
      if (t.decode[b] != chset::kSbcsInvalid) held.push_back(t.decode[b]);
    std::sort(held.begin(), held.end());
    for (char32_t c = 0; c < 0x300; c++)
      for (size_t place : {0, 5, 7, 8, 13}) {
        std::vector<char32_t> in(24);
        for (size_t k = 0; k < in.size(); k++) in[k] = held[(k * 7 + c) % (held.size() < 40 ? held.size() : 40)];
        in[place] = c;
        std::vector<uint8_t> want;
        size_t stop = in.size();
        for (size_t k = 0; k < in.size(); k++) {
          const int b = chset::sbcs_encode_step(t, in[k]);
          if (b < 0) {
            stop = k;
            break;
          }
          want.push_back(static_cast<uint8_t>(b));
        }
        std::vector<uint8_t> out(in.size(), 0xEE);
        chset::CodecState state{};
        const auto r = chset::sbcs_encode(state, &t, in.data(), in.size(), out.data(), out.size());
        ASSERT_EQ(r.consumed, stop) << e.names[0] << " U+" << std::hex << static_cast<uint32_t>(c) << " at " << place;
        ASSERT_EQ(r.written, stop);
        ASSERT_EQ(r.status, stop < in.size() ? chset::EncodeStatus::unencodable : chset::EncodeStatus::ok);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << e.names[0];
        for (size_t k = stop; k < out.size(); k++) ASSERT_EQ(out[k], 0xEE) << "written past the stop";
      }
  }
}

// The decoder's vector steps, at each width the processor has, against the
// table one byte at a time, for every encoding: random characters of the encoding with an invalid byte at each
// place (or none), decoded into every room, with and without START.  It
// stops at the invalid byte or the end of the room, whichever comes first,
// and writes nothing from the room's end on.
TEST(SbcsTables, DecoderGivesWhatTheTableGivesByteByByte) {
  std::mt19937 random(1252);
  constexpr size_t kLength = 80;
  constexpr char32_t kUntouched = 0xEEEEEEEE;
  const int most = chset::sbcs_vector_level();
  for (int level = 0; level <= most; level++) {
    for (size_t e = 0; e < chset::sbcs_family.count; e++) {
      ASSERT_EQ(chset::sbcs_limit_vectors(level), level);
      const chset::Encoding &encoding = chset::sbcs_family.items[e];
      const auto &t = *static_cast<const chset::SbcsTable *>(encoding.codec->data);
      std::vector<uint8_t> valid, invalid;
      for (int b = 0; b < 256; b++) (t.decode[b] == chset::kSbcsInvalid ? invalid : valid).push_back(static_cast<uint8_t>(b));
      for (size_t bad = 0; bad <= kLength; bad++) {
        if (bad < kLength && invalid.empty()) continue;
        std::vector<uint8_t> in(kLength);
        for (uint8_t &b : in) b = valid[random() % valid.size()];
        if (bad < kLength) in[bad] = invalid[random() % invalid.size()];
        for (size_t cap = 1; cap <= kLength + 1; cap++)
          for (bool with_start : {false, true}) {
            std::vector<char32_t> out(cap + 40, kUntouched);
            std::vector<size_t> start(cap + 40, 0);
            chset::CodecState state{};
            const auto r = chset::sbcs_decode(state, &t, in.data(), in.size(), out.data(),
                                              with_start ? start.data() : nullptr, cap);
            const size_t n = std::min(cap, kLength), stop = std::min(bad, n);
            ASSERT_EQ(r.consumed, stop) << encoding.names[0] << " invalid at " << bad << " room " << cap
                                        << " vector level " << level;
            ASSERT_EQ(r.produced, stop) << encoding.names[0];
            ASSERT_EQ(r.status, bad < n ? chset::DecodeStatus::invalid : chset::DecodeStatus::ok) << encoding.names[0];
            if (bad < n) {
              ASSERT_EQ(r.invalid_length, 1u);
            }
            for (size_t k = 0; k < stop; k++) {
              ASSERT_EQ(out[k], t.decode[in[k]]) << encoding.names[0] << " at " << k;
            }
            for (size_t k = cap; k < out.size(); k++) {
              ASSERT_EQ(out[k], kUntouched) << "written past the room";
            }
            for (size_t k = 0; with_start && k < stop; k++) {
              ASSERT_EQ(start[k], k) << encoding.names[0];
            }
          }
      }
    }
  }
  chset::sbcs_limit_vectors(most);
}

// The encoder's vector steps, at each width the processor has, against the
// table one character at a time, for every encoding: characters of the
// encoding, most below U+0100, with every character up to U+02FF and a few
// beyond put in at a place of its own, encoded into rooms around it.
TEST(SbcsTables, EncoderGivesWhatTheTableGivesAtEveryWidth) {
  std::mt19937 random(437);
  constexpr size_t kLength = 80;
  constexpr uint8_t kUntouched = 0xEE;
  std::vector<char32_t> put;
  for (char32_t c = 0; c < 0x300; c++) put.push_back(c);
  for (char32_t c : {0x20ACu, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) put.push_back(c);
  const int most = chset::sbcs_vector_level();
  for (int level = 0; level <= most; level++) {
    for (size_t e = 0; e < chset::sbcs_family.count; e++) {
      ASSERT_EQ(chset::sbcs_limit_vectors(level), level);
      const chset::Encoding &encoding = chset::sbcs_family.items[e];
      const auto &t = *static_cast<const chset::SbcsTable *>(encoding.codec->data);
      std::vector<char32_t> low, held;  // characters with a byte: below U+0100, and all
      for (int b = 0; b < 256; b++) {
        const char32_t c = t.decode[b];
        if (c == chset::kSbcsInvalid) continue;
        held.push_back(c);
        if (c < 0x100) low.push_back(c);
      }
      for (size_t p = 0; p < put.size(); p++) {
        std::vector<char32_t> in(kLength);
        for (char32_t &c : in) c = !low.empty() && random() % 64 ? low[random() % low.size()] : held[random() % held.size()];
        const size_t place = (p * 11) % kLength;
        in[place] = put[p];
        for (size_t cap : {kLength, place, place + 1, static_cast<size_t>(random() % (kLength + 1))}) {
          std::vector<uint8_t> want;
          size_t stop = std::min(cap, kLength);
          bool unencodable = false;
          for (size_t k = 0; k < stop; k++) {
            const int b = chset::sbcs_encode_step(t, in[k]);
            if (b < 0) {
              stop = k;
              unencodable = true;
              break;
            }
            want.push_back(static_cast<uint8_t>(b));
          }
          std::vector<uint8_t> out(kLength + 40, kUntouched);
          chset::CodecState state{};
          const auto r = chset::sbcs_encode(state, &t, in.data(), in.size(), out.data(), cap);
          ASSERT_EQ(r.consumed, stop) << encoding.names[0] << " U+" << std::hex << static_cast<uint32_t>(put[p])
                                      << std::dec << " at " << place << " room " << cap << " vector level " << level;
          ASSERT_EQ(r.written, stop);
          ASSERT_EQ(r.status, unencodable       ? chset::EncodeStatus::unencodable
                              : cap < kLength ? chset::EncodeStatus::no_room
                                              : chset::EncodeStatus::ok)
              << encoding.names[0];
          ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << encoding.names[0];
          for (size_t k = stop; k < out.size(); k++) {
            ASSERT_EQ(out[k], kUntouched) << "written past the stop";
          }
        }
      }
    }
  }
  chset::sbcs_limit_vectors(most);
}

// ---------------------------------------------------------------------------
// Error positions and output limits, at every offset around the fast path.

struct Stop {
  std::string out;
  int err = 0;
  size_t consumed = 0;
};

Stop run(const char *to, const char *from, const std::string &in, size_t room,
         bool discard = false) {
  libchset_t cd = libchset_open(to, from);
  EXPECT_NE(cd, kFailed);
  int on = discard ? 1 : 0;
  libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &on);
  std::vector<char> buf(room + 16, '\x5A');
  const char *ip = in.data();
  size_t il = in.size();
  char *op = buf.data();
  size_t ol = room;
  Stop s;
  if (libchset(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) s.err = errno;
  s.consumed = in.size() - il;
  s.out.assign(buf.data(), op);
  EXPECT_EQ(static_cast<size_t>(op - buf.data()) + ol, room);
  for (size_t k = room; k < buf.size(); k++) EXPECT_EQ(buf[k], '\x5A') << "written past the room";
  libchset_close(cd);
  return s;
}

std::string ucs4(const std::u32string &s) {
  return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 4);
}

struct PositionCase {
  const char *encoding;
  char fill;            // a byte that decodes to ASCII FILL_CHAR
  char32_t fill_char;
  int invalid;          // a byte that is not a character; -1 when every byte is one
  char32_t unmapped;    // a character without a byte
  char high;            // a byte above 0x7F that decodes to HIGH_CHAR
  char32_t high_char;
};

const PositionCase kPositionCases[] = {
    {"CP1252", 'a', U'a', -1, U'\u0100', '\x80', U'\u20AC'},
    {"CP1253", 'a', U'a', 0xD2, U'\u0100', '\x80', U'\u20AC'},
    {"KOI8-R", 'z', U'z', -1, U'\u20AC', '\xC1', U'\u0430'},
    {"IBM037", '\x81', U'a', -1, U'\u20AC', '\x5B', U'$'},
    {"ISO-8859-8", 'q', U'q', 0xBF, U'\u05EB', '\xE0', U'\u05D0'},
};

// Bytes decoded only, the C1 controls of the Windows code pages, and fillers,
// through the library: what each byte decodes to, and what that character
// encodes to.
struct OneByteCase {
  const char *encoding;
  uint8_t byte;
  char32_t decoded;  // 0xFFFFFFFF: invalid input
  int written;       // the byte DECODED encodes to; -1: unconvertible
};

const OneByteCase kOneByteCases[] = {
    {"MACARABIC", 0xA0, U' ', 0x20},        {"MACARABIC", 0xFD, U'}', 0x7D},
    {"MACFARSI", 0xAF, U'/', 0x2F},         {"MACARABIC", 0x20, U' ', 0x20},
    {"CP1006", 0xB2, 0xFE8E, 0xB1},         {"IBM874", 0xDB, 0x0E49, 0xE9},
    {"IBM1250", 0x80, 0x0080, -1},          {"IBM875", 0xFD, 0xFFFFFFFF, -1},
    {"IBM875", 0x3F, 0x001A, 0x3F},         {"CP1252", 0x81, 0x0081, 0x81},
    {"CP1252", 0x9D, 0x009D, 0x9D},         {"CP1252", 0x80, 0x20AC, 0x80},
    {"CP1250", 0x98, 0x0098, 0x98},         {"CP1251", 0x98, 0x0098, 0x98},
    {"CP1253", 0xAA, 0x00AA, 0xAA},         {"CP1253", 0xD2, 0xFFFFFFFF, -1},
    {"CP1254", 0x9E, 0x009E, 0x9E},         {"CP1255", 0x9F, 0x009F, 0x9F},
    {"CP1255", 0xFF, 0xFFFFFFFF, -1},       {"CP1257", 0x83, 0x0083, 0x83},
    {"CP1258", 0x8A, 0x008A, 0x8A},         {"CP874", 0x99, 0x0099, 0x99},
    {"CP874", 0xFC, 0xF8C5, 0xFC},          {"X-USER-DEFINED", 0x80, 0xF780, 0x80},
    {"X-USER-DEFINED", 0xFF, 0xF7FF, 0xFF},
};

TEST(SbcsCodec, BytesDecodedOnlyControlsAndFillers) {
  for (const auto &c : kOneByteCases) {
    Stop d = run(kUcs4, c.encoding, std::string(1, static_cast<char>(c.byte)), 64);
    if (c.decoded == 0xFFFFFFFF) {
      EXPECT_EQ(d.err, EILSEQ) << c.encoding << " " << int{c.byte};
      continue;
    }
    EXPECT_EQ(d.err, 0) << c.encoding << " " << int{c.byte};
    EXPECT_EQ(d.out, ucs4(std::u32string(1, c.decoded))) << c.encoding << " " << int{c.byte};
    Stop e = run(c.encoding, kUcs4, ucs4(std::u32string(1, c.decoded)), 64);
    if (c.written < 0) {
      EXPECT_EQ(e.err, EILSEQ) << c.encoding << " " << int{c.byte};
    } else {
      EXPECT_EQ(e.err, 0) << c.encoding << " " << int{c.byte};
      EXPECT_EQ(e.out, std::string(1, static_cast<char>(c.written))) << c.encoding << " " << int{c.byte};
    }
  }
}

TEST(SbcsCodec, DecodeStopsAtTheInvalidByteAfterAnyRun) {
  for (const auto &c : kPositionCases) {
    if (c.invalid < 0) continue;
    for (size_t run_length = 0; run_length <= 40; run_length++) {
      std::string in(run_length, c.fill);
      if (run_length % 3 == 1) in[run_length / 2] = c.high;
      std::u32string want(run_length, c.fill_char);
      if (run_length % 3 == 1) want[run_length / 2] = c.high_char;
      in += static_cast<char>(c.invalid);
      in += std::string(20, c.fill);
      Stop s = run(kUcs4, c.encoding, in, 4096);
      EXPECT_EQ(s.err, EILSEQ) << c.encoding << " " << run_length;
      EXPECT_EQ(s.consumed, run_length) << c.encoding;
      EXPECT_EQ(s.out, ucs4(want)) << c.encoding << " " << run_length;
      Stop d = run(kUcs4, c.encoding, in, 4096, true);
      EXPECT_EQ(d.err, 0);
      EXPECT_EQ(d.out, ucs4(want + std::u32string(20, c.fill_char))) << c.encoding;
    }
  }
}

TEST(SbcsCodec, EncodeStopsAtTheUnmappedCharacterAfterAnyRun) {
  for (const auto &c : kPositionCases)
    for (size_t run_length = 0; run_length <= 40; run_length++) {
      std::u32string in(run_length, c.fill_char);
      std::string want(run_length, c.fill);
      if (run_length % 3 == 1) {
        in[run_length / 2] = c.high_char;
        want[run_length / 2] = c.high;
      }
      in += c.unmapped;
      in += std::u32string(20, c.fill_char);
      Stop s = run(c.encoding, kUcs4, ucs4(in), 4096);
      EXPECT_EQ(s.err, EILSEQ) << c.encoding << " " << run_length;
      EXPECT_EQ(s.consumed, run_length * 4) << c.encoding;
      EXPECT_EQ(s.out, want) << c.encoding << " " << run_length;
    }
}

TEST(SbcsCodec, FullOutputStopsAfterTheLastCharacterThatFits) {
  for (const auto &c : kPositionCases)
    for (size_t room = 0; room <= 24; room++) {
      std::u32string in(24, c.fill_char);
      in[5] = c.high_char;
      std::string all(24, c.fill);
      all[5] = c.high;
      Stop s = run(c.encoding, kUcs4, ucs4(in), room);
      EXPECT_EQ(s.err, room < 24 ? E2BIG : 0) << c.encoding << " " << room;
      EXPECT_EQ(s.out, all.substr(0, room)) << c.encoding;
      EXPECT_EQ(s.consumed, room * 4) << c.encoding;
      // Decoding into room for ROOM / 4 characters.
      Stop d = run(kUcs4, c.encoding, all, room);
      EXPECT_EQ(d.err, room < 96 ? E2BIG : 0);
      EXPECT_EQ(d.consumed, room / 4) << c.encoding << " " << room;
    }
}

// ISO-8859-1 has bulk paths of its own in the conversion loop: every byte
// is the character of the same number, both ways, for inputs of every
// length into every room, and encoding stops at the first character from
// U+0100 on wherever it stands.
TEST(SbcsCodec, Latin1BulkPathsGiveTheNumberOfEachByte) {
  std::mt19937 random(8859);
  for (size_t length = 0; length <= 72; length++) {
    std::string bytes(length, 0);
    std::u32string chars(length, 0);
    for (size_t k = 0; k < length; k++) {
      bytes[k] = static_cast<char>(random() % 3 ? random() % 0x80 : 0x80 + random() % 0x80);
      chars[k] = static_cast<uint8_t>(bytes[k]);
    }
    // The bulk decoder itself: nothing written from the end of the room or
    // of the input on.
    const chset::Encoding *latin1 = chset::find_encoding("ISO-8859-1");
    ASSERT_NE(latin1, nullptr);
    const chset::DecodeFn bulk = chset::latin1_block_decoder(*latin1->codec);
    ASSERT_NE(bulk, nullptr);
    for (size_t cap = 1; cap <= length + 1; cap++) {
      std::vector<char32_t> out(cap + 40, 0xEEEEEEEE);
      chset::CodecState state{};
      const auto r = bulk(state, latin1->codec->data, reinterpret_cast<const uint8_t *>(bytes.data()), length,
                          out.data(), nullptr, cap);
      const size_t n = std::min(cap, length);
      ASSERT_EQ(r.consumed, n);
      ASSERT_EQ(r.produced, n);
      ASSERT_EQ(std::u32string(out.begin(), out.begin() + n), chars.substr(0, n)) << length << " " << cap;
      for (size_t k = n; k < out.size(); k++) {
        ASSERT_EQ(out[k], 0xEEEEEEEE) << "written past the end, " << length << " " << cap;
      }
    }
    for (size_t room = 0; room <= 4 * length + 4; room++) {
      const size_t fits = std::min(length, room / 4);
      Stop d = run(kUcs4, "ISO-8859-1", bytes, room);
      EXPECT_EQ(d.err, fits < length ? E2BIG : 0) << length << " " << room;
      EXPECT_EQ(d.consumed, fits) << length << " " << room;
      EXPECT_EQ(d.out, ucs4(chars.substr(0, fits))) << length << " " << room;
    }
    for (size_t room = 0; room <= length; room++) {
      Stop e = run("ISO-8859-1", kUcs4, ucs4(chars), room);
      EXPECT_EQ(e.err, room < length ? E2BIG : 0) << length << " " << room;
      EXPECT_EQ(e.out, bytes.substr(0, room)) << length << " " << room;
    }
    for (size_t place = 0; place < length; place++) {
      std::u32string in = chars;
      in[place] = 0x100 + static_cast<char32_t>(random() % 0x10000);
      Stop e = run("ISO-8859-1", kUcs4, ucs4(in), length);
      EXPECT_EQ(e.err, EILSEQ) << length << " " << place;
      EXPECT_EQ(e.consumed, 4 * place);
      EXPECT_EQ(e.out, bytes.substr(0, place)) << length << " " << place;
    }
  }
}

TEST(SbcsCodec, DecoderReportsTheOffsetOfEveryCharacter) {
  const chset::Encoding *e = chset::find_encoding("CP1253");
  ASSERT_NE(e, nullptr);
  const std::string in = "plain ascii text, then \x80\x93 and \xD2";
  chset::CodecState state{};
  char32_t out[64];
  size_t start[64];
  // CAP below the input: stops full after CAP characters.
  auto r = e->codec->decode(state, e->codec->data, reinterpret_cast<const uint8_t *>(in.data()),
                            in.size(), out, start, 10);
  EXPECT_EQ(r.status, chset::DecodeStatus::ok);
  EXPECT_EQ(r.consumed, 10u);
  EXPECT_EQ(r.produced, 10u);
  r = e->codec->decode(state, e->codec->data, reinterpret_cast<const uint8_t *>(in.data()),
                       in.size(), out, start, 64);
  EXPECT_EQ(r.status, chset::DecodeStatus::invalid);
  EXPECT_EQ(r.invalid_length, 1u);
  EXPECT_EQ(r.consumed, in.size() - 1);
  ASSERT_EQ(r.produced, in.size() - 1);
  for (size_t k = 0; k < r.produced; k++) EXPECT_EQ(start[k], k);
  EXPECT_EQ(out[23], U'\u20AC');
  EXPECT_EQ(out[24], U'\u201C');
}

}  // namespace
