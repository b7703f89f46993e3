// GB18030: ASCII, the pairs of GBK's layout (from a table) and four-byte
// codes b1 0x30..0x39 0x81..0xFE 0x30..0x39: the rest of the BMP through
// runs of consecutive code points, the supplementary planes in order from
// 0x90308130.  The tables are those of the 2022 edition; the 2005 and 2000
// editions are the same loops with the few codes they map otherwise
// (Gb18030Edition), looked at only where such a code may be.
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"
#include "cjk/chinese_gb18030.h"

namespace chset {

namespace {

constexpr uint32_t kLinearEnd = kGb18030Supplementary + 0x100000;  // after U+10FFFF

bool is_digit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool is_four_third(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

// Where to look for a run: for each page of 128 linear numbers below
// 0x10000, and for each page of 128 BMP code points, the first run that ends
// past the page's start.  A run holding a value of page P lies between the
// entries of P and P + 1 (inclusive), so the search narrows to a few runs.
constexpr size_t kPageBits = 7;
constexpr size_t kPages = 0x10000 >> kPageBits;

struct RunIndex {
  uint16_t by_linear[kPages + 1];
  uint16_t by_cp[kPages + 1];
};

const RunIndex &run_index() {
  static const RunIndex index = [] {
    RunIndex x{};
    size_t a = 0, b = 0;
    for (size_t p = 0; p <= kPages; p++) {
      const uint32_t page_start = static_cast<uint32_t>(p << kPageBits);
      while (a < gb18030_run_count && gb18030_runs[a].first + gb18030_runs[a].length <= page_start) a++;
      while (b < gb18030_run_count && gb18030_runs[b].cp + gb18030_runs[b].length <= page_start) b++;
      x.by_linear[p] = static_cast<uint16_t>(a);
      x.by_cp[p] = static_cast<uint16_t>(b);
    }
    return x;
  }();
  return index;
}

// The bounds [*LO, *HI) of the runs that may hold V, from the page index BY.
inline void narrow(const uint16_t *by, uint32_t v, size_t &lo, size_t &hi) {
  if (v >= 0x10000) return;
  const size_t p = v >> kPageBits;
  lo = by[p];
  const size_t last = static_cast<size_t>(by[p + 1]) + 1;
  if (last < hi) hi = last;
}

// A code of the BMP that lies out of the runs' order, by linear number or
// by code point.
char32_t stray_decode(uint32_t lin) {
  for (size_t k = 0; k < gb18030_stray_count; k++)
    if (gb18030_strays[k].first == lin) return gb18030_strays[k].cp;
  return 0;
}
uint32_t stray_encode(char32_t cp) {
  for (size_t k = 0; k < gb18030_stray_count; k++)
    if (gb18030_strays[k].cp == cp) return gb18030_strays[k].first;
  return UINT32_MAX;
}

// The code point of the four-byte code with linear number LIN, or 0.
char32_t four_byte_decode(uint32_t lin) {
  if (lin >= kGb18030Supplementary) return lin < kLinearEnd ? 0x10000 + (lin - kGb18030Supplementary) : 0;
  size_t lo = 0, hi = gb18030_run_count;
  narrow(run_index().by_linear, lin, lo, hi);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Gb18030Run &r = gb18030_runs[mid];
    if (lin < r.first)
      hi = mid;
    else if (lin - r.first >= r.length)
      lo = mid + 1;
    else
      return r.cp + (lin - r.first);
  }
  return stray_decode(lin);
}

// The linear number of the four-byte code of CP, or UINT32_MAX.
uint32_t four_byte_encode(char32_t cp) {
  if (cp >= 0x10000) return cp < 0x110000 ? kGb18030Supplementary + (cp - 0x10000) : UINT32_MAX;
  size_t lo = 0, hi = gb18030_run_count;
  narrow(run_index().by_cp, cp, lo, hi);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Gb18030Run &r = gb18030_runs[mid];
    if (cp < r.cp)
      hi = mid;
    else if (cp - r.cp >= r.length)
      lo = mid + 1;
    else
      return r.first + (cp - r.cp);
  }
  return stray_encode(cp);
}

// Whether E names an earlier edition, by matching the template argument:
// under GCC's null-pointer sanitizer, comparing an object's address with
// null is no constant expression.
template <const Gb18030Edition *E>
inline constexpr bool earlier_edition = true;
template <>
inline constexpr bool earlier_edition<nullptr> = false;

// What the two-byte code LEAD TRAIL reads as in edition E (null: the
// current one), given U, what it reads as in the current one.
template <const Gb18030Edition *E>
inline char32_t edition_pair(uint8_t lead, uint8_t trail, char32_t u) {
  if constexpr (earlier_edition<E>)
    if (E->reads_lead(lead)) return E->read(static_cast<uint32_t>(lead << 8 | trail), u);
  return u;
}

// A two-byte code as the decode loop takes it, for the vector windows'
// table (a lead before a digit begins a four-byte code).
template <const Gb18030Edition *E>
char32_t two_byte_pair(uint8_t lead, uint8_t trail) {
  if (lead < 0x81 || lead > 0xFE || is_digit(trail) || !kGbkTrails.has(trail)) return 0;
  return edition_pair<E>(lead, trail, dbcs_decode(gb18030_table, lead, trail));
}

template <const Gb18030Edition *E>
inline const DbcsWindows gb18030_windows{dbcs_row<two_byte_pair<E>>, 0x81, 0xFE, 0x81, 0xFE};

// The four-byte code of CP as a big-endian number, or 0.
uint32_t four_byte_code(char32_t cp) {
  uint32_t lin = four_byte_encode(cp);
  if (lin == UINT32_MAX) return 0;
  const uint32_t b3 = 0x30 + lin % 10;
  lin /= 10;
  const uint32_t b2 = 0x81 + lin % 126;
  lin /= 126;
  const uint32_t b1 = 0x30 + lin % 10;
  const uint32_t b0 = 0x81 + lin / 10;
  return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

// The decode loop, with or without START, so that the loop for real text
// tests nothing per character that cannot change.
template <const Gb18030Edition *E, bool WithStart>
DecodeResult decode_loop(const uint8_t *in, size_t inlen, char32_t *out, size_t *start,
                         size_t cap) {
  const DbcsWindows &gb18030_windows = chset::gb18030_windows<E>;
  const DbcsTable table = gb18030_table;  // its pointers, held in registers for the loop
  size_t i = 0, n = 0;
  // The vector windows take what they can from where the loop stands;
  // after a window they leave, the steps below go past its flaw first.
  const bool windows = gb18030_windows.usable(inlen, cap);
  size_t retry = 0;
  while (i < inlen && n < cap) {
    if (windows && i >= retry && inlen - i >= kDbcsWindowInput && cap - n >= kDbcsWindowRoom) {
      const DbcsWindowRun run = gb18030_windows.run(in + i, inlen - i, out + n,
                                                    WithStart ? start + n : nullptr, i, cap - n);
      i += run.consumed;
      n += run.produced;
      retry = i + run.skip;
      continue;
    }
    const uint8_t b = in[i];
    if (b < 0x80) {
      const size_t room = cap - n, left = inlen - i;
      const size_t k =
          ascii_run(in + i, room < left ? room : left, out + n, WithStart ? start + n : nullptr, i);
      i += k;
      n += k;
      continue;
    }
    if (b == 0x80 || b == 0xFF) {
      // The current edition reads 0x80 as the euro sign (one way: U+20AC is
      // written A2E3), as the reference does.
      if (earlier_edition<E> || b == 0xFF) return {i, n, DecodeStatus::invalid, 1};
      if (WithStart) start[n] = i;
      out[n++] = 0x20AC;
      i++;
      continue;
    }
    if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
    const uint8_t b2 = in[i + 1];
    char32_t u;
    size_t len;
    if (is_digit(b2)) {
      const uint32_t lin2 = ((b - 0x81u) * 10 + (b2 - 0x30u)) * 1260;
      // A cut off four-byte code waits for the rest, also where no code of
      // that beginning is a character: the four bytes are one unit.
      if (i + 2 == inlen) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t b3 = in[i + 2];
      if (!is_four_third(b3)) return {i, n, DecodeStatus::invalid, 1};
      if (i + 3 == inlen) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t b4 = in[i + 3];
      if (!is_digit(b4)) return {i, n, DecodeStatus::invalid, 1};
      const uint32_t lin = lin2 + (b3 - 0x81u) * 10 + (b4 - 0x30u);
      u = four_byte_decode(lin);
      if constexpr (earlier_edition<E>)
        if (E->reads_lead(b))
          u = E->read(static_cast<uint32_t>(b) << 24 | b2 << 16 | b3 << 8 | b4, u);
      if (!u) return {i, n, DecodeStatus::invalid, 4};
      len = 4;
    } else {
      if (!kGbkTrails.has(b2)) return {i, n, DecodeStatus::invalid, 1};
      u = edition_pair<E>(b, b2, dbcs_decode(table, b, b2));
      if (!u) return {i, n, DecodeStatus::invalid, unmapped_pair_length(b2)};
      len = 2;
    }
    if (WithStart) start[n] = i;
    out[n++] = u;
    i += len;
  }
  return {i, n, DecodeStatus::ok, 0};
}

template <const Gb18030Edition *E>
DecodeResult decode(CodecState &, const void *, const uint8_t *in, size_t inlen, char32_t *out,
                    size_t *start, size_t cap) {
  if (start) return decode_loop<E, true>(in, inlen, out, start, cap);
  return decode_loop<E, false>(in, inlen, out, nullptr, cap);
}

EncodeResult encode(CodecState &, const void *, const char32_t *in, size_t n, uint8_t *out,
                    size_t cap) {
  const DbcsTable table = gb18030_table;  // its pointers, held in registers for the loop
  // Whole pieces while they fit; the loop below finds where the output
  // fills, or reports the character that has no code.
  const DbcsRun run = dbcs_encode_pieces(table, four_byte_code, in, n, out, cap);
  size_t w = run.written;
  for (size_t i = run.taken; i < n; i++) {
    const char32_t ch = in[i];
    if (ch < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(ch);
      continue;
    }
    const uint32_t code = dbcs_encode(table, ch);
    if (code) {
      if (cap - w < 2) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(code >> 8);
      out[w++] = static_cast<uint8_t>(code);
      continue;
    }
    uint32_t lin = four_byte_encode(ch);
    if (lin == UINT32_MAX) return {i, w, EncodeStatus::unencodable};
    if (cap - w < 4) return {i, w, EncodeStatus::no_room};
    out[w + 3] = static_cast<uint8_t>(0x30 + lin % 10);
    lin /= 10;
    out[w + 2] = static_cast<uint8_t>(0x81 + lin % 126);
    lin /= 126;
    out[w + 1] = static_cast<uint8_t>(0x30 + lin % 10);
    out[w] = static_cast<uint8_t>(0x81 + lin / 10);
    w += 4;
  }
  return {n, w, EncodeStatus::ok};
}

// Encoding in an earlier edition: the runs of characters it writes as the
// current one does go through encode(); each other one is written with
// its own code.
template <const Gb18030Edition &E>
EncodeResult encode_edition(CodecState &state, const void *data, const char32_t *in, size_t n,
                            uint8_t *out, size_t cap) {
  size_t i = 0, w = 0;
  for (;;) {
    size_t j = i;
    uint32_t code = 0;
    for (; j < n; j++)
      if (E.writes_page(in[j]) && (code = E.written(in[j])) != 0) break;
    const EncodeResult r = encode(state, data, in + i, j - i, out + w, cap - w);
    w += r.written;
    if (r.status != EncodeStatus::ok) return {i + r.consumed, w, r.status};
    if (j == n) return {n, w, EncodeStatus::ok};
    const size_t len = code > 0xFFFF ? 4 : 2;
    if (cap - w < len) return {j, w, EncodeStatus::no_room};
    for (size_t k = len; k-- > 0;) out[w++] = static_cast<uint8_t>(code >> (8 * k));
    i = j + 1;
  }
}

}  // namespace

const Codec gb18030_codec = {decode<nullptr>, nullptr, encode, nullptr, nullptr, false};
const Codec gb18030_2005_codec = {decode<&gb18030_2005>, nullptr, encode_edition<gb18030_2005>,
                                  nullptr, nullptr, false};
const Codec gb18030_2000_codec = {decode<&gb18030_2000>, nullptr, encode_edition<gb18030_2000>,
                                  nullptr, nullptr, false};

}  // namespace chset
