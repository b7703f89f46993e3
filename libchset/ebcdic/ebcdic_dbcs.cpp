// The mainframe EBCDIC encodings that mix single bytes and pairs: SO (0x0E)
// switches to pairs, SI (0x0F) back to single bytes; the text starts in
// single-byte mode.  IBM16684 has only pairs and no SO/SI.
//
// Decoding: either shift byte may stand anywhere, also where its mode holds
// already, and the text may end in either mode.  In double-byte mode every
// byte but SO and SI begins a pair, so a lone byte at the end waits for its
// second.  A pair that is well formed (both bytes 0x41..0xFE, or 0x40 0x40)
// but unmapped is invalid as a whole; an ill-formed one only in its first
// byte when the second could begin something (0x40..0xFE, or a shift byte),
// else as a whole.
//
// Some codes of IBM1390, IBM1399 and IBM16684 stand for two characters, a
// letter and a combining mark.  The decoder writes both when it has room;
// when only the first fits, it writes it without consuming the code and
// keeps the second in state word 1, to write it (consuming the code) on the
// next step.  The encoder joins a letter and a following mark into one
// code; a letter at the end of its input is kept in state word 1 until the
// next character, or the return to the initial state, settles it.
//
// State word 0 is 1 in double-byte mode (the decoder's input, or the
// encoder's output, after an SO).
#include "ebcdic/ebcdic_dbcs.h"

#include "codec.h"

namespace chset {

namespace {

constexpr uint8_t kSO = 0x0E, kSI = 0x0F;

const EbcdicDbcsTable &table_of(const void *data) {
  return *static_cast<const EbcdicDbcsTable *>(data);
}

bool well_formed(uint8_t lead, uint8_t trail) {
  return (lead == 0x40 && trail == 0x40) ||
         (lead >= 0x41 && lead <= 0xFE && trail >= 0x41 && trail <= 0xFE);
}

uint32_t invalid_pair_length(bool shifts, uint8_t lead, uint8_t trail) {
  if (well_formed(lead, trail)) return 2;
  if (trail >= 0x40 && trail <= 0xFE) return 1;
  return shifts && (trail == kSO || trail == kSI) ? 1 : 2;
}

DecodeResult decode(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                    char32_t *out, size_t *start, size_t cap) {
  const EbcdicDbcsTable &t = table_of(data);
  const uint16_t *const singles = t.singles;
  bool pairs = !singles || state.w[0];
  size_t i = 0, n = 0;
  if (state.w[1]) {
    // The second character of the two-character code at IN.
    if (inlen < 2) return {0, 0, DecodeStatus::incomplete, 0};
    out[0] = state.w[1];
    if (start) start[0] = 0;
    state.w[1] = 0;
    i = 2;
    n = 1;
  }
  DecodeStatus status = DecodeStatus::ok;
  uint32_t length = 0;
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    if (singles) {
      if (b == kSO || b == kSI) {
        pairs = b == kSO;
        i++;
        continue;
      }
      if (!pairs) {
        const uint16_t u = singles[b];
        if (!u && b) {
          status = DecodeStatus::invalid;
          length = 1;
          break;
        }
        if (start) start[n] = i;
        out[n++] = u;
        i++;
        continue;
      }
    }
    if (i + 1 == inlen) {
      status = DecodeStatus::incomplete;
      break;
    }
    const uint8_t trail = in[i + 1];
    const uint16_t u = ebcdic_decode_pair(t, b, trail);
    if (!u) {
      status = DecodeStatus::invalid;
      length = invalid_pair_length(singles != nullptr, b, trail);
      break;
    }
    if (start) start[n] = i;
    if (u >= kEbcdicSpecialMark && u < kEbcdicSpecialMark + t.special_count) {
      const EbcdicSpecial &p = t.specials[u - kEbcdicSpecialMark];
      out[n++] = p.first;
      if (!p.second) {
        i += 2;
        continue;
      }
      if (n == cap) {
        state.w[1] = p.second;
        break;
      }
      if (start) start[n] = i;
      out[n++] = p.second;
    } else {
      out[n++] = u;
    }
    i += 2;
  }
  state.w[0] = singles && pairs;
  return {i, n, status, length};
}

// The code of the letter FIRST followed by the mark SECOND, or 0.
uint16_t pair_code(const EbcdicDbcsTable &t, char32_t first, char32_t second) {
  for (size_t k = 0; k < t.pair_count; k++)
    if (t.specials[k].first == first && t.specials[k].second == second) return t.specials[k].code;
  return 0;
}

bool begins_pair(const EbcdicDbcsTable &t, char32_t c) {
  if (c < t.pair_first_min || c > t.pair_first_max) return false;
  for (size_t k = 0; k < t.pair_count; k++)
    if (t.specials[k].first == c) return true;
  return false;
}

// The cell of C, U+0000 included; 0 when C is unmapped.  A single byte
// 0x00 comes back as 0x100 so that it is not taken for unmapped.
uint16_t code_of(const EbcdicDbcsTable &t, char32_t c) {
  if (c == 0) return t.singles ? 0x100 : 0;
  return ebcdic_encode(t, c);
}

// Writes the cell CODE (with the shift byte its mode needs) at OUT + W;
// false, with nothing written, when it does not fit.
bool put(CodecState &state, const EbcdicDbcsTable &t, uint16_t code, uint8_t *out, size_t cap,
         size_t &w) {
  if (code <= 0x100) {
    const size_t need = state.w[0] ? 2 : 1;
    if (cap - w < need) return false;
    if (state.w[0]) out[w++] = kSI;
    out[w++] = static_cast<uint8_t>(code);
    state.w[0] = 0;
    return true;
  }
  const size_t need = t.singles && !state.w[0] ? 3 : 2;
  if (cap - w < need) return false;
  if (need == 3) out[w++] = kSO;
  out[w++] = static_cast<uint8_t>(code >> 8);
  out[w++] = static_cast<uint8_t>(code);
  state.w[0] = t.singles != nullptr;
  return true;
}

EncodeResult encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                    uint8_t *out, size_t cap) {
  const EbcdicDbcsTable &t = table_of(data);
  size_t i = 0, w = 0;
  if (state.w[1] && n > 0) {
    // A letter held back from the previous call: joined with a mark, or alone.
    const char32_t first = state.w[1];
    uint16_t code = pair_code(t, first, in[0]);
    if (code)
      i = 1;
    else
      code = code_of(t, first);
    CodecState next = state;
    next.w[1] = 0;
    if (!put(next, t, code, out, cap, w)) return {0, 0, EncodeStatus::no_room};
    state = next;
  }
  for (; i < n; i++) {
    const char32_t c = in[i];
    uint16_t code = code_of(t, c);
    if (!code) return {i, w, EncodeStatus::unencodable};
    size_t take = 1;
    if (t.pair_count && begins_pair(t, c)) {
      if (i + 1 == n) {
        state.w[1] = c;
        return {n, w, EncodeStatus::ok};
      }
      if (const uint16_t joined = pair_code(t, c, in[i + 1])) {
        code = joined;
        take = 2;
      }
    }
    if (!put(state, t, code, out, cap, w)) return {i, w, EncodeStatus::no_room};
    i += take - 1;
  }
  return {n, w, EncodeStatus::ok};
}

size_t encode_flush(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  const EbcdicDbcsTable &t = table_of(data);
  CodecState next = state;
  // The held letter (SO and a pair at most) and the SI go out together or
  // not at all: staged here, so that nothing is written when they do not fit.
  uint8_t staged[4];
  size_t w = 0;
  if (next.w[1]) {
    const uint16_t code = code_of(t, next.w[1]);
    next.w[1] = 0;
    put(next, t, code, staged, sizeof staged, w);
  }
  if (next.w[0]) staged[w++] = kSI;
  if (w > cap) return SIZE_MAX;
  for (size_t k = 0; k < w; k++) out[k] = staged[k];
  state = CodecState{};
  return w;
}

}  // namespace

extern const EbcdicDbcsTable ibm930_table, ibm939_table, ibm1390_table, ibm1399_table,
    ibm16684_table, ibm933_table, ibm1364_table, ibm935_table, ibm1388_table, ibm937_table,
    ibm1371_table;

namespace {

constexpr Codec codec_of(const EbcdicDbcsTable &t) {
  return {decode, nullptr, encode, encode_flush, &t, true};
}

const Codec ibm930 = codec_of(ibm930_table), ibm939 = codec_of(ibm939_table),
            ibm1390 = codec_of(ibm1390_table), ibm1399 = codec_of(ibm1399_table),
            ibm16684 = codec_of(ibm16684_table), ibm933 = codec_of(ibm933_table),
            ibm1364 = codec_of(ibm1364_table), ibm935 = codec_of(ibm935_table),
            ibm1388 = codec_of(ibm1388_table), ibm937 = codec_of(ibm937_table),
            ibm1371 = codec_of(ibm1371_table);

// ICU's names for each, its own first.
const char *const ibm930_names[] = {"IBM930", "IBM-930", "CP930", "930", "X-IBM930",
                                    "X-IBM930A", "IBM-5026", "IBM-930_P120-1999", nullptr};
const char *const ibm939_names[] = {"IBM939", "IBM-939", "CP939", "939", "X-IBM939",
                                    "X-IBM939A", "IBM-931", "IBM-5035", "IBM-939_P120-1999",
                                    nullptr};
const char *const ibm1390_names[] = {"IBM1390", "IBM-1390", "X-IBM1390", "IBM-1390_P110-2003",
                                     nullptr};
const char *const ibm1399_names[] = {"IBM1399", "IBM-1399", "X-IBM1399", "IBM-1399_P110-2003",
                                     nullptr};
const char *const ibm16684_names[] = {"IBM16684", "IBM-16684", "IBM-20780",
                                      "IBM-16684_P110-2003", nullptr};
const char *const ibm933_names[] = {"IBM933", "IBM-933", "CP933", "933", "X-IBM933",
                                    "IBM-933_P110-1995", nullptr};
const char *const ibm1364_names[] = {"IBM1364", "IBM-1364", "X-IBM1364", "IBM-1364_P110-2007",
                                     nullptr};
const char *const ibm935_names[] = {"IBM935", "IBM-935", "CP935", "935", "X-IBM935",
                                    "IBM-935_P110-1999", nullptr};
const char *const ibm1388_names[] = {"IBM1388", "IBM-1388", "X-IBM1388", "IBM-9580",
                                     "IBM-1388_P103-2001", nullptr};
const char *const ibm937_names[] = {"IBM937", "IBM-937", "CP937", "937", "X-IBM937",
                                    "IBM-937_P110-1999", nullptr};
const char *const ibm1371_names[] = {"IBM1371", "IBM-1371", "X-IBM1371", "IBM-1371_P100-1999",
                                     nullptr};

const Encoding encodings[] = {
    {ibm930_names, &ibm930, Group::japanese},   {ibm939_names, &ibm939, Group::japanese},
    {ibm1390_names, &ibm1390, Group::japanese}, {ibm1399_names, &ibm1399, Group::japanese},
    {ibm16684_names, &ibm16684, Group::japanese}, {ibm933_names, &ibm933, Group::korean},
    {ibm1364_names, &ibm1364, Group::korean},   {ibm935_names, &ibm935, Group::chinese},
    {ibm1388_names, &ibm1388, Group::chinese},  {ibm937_names, &ibm937, Group::chinese},
    {ibm1371_names, &ibm1371, Group::chinese},
};

}  // namespace

const EncodingFamily ebcdic_dbcs_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
