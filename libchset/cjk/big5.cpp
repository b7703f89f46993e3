// Big5, CP950 and Big5-HKSCS: ASCII and pairs with leads 0x81..0xFE and
// trails 0x40..0x7E, 0xA1..0xFE.
//
// Four Big5-HKSCS codes stand for two characters, a base letter (U+00CA,
// U+00EA) and a combining mark (U+0304, U+030C).  The decoder writes both
// when it has room; when only the base fits, it writes the base without
// consuming the code and keeps the mark in state word 0, to write it
// (consuming the code) on the next step.  The encoder joins a base and a
// following mark into one code; a base at the end of its input is kept in
// state word 0 until the next character, or the return to the initial
// state, settles it.
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

constexpr DbcsCodec big5 = {&big5_table, nullptr, kGbkLeads, kBig5Trails};
// CP950: its user-defined areas are runs of the Private Use Area.
constexpr DbcsCodec cp950 = {&cp950_table, nullptr, kGbkLeads, kBig5Trails, &cp950_user_area};
constexpr DbcsCodec hkscs = {&hkscs_table, nullptr, kGbkLeads, kBig5Trails};

const HkscsPair *find_pair(uint8_t lead, uint8_t trail) {
  const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
  for (const HkscsPair &p : hkscs_pairs)
    if (p.code == code) return &p;
  return nullptr;
}

bool is_pair_base(char32_t c) { return c == 0xCA || c == 0xEA; }

// The code of BASE followed by MARK, or 0.
uint32_t pair_code(char32_t base, char32_t mark) {
  for (const HkscsPair &p : hkscs_pairs)
    if (p.base == base && p.mark == mark) return p.code;
  return 0;
}

DecodeResult hkscs_decode(CodecState &state, const void *, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  size_t i = 0, n = 0;
  if (state.w[0]) {
    // The mark of the two-character code at IN.
    if (inlen < 2) return {0, 0, DecodeStatus::incomplete, 0};
    out[0] = state.w[0];
    if (start) start[0] = 0;
    state.w[0] = 0;
    i = 2;
    n = 1;
  }
  while (i < inlen && n < cap) {
    DecodeResult r =
        dbcs_decode_run(hkscs, in + i, inlen - i, out + n, start ? start + n : nullptr, cap - n);
    if (start)
      for (size_t k = 0; k < r.produced; k++) start[n + k] += i;
    i += r.consumed;
    n += r.produced;
    if (r.status != DecodeStatus::invalid) return {i, n, r.status, 0};
    // The table leaves the two-character codes unmapped.
    const HkscsPair *p = inlen - i >= 2 ? find_pair(in[i], in[i + 1]) : nullptr;
    if (!p) return {i, n, DecodeStatus::invalid, r.invalid_length};
    if (start) start[n] = i;
    out[n++] = p->base;
    if (n == cap) {
      state.w[0] = p->mark;
      break;
    }
    if (start) start[n] = i;
    out[n++] = p->mark;
    i += 2;
  }
  return {i, n, DecodeStatus::ok, 0};
}

bool hkscs_decode_finish(const CodecState &state, const void *) { return state.w[0] == 0; }

bool put_pair(uint32_t code, uint8_t *out, size_t cap, size_t &w) {
  if (cap - w < 2) return false;
  out[w++] = static_cast<uint8_t>(code >> 8);
  out[w++] = static_cast<uint8_t>(code);
  return true;
}

EncodeResult hkscs_encode(CodecState &state, const void *, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  size_t i = 0, w = 0;
  if (state.w[0] && n > 0) {
    // A base held back from the previous call: joined with a mark, or alone.
    const char32_t base = state.w[0];
    uint32_t code = pair_code(base, in[0]);
    if (code)
      i = 1;
    else
      code = dbcs_encode(hkscs_table, base);
    if (!put_pair(code, out, cap, w)) return {0, 0, EncodeStatus::no_room};
    state.w[0] = 0;
  }
  for (; i < n; i++) {
    const char32_t c = in[i];
    if (c < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
      continue;
    }
    if (is_pair_base(c)) {
      if (i + 1 == n) {
        state.w[0] = c;
        return {n, w, EncodeStatus::ok};
      }
      if (const uint32_t joined = pair_code(c, in[i + 1])) {
        if (!put_pair(joined, out, cap, w)) return {i, w, EncodeStatus::no_room};
        i++;
        continue;
      }
    }
    const uint32_t code = dbcs_encode(hkscs_table, c);
    if (!code) return {i, w, EncodeStatus::unencodable};
    if (!put_pair(code, out, cap, w)) return {i, w, EncodeStatus::no_room};
  }
  return {n, w, EncodeStatus::ok};
}

size_t hkscs_encode_flush(CodecState &state, const void *, uint8_t *out, size_t cap) {
  size_t w = 0;
  if (state.w[0] && !put_pair(dbcs_encode(hkscs_table, state.w[0]), out, cap, w)) return SIZE_MAX;
  state = CodecState{};
  return w;
}

}  // namespace

const Codec big5_codec = {dbcs_decode_fn<big5>, nullptr, dbcs_encode_fn<big5>, nullptr, nullptr,
                          false};
const Codec cp950_codec = {dbcs_decode_fn<cp950>, nullptr, dbcs_encode_fn<cp950>, nullptr,
                           nullptr, false};
const Codec hkscs_codec = {hkscs_decode, hkscs_decode_finish, hkscs_encode, hkscs_encode_flush,
                           nullptr, true};

}  // namespace chset
