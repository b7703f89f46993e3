// EUC-JP, EUC-JP-MS, Shift_JIS, CP932 and the JIS X 0213 encodings in EUC and
// Shift_JIS form.
//
// One table-driven codec serves them all.  Single bytes come from a 256-entry
// table, two-byte codes from the per-lead-byte slices of a DbcsTable, and the
// EUC forms' three-byte codes 0x8F b2 b3 from a second table indexed by b2.
//
// JIS X 0213 has codes that stand for two characters, a base and a combining
// mark.  The decoder writes both when it has room; when only the base fits, it
// writes the base without consuming the code and remembers the mark, which it
// writes (consuming the code) on the next step.  The encoder joins a base and
// a following mark into one code; a base at the end of its input is held in
// the state until the next character, or the flush, settles it.
#include <cstddef>
#include <cstring>

#include "cjk/dbcs.h"
#include "cjk/japanese_codecs.h"
#include "cjk/japanese_tables.h"
#include "kernels/ascii.h"
#include "kernels/dbcs_encode.h"
#include "kernels/dbcs_windows.h"

namespace chset {

namespace {

struct MbcsData {
  const DbcsTable *table;    // two-byte codes; encodes every character
  const DbcsTable *three;    // EUC 0x8F b2 b3 by b2, b3; null in Shift_JIS form
  const char32_t *singles;   // 256 single-byte characters
  const uint32_t *compose;   // (base, mark, code) triples, or null
  bool ascii;                // 0x00-0x7F are ASCII both ways
  const DbcsWindows *windows;  // vector windows for runs of text, or null
};

// Decoder state: w[0] holds the mark of a two-character code whose base was
// written without consuming the code, w[1] that code's length.
// Encoder state: w[0] holds a base character not yet written.

inline bool is_trail(bool euc, uint8_t t) {
  return euc ? t >= 0xA1 && t <= 0xFE : t >= 0x40 && t <= 0xFC && t != 0x7F;
}

// Lead bytes of two-byte codes, whether or not their row holds characters.
inline bool is_lead(bool euc, uint8_t b) {
  return euc ? b == 0x8E || (b >= 0xA1 && b <= 0xFE) : (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The decode loop, with or without START, so that the loop for real text
// tests nothing per character that cannot change.
template <bool Euc, bool WithStart>
DecodeResult decode_mbcs_loop(CodecState &state, const MbcsData &d, const uint8_t *in,
                              size_t inlen, char32_t *out, size_t *start, size_t cap) {
  const DbcsTable table = *d.table;  // its pointers, held in registers for the loop
  const char32_t *const singles = d.singles;
  const bool ascii = d.ascii;
  size_t i = 0, k = 0;
  if (state.w[0]) {
    // The second half of a two-character code at IN.
    const size_t len = state.w[1];
    if (inlen < len) return {0, 0, DecodeStatus::incomplete, 0};
    out[0] = state.w[0];
    if (WithStart) start[0] = 0;
    state.w[0] = state.w[1] = 0;
    i = len;
    k = 1;
  }
  // The vector windows take what they can from where the loop stands;
  // after a window they leave, the steps below go past its flaw first.
  const DbcsWindows *const windows =
      d.windows && d.windows->usable(inlen, cap) ? d.windows : nullptr;
  size_t retry = i;
  while (i < inlen && k < cap) {
    if (take_windows(windows, in, inlen, out, start, cap, i, k, retry)) continue;
    const uint8_t b = in[i];
    if (b < 0x80 && ascii) {
      const size_t room = cap - k, left = inlen - i;
      const size_t j = ascii_run(in + i, room < left ? room : left, out + k,
                                 WithStart ? start + k : nullptr, i);
      i += j;
      k += j;
      continue;
    }
    char32_t c = singles[b];
    if (c == 0) {
      // The bulk of the text: two-byte codes of one character each, taken
      // in a loop of their own while they last.  Only lead bytes have
      // slices, and only valid trails mapped cells, so the slice and its
      // cell tell all that the steps below would find.
      size_t taken = 0;
      while (inlen - i >= 2 && k < cap) {
        const uint8_t lead = in[i], t = in[i + 1];
        const DecodeSlice &s = table.decode[lead];
        if ((t < s.trail_first) | (t > s.trail_last)) break;
        const char32_t two =
            table_cell(table.decode_cells, table.decode_high, s.offset + (t - s.trail_first));
        if (two - 1 >= kPairBase - 1) break;
        out[k] = two;
        if (WithStart) start[k] = i;
        k++;
        i += 2;
        taken++;
      }
      if (taken) continue;
    }
    size_t len = 1;
    if (c == 0 && b != 0) {
      if (Euc && b == 0x8F && d.three) {
        if (inlen - i < 2) return {i, k, DecodeStatus::incomplete, 0};
        if (!is_trail(true, in[i + 1])) return {i, k, DecodeStatus::invalid, 1};
        if (inlen - i < 3) return {i, k, DecodeStatus::incomplete, 0};
        if (!is_trail(true, in[i + 2])) return {i, k, DecodeStatus::invalid, 2};
        c = dbcs_decode(*d.three, in[i + 1], in[i + 2]);
        if (c == 0) return {i, k, DecodeStatus::invalid, 3};
        len = 3;
      } else {
        if (!is_lead(Euc, b)) return {i, k, DecodeStatus::invalid, 1};
        if (inlen - i < 2) return {i, k, DecodeStatus::incomplete, 0};
        if (!is_trail(Euc, in[i + 1])) return {i, k, DecodeStatus::invalid, 1};
        c = dbcs_decode(table, b, in[i + 1]);
        if (c == 0) return {i, k, DecodeStatus::invalid, 2};
        len = 2;
      }
      if (c >= kPairBase) {
        const char32_t *p = jisx0213_pairs + 2 * (c - kPairBase);
        out[k] = p[0];
        if (WithStart) start[k] = i;
        k++;
        if (k == cap) {
          state.w[0] = p[1];
          state.w[1] = static_cast<uint32_t>(len);
          break;
        }
        c = p[1];
      }
    }
    out[k] = c;
    if (WithStart) start[k] = i;
    k++;
    i += len;
  }
  return {i, k, DecodeStatus::ok, 0};
}

template <bool Euc>
DecodeResult decode_mbcs(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  const MbcsData &d = *static_cast<const MbcsData *>(data);
  if (start) return decode_mbcs_loop<Euc, true>(state, d, in, inlen, out, start, cap);
  return decode_mbcs_loop<Euc, false>(state, d, in, inlen, out, nullptr, cap);
}

bool decode_finish_mbcs(const CodecState &state, const void *) { return state.w[0] == 0; }

// Writes CODE (one to three bytes, big-endian) at OUT + *W when it fits.
inline bool put_code(uint32_t code, uint8_t *out, size_t cap, size_t &w) {
  const size_t len = code > 0xFFFF ? 3 : code > 0xFF ? 2 : 1;
  if (cap - w < len) return false;
  if (len == 3) out[w++] = static_cast<uint8_t>(code >> 16);
  if (len >= 2) out[w++] = static_cast<uint8_t>(code >> 8);
  out[w++] = static_cast<uint8_t>(code);
  return true;
}

// The code of C, or 0.  ASCII characters that stand for themselves are left
// out of the tables.
inline uint32_t code_of(const MbcsData &d, const DbcsTable &table, char32_t c) {
  if (c < 0x80 && (d.ascii || d.singles[c] == c)) return c;
  return dbcs_encode(table, c);
}

inline uint32_t code_of(const MbcsData &d, char32_t c) { return code_of(d, *d.table, c); }

EncodeResult encode_mbcs(CodecState &state, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap) {
  const MbcsData &d = *static_cast<const MbcsData *>(data);
  const DbcsTable table = *d.table;  // its pointers, held in registers for the loop
  const bool ascii = d.ascii;
  size_t i = 0, w = 0;
  if (ascii && !d.compose) {
    // Whole pieces while they fit; the loop below finds where the output
    // fills, or reports the character that has no code.
    const DbcsRun run = dbcs_encode_pieces(table, nullptr, in, n, out, cap);
    i = run.taken;
    w = run.written;
  }
  if (state.w[0] && n > 0) {
    // A base held back from the previous call: joined with a mark, or alone.
    const char32_t base = state.w[0];
    uint32_t code = jis_is_compose_mark(in[0]) ? jis_compose(d.compose, kComposeCount, base, in[0]) : 0;
    if (code) i = 1;
    else code = code_of(d, base);
    if (!put_code(code, out, cap, w)) return {0, 0, EncodeStatus::no_room};
    state.w[0] = 0;
  }
  for (; i < n; i++) {
    const char32_t c = in[i];
    if (c < 0x80 && ascii) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
      continue;
    }
    const uint32_t code = code_of(d, table, c);
    if (code == 0 && c != 0) return {i, w, EncodeStatus::unencodable};
    if (d.compose) {
      if (i + 1 < n) {
        if (jis_is_compose_mark(in[i + 1])) {
          if (uint32_t joined = jis_compose(d.compose, kComposeCount, c, in[i + 1])) {
            if (!put_code(joined, out, cap, w)) return {i, w, EncodeStatus::no_room};
            i++;
            continue;
          }
        }
      } else if (jis_is_compose_base(d.compose, kComposeCount, c)) {
        state.w[0] = c;
        return {n, w, EncodeStatus::ok};
      }
    }
    if (!put_code(code, out, cap, w)) return {i, w, EncodeStatus::no_room};
  }
  return {n, w, EncodeStatus::ok};
}

size_t encode_flush_mbcs(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  const MbcsData &d = *static_cast<const MbcsData *>(data);
  size_t w = 0;
  if (state.w[0] && !put_code(code_of(d, state.w[0]), out, cap, w)) return SIZE_MAX;
  state = CodecState{};
  return w;
}

// A two-byte code as the decode loop takes it at the start of a character:
// a byte that is no single character and its slice's cell.
template <const DbcsTable &Table, const char32_t *Singles>
char32_t mbcs_pair(uint8_t lead, uint8_t trail) {
  return Singles[lead] ? 0 : dbcs_decode(Table, lead, trail);
}

// The windows of the encodings whose ASCII is ASCII and whose codes are
// single characters of the BMP.
const DbcsWindows euc_jp_windows{dbcs_row<mbcs_pair<euc_jp_table, euc_jp_singles>>, 0xA1, 0xFE,
                                 0xA1, 0xFE};
const DbcsWindows shift_jis_windows{dbcs_row<mbcs_pair<shift_jis_table, shift_jis_singles>>, 0x81,
                                    0x9F, 0xE0, 0xFC};
const DbcsWindows cp932_windows{dbcs_row<mbcs_pair<cp932_table, cp932_singles>>, 0x81, 0x9F, 0xE0,
                                0xFC};

const MbcsData euc_jp_data = {&euc_jp_table, &euc_jp_0212_table, euc_jp_singles, nullptr, true,
                              &euc_jp_windows};
const MbcsData euc_jp_ms_data = {&euc_jp_ms_table, &euc_jp_ms_0212_table, euc_jp_ms_singles,
                                 nullptr, true, nullptr};
const MbcsData shift_jis_data = {&shift_jis_table, nullptr, shift_jis_singles, nullptr, true,
                                 &shift_jis_windows};
const MbcsData cp932_data = {&cp932_table, nullptr, cp932_singles, nullptr, true, &cp932_windows};
const MbcsData euc_jisx0213_data = {&euc_jisx0213_table, &euc_jisx0213_plane2_table,
                                    euc_jisx0213_singles, euc_jisx0213_compose, true, nullptr};
const MbcsData euc_jis_2004_data = {&euc_jis_2004_table, &euc_jis_2004_plane2_table,
                                    euc_jis_2004_singles, euc_jis_2004_compose, true, nullptr};
// In the Shift_JIS form of JIS X 0213, 0x5C and 0x7E are YEN SIGN and OVERLINE.
const MbcsData shift_jisx0213_data = {&shift_jisx0213_table, nullptr, shift_jisx0213_singles,
                                      shift_jisx0213_compose, false, nullptr};
const MbcsData shift_jis_2004_data = {&shift_jis_2004_table, nullptr, shift_jis_2004_singles,
                                      shift_jis_2004_compose, false, nullptr};

}  // namespace

const Codec euc_jp_codec = {decode_mbcs<true>, nullptr, encode_mbcs, nullptr, &euc_jp_data, false};
const Codec euc_jp_ms_codec = {decode_mbcs<true>, nullptr, encode_mbcs, nullptr, &euc_jp_ms_data,
                                false};
const Codec shift_jis_codec = {decode_mbcs<false>, nullptr, encode_mbcs, nullptr, &shift_jis_data,
                               false};
const Codec cp932_codec = {decode_mbcs<false>, nullptr, encode_mbcs, nullptr, &cp932_data, false};
const Codec euc_jisx0213_codec = {decode_mbcs<true>, decode_finish_mbcs, encode_mbcs,
                                  encode_flush_mbcs, &euc_jisx0213_data, true};
const Codec euc_jis_2004_codec = {decode_mbcs<true>, decode_finish_mbcs, encode_mbcs,
                                  encode_flush_mbcs, &euc_jis_2004_data, true};
const Codec shift_jisx0213_codec = {decode_mbcs<false>, decode_finish_mbcs, encode_mbcs,
                                    encode_flush_mbcs, &shift_jisx0213_data, true};
const Codec shift_jis_2004_codec = {decode_mbcs<false>, decode_finish_mbcs, encode_mbcs,
                                    encode_flush_mbcs, &shift_jis_2004_data, true};

}  // namespace chset
