// ISO-2022-KR: 7-bit text for mail.  The header ESC $ ) C designates
// KS X 1001 to G1; SO shifts to it (pairs of bytes 0x21..0x7E), SI back to
// ASCII.  A line feed also ends the shift, since every line begins in ASCII.
//
// State (w[0]) of both directions: kDesignated once the header has been read
// or written, kShifted while SO is in effect.  The header stands once at the
// start of a text: returning to the initial shift state (SI) keeps it
// written, and only a reset forgets it.
//
// IBM25546 (ICU's ISO-2022-KR version 1) is the same with the pairs of
// IBM971, IBM's EUC-KR, in GL: KS X 1001 with IBM971's differences from it
// looked up first, and CP949's user-defined rows 0x49 and 0x7E (0xC9, 0xFE
// in GR) as the Private Use Area.
#include "cjk/ibm_euc.h"
#include "cjk/korean_codecs.h"

namespace chset {

namespace {

constexpr uint32_t kDesignated = 1;
constexpr uint32_t kShifted = 2;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kSo = 0x0E;
constexpr uint8_t kSi = 0x0F;
constexpr uint8_t kHeader[4] = {kEsc, '$', ')', 'C'};

constexpr bool in_gl(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

constexpr bool user_defined_row(uint8_t lead) { return lead == 0xC9 || lead == 0xFE; }

// The character of the GL pair B1 B2, 0 for none: KS X 1001's, or with the
// variant's differences DIFF (EUC form) and the user-defined rows.
template <bool kVariant>
char32_t pair_decode(const void *diff, uint8_t b1, uint8_t b2) {
  if constexpr (kVariant) {
    const uint8_t lead = b1 | 0x80, trail = b2 | 0x80;
    bool found;
    const uint32_t v = decode_difference(static_cast<const IbmEucDifferences *>(diff), lead,
                                         uint32_t{lead} << 8 | trail, found);
    if (found) return v;
    if (user_defined_row(lead) && in_gl(b2)) return dbcs_decode(uhc_extension_table, lead, trail);
  }
  return ksc5601_decode_gl(b1, b2);
}

// The GL pair of C as b1 << 8 | b2, 0 for none.
template <bool kVariant>
uint32_t pair_encode(const void *diff, char32_t c) {
  if constexpr (kVariant) {
    bool found;
    const uint32_t v = encode_difference(static_cast<const IbmEucDifferences *>(diff), c, found);
    if (found) return v & 0x7F7F;
    if (const uint32_t code = ksc5601_encode_gl(c)) return code;
    const uint32_t code = dbcs_encode(uhc_extension_table, c);
    return user_defined_row(static_cast<uint8_t>(code >> 8)) ? code & 0x7F7F : 0;
  }
  return ksc5601_encode_gl(c);
}

template <bool kVariant>
DecodeResult decode_iso_2022_kr(CodecState &state, const void *diff, const uint8_t *in,
                                size_t inlen, char32_t *out, size_t *start, size_t cap) {
  uint32_t s = state.w[0];
  size_t i = 0, k = 0;
  DecodeResult r{0, 0, DecodeStatus::ok, 0};
  while (i < inlen && k < cap) {
    const uint8_t b = in[i];
    if (b == kEsc) {
      // The header is the only escape sequence; a cut-off one waits for more.
      size_t m = 1;
      while (m < 4 && i + m < inlen && in[i + m] == kHeader[m]) m++;
      if (m < 4) {
        if (i + m == inlen) {
          r = {i, k, DecodeStatus::incomplete, 0};
        } else {
          r = {i, k, DecodeStatus::invalid, static_cast<uint32_t>(m)};
        }
        break;
      }
      s |= kDesignated;
      i += 4;
      continue;
    }
    if (b == kSo) {
      if (!(s & kDesignated)) {  // nothing to shift to before the header
        r = {i, k, DecodeStatus::invalid, 1};
        break;
      }
      s |= kShifted;
      i++;
      continue;
    }
    if (b == kSi) {
      s &= ~kShifted;
      i++;
      continue;
    }
    if (b >= 0x80) {
      r = {i, k, DecodeStatus::invalid, 1};
      break;
    }
    if (!(s & kShifted)) {
      // A run of ASCII up to the next control of the shift machinery.
      size_t j = i;
      while (j < inlen && k < cap) {
        const uint8_t c = in[j];
        if (c >= 0x80 || c == kEsc || c == kSo || c == kSi) break;
        if (start) start[k] = j;
        out[k++] = c;
        j++;
      }
      i = j;
      continue;
    }
    if (!in_gl(b)) {
      // Controls, space and delete keep their meaning in the shifted state.
      if (b == '\n') s &= ~kShifted;
      if (start) start[k] = i;
      out[k++] = b;
      i++;
      continue;
    }
    // The first byte of a pair waits for the second, also in a row without
    // characters: the pair is one unit wherever the input is cut.
    if (i + 1 == inlen) {
      r = {i, k, DecodeStatus::incomplete, 0};
      break;
    }
    const uint8_t trail = in[i + 1];
    if (!in_gl(trail)) {
      r = {i, k, DecodeStatus::invalid, 1};
      break;
    }
    const char32_t c = pair_decode<kVariant>(diff, b, trail);
    if (c == 0) {
      r = {i, k, DecodeStatus::invalid, 2};
      break;
    }
    if (start) start[k] = i;
    out[k++] = c;
    i += 2;
  }
  state.w[0] = s;
  if (r.status == DecodeStatus::ok) r = {i, k, DecodeStatus::ok, 0};
  return r;
}

// Writes the header with the first character of the output, SO before each
// run of KS X 1001 and SI before each ASCII character that follows one (so
// the shift ends before every line end).
template <bool kVariant>
EncodeResult encode_iso_2022_kr(CodecState &state, const void *diff, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap) {
  uint32_t s = state.w[0];
  size_t w = 0;
  EncodeResult r{n, 0, EncodeStatus::ok};
  for (size_t i = 0; i < n; i++) {
    const char32_t c = in[i];
    // ESC, SO and SI would be read back as shift machinery, not as text.
    const uint32_t code = c >= 0x80 ? pair_encode<kVariant>(diff, c) : 0;
    if ((c >= 0x80 && code == 0) || c == kEsc || c == kSo || c == kSi) {
      r = {i, 0, EncodeStatus::unencodable};
      break;
    }
    const bool dbcs = code != 0;
    const bool shift = ((s & kShifted) != 0) != dbcs;  // SO or SI comes first
    const size_t need = (s & kDesignated ? 0 : 4) + (shift ? 1 : 0) + (dbcs ? 2 : 1);
    if (cap - w < need) {
      r = {i, 0, EncodeStatus::no_room};
      break;
    }
    if (!(s & kDesignated)) {
      for (uint8_t h : kHeader) out[w++] = h;
      s |= kDesignated;
    }
    if (dbcs) {
      if (!(s & kShifted)) {
        out[w++] = kSo;
        s |= kShifted;
      }
      out[w++] = static_cast<uint8_t>(code >> 8);
      out[w++] = static_cast<uint8_t>(code);
    } else {
      if (s & kShifted) {
        out[w++] = kSi;
        s &= ~kShifted;
      }
      out[w++] = static_cast<uint8_t>(c);
    }
  }
  state.w[0] = s;
  r.written = w;
  return r;
}

size_t flush_iso_2022_kr(CodecState &state, const void *, uint8_t *out, size_t cap) {
  size_t w = 0;
  if (state.w[0] & kShifted) {
    if (cap == 0) return SIZE_MAX;
    out[w++] = kSi;
  }
  const uint32_t designated = state.w[0] & kDesignated;
  state = CodecState{};
  state.w[0] = designated;
  return w;
}

// The header, unless the text has it already: bytes in the encoding that
// follow it (a replacement) need not carry their own.
size_t start_iso_2022_kr(CodecState &state, const void *, uint8_t *out, size_t cap) {
  if (state.w[0] & kDesignated) return 0;
  if (cap < sizeof kHeader) return SIZE_MAX;
  for (uint8_t h : kHeader) *out++ = h;
  state.w[0] |= kDesignated;
  return sizeof kHeader;
}

}  // namespace

const Codec iso_2022_kr_codec = {decode_iso_2022_kr<false>, nullptr, encode_iso_2022_kr<false>,
                                 flush_iso_2022_kr, nullptr, true, start_iso_2022_kr};
const Codec ibm25546_codec = {decode_iso_2022_kr<true>, nullptr, encode_iso_2022_kr<true>,
                              flush_iso_2022_kr, &ibm971_differences, true, start_iso_2022_kr};

}  // namespace chset
