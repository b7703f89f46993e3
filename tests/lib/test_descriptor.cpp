// The descriptor's contract: hooks, the four fallbacks, discard mode, the
// reset and flush forms, invalid descriptors, irreversible counts, names.
#include <gtest/gtest.h>

#include <bit>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "chset.h"
#include "harness.h"

// The sanitizers bring allocators of their own, which a replaced operator
// new would bypass.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHSET_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// __has_feature is tested in an #if of its own, since a compiler that lacks it could not parse the
// call even behind a failed defined().
#define CHSET_OWN_ALLOCATOR 0
#endif
#endif
#ifndef CHSET_OWN_ALLOCATOR
// #ifndef rather than #else: a compiler that has __has_feature but runs no sanitizer enters the
// #elif above and still leaves the macro undefined.
#define CHSET_OWN_ALLOCATOR 1
#endif

#if CHSET_OWN_ALLOCATOR
// Allocations of this test program fail while a test says so.
static bool failing_allocations;
// Replaces the global operator new for the whole program, gtest included, so the flag may be up
// only around the one call under test. malloc(0) may return null without having failed, hence at
// least one byte is asked for.
void *operator new(std::size_t n) {
  if (!failing_allocations)
    if (void *p = std::malloc(n ? n : 1)) return p;
  // Reached when the flag is up and also when malloc itself fails; this form of operator new must
  // throw, never return null.
  throw std::bad_alloc();
}
#endif

namespace chset_test {
namespace {

const libchset_t kFailed = reinterpret_cast<libchset_t>(-1);
// Any other value libchset returns is a count of the items it replaced or dropped, so tests
// compare with this before reading errno.
const size_t kError = static_cast<size_t>(-1);

// What the callbacks saw and what the fallbacks are to answer.
struct Record {
  // Both hook lists grow over all the runs of a descriptor; nothing here clears them between
  // calls.
  std::vector<uint32_t> uc;
  std::vector<wchar_t> wc;
  // One entry for each time a fallback is asked, so a comparison with the whole list also proves
  // that no other fallback was asked.
  std::vector<std::string> calls;  // "mb_to_uc:FF", "uc_to_mb:20AC", ...
  // Each inner vector becomes one write call, an empty one a write of length zero. The values are
  // code points, which the descriptor still has to encode for its target.
  std::vector<std::vector<unsigned>> uc_reply{{'?'}};  // written one part per call
  // Parts for the *_to_mb fallbacks: bytes that already stand in the target's encoding.
  std::vector<std::string> byte_reply{"?"};
};

std::string hex_bytes(const char *p, size_t n) { return to_hex(std::string(p, n)); }

void on_uc(unsigned int c, void *data) { static_cast<Record *>(data)->uc.push_back(c); }
void on_wc(wchar_t c, void *data) { static_cast<Record *>(data)->wc.push_back(c); }

// WRITE belongs to the library and takes ARG back unchanged; DATA is the test's own Record.
// Returning without any write would decline the item.
void mb_to_uc(const char *in, size_t n, void (*write)(const unsigned int *, size_t, void *),
              void *arg, void *data) {
  auto *r = static_cast<Record *>(data);
  r->calls.push_back("mb_to_uc:" + hex_bytes(in, n));
  for (auto &part : r->uc_reply) write(part.data(), part.size(), arg);
}
void mb_to_wc(const char *in, size_t n, void (*write)(const wchar_t *, size_t, void *), void *arg,
              void *data) {
  auto *r = static_cast<Record *>(data);
  r->calls.push_back("mb_to_wc:" + hex_bytes(in, n));
  for (auto &part : r->uc_reply) {
    // The replies are kept as unsigned for both kinds of fallback, so each part is copied into
    // wchar_t units before it is written.
    std::vector<wchar_t> w(part.begin(), part.end());
    write(w.data(), w.size(), arg);
  }
}
void uc_to_mb(unsigned int code, void (*write)(const char *, size_t, void *), void *arg,
              void *data) {
  auto *r = static_cast<Record *>(data);
  char buf[16];
  // Sixteen bytes hold the nine of the prefix, up to six hex digits and the terminator, so 10FFFF
  // just fits. %04X pads short codes to four digits.
  std::snprintf(buf, sizeof buf, "uc_to_mb:%04X", code);
  r->calls.push_back(buf);
  for (auto &part : r->byte_reply) write(part.data(), part.size(), arg);
}
void wc_to_mb(wchar_t code, void (*write)(const char *, size_t, void *), void *arg, void *data) {
  auto *r = static_cast<Record *>(data);
  char buf[16];
  std::snprintf(buf, sizeof buf, "wc_to_mb:%04X", static_cast<unsigned>(code));
  r->calls.push_back(buf);
  for (auto &part : r->byte_reply) write(part.data(), part.size(), arg);
}
// Notes that it was asked and writes nothing, which leaves the item to the descriptor's own rule:
// stop with EILSEQ, or drop it when discarding.
void decline_uc(const char *, size_t, void (*)(const unsigned int *, size_t, void *), void *,
                void *data) {
  static_cast<Record *>(data)->calls.push_back("declined");
}

// A descriptor with the record's hooks and the chosen fallbacks.
struct Cd {
  libchset_t cd;
  // The hooks and fallbacks are given this member's address, so a Cd has to stay where it was
  // built. A copy would also close the same descriptor twice.
  Record rec;
  Cd(const char *to, const char *from, chset_fallbacks f = {}) {
    cd = libchset_open(to, from);
    EXPECT_NE(cd, kFailed) << from << " -> " << to;
    chset_hooks h{on_uc, on_wc, &rec};
    EXPECT_EQ(libchsetctl(cd, CHSET_SET_HOOKS, &h), 0);
    // Overwrites whatever data pointer the caller put in F. Fallbacks that expect something other
    // than a Record there cannot be installed through this constructor; their tests open
    // descriptors directly or set the fallbacks again.
    f.data = &rec;
    EXPECT_EQ(libchsetctl(cd, CHSET_SET_FALLBACKS, &f), 0);
  }
  ~Cd() { libchset_close(cd); }

  // err is errno only when ret is kError and 0 otherwise. consumed and bytes are filled in on
  // failure too, so a test can check how far the call got.
  struct Out {
    size_t ret;
    int err;
    size_t consumed;
    std::string bytes;
  };
  // One call with ROOM bytes of output.
  Out run(const std::string &input, size_t room = 256) {
    // One byte more than ROOM, so that even a room of 0 has a real address to pass; only ROOM is
    // ever offered to the library.
    std::vector<char> buf(room + 1);
    const char *in = input.data();
    size_t inleft = input.size(), outleft = room;
    char *out = buf.data();
    errno = 0;
    size_t r = libchset(cd, &in, &inleft, &out, &outleft);
    return {r, r == kError ? errno : 0, input.size() - inleft, std::string(buf.data(), room - outleft)};
  }
  // A null input with a real output asks for the flush: closing bytes are written and the state
  // goes back to the start. With the output null as well it would be the plain reset.
  Out flush(size_t room = 256) {
    std::vector<char> buf(room + 1);
    size_t outleft = room;
    char *out = buf.data();
    errno = 0;
    size_t r = libchset(cd, nullptr, nullptr, &out, &outleft);
    return {r, r == kError ? errno : 0, 0, std::string(buf.data(), room - outleft)};
  }
};

// The characters as they lie in memory, in the platform's own wchar_t size and byte order. With
// four little-endian bytes, 0x110000 becomes 00 00 11 00, the form FallbackChoice expects in its
// last row.
std::string wide(const std::vector<uint32_t> &cps) {
  std::string s;
  for (uint32_t c : cps) {
    wchar_t w = static_cast<wchar_t>(c);
    s.append(reinterpret_cast<const char *>(&w), sizeof w);
  }
  return s;
}

// A character counts as seen only once its output is in place. The euro sign decodes well but has
// no ISO-8859-1 form, so it is not hooked; in the E2BIG row four bytes hold two UTF-16BE units, so
// the third letter is not hooked either.
TEST(Descriptor, UcHookSeesConsumedCharactersOnly) {
  struct Row {
    const char *from, *to, *input;  // input hex
    size_t room;
    int err;
    const char *hooked;  // hex code points
  } rows[] = {
      {"UTF-8", "ISO-8859-1", "61 C3A9 62", 256, 0, "61 E9 62"},
      {"UTF-8", "ISO-8859-1", "61 C3A9 E282AC 62", 256, EILSEQ, "61 E9"},  // € stops
      {"UTF-8", "ISO-8859-1", "61 FF 62", 256, EILSEQ, "61"},              // invalid bytes
      {"UTF-8", "ISO-8859-1", "61 62 C3", 256, EINVAL, "61 62"},
      {"UTF-8", "UTF-16BE", "61 62 63", 4, E2BIG, "61 62"},  // only what fitted
      {"UTF-16", "UTF-8", "FFFE 6100 6200", 256, 0, "61 62"},  // not the mark
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to + " [" + r.input + "]");
    // A new descriptor for each row, so that the hook lists hold this row's characters alone and
    // no byte order carries over.
    Cd cd(r.to, r.from);
    Cd::Out o = cd.run(from_hex(r.input), r.room);
    EXPECT_EQ(o.err, r.err);
    EXPECT_EQ(cd.rec.uc, code_points(r.hooked));
    EXPECT_TRUE(cd.rec.wc.empty()) << "wc_hook without a wchar_t side";
  }
}

TEST(Descriptor, WcHookWhenASideIsWchar) {
  {
    Cd cd("wchar_t", "UTF-8");
    EXPECT_EQ(cd.run(from_hex("61 C3A9 F09F9880")).err, 0);
    // U+1F600 is expected as a single wchar_t, not as a surrogate pair. The uc hook is called for
    // the same characters, not replaced by the wc one.
    EXPECT_EQ(cd.rec.wc, (std::vector<wchar_t>{0x61, 0xE9, 0x1F600}));
    EXPECT_EQ(cd.rec.uc, code_points("61 E9 1F600"));
  }
  {
    Cd cd("UTF-8", "wchar_t");
    Cd::Out o = cd.run(wide({0x61, 0x20AC}));
    EXPECT_EQ(o.err, 0);
    EXPECT_EQ(o.bytes, from_hex("61 E282AC"));
    EXPECT_EQ(cd.rec.wc, (std::vector<wchar_t>{0x61, 0x20AC}));
  }
}

// Which fallback a descriptor asks, by its sides and what is installed.
TEST(Descriptor, FallbackChoice) {
  chset_fallbacks all{mb_to_uc, uc_to_mb, mb_to_wc, wc_to_mb, nullptr};
  chset_fallbacks uc_only{mb_to_uc, uc_to_mb, nullptr, nullptr, nullptr};
  chset_fallbacks wc_only{nullptr, nullptr, mb_to_wc, wc_to_mb, nullptr};
  // Invalid input asks an mb_to_* fallback, chosen by the target; a character the target lacks
  // asks a *_to_mb one, chosen by the source. If that side is wchar_t the wc form comes first,
  // otherwise the uc form, and the other form serves when the first is not installed. So wchar_t
  // to UTF-8 with all four installed asks mb_to_uc, as its target is not wchar_t.
  struct Row {
    const char *from, *to;
    std::string input;
    chset_fallbacks f;
    const char *call;
    std::string output;
  } rows[] = {
      {"UTF-8", "UTF-8", from_hex("61 FF"), all, "mb_to_uc:FF", "a?"},
      {"UTF-8", "wchar_t", from_hex("61 FF"), all, "mb_to_wc:FF", wide({'a', '?'})},
      {"UTF-8", "wchar_t", from_hex("FF"), uc_only, "mb_to_uc:FF", wide({'?'})},
      {"UTF-8", "UTF-8", from_hex("FF"), wc_only, "mb_to_wc:FF", "?"},
      {"UTF-8", "ISO-8859-1", from_hex("E282AC"), all, "uc_to_mb:20AC", "?"},
      {"wchar_t", "ISO-8859-1", wide({0x20AC}), all, "wc_to_mb:20AC", "?"},
      {"wchar_t", "ISO-8859-1", wide({0x20AC}), uc_only, "uc_to_mb:20AC", "?"},
      {"UTF-8", "ISO-8859-1", from_hex("E282AC"), wc_only, "wc_to_mb:20AC", "?"},
      {"wchar_t", "UTF-8", wide({0x110000}), all, "mb_to_uc:00 00 11 00", "?"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to + " expecting " + r.call);
    Cd cd(r.to, r.from, r.f);
    Cd::Out o = cd.run(r.input);
    EXPECT_EQ(o.ret, 1u);
    EXPECT_EQ(o.bytes, r.output);
    EXPECT_EQ(cd.rec.calls, std::vector<std::string>{r.call});
  }
}

TEST(Descriptor, ReplacementsAppendAcrossCalls) {
  Cd cd("UTF-8", "UTF-8", {mb_to_uc, nullptr, nullptr, nullptr, nullptr});
  // The empty second part neither ends nor cancels the replacement. E9 comes out as C3 A9, since
  // these are code points and not bytes.
  cd.rec.uc_reply = {{'<'}, {}, {0xE9, 'x'}, {'>'}};
  Cd::Out o = cd.run(from_hex("61 FF 62"));
  EXPECT_EQ(o.ret, 1u);
  EXPECT_EQ(o.bytes, from_hex("61 3C C3A9 78 3E 62"));

  Cd bytes("ISO-8859-1", "UTF-8", {nullptr, uc_to_mb, nullptr, nullptr, nullptr});
  bytes.rec.byte_reply = {"E", "U", "", "R"};
  o = bytes.run(from_hex("61 E282AC"));
  EXPECT_EQ(o.bytes, "aEUR");
}

TEST(Descriptor, FallbackThatDeclines) {
  chset_fallbacks f{decline_uc, nullptr, nullptr, nullptr, nullptr};
  Cd cd("UTF-8", "UTF-8", f);
  Cd::Out o = cd.run(from_hex("61 FF 62"));
  EXPECT_EQ(o.err, EILSEQ);
  EXPECT_EQ(o.consumed, 1u);
  EXPECT_EQ(o.bytes, "a");
  // Discarding does not bypass the fallback: it is asked first, and only when it declines is the
  // item dropped and counted. That is why the call list ends up with two entries.
  int on = 1;
  libchsetctl(cd.cd, CHSET_SET_DISCARD_ILSEQ, &on);
  o = cd.run(from_hex("FF 62"));
  EXPECT_EQ(o.ret, 1u);
  EXPECT_EQ(o.bytes, "b");
  EXPECT_EQ(cd.rec.calls, (std::vector<std::string>{"declined", "declined"}));
}

// Fallbacks that switch discard mode off on the descriptor that called
// them, then decline: a caller whose replacement failed stops the call at
// the item even while discarding.
void decline_and_stop_uc(const char *, size_t, void (*)(const unsigned int *, size_t, void *), void *,
                         void *data) {
  // DATA points to the test's variable that holds the descriptor, so the mode changes in the
  // middle of the libchset call that asked. The mode is therefore looked at after the fallback
  // returns, not before.
  int off = 0;
  libchsetctl(*static_cast<libchset_t *>(data), CHSET_SET_DISCARD_ILSEQ, &off);
}
void decline_and_stop_mb(unsigned int, void (*)(const char *, size_t, void *), void *, void *data) {
  int off = 0;
  libchsetctl(*static_cast<libchset_t *>(data), CHSET_SET_DISCARD_ILSEQ, &off);
}

TEST(Descriptor, FallbackThatEndsDiscardingStopsTheCall) {
  // One row for each kind of failure, invalid bytes and a character the target lacks. Each input
  // has a second such item, which a call that went on discarding would pass as well.
  const struct {
    const char *to;
    std::string input;
  } rows[] = {{"UTF-8", from_hex("61 FF 62 FF")}, {"ISO-8859-1", from_hex("61 E282AC 62 E282AC")}};
  for (const auto &row : rows) {
    libchset_t cd = libchset_open(row.to, "UTF-8");
    ASSERT_NE(cd, kFailed);
    chset_fallbacks f{decline_and_stop_uc, decline_and_stop_mb, nullptr, nullptr, &cd};
    libchsetctl(cd, CHSET_SET_FALLBACKS, &f);
    int on = 1;
    libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &on);
    const char *in = row.input.data();
    size_t inleft = row.input.size();
    char buf[64];
    char *out = buf;
    size_t outleft = sizeof buf;
    errno = 0;
    EXPECT_EQ(libchset(cd, &in, &inleft, &out, &outleft), kError) << row.to;
    EXPECT_EQ(errno, EILSEQ) << row.to;
    EXPECT_EQ(in, row.input.data() + 1) << row.to;  // before the item
    EXPECT_EQ(std::string(buf, out), "a") << row.to;
    libchset_close(cd);
  }
}

TEST(Descriptor, ReplacementThatDoesNotFit) {
  chset_fallbacks f{mb_to_uc, uc_to_mb, nullptr, nullptr, nullptr};
  {
    Cd cd("UTF-8", "UTF-8", f);
    cd.rec.uc_reply = {{'[', 'F'}, {'F', ']'}};
    // After "a" three bytes are left. The first part "[F" would fit but the whole "[FF]" needs
    // four, so none of it is kept. The next call starts again at FF, asks the fallback anew and
    // fits exactly: four bytes and "b" in a room of five.
    Cd::Out o = cd.run(from_hex("61 FF 62"), 4);
    EXPECT_EQ(o.err, E2BIG);
    EXPECT_EQ(o.consumed, 1u);  // before the item
    EXPECT_EQ(o.bytes, "a");
    o = cd.run(from_hex("FF 62"), 5);
    EXPECT_EQ(o.ret, 1u);
    EXPECT_EQ(o.bytes, "[FF]b");
  }
  {
    Cd cd("ISO-8859-1", "UTF-8", f);
    cd.rec.byte_reply = {"EU", "R"};
    // The same for byte replies: "EU" would fill the room of three exactly, yet it is taken back
    // because "R" no longer fits.
    Cd::Out o = cd.run(from_hex("61 E282AC"), 3);
    EXPECT_EQ(o.err, E2BIG);
    EXPECT_EQ(o.consumed, 1u);
    EXPECT_EQ(o.bytes, "a");
  }
}

TEST(Descriptor, ReplacementTheTargetCannotHold) {
  chset_fallbacks f{mb_to_uc, nullptr, nullptr, nullptr, nullptr};
  struct Row {
    // Three ways to fail: a character ISO-8859-1 lacks after one it has, a surrogate, and a value
    // past 10FFFF. The first shows that the good "x" is withdrawn too.
    std::vector<std::vector<unsigned>> reply;
  } rows[] = {{{{'x', 0x20AC}}}, {{{0xD800}}}, {{{0x110000}}}};
  for (const Row &r : rows) {
    Cd cd("ISO-8859-1", "UTF-8", f);
    cd.rec.uc_reply = r.reply;
    Cd::Out o = cd.run(from_hex("61 FF 62"));
    EXPECT_EQ(o.err, EILSEQ);
    EXPECT_EQ(o.consumed, 1u);
    EXPECT_EQ(o.bytes, "a");  // nothing of the replacement
  }
}

#if CHSET_OWN_ALLOCATOR
// A replacement longer than the descriptor's own room, written while no
// memory is to be had for it.
void mb_to_uc_without_memory(const char *, size_t, void (*write)(const unsigned int *, size_t, void *),
                             void *arg, void *) {
  // Built before the flag goes up, as its own allocation would fail otherwise. The flag comes down
  // again only if write returns, so an exception must not pass through it.
  const std::vector<unsigned> reply(300, 'x');
  failing_allocations = true;
  write(reply.data(), reply.size(), arg);
  failing_allocations = false;
}
#endif

// Nothing is thrown through the C interface: the call fails with ENOMEM
// before the item, having written what came before it, and can go on once
// there is memory again.
TEST(Descriptor, ReplacementWithoutMemory) {
#if !CHSET_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer owns the allocator";
#else
  Cd cd("UTF-8", "UTF-8", {mb_to_uc_without_memory, nullptr, nullptr, nullptr, nullptr});
  // The full result is 302 bytes, so a room of 1024 rules out E2BIG as the cause of the stop.
  Cd::Out o = cd.run(from_hex("61 FF 62"), 1024);
  EXPECT_EQ(o.err, ENOMEM);
  EXPECT_EQ(o.consumed, 1u);
  EXPECT_EQ(o.bytes, "a");
  cd.rec.uc_reply = {std::vector<unsigned>(300, 'x')};
  // Set directly and not through Cd's constructor, so the data pointer has to be given here;
  // mb_to_uc reads its reply from it.
  chset_fallbacks plenty{mb_to_uc, nullptr, nullptr, nullptr, &cd.rec};
  libchsetctl(cd.cd, CHSET_SET_FALLBACKS, &plenty);
  o = cd.run(from_hex("FF 62"), 1024);
  EXPECT_EQ(o.ret, 1u);
  EXPECT_EQ(o.bytes, std::string(300, 'x') + "b");
#endif
}

// Discarding, a replacement keeps what the target holds and drops the rest,
// wherever it stands in the replacement.
TEST(Descriptor, ReplacementTheTargetCannotHoldWhenDiscarding) {
  chset_fallbacks f{mb_to_uc, nullptr, nullptr, nullptr, nullptr};
  Cd cd("ISO-8859-1", "UTF-8", f);
  int on = 1;
  libchsetctl(cd.cd, CHSET_SET_DISCARD_ILSEQ, &on);
  // The first part gives x, y and z, the second nothing at all, the third w: a part that is
  // dropped entirely does not stop those after it.
  cd.rec.uc_reply = {{'x', 0x20AC, 'y', 0xD800, 'z'}, {0x110000, 0x20AC}, {'w'}};
  Cd::Out o = cd.run(from_hex("61 FF 62"));
  EXPECT_EQ(o.err, 0);
  EXPECT_EQ(o.bytes, "axyzwb");
}

// A fallback that converts its replacement on a descriptor of its own while
// the call is in progress.
void nested_uc_to_mb(unsigned int code, void (*write)(const char *, size_t, void *), void *arg,
                     void *data) {
  // The replacement has to come out in the outer target's encoding, as its bytes are written as
  // they are; the inner descriptor therefore has the same target.
  libchset_t inner = *static_cast<libchset_t *>(data);
  char text[16];
  std::snprintf(text, sizeof text, "&#%u;", code);
  const char *in = text;
  size_t inleft = std::strlen(text);
  char buf[64];
  char *out = buf;
  size_t outleft = sizeof buf;
  // An earlier use may have returned halfway, so the inner state is reset before each replacement.
  // The flush further down adds whatever closing bytes the inner target needs.
  libchset(inner, nullptr, nullptr, nullptr, nullptr);
  // Returning before write makes a failed inner conversion a declined item.
  if (libchset(inner, &in, &inleft, &out, &outleft) == kError) return;
  if (libchset(inner, nullptr, nullptr, &out, &outleft) == kError) return;
  write(buf, sizeof buf - outleft, arg);
}

TEST(Descriptor, FallbackConvertsOnAnotherDescriptor) {
  // UCS-2 lacks U+1F600: its replacement is a character reference.
  libchset_t cd = libchset_open("UCS-2BE", "UTF-8");
  libchset_t inner = libchset_open("UCS-2BE", "ASCII");
  ASSERT_NE(cd, kFailed);
  ASSERT_NE(inner, kFailed);
  chset_fallbacks f{nullptr, nested_uc_to_mb, nullptr, nullptr, &inner};
  libchsetctl(cd, CHSET_SET_FALLBACKS, &f);
  const std::string input = from_hex("61 F09F9880 62");
  const char *in = input.data();
  size_t inleft = input.size();
  char buf[64];
  char *out = buf;
  size_t outleft = sizeof buf;
  EXPECT_EQ(libchset(cd, &in, &inleft, &out, &outleft), 1u);
  // 1F600 is 128512 in decimal, so nine characters of "&#128512;" stand between a and b, two bytes
  // each. Both sides go through to_hex to make a mismatch readable.
  EXPECT_EQ(to_hex(std::string(buf, out)),
            to_hex(from_hex("0061 0026 0023 0031 0032 0038 0035 0031 0032 003B 0062")));
  libchset_close(cd);
  libchset_close(inner);
}

// A replacement converted on a descriptor of its own that writes a mark
// before its first character: the output holds one mark, at its start.
TEST(Descriptor, ReplacementWithAMarkOfItsOwn) {
  for (int continued : {0, 1}) {
    libchset_t cd = libchset_open("UCS-2", "UTF-8");
    libchset_t inner = libchset_open("UCS-2", "ASCII");
    ASSERT_NE(cd, kFailed);
    ASSERT_NE(inner, kFailed);
    libchsetctl(inner, CHSET_SET_CONTINUED, &continued);
    chset_fallbacks f{nullptr, nested_uc_to_mb, nullptr, nullptr, &inner};
    libchsetctl(cd, CHSET_SET_FALLBACKS, &f);
    // The replacement comes first in one input and after a written character in the other. The
    // literal is split before "b" because a hex escape would take that letter as another digit.
    for (const char *input : {"\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"}) {
      // Starts a new text on the outer descriptor; without it the second input would get no mark
      // and the expected FEFF would be missing.
      libchset(cd, nullptr, nullptr, nullptr, nullptr);
      const char *in = input;
      size_t inleft = std::strlen(input);
      char buf[64];
      char *out = buf;
      size_t outleft = sizeof buf;
      EXPECT_EQ(libchset(cd, &in, &inleft, &out, &outleft), 1u);
      const std::string ref = from_hex("0026 0023 0031 0032 0038 0035 0031 0032 003B");
      EXPECT_EQ(to_hex(std::string(buf, out)),
                to_hex(from_hex("FEFF") + (input[0] == 'a' ? from_hex("0061") + ref : ref + from_hex("0062"))))
          << continued;
    }
    libchset_close(cd);
    libchset_close(inner);
  }
}

TEST(Descriptor, DiscardDropsCountsAndStaysOn) {
  Cd cd("ISO-8859-1", "UTF-8");
  int state = -1;
  EXPECT_EQ(libchsetctl(cd.cd, CHSET_GET_DISCARD_ILSEQ, &state), 0);
  EXPECT_EQ(state, 0);
  int on = 1;
  EXPECT_EQ(libchsetctl(cd.cd, CHSET_SET_DISCARD_ILSEQ, &on), 0);
  EXPECT_EQ(libchsetctl(cd.cd, CHSET_GET_DISCARD_ILSEQ, &state), 0);
  EXPECT_EQ(state, 1);
  // E0 80 is no sequence at all, so its bytes are dropped and counted one by one. With FF and the
  // euro sign that makes four.
  const std::string input = from_hex("61 FF 62 E282AC 63 E0 80 64");
  for (int round = 0; round < 3; round++) {
    Cd::Out o = cd.run(input);
    EXPECT_EQ(o.ret, 4u);  // FF, €, E0, 80
    EXPECT_EQ(o.bytes, "abcd");
    // Both forms bring the conversion state back to its start but leave the discard setting, so
    // the later rounds must give the same result.
    if (round == 0) libchset(cd.cd, nullptr, nullptr, nullptr, nullptr);  // the reset form
    if (round == 1) {
      EXPECT_EQ(cd.flush().err, 0);  // the flush form
    }
  }
  // Discarded characters reach the hook; invalid bytes do not.
  EXPECT_EQ(cd.rec.uc, code_points("61 62 20AC 63 64 61 62 20AC 63 64 61 62 20AC 63 64"));
  int off = 0;
  libchsetctl(cd.cd, CHSET_SET_DISCARD_ILSEQ, &off);
  EXPECT_EQ(cd.run(input).err, EILSEQ);
}

TEST(Descriptor, ResetAndFlushForms) {
  // The encoder: a mark after every reset and every flush.
  Cd enc("UTF-16", "UTF-8");
  // The mark belongs to the first output after a fresh state, hence none before "b" and another
  // after the reset and after each flush, even though the flush itself writes nothing here.
  EXPECT_EQ(enc.run("a").bytes, from_hex("FEFF 0061"));
  EXPECT_EQ(enc.run("b").bytes, from_hex("0062"));
  EXPECT_EQ(libchset(enc.cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(enc.run("c").bytes, from_hex("FEFF 0063"));
  EXPECT_EQ(enc.flush().bytes, "");
  EXPECT_EQ(enc.run("d").bytes, from_hex("FEFF 0064"));
  {
    // *inbuf null is the same as inbuf null.
    const char *none = nullptr;
    size_t zero = 0;
    char *out = nullptr;
    EXPECT_EQ(libchset(enc.cd, &none, &zero, &out, &zero), 0u);
    EXPECT_EQ(enc.run("e").bytes, from_hex("FEFF 0065"));
  }

  // The decoder: the byte order read from a mark lasts until a reset.
  Cd dec("UTF-8", "UTF-16");
  // FFFE sets little-endian order, so 4200 in the next call is still B. After the reset there is
  // no mark and 0043 is read big-endian, as C.
  EXPECT_EQ(dec.run(from_hex("FFFE 4100")).bytes, "A");
  EXPECT_EQ(dec.run(from_hex("4200")).bytes, "B");
  libchset(dec.cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(dec.run(from_hex("0043")).bytes, "C");

  // A flush closes a base64 run; one that does not fit writes nothing.
  Cd utf7("UTF-7", "UTF-8");
  // 00E9 has sixteen bits: two base64 digits, A and O, take twelve, and 1001 remains. The flush
  // pads it to 100100, which is k, and adds the closing hyphen, so it needs two bytes. The failed
  // flushes must leave those bits in place for the one that fits.
  EXPECT_EQ(utf7.run(from_hex("C3A9")).bytes, "+AO");  // 4 bits wait in the state
  Cd::Out o = utf7.flush(0);
  EXPECT_EQ(o.err, E2BIG);
  o = utf7.flush(1);
  EXPECT_EQ(o.err, E2BIG);
  EXPECT_EQ(o.bytes, "");
  EXPECT_EQ(utf7.flush(1).err, E2BIG);
  EXPECT_EQ(utf7.flush(2).bytes, "k-");
  EXPECT_EQ(utf7.flush(2).bytes, "");

  // A flush after input that ends inside a run with bits left over.
  Cd left("UTF-8", "UTF-7");
  // Three digits carry eighteen bits: sixteen make 0061, and the last two are 01. Bits left over
  // that are not zero make the flush fail with EINVAL, and the reset throws them away.
  EXPECT_EQ(left.run("+AGF").bytes, "a");
  o = left.flush();
  EXPECT_EQ(o.err, EINVAL);
  EXPECT_EQ(o.bytes, "");
  libchset(left.cd, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(left.flush().err, 0);
}

TEST(Descriptor, InvalidDescriptor) {
  chset_hooks h{};
  // Both the value a failed open returns and a plain null are refused by all three functions.
  for (libchset_t bad : {kFailed, static_cast<libchset_t>(nullptr)}) {
    const char *in = "a";
    size_t inleft = 1;
    char buf[4];
    char *out = buf;
    size_t outleft = sizeof buf;
    errno = 0;
    EXPECT_EQ(libchset(bad, &in, &inleft, &out, &outleft), kError);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(libchsetctl(bad, CHSET_SET_HOOKS, &h), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(libchset_close(bad), -1);
    EXPECT_EQ(errno, EBADF);
  }
  // On a valid descriptor an unknown request fails with EINVAL, which keeps it apart from the
  // EBADF of a bad descriptor.
  Cd cd("UTF-8", "UTF-16");
  errno = 0;
  EXPECT_EQ(libchsetctl(cd.cd, 99, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Descriptor, IrreversibleCounts) {
  chset_fallbacks f{mb_to_uc, uc_to_mb, nullptr, nullptr, nullptr};
  Cd cd("ISO-8859-1", "UTF-8", f);
  // Counted by item and not by byte or by output: two euro signs, FF, E0 and 80 make five. The
  // count starts from zero in the next call, which has nothing to replace.
  Cd::Out o = cd.run(from_hex("E282AC 61 FF E282AC E0 80"));
  EXPECT_EQ(o.ret, 5u);
  EXPECT_EQ(o.bytes, "?a????");
  EXPECT_EQ(cd.run("plain").ret, 0u);
}

TEST(Names, LookupAndCanonicalNames) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  struct Row {
    const char *name, *canonical;
  } rows[] = {
      {"utf-8", "UTF-8"},       {"UTF8", "UTF-8"},          {"utf-16", "UTF-16"},
      {"UTF16LE", "UTF-16LE"},  {"utf-16be", "UTF-16BE"},   {"UTF-32", "UTF-32"},
      {"utf32le", "UTF-32LE"},  {"UTF-32BE", "UTF-32BE"},   {"ucs-2", "UCS-2"},
      {"ISO-10646-UCS-2", "UCS-2"}, {"UCS-2LE", "UCS-2LE"}, {"ucs-2be", "UCS-2BE"},
      {"UCS-2-INTERNAL", "UCS-2-INTERNAL"}, {"ucs-4", "UCS-4"}, {"UCS4", "UCS-4"},
      {"ISO-10646-UCS-4", "UCS-4"}, {"UCS-4BE", "UCS-4BE"}, {"UCS-4LE", "UCS-4LE"},
      {"ucs-4-internal", "UCS-4-INTERNAL"}, {"utf-7", "UTF-7"}, {"UNICODE-1-1-UTF-7", "UTF-7"},
      // The byte order of the platform, and the other one.
      {"utf16_platformendian", kLittle ? "UTF-16LE" : "UTF-16BE"},
      {"UTF16_OppositeEndian", kLittle ? "UTF-16BE" : "UTF-16LE"},
      {"UTF32_PlatformEndian", kLittle ? "UTF-32LE" : "UTF-32BE"},
      {"UTF32_OPPOSITEENDIAN", kLittle ? "UTF-32BE" : "UTF-32LE"},
  };
  for (const Row &r : rows) {
    // Case does not matter in a lookup, and aliases lead to one canonical name. The platform names
    // resolve to an explicit byte order and have no canonical name of their own.
    EXPECT_STREQ(chset_canonicalize(r.name), r.canonical);
    libchset_t cd = libchset_open(r.name, "UTF-8");
    EXPECT_NE(cd, kFailed) << r.name;
    if (cd != kFailed) libchset_close(cd);
  }
  errno = 0;
  EXPECT_EQ(libchset_open("UTF-9", "UTF-8"), kFailed);
  EXPECT_EQ(errno, EINVAL);

  // The list begins with the Unicode group.
  std::vector<std::string> first;
  // The callback gets one group of names at a time, the canonical one first in the groups checked
  // here. A nonzero return ends the listing, so it stops after three groups; the lambda captures
  // nothing, as it must convert to a plain function pointer, and reaches the vector through data.
  libchsetlist(
      [](unsigned int, const char *const *names, void *data) {
        auto *v = static_cast<std::vector<std::string> *>(data);
        v->push_back(names[0]);
        return v->size() == 3 ? 1 : 0;
      },
      &first);
  EXPECT_EQ(first, (std::vector<std::string>{"UTF-8", "UTF-8-BOM", "UCS-2"}));
}

}  // namespace
}  // namespace chset_test
