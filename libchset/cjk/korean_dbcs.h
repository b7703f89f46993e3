// The decode and encode loops of the Korean double-byte encodings (EUC-KR,
// CP949, JOHAB): ASCII below 0x80, and pairs of a lead byte and a trail byte.
//
// Each encoding supplies a traits struct; the loops make one object of it per
// call (it may copy its tables' pointers), whose inline functions are:
//   is_lead(b)             b may begin a pair
//   is_trail(lead, t)      t may follow LEAD (the byte syntax, mapped or not)
//   decode(lead, t)        the code point of a syntactically valid pair, or 0
//   unmapped(lead, t)      (optional) the code point of a pair that decode()
//                          gives 0 for, or 0: off the path of mapped pairs
//   encode(cp)             the pair for CP >= 0x80 as lead << 8 | trail, or 0
// and the members
//   windows()              static, where the vector windows serve the
//                          encoding: its DbcsWindows
//   pieces, extra          the table that encode tries first (all its codes
//                          pairs), and a function giving the pairs of the
//                          rest (null when the table has them all)
// The loops are instantiated per encoding, so that every step inlines.
#pragma once

#include "cjk/korean_codecs.h"
#include "kernels/ascii.h"
#include "kernels/dbcs_encode.h"
#include "kernels/dbcs_windows.h"

namespace chset {

// The decode loop, with or without START, so that the loop for real text
// tests nothing per character that cannot change.
template <typename Traits, bool WithStart>
DecodeResult decode_korean_dbcs_loop(const uint8_t *in, size_t inlen, char32_t *out,
                                     size_t *start, size_t cap) {
  const Traits t;  // the tables' pointers, held in registers for the loop
  size_t i = 0, k = 0;
  // The vector windows take what they can from where the loop stands;
  // after a window they leave, the steps below go past its flaw first.
  const DbcsWindows *windows = nullptr;
  if constexpr (requires { Traits::windows(); })
    if (Traits::windows()->usable(inlen, cap)) windows = Traits::windows();
  size_t retry = 0;
  while (i < inlen && k < cap) {
    if (take_windows(windows, in, inlen, out, start, cap, i, k, retry)) continue;
    const uint8_t lead = in[i];
    if (lead < 0x80) {
      // A run of ASCII, as far as the input and the output allow.
      const size_t n = (inlen - i < cap - k) ? inlen - i : cap - k;
      const size_t j = ascii_run(in + i, n, out + k, WithStart ? start + k : nullptr, i);
      i += j;
      k += j;
      continue;
    }
    if (!t.is_lead(lead)) return {i, k, DecodeStatus::invalid, 1};
    // A lead byte at the end of the input waits for its trail, also in a row
    // without characters: the pair is one unit either way, and the answer
    // must not depend on where the input is cut.
    if (i + 1 == inlen) return {i, k, DecodeStatus::incomplete, 0};
    const uint8_t trail = in[i + 1];
    // A byte that cannot be a trail is not part of the sequence: it is read
    // again on its own (an ASCII byte after a stray lead survives).
    if (!t.is_trail(lead, trail)) return {i, k, DecodeStatus::invalid, 1};
    char32_t c = t.decode(lead, trail);
    if (c == 0) {
      if constexpr (requires { t.unmapped(lead, trail); }) c = t.unmapped(lead, trail);
      if (c == 0) return {i, k, DecodeStatus::invalid, 2};
    }
    if (WithStart) start[k] = i;
    out[k++] = c;
    i += 2;
  }
  return {i, k, DecodeStatus::ok, 0};
}

// A pair as the decode loop takes it, for the windows' table.
template <typename Traits>
char32_t korean_dbcs_pair(uint8_t lead, uint8_t trail) {
  const Traits t;
  if (!t.is_lead(lead) || !t.is_trail(lead, trail)) return 0;
  const char32_t c = t.decode(lead, trail);
  if constexpr (requires { t.unmapped(lead, trail); })
    if (c == 0) return t.unmapped(lead, trail);
  return c;
}

template <typename Traits>
DecodeResult decode_korean_dbcs(CodecState &, const void *, const uint8_t *in, size_t inlen,
                                char32_t *out, size_t *start, size_t cap) {
  if (start) return decode_korean_dbcs_loop<Traits, true>(in, inlen, out, start, cap);
  return decode_korean_dbcs_loop<Traits, false>(in, inlen, out, nullptr, cap);
}

template <typename Traits>
EncodeResult encode_korean_dbcs(CodecState &, const void *, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap) {
  const Traits t;
  // Whole pieces while they fit; the loop below finds where the output
  // fills, or reports the character that has no code.
  const DbcsRun run = dbcs_encode_pieces(t.pieces, t.extra, in, n, out, cap);
  size_t w = run.written;
  for (size_t i = run.taken; i < n; i++) {
    const char32_t c = in[i];
    if (c < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
      continue;
    }
    const uint32_t code = t.encode(c);
    if (code == 0) return {i, w, EncodeStatus::unencodable};
    if (cap - w < 2) return {i, w, EncodeStatus::no_room};
    out[w++] = static_cast<uint8_t>(code >> 8);
    out[w++] = static_cast<uint8_t>(code);
  }
  return {n, w, EncodeStatus::ok};
}

}  // namespace chset
