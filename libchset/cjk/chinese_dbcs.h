// Decoding and encoding loops shared by the Chinese double-byte encodings
// (EUC-CN, GBK, CP936, Big5, CP950): ASCII, optional single high bytes, and
// lead/trail pairs looked up in a DbcsTable, or computed in a user-defined
// area.
#pragma once

#include <cstddef>

#include "cjk/dbcs.h"
#include "codec.h"
#include "kernels/ascii.h"
#include "kernels/dbcs_encode.h"
#include "kernels/dbcs_windows.h"

namespace chset {

// A set of byte values.
struct ByteSet {
  uint64_t bits[4];
  constexpr bool has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// The bytes FIRST..LAST, plus FIRST2..LAST2 when given.
constexpr ByteSet byte_ranges(unsigned first, unsigned last, unsigned first2 = 1,
                              unsigned last2 = 0) {
  ByteSet s{};
  for (unsigned b = first; b <= last; b++) s.bits[b >> 6] |= uint64_t{1} << (b & 63);
  for (unsigned b = first2; b <= last2; b++) s.bits[b >> 6] |= uint64_t{1} << (b & 63);
  return s;
}

// A run of a user-defined area mapped in order to the Private Use Area: the
// codes FIRST..LAST, counted in the order of the pairs (lead by lead, the
// trails of each in turn), are CP and the code points after it.
struct UserRun {
  uint16_t first, last;
  char32_t cp;
};
struct UserArea {
  const UserRun *runs;
  size_t count;
};

struct DbcsCodec {
  const DbcsTable *table;
  const char32_t *singles;  // what 0x80..0xFF decode to on their own (0: not a character), or null
  ByteSet leads;            // bytes that begin a pair
  ByteSet trails;           // bytes that may end a pair
  // Codes that the table leaves out, computed: looked at only for a pair or
  // a character that the table does not have.
  const UserArea *user = nullptr;
};

// Whether a codec's optional table P is there.  A function, not a
// comparison in a constant expression, which GCC's null-pointer sanitizer
// refuses for an object's address; inlined, it folds as well.
inline bool present(const void *p) { return p != nullptr; }

// The number of the pair LEAD TRAIL (TRAIL one of TRAILS) in the order of
// the pairs.
inline uint32_t pair_number(const ByteSet &trails, uint16_t code) {
  const unsigned t = code & 0xFF;
  unsigned below = 0, all = 0;
  for (unsigned w = 0; w < 4; w++) {
    all += static_cast<unsigned>(__builtin_popcountll(trails.bits[w]));
    if (w < t >> 6) below += static_cast<unsigned>(__builtin_popcountll(trails.bits[w]));
  }
  below += static_cast<unsigned>(__builtin_popcountll(trails.bits[t >> 6] & ((uint64_t{1} << (t & 63)) - 1)));
  return (code >> 8) * all + below;
}

// The code point of the pair LEAD TRAIL in AREA, or 0.
// The runs are in the order of their codes, searched by binary search.
inline char32_t user_decode(const UserArea &area, const ByteSet &trails, uint8_t lead,
                            uint8_t trail) {
  const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
  size_t lo = 0, hi = area.count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const UserRun &r = area.runs[mid];
    if (code < r.first)
      hi = mid;
    else if (code > r.last)
      lo = mid + 1;
    else
      return r.cp + (pair_number(trails, code) - pair_number(trails, r.first));
  }
  return 0;
}

// The pair of CP in AREA, or 0.
inline uint32_t user_encode(const UserArea &area, const ByteSet &trails, char32_t cp) {
  for (size_t k = 0; k < area.count; k++) {
    const UserRun &r = area.runs[k];
    const uint32_t first = pair_number(trails, r.first);
    if (cp < r.cp || cp - r.cp > pair_number(trails, r.last) - first) continue;
    const uint32_t number = first + (cp - r.cp);
    const uint32_t per_lead = pair_number(trails, 0x100);
    unsigned left = number % per_lead, trail = 0;
    for (;; trail++)
      if (trails.has(static_cast<uint8_t>(trail)) && left-- == 0) break;
    return (number / per_lead) << 8 | trail;
  }
  return 0;
}

// Copies the ASCII bytes at IN (up to N of them) to OUT; returns how many.
inline size_t copy_ascii(const uint8_t *in, size_t n, char32_t *out, size_t *start, size_t base) {
  return ascii_run(in, n, out, start, base);
}

// The length of the invalid sequence LEAD TRAIL when the pair is well formed
// but unmapped: an ASCII trail is left to be read again on its own.
constexpr uint32_t unmapped_pair_length(uint8_t trail) { return trail < 0x80 ? 1 : 2; }

// The decode loop, with or without START, so that the loop for real text
// tests nothing per character that cannot change.
template <bool WithStart>
DecodeResult dbcs_decode_loop(const DbcsCodec &c, const DbcsWindows *windows, const uint8_t *in,
                              size_t inlen, char32_t *out, size_t *start, size_t cap) {
  const DbcsTable table = *c.table;  // its pointers, held in registers for the loop
  const char32_t *const singles = c.singles;
  size_t i = 0, n = 0;
  // The vector windows take what they can from where the loop stands;
  // after a window they leave, the steps below go past its flaw first.
  if (windows && !windows->usable(inlen, cap)) windows = nullptr;
  size_t retry = 0;
  while (i < inlen && n < cap) {
    if (take_windows(windows, in, inlen, out, start, cap, i, n, retry)) continue;
    const uint8_t b = in[i];
    if (b < 0x80) {
      const size_t room = cap - n, left = inlen - i;
      const size_t k = ascii_run(in + i, room < left ? room : left, out + n,
                                 WithStart ? start + n : nullptr, i);
      i += k;
      n += k;
      continue;
    }
    if (singles && singles[b - 0x80]) {
      if (WithStart) start[n] = i;
      out[n++] = singles[b - 0x80];
      i++;
      continue;
    }
    if (!c.leads.has(b)) return {i, n, DecodeStatus::invalid, 1};
    // A lead waits for its trail, also in a row without characters: the
    // pair is one unit wherever the input is cut.
    if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
    const uint8_t t = in[i + 1];
    if (!c.trails.has(t)) return {i, n, DecodeStatus::invalid, 1};
    char32_t u = dbcs_decode(table, b, t);
    if (!u && c.user) u = user_decode(*c.user, c.trails, b, t);
    if (!u) return {i, n, DecodeStatus::invalid, unmapped_pair_length(t)};
    if (WithStart) start[n] = i;
    out[n++] = u;
    i += 2;
  }
  return {i, n, DecodeStatus::ok, 0};
}

inline DecodeResult dbcs_decode_run(const DbcsCodec &c, const uint8_t *in, size_t inlen,
                                    char32_t *out, size_t *start, size_t cap,
                                    const DbcsWindows *windows = nullptr) {
  if (start) return dbcs_decode_loop<true>(c, windows, in, inlen, out, start, cap);
  return dbcs_decode_loop<false>(c, windows, in, inlen, out, nullptr, cap);
}

// A pair as the decode loop takes it, for the windows' table.
template <const DbcsCodec &C>
char32_t dbcs_pair(uint8_t lead, uint8_t trail) {
  if (lead < 0x80 || (C.singles && C.singles[lead - 0x80])) return 0;
  if (!C.leads.has(lead) || !C.trails.has(trail)) return 0;
  const char32_t u = dbcs_decode(*C.table, lead, trail);
  if (!u && present(C.user)) return user_decode(*C.user, C.trails, lead, trail);
  return u;
}

// The first and last lead bytes when the leads are one range of bytes above
// 0x7F, else {0, 0}.
struct LeadRange {
  uint8_t first, last;
};
constexpr LeadRange lead_range(const ByteSet &leads) {
  unsigned first = 256, last = 0;
  for (unsigned b = 0; b < 256; b++)
    if (leads.has(static_cast<uint8_t>(b))) {
      if (first == 256) first = b;
      else if (b != last + 1) return {0, 0};
      last = b;
    }
  if (first < 0x80 || first == 256) return {0, 0};
  return {static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
}

// The vector windows of C, or null when its leads are not one range.
template <const DbcsCodec &C>
inline const DbcsWindows dbcs_windows{dbcs_row<dbcs_pair<C>>, lead_range(C.leads).first,
                                      lead_range(C.leads).last, lead_range(C.leads).first,
                                      lead_range(C.leads).last};
template <const DbcsCodec &C>
constexpr const DbcsWindows *dbcs_windows_of() {
  return lead_range(C.leads).first ? &dbcs_windows<C> : nullptr;
}

// Encodes with TABLE, and EXTRA (when not null) for the characters that it
// lacks: a code above 0xFF is a pair, any other a single byte.
inline EncodeResult dbcs_encode_run(const DbcsTable &shared_table, const char32_t *in, size_t n,
                                    uint8_t *out, size_t cap, DbcsExtraFn extra = nullptr) {
  const DbcsTable table = shared_table;  // its pointers, held in registers for the loop
  // Whole pieces while they fit; the loop below finds where the output
  // fills, or reports the character that has no code.
  const DbcsRun run = dbcs_encode_pieces(table, extra, in, n, out, cap);
  size_t w = run.written;
  for (size_t i = run.taken; i < n; i++) {
    const char32_t ch = in[i];
    if (ch < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(ch);
      continue;
    }
    uint32_t code = dbcs_encode(table, ch);
    if (!code && extra) code = extra(ch);
    if (!code) return {i, w, EncodeStatus::unencodable};
    if (code > 0xFF) {
      if (cap - w < 2) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(code >> 8);
      out[w++] = static_cast<uint8_t>(code);
    } else {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(code);
    }
  }
  return {n, w, EncodeStatus::ok};
}

// A stateless Codec over a DbcsCodec.
template <const DbcsCodec &C>
DecodeResult dbcs_decode_fn(CodecState &, const void *, const uint8_t *in, size_t inlen,
                            char32_t *out, size_t *start, size_t cap) {
  return dbcs_decode_run(C, in, inlen, out, start, cap, dbcs_windows_of<C>());
}

// The code of CP in C's user-defined area, or its single byte, or 0: for
// the characters that C's table lacks.
template <const DbcsCodec &C>
uint32_t dbcs_user_code(char32_t cp) {
  if (const uint32_t code = user_encode(*C.user, C.trails, cp)) return code;
  if (present(C.singles))
    for (unsigned b = 0; b < 128; b++)
      if (C.singles[b] == cp) return 0x80 + b;
  return 0;
}

template <const DbcsCodec &C>
EncodeResult dbcs_encode_fn(CodecState &, const void *, const char32_t *in, size_t n,
                            uint8_t *out, size_t cap) {
  return dbcs_encode_run(*C.table, in, n, out, cap, present(C.user) ? dbcs_user_code<C> : nullptr);
}

// The tables (libchset/tables, generated).
extern const DbcsTable gb2312_table;
extern const DbcsTable gbk_table;
extern const UserArea cp936_user_area;  // CP936 is GBK's table, this and its singles
extern const char32_t cp936_singles[128];
extern const DbcsTable gb18030_table;
extern const DbcsTable big5_table;
extern const DbcsTable cp950_table;
extern const UserArea cp950_user_area;  // what cp950_table leaves out
extern const DbcsTable hkscs_table;
extern const DbcsTable ir165_table;  // encodes only what GB 2312 and CNS 11643 planes 1, 2 lack

// A Big5-HKSCS code that stands for a base letter and a combining mark.
struct HkscsPair {
  uint16_t code;
  char32_t base;
  char32_t mark;
};
constexpr size_t kHkscsPairCount = 4;
extern const HkscsPair hkscs_pairs[kHkscsPairCount];

// Byte classes.
constexpr ByteSet kEucRows = byte_ranges(0xA1, 0xFE);
constexpr ByteSet kGbkLeads = byte_ranges(0x81, 0xFE);
constexpr ByteSet kGbkTrails = byte_ranges(0x40, 0x7E, 0x80, 0xFE);
constexpr ByteSet kBig5Trails = byte_ranges(0x40, 0x7E, 0xA1, 0xFE);

}  // namespace chset
