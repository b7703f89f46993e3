// The shared kernels against the plain loops they stand for: the ASCII run
// (widened, or its length alone) at every length around the 8-, 16- and
// 32-byte steps, with the first high byte at every position, with and
// without start offsets; the vector UTF-8 encoder
// against the codec on random text of every form, in every output room; the
// bulk UTF-8 decoder (with its vector windows) against the codec on text of
// two- and three-byte characters with every kind of flaw among them; the
// runs straight between UTF-8 and single bytes against the codecs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernels/ascii.h"
#include "kernels/kernels.h"
#include "registry.h"
#include "unicode/codecs.h"

namespace chset {
namespace {

TEST(AsciiRun, MatchesByteLoop) {
  for (size_t n = 0; n <= 80; n++) {
    for (size_t high = 0; high <= n; high++) {  // high == n: no high byte
      for (const uint8_t hb : {uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> in(n);
        for (size_t j = 0; j < n; j++) in[j] = static_cast<uint8_t>((j * 37 + 1) & 0x7F);
        if (high < n) in[high] = hb;
        const size_t base = 1000 + n;
        std::vector<char32_t> out(n + 1, U'\uFFFF'), out2(n + 1, U'\uFFFF');
        std::vector<size_t> start(n + 1, SIZE_MAX);
        const size_t got = ascii_run(in.data(), n, out.data(), start.data(), base);
        const size_t got2 = ascii_run(in.data(), n, out2.data(), nullptr, base);
        ASSERT_EQ(got, high) << "n=" << n;
        ASSERT_EQ(got2, high) << "n=" << n;
        ASSERT_EQ(ascii_run(in.data(), n), high) << "n=" << n;  // the length alone
        for (size_t j = 0; j < got; j++) {
          ASSERT_EQ(out[j], in[j]);
          ASSERT_EQ(out2[j], in[j]);
          ASSERT_EQ(start[j], base + j);
        }
        // Nothing past the run is written.
        for (size_t j = got; j <= n; j++) {
          ASSERT_EQ(out[j], U'\uFFFF') << "n=" << n << " j=" << j;
          ASSERT_EQ(out2[j], U'\uFFFF');
          ASSERT_EQ(start[j], SIZE_MAX);
        }
      }
    }
  }
}

// Characters of every UTF-8 length, the edges between them, surrogates and
// values beyond Unicode, in runs that fill or break the groups of four and
// eight and the steps of sixteen, or fill them with one length only; now and
// then a text longer than a scratch piece.  Each vector kernel on its own and
// the one the loop uses.
TEST(Utf8VectorEncoder, GivesWhatTheCodecGivesInEveryRoom) {
  const EncodeFn kernels[] = {utf8_encoder_avx512(), utf8_encoder_avx2(), utf8_encoder_ssse3(),
                              utf8_vector_encoder()};
  if (!kernels[3]) GTEST_SKIP() << "no vector encoder on this processor";
  const char32_t pool[] = {0x00, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x3042, 0xD7FF, 0xD800,
                           0xDFFF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x110000,
                           0xFFFFFFFF, 0x80000000};
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 1200; round++) {
    const bool long_text = round % 100 == 99;
    std::vector<char32_t> in(long_text ? 1000 + next() % 1200 : next() % 72);
    // ASCII, Latin, East Asian, anything, all two-byte, all three-byte,
    // all three-byte but ASCII now and then.
    const unsigned kind = next() % 7;
    for (char32_t &c : in) {
      const unsigned r = next();
      switch (kind) {
        case 0: c = r % 0x80; break;
        case 1: c = r % 3 ? r % 0x80 : 0x80 + r % 0x780; break;
        case 2: c = r % 4 ? 0x800 + r % 0xD000 : r % 0x80; break;
        case 3: c = pool[r % std::size(pool)]; break;
        case 4: c = 0x80 + r % 0x780; break;
        case 5: c = r % 2 ? 0x800 + r % 0xD000 : 0xE000 + r % 0x2000; break;
        default: c = r % 32 ? 0x800 + r % 0xD000 : r % 0x80; break;
      }
      if (kind != 3 && next() % (long_text ? 400 : 50) == 0) c = pool[next() % std::size(pool)];
    }
    std::vector<size_t> rooms;
    if (long_text) {
      for (size_t cap : {size_t{0}, size_t{1}, size_t{100}, in.size(), 2 * in.size(), 3 * in.size(),
                         4 * in.size() + 4})
        rooms.push_back(cap);
      for (int k = 0; k < 20; k++) rooms.push_back(next() % (3 * in.size()));
    } else {
      for (size_t cap = 0; cap <= 4 * in.size() + 4; cap++) rooms.push_back(cap);
    }
    for (size_t cap : rooms) {
      std::vector<uint8_t> want(cap + 8, 0xA5);
      CodecState s1{};
      const EncodeResult a = utf8_codec.encode(s1, utf8_codec.data, in.data(), in.size(), want.data(), cap);
      for (size_t v = 0; v < std::size(kernels); v++) {
        if (!kernels[v]) continue;
        std::vector<uint8_t> got(cap + 8, 0xA5);
        CodecState s2{};
        const EncodeResult b = kernels[v](s2, utf8_codec.data, in.data(), in.size(), got.data(), cap);
        ASSERT_EQ(a.consumed, b.consumed) << "kernel " << v << " round " << round << " room " << cap;
        ASSERT_EQ(a.written, b.written) << "kernel " << v << " round " << round << " room " << cap;
        ASSERT_EQ(a.status, b.status) << "kernel " << v << " round " << round << " room " << cap;
        // Nothing past the output either.
        ASSERT_EQ(want, got) << "kernel " << v << " round " << round << " room " << cap;
      }
    }
  }
}

// The longest prefix of whole, well-formed characters, with vectors and
// without, against the decoder: every byte followed by edge values of the
// second, third and fourth byte, at offsets around the end of the first
// vector step; then text of characters of every length with flaws now and
// then.
TEST(Utf8ValidPrefix, IsWhereTheDecoderStops) {
  auto decoder_prefix = [](const std::vector<uint8_t> &text) {
    std::vector<char32_t> chars(text.size() + 1);
    CodecState s{};
    return utf8_codec.decode(s, utf8_codec.data, text.data(), text.size(), chars.data(), nullptr, chars.size())
        .consumed;
  };
  auto check = [&](const std::vector<uint8_t> &text, const char *what, size_t at) {
    const size_t want = decoder_prefix(text);
    for (bool vectors : {true, false})
      ASSERT_EQ(utf8_valid_prefix(text.data(), text.size(), vectors), want)
          << what << " at " << at << (vectors ? " with vectors" : " without");
  };
  const uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                           0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  const uint8_t follow[] = {0x80, 0x8F, 0x90, 0xBF, 0xC0, 0x41, 0xE3, 0x0A};
  for (size_t at : {0, 29, 30, 31, 32, 60})
    for (unsigned b0 = 0; b0 < 256; b0++)
      for (uint8_t b1 : edges)
        for (uint8_t b2 : follow)
          for (uint8_t b3 : follow) {
            std::vector<uint8_t> text(70, 'a');
            text[at] = static_cast<uint8_t>(b0);
            text[at + 1] = b1;
            text[at + 2] = b2;
            text[at + 3] = b3;
            check(text, "bytes", at);
          }
  uint32_t seed = 5;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const char32_t pool[] = {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0x3042, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> text;
    const size_t length = next() % 400;
    const unsigned rare = 1 + next() % 500;
    while (text.size() < length) {
      const unsigned r = next();
      const char32_t c = r % 5 == 0 ? pool[r / 5 % std::size(pool)] : r % 5 == 1 ? 0x4E00 + r % 0x5000
                                                      : r % 5 == 2 ? 0x80 + r % 0x780 : r % 0x80;
      uint8_t bytes[4];
      CodecState s{};
      const EncodeResult e = utf8_codec.encode(s, utf8_codec.data, &c, 1, bytes, sizeof bytes);
      text.insert(text.end(), bytes, bytes + e.written);
      if (next() % rare == 0) text.push_back(static_cast<uint8_t>(next()));  // a flaw
    }
    if (round % 5 == 0 && !text.empty()) text.pop_back();  // perhaps a character cut off
    check(text, "text", round);
  }
}

// The run straight from UTF-16LE into UTF-8: a prefix of whole units of the
// BMP (never a surrogate), written as the codec writes them, in every room,
// with nothing past them, and with AVX-512 as far as the next surrogate or
// the end of the input or room; text of every length of UTF-8 form with
// surrogates, paired or not, now and then.
TEST(Utf16ToUtf8Run, WritesWhatTheCodecWritesForAPrefix) {
  for (int level : {1, 2}) {
  const DirectFn run = utf16le_to_utf8_run(level);
  if (!run) continue;  // not on this processor
  uint32_t seed = 3;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 1500; round++) {
    std::vector<uint16_t> units(round % 100 == 99 ? 1000 + next() % 1500 : next() % 90);
    const unsigned kind = next() % 4, rare = 2 + next() % 300;
    for (uint16_t &u : units) {
      const unsigned r = next();
      u = kind == 0 ? r % 0x80 : kind == 1 ? 0x80 + r % 0x780 : kind == 2 ? 0x800 + r % 0xD000 : r % 0xD800;
      if (next() % rare == 0) u = static_cast<uint16_t>(0xD800 + next() % 0x800);  // a surrogate
      if (next() % rare == 0) u = static_cast<uint16_t>(0xE000 + next() % 0x2000);
    }
    std::vector<uint8_t> in(2 * units.size() + round % 2);  // an odd byte at the end now and then
    for (size_t j = 0; j < units.size(); j++) {
      in[2 * j] = static_cast<uint8_t>(units[j]);
      in[2 * j + 1] = static_cast<uint8_t>(units[j] >> 8);
    }
    for (size_t cap = 0; cap <= 3 * units.size() + 4; cap += 1 + (units.size() > 100) * next() % 60) {
      std::vector<uint8_t> got(cap + 40, 0xA5);
      const DirectRun r = run(in.data(), in.size(), got.data(), cap, DirectPair{});
      ASSERT_EQ(r.consumed % 2, 0u) << "round " << round << " room " << cap;
      std::vector<uint8_t> want(cap + 40, 0xA5);
      size_t w = 0;
      for (size_t j = 0; j < r.consumed / 2; j++) {
        ASSERT_FALSE(units[j] >= 0xD800 && units[j] < 0xE000) << "round " << round << " unit " << j;
        CodecState s{};
        const char32_t c = units[j];
        const EncodeResult e = utf8_codec.encode(s, utf8_codec.data, &c, 1, want.data() + w, cap - w);
        ASSERT_EQ(e.status, EncodeStatus::ok) << "round " << round << " room " << cap;
        w += e.written;
      }
      ASSERT_EQ(r.written, w) << "round " << round << " room " << cap;
      ASSERT_EQ(got, want) << "round " << round << " room " << cap;
      if (level < 2) continue;
      // The AVX-512 run goes on to the first surrogate, the end of the
      // input, or the end of the room.
      const size_t next_unit = r.consumed / 2;
      if (next_unit < units.size() && (units[next_unit] < 0xD800 || units[next_unit] >= 0xE000)) {
        const unsigned u = units[next_unit];
        ASSERT_GT((u < 0x80 ? 1u : u < 0x800 ? 2u : 3u), cap - w) << "round " << round << " room " << cap;
      }
    }
  }
  }
}

// The runs straight between UTF-8 and bytes that are characters' numbers,
// with vectors and without, against the codecs: a run takes each character
// below 0x80 or from the floor up to U+00FF while there is room, and stops
// before anything else, writing nothing past what it reports.  Text of
// ASCII and characters above the floor, with now and then one below it, one
// above U+00FF, a flaw in the UTF-8 or a cut-off end, in every output room;
// some rounds mostly ASCII.
TEST(DirectRuns, TakeWhatTheCodecsGiveUpToTheFirstOtherCharacter) {
  const DirectFn to_utf8[] = {latin_to_utf8_run(0), latin_to_utf8_run(1), latin_to_utf8_run(2)};
  const DirectFn to_latin[] = {utf8_to_latin_run(0), utf8_to_latin_run(1), utf8_to_latin_run(2)};
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // The run from UTF-8 against the codec, in rooms from 0 up.
  auto check_to_latin = [&](const std::string &utf8, unsigned floor, int round) {
    const auto *in = reinterpret_cast<const uint8_t *>(utf8.data());
    for (size_t cap = 0; cap <= utf8.size() + 1; cap += 1 + (utf8.size() > 100) * next() % 40) {
      std::vector<uint8_t> want(cap + 40, 0xA5);
      size_t i = 0, w = 0;
      while (w < cap) {
        CodecState s{};
        char32_t c;
        const DecodeResult d = utf8_codec.decode(s, utf8_codec.data, in + i, utf8.size() - i, &c, nullptr, 1);
        if (d.produced != 1 || (c >= 0x80 && (c < floor || c > 0xFF))) break;
        want[w++] = static_cast<uint8_t>(c);
        i += d.consumed;
      }
      for (size_t v = 0; v < std::size(to_latin); v++) {
        if (!to_latin[v]) continue;
        std::vector<uint8_t> got(cap + 40, 0xA5);
        const DirectRun r = to_latin[v](in, utf8.size(), got.data(), cap, DirectPair{nullptr, floor});
        ASSERT_EQ(r.consumed, i) << "level " << v << " round " << round << " room " << cap;
        ASSERT_EQ(r.written, w) << "level " << v << " round " << round << " room " << cap;
        ASSERT_EQ(got, want) << "level " << v << " round " << round << " room " << cap;
      }
    }
  };
  // A lead without its trail, and a whole pair, at every place of the first
  // windows of ASCII: the windows of ASCII alone must not pass over it.
  for (int place = 0; place < 140; place++)
    for (const char *inserted : {"\xC3", "\xC3\xA9"}) {
      std::string utf8(200, 'a');
      utf8.insert(static_cast<size_t>(place), inserted);
      check_to_latin(utf8, 0x80, -place);
    }
  for (int round = 0; round < 1500; round++) {
    const unsigned floor = std::initializer_list<unsigned>{0x80, 0xA0, 0xBF, 0xFF}.begin()[round % 4];
    const size_t length = round % 50 == 49 ? 500 + next() % 300 : next() % 80;
    const unsigned rare = 20 + next() % 300;  // one character of another kind in RARE, about
    std::vector<uint8_t> bytes;  // the characters' numbers
    std::string utf8;
    for (size_t k = 0; k < length; k++) {
      // Every third round mostly ASCII, so that whole windows of it occur.
      unsigned c = next() % (round % 3 == 2 ? 90 : 3) ? next() % 0x80 : floor + next() % (0x100 - floor);
      if (next() % rare == 0) c = 0x80 + next() % 0x780;  // may be below the floor, or above U+00FF
      if (c < 0x100) bytes.push_back(static_cast<uint8_t>(c));
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else {
        utf8 += static_cast<char>(0xC0 | c >> 6);
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
      if (next() % rare == 0) utf8 += static_cast<char>(0x80 + next() % 0x80);  // a flaw: a stray trail,
      if (next() % rare == 0) utf8 += static_cast<char>(0xC2 + next() % 2);     // or a lead without one
    }
    if (round % 7 == 0) utf8 += static_cast<char>(0xC3);  // cut off

    // Bytes to UTF-8.
    for (size_t cap = 0; cap <= 2 * bytes.size() + 2; cap += 1 + (bytes.size() > 100) * next() % 40) {
      std::vector<uint8_t> want(cap + 40, 0xA5);
      size_t i = 0, w = 0;
      for (; i < bytes.size() && (bytes[i] < 0x80 || bytes[i] >= floor); i++) {
        CodecState s{};
        const char32_t c = bytes[i];
        const EncodeResult e = utf8_codec.encode(s, utf8_codec.data, &c, 1, want.data() + w, cap - w);
        if (e.status != EncodeStatus::ok) break;
        w += e.written;
      }
      for (size_t v = 0; v < std::size(to_utf8); v++) {
        if (!to_utf8[v]) continue;
        std::vector<uint8_t> got(cap + 40, 0xA5);
        const DirectRun r = to_utf8[v](bytes.data(), bytes.size(), got.data(), cap, DirectPair{nullptr, floor});
        ASSERT_EQ(r.consumed, i) << "level " << v << " round " << round << " room " << cap;
        ASSERT_EQ(r.written, w) << "level " << v << " round " << round << " room " << cap;
        ASSERT_EQ(got, want) << "level " << v << " round " << round << " room " << cap;
      }
    }

    // UTF-8 to bytes.
    check_to_latin(utf8, floor, round);
  }
}

// The run from a single-byte encoding into UTF-8 by the table of its upper
// half, for every encoding that has it, against the codecs: text of ASCII
// and the encoding's other bytes (most of them now and then, or dense), with
// now and then a byte that is no character, at lengths around the 64-byte
// windows and in every output room; the run takes characters while there
// are input and room, stops before a byte that is none, and writes nothing
// past what it reports.
TEST(DirectRuns, SingleByteTableIntoUtf8GivesWhatTheCodecsGive) {
  if (!sbcs_to_utf8_run(2)) GTEST_SKIP() << "no AVX-512 on this processor";
  uint32_t seed = 5;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::vector<const Encoding *> encodings;
  for_each_encoding([&](const Encoding &e) {
    encodings.push_back(&e);
    return false;
  });
  size_t tables = 0;
  for (const Encoding *e : encodings) {
    const Codec &from = *e->codec;
    const DirectPair pair = direct_pair(from, utf8_codec);
    if (pair.chars != RunChars::utf8_output) continue;
    tables++;
    std::vector<uint8_t> characters, nones;
    for (unsigned b = 0x80; b < 0x100; b++) (pair.upper[b - 0x80] == kNoCharacter ? nones : characters).push_back(b);
    for (int round = 0; round < 40; round++) {
      const size_t length = round < 20 ? static_cast<size_t>(round) * 7 : 100 + next() % 300;
      const unsigned dense = round % 2 ? 2 : 30;  // one byte in DENSE from the upper half
      std::vector<uint8_t> in;
      for (size_t k = 0; k < length; k++) {
        unsigned b = next() % dense ? next() % 0x80 : characters[next() % characters.size()];
        if (!nones.empty() && next() % 150 == 0) b = nones[next() % nones.size()];
        in.push_back(static_cast<uint8_t>(b));
      }
      for (size_t cap = 0; cap <= 3 * in.size() + 1; cap += 1 + (in.size() > 60) * next() % 23) {
        std::vector<uint8_t> want(cap + 64, 0xA5);
        size_t i = 0, w = 0;
        for (; i < in.size(); i++) {
          CodecState s{};
          char32_t c;
          if (from.decode(s, from.data, &in[i], 1, &c, nullptr, 1).produced != 1) break;
          s = CodecState{};
          const EncodeResult r = utf8_codec.encode(s, utf8_codec.data, &c, 1, want.data() + w, cap - w);
          if (r.status != EncodeStatus::ok) break;
          w += r.written;
        }
        std::vector<uint8_t> got(cap + 64, 0xA5);
        const DirectRun r = pair.run(in.data(), in.size(), got.data(), cap, pair);
        ASSERT_EQ(r.consumed, i) << e->names[0] << " round " << round << " room " << cap;
        ASSERT_EQ(r.written, w) << e->names[0] << " round " << round << " room " << cap;
        ASSERT_EQ(got, want) << e->names[0] << " round " << round << " room " << cap;
      }
    }
  }
  // CP1252 among them, whose bytes from 0xA0 up need no table: the run must
  // not be the one for Latin-1 alone.
  EXPECT_GT(tables, 20u);
  EXPECT_EQ(direct_pair(*find_encoding("CP1252")->codec, utf8_codec).chars, RunChars::utf8_output);
}

// ASCII, two-, three- and four-byte sequences (surrogates among them), in
// rounds of each alone and of all mixed, with now and then a flaw that the
// windows must leave to the codec: a four-byte lead, a stray or missing
// continuation byte, an overlong form, two leads in a row, a cut-off end.
// Every kind of the bulk decoder there is on this processor, and the run
// straight into UTF-16LE, in rooms around the window sizes; nothing past the
// values reported is written.
TEST(Utf8BulkDecoder, GivesWhatTheCodecGives) {
  const uint8_t flaws[][2] = {{0xC0, 0x80}, {0xC1, 0xBF}, {0x80, 0x41}, {0xBF, 0xBF}, {0xC3, 0x41},
                              {0xC3, 0xC3}, {0xE3, 0x81}, {0xF0, 0x9F}, {0xFF, 0x41}, {0xDF, 0xDF},
                              {0xE0, 0x80}, {0xE0, 0x9F}, {0xE0, 0xA0}, {0xED, 0x9F}, {0xED, 0xA0},
                              {0xEF, 0xBF}, {0xE3, 0xE3}, {0xF4, 0x90}, {0xF5, 0x80}, {0xFE, 0xFF}};
  std::vector<std::pair<const char *, DecodeFn>> kinds = {
      {"scalar", utf8_bulk_decoder(Utf8Bulk::scalar)},
      {"16-byte windows", utf8_bulk_decoder(Utf8Bulk::windows_16)},
      {"32-byte windows", utf8_bulk_decoder(Utf8Bulk::windows_32)},
      {"64-byte windows", utf8_bulk_decoder(Utf8Bulk::windows_64)}};
  ASSERT_EQ(block_decoder(utf8_codec), kinds[3].second   ? kinds[3].second
                                       : kinds[2].second ? kinds[2].second
                                       : kinds[1].second ? kinds[1].second
                                                         : kinds[0].second);
  const DirectPair to_utf16 = direct_pair(utf8_codec, utf16le_codec);
  const DirectFn utf16_run = to_utf16.chars == RunChars::utf8_input_utf16_output ? to_utf16.run : nullptr;
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 4000; round++) {
    std::vector<uint8_t> in;
    const size_t length = next() % 200;
    const unsigned flaw_rate = round % 3 == 0 ? 1000000 : 2 + next() % 100;
    // Of the characters: 0 all mixed, 1 ASCII, 2 two-byte, 3 three-byte,
    // 4 two-byte with spaces, 5 three-byte with spaces and four-byte ones.
    const unsigned text = next() % 6;
    while (in.size() < length) {
      const unsigned r = next();
      unsigned kind = r % 4;
      if (text == 1 || text == 2 || text == 3) kind = text - 1;
      if (text == 4) kind = r % 5 ? 1 : 0;
      if (text == 5) kind = r % 5 ? 2 : r % 2 ? 0 : 3;
      if (r % flaw_rate == 0) {
        const auto &f = flaws[next() % std::size(flaws)];
        in.insert(in.end(), f, f + 1 + next() % 2);
      } else if (kind == 0) {
        in.push_back(static_cast<uint8_t>(next() % 0x80));
      } else if (kind == 1) {
        const unsigned c = 0x80 + next() % 0x780;
        in.push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        in.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
      } else if (kind == 2) {
        const unsigned c = 0x800 + next() % 0xF800;  // surrogates included: invalid
        in.push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        in.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        in.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
      } else {
        const unsigned c = 0x10000 + next() % 0x100000;
        in.push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        in.push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        in.push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        in.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
      }
    }
    for (size_t cap : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16}, size_t{17},
                       size_t{31}, size_t{32}, size_t{33}, size_t{40}, size_t{1 + next() % 200}}) {
      std::vector<char32_t> want(cap + 40, 0x5A5A5A5A);
      CodecState s1{};
      const DecodeResult a =
          utf8_codec.decode(s1, utf8_codec.data, in.data(), in.size(), want.data(), nullptr, cap);
      for (const auto &[name, bulk] : kinds) {
        if (!bulk) continue;
        std::vector<char32_t> got(cap + 40, 0x5A5A5A5A);
        CodecState s2{};
        const DecodeResult b = bulk(s2, utf8_codec.data, in.data(), in.size(), got.data(), nullptr, cap);
        ASSERT_EQ(a.consumed, b.consumed) << name << ", round " << round << " room " << cap;
        ASSERT_EQ(a.produced, b.produced) << name << ", round " << round << " room " << cap;
        ASSERT_EQ(a.status, b.status) << name << ", round " << round << " room " << cap;
        ASSERT_EQ(a.invalid_length, b.invalid_length) << name << ", round " << round << " room " << cap;
        ASSERT_EQ(want, got) << name << ", round " << round << " room " << cap;  // nothing past the output either
      }
      // The run straight into UTF-16LE: a prefix of whole characters the
      // codec takes, each its unit, in a room of bytes (odd ones too), and
      // nothing past them.
      if (!utf16_run) continue;
      for (size_t room : {2 * cap, 2 * cap + 1}) {
        std::vector<uint8_t> units(room + 40, 0xA5);
        const DirectRun r = utf16_run(in.data(), in.size(), units.data(), room, DirectPair{});
        std::vector<char32_t> chars(r.consumed + 1);
        CodecState s3{};
        const DecodeResult c = utf8_codec.decode(s3, utf8_codec.data, in.data(), r.consumed, chars.data(), nullptr, chars.size());
        ASSERT_EQ(c.consumed, r.consumed) << "round " << round << " room " << room;
        ASSERT_EQ(c.status, DecodeStatus::ok) << "round " << round << " room " << room;
        ASSERT_EQ(r.written, 2 * c.produced) << "round " << round << " room " << room;
        for (size_t j = 0; j < c.produced; j++)
          ASSERT_EQ(units[2 * j] | units[2 * j + 1] << 8, chars[j]) << "round " << round << " room " << room;
        for (size_t j = r.written; j < units.size(); j++)
          ASSERT_EQ(units[j], 0xA5) << "round " << round << " room " << room << " byte " << j;
      }
    }
  }
}

// The sixty-four-byte windows, into UTF-16 and into scalar values, take
// every character of one to three bytes, up to the first other one (a
// four-byte form, any flaw, a character cut off at the end) or the end of
// the room, exactly as far as the codec goes, and write nothing past their
// values.  Text of each kind of
// character, alone and mixed, with flaws now and then, at lengths past a few
// windows, in every room.
TEST(Utf8Windows, SixtyFourByteWindowsTakeWhatTheCodecTakes) {
  const Utf8Utf16Windows windows = utf8_utf16_windows_64();
  const Utf8WindowDecoder wide_windows = utf8_windows_64();
  if (!windows || !wide_windows) GTEST_SKIP() << "no AVX-512 on this processor";
  // Flaws of up to three bytes: overlong forms and surrogates among them.
  const uint8_t flaws[][3] = {{0xC0, 0x80, 0x41}, {0xC1, 0xBF, 0x41}, {0x80, 0x41, 0x41}, {0xBF, 0x80, 0x41},
                              {0xC3, 0x41, 0x41}, {0xE3, 0x81, 0x41}, {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80},
                              {0xF0, 0x9F, 0x98}, {0xFF, 0x41, 0x41}, {0xE3, 0xE3, 0x81}};
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto put = [](std::vector<uint8_t> &in, unsigned c) {
    if (c < 0x80) {
      in.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
      in.insert(in.end(), {static_cast<uint8_t>(0xC0 | c >> 6), static_cast<uint8_t>(0x80 | (c & 0x3F))});
    } else if (c < 0x10000) {
      in.insert(in.end(), {static_cast<uint8_t>(0xE0 | c >> 12), static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<uint8_t>(0x80 | (c & 0x3F))});
    } else {
      in.insert(in.end(), {static_cast<uint8_t>(0xF0 | c >> 18), static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)),
                           static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
    }
  };
  // IN in every room, and in more room than it needs.
  auto check = [&](const std::vector<uint8_t> &in, const std::string &label) {
    // What the codec takes, a character at a time.
    std::vector<uint16_t> all;
    std::vector<size_t> ends;
    for (size_t i = 0; i < in.size();) {
      CodecState s{};
      char32_t c;
      const DecodeResult d = utf8_codec.decode(s, utf8_codec.data, in.data() + i, in.size() - i, &c, nullptr, 1);
      if (d.produced != 1 || c >= 0x10000) break;
      all.push_back(static_cast<uint16_t>(c));
      i += d.consumed;
      ends.push_back(i);
    }
    for (size_t cap = 0; cap <= all.size() + 100; cap += cap > all.size() ? 50 : 1 + (all.size() > 100) * next() % 9) {
      const size_t n = cap < all.size() ? cap : all.size();
      std::vector<uint16_t> got(cap + 40, 0xA5A5);
      const Utf8WindowRun r = windows(in.data(), in.size(), got.data(), cap);
      ASSERT_EQ(r.produced, n) << label << " room " << cap;
      ASSERT_EQ(r.consumed, n ? ends[n - 1] : 0) << label << " room " << cap;
      for (size_t j = 0; j < got.size(); j++)
        ASSERT_EQ(got[j], j < n ? all[j] : 0xA5A5) << label << " room " << cap << " unit " << j;
      std::vector<char32_t> values(cap + 40, 0xA5A5A5A5);
      const Utf8WindowRun v = wide_windows(in.data(), in.size(), values.data(), cap);
      ASSERT_EQ(v.produced, n) << label << " room " << cap;
      ASSERT_EQ(v.consumed, r.consumed) << label << " room " << cap;
      for (size_t j = 0; j < values.size(); j++)
        ASSERT_EQ(values[j], j < n ? all[j] : 0xA5A5A5A5) << label << " room " << cap << " value " << j;
    }
  };
  // Each flaw at every place of the first windows of ASCII and of
  // three-byte characters.
  for (const auto &f : flaws)
    for (size_t place = 0; place < 140; place++)
      for (unsigned c : {0x41u, 0x4E9Cu}) {
        std::vector<uint8_t> in;
        while (in.size() < 200) put(in, c);
        in.insert(in.begin() + static_cast<long>(place), f, f + 3);
        check(in, "flaw " + std::to_string(f[0]) + " at " + std::to_string(place));
      }
  for (int round = 0; round < 600; round++) {
    std::vector<uint8_t> in;
    const size_t length = next() % 400;
    const unsigned text = round % 5;  // 0 mixed, 1 ASCII, 2 two-byte, 3 three-byte, 4 two- and three-byte
    const unsigned flaw_rate = round % 2 ? 1000000 : 50 + next() % 400;
    while (in.size() < length) {
      const unsigned r = next();
      const unsigned kind = text == 0 ? r % 4 : text == 4 ? 1 + r % 2 : text - 1;
      if (r % flaw_rate == 0) {
        const auto &f = flaws[next() % std::size(flaws)];
        in.insert(in.end(), f, f + 1 + next() % 3);
      } else if (kind == 3 && next() % 8) {
        put(in, 0x41);
      } else {
        const unsigned low[] = {0, 0x80, 0x800, 0x10000}, span[] = {0x80, 0x780, 0xF800, 0x100000};
        unsigned c = low[kind] + next() % span[kind];
        if (c >= 0xD800 && c < 0xE000) c -= 0x800;  // (surrogates are among the flaws)
        put(in, c);
      }
    }
    if (round % 7 == 0 && !in.empty() && in.back() >= 0x80) in.pop_back();  // cut off
    check(in, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace chset
