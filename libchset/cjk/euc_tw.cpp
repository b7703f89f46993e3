// EUC-TW: ASCII, CNS 11643 plane 1 as pairs 0xA1..0xFE 0xA1..0xFE (code
// set 1), any plane as 0x8E 0xA0+plane row cell (code set 2), and the C1
// controls other than 0x8E and 0x8F as themselves.
#include "cjk/chinese_cns.h"
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

// In decode() this byte is tested only after euc_tw_singles and the row range, so its entry in
// euc_tw_singles has to stay 0, or no four-byte code would be reached.
constexpr uint8_t kSs2 = 0x8E;

bool is_row(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Planes reachable behind SS2: 0xA1..0xB0 are planes 1..16.
bool is_plane_byte(uint8_t b) { return b >= 0xA1 && b <= 0xB0; }

// Each return gives the offset of the first byte not consumed, at the start of a character, and
// the count written. A full output also ends with ok, with i still below inlen.
DecodeResult decode(CodecState &, const void *, const uint8_t *in, size_t inlen, char32_t *out,
                    size_t *start, size_t cap) {
  size_t i = 0, n = 0;
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    if (b < 0x80) {
      const size_t room = cap - n, left = inlen - i;
      const size_t k =
          copy_ascii(in + i, room < left ? room : left, out + n, start ? start + n : nullptr, i);
      i += k;
      n += k;
      continue;
    }
    char32_t u;
    size_t len;
    if (euc_tw_singles[b - 0x80]) {
      u = euc_tw_singles[b - 0x80];
      len = 1;
    } else if (is_row(b)) {
      if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t c = in[i + 1];
      // Length 1 covers the lead alone: in A1 41, the 41 is left to be read as ASCII.
      if (!is_row(c)) return {i, n, DecodeStatus::invalid, 1};
      u = cns_decode(cns_table, 1, b, c);
      if (!u) return {i, n, DecodeStatus::invalid, 2};
      len = 2;
    } else if (b == kSs2) {
      const size_t left = inlen - i;
      // Cut off, the code waits for the rest, also in a plane or row
      // without characters: its four bytes are one unit.
      if (left == 1) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t p = in[i + 1];
      if (!is_plane_byte(p)) return {i, n, DecodeStatus::invalid, 1};
      if (left == 2) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t r = in[i + 2];
      if (!is_row(r)) return {i, n, DecodeStatus::invalid, 1};
      if (left == 3) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t c = in[i + 3];
      if (!is_row(c)) return {i, n, DecodeStatus::invalid, 1};
      // Plane 1 is refused in this form, as an unmapped code is, and encode() writes it only as a
      // pair. 8E A2 A1 A1 looks up plane 2, row A1, cell A1.
      u = p == 0xA1 ? 0 : cns_decode(cns_table, p - 0xA0u, r, c);
      if (!u) return {i, n, DecodeStatus::invalid, 4};
      len = 4;
    } else {
      return {i, n, DecodeStatus::invalid, 1};
    }
    if (start) start[n] = i;
    out[n++] = u;
    i += len;
  }
  return {i, n, DecodeStatus::ok, 0};
}

// Room for a whole code is checked before its first byte is written, so a stop never leaves part
// of a code in the output.
EncodeResult encode(CodecState &, const void *, const char32_t *in, size_t n, uint8_t *out,
                    size_t cap) {
  size_t w = 0;
  for (size_t i = 0; i < n; i++) {
    const char32_t ch = in[i];
    if (ch < 0x80) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(ch);
      continue;
    }
    // The bound keeps the index within the table. A control whose entry is 0 fails the comparison
    // and goes on to the plane lookup.
    if (ch < 0xA0 && euc_tw_singles[ch - 0x80] == ch) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(ch);
      continue;
    }
    const uint32_t code = cns_encode(cns_table, ch);
    if (!code) return {i, w, EncodeStatus::unencodable};
    // A code of 0x2A1A1 gives plane 2 and is written 8E A2 A1 A1.
    const unsigned plane = code >> 16;
    if (plane == 1) {
      if (cap - w < 2) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(code >> 8);
      out[w++] = static_cast<uint8_t>(code);
    } else {
      if (cap - w < 4) return {i, w, EncodeStatus::no_room};
      out[w++] = kSs2;
      out[w++] = static_cast<uint8_t>(0xA0 + plane);
      out[w++] = static_cast<uint8_t>(code >> 8);
      out[w++] = static_cast<uint8_t>(code);
    }
  }
  return {n, w, EncodeStatus::ok};
}

}  // namespace

const Codec euc_tw_codec = {decode, nullptr, encode, nullptr, nullptr, false};

}  // namespace chset
