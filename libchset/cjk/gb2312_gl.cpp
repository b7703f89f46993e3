// IBM5478: GB 2312 as pairs of GL bytes and nothing else (no ASCII, no
// controls), as IBM's code page 5478 defines it; GB 2312's table with the
// few codes that differ listed apart.
//
// Every byte 0x21..0x7E begins a pair, so a lone one at the end of the input
// is incomplete; any other byte is invalid on its own, and so is a lead
// before a byte that is no trail.  A well-formed pair that is unmapped is
// invalid as a whole.
#include "cjk/gb2312_gl.h"

#include "cjk/chinese_dbcs.h"
#include "codec.h"

namespace chset {

namespace {

bool gl(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

// The VALUE of KEY in the N differences D; FOUND tells whether it is there.
uint32_t difference(const GlDifference *d, size_t n, char32_t key, bool &found) {
  for (size_t k = 0; k < n; k++)
    if (d[k].key == key) {
      found = true;
      return d[k].value;
    }
  found = false;
  return 0;
}

DecodeResult decode(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                    char32_t *out, size_t *start, size_t cap) {
  const GlDifferences &d = *static_cast<const GlDifferences *>(data);
  size_t i = 0, n = 0;
  while (i < inlen && n < cap) {
    const uint8_t lead = in[i];
    if (!gl(lead)) return {i, n, DecodeStatus::invalid, 1};
    if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
    const uint8_t trail = in[i + 1];
    if (!gl(trail)) return {i, n, DecodeStatus::invalid, 1};
    bool found;
    char32_t u = difference(d.decode, d.decode_count, static_cast<char32_t>(lead << 8 | trail), found);
    if (!found) u = dbcs_decode(gb2312_table, lead | 0x80, trail | 0x80);
    if (!u) return {i, n, DecodeStatus::invalid, 2};
    if (start) start[n] = i;
    out[n++] = u;
    i += 2;
  }
  return {i, n, DecodeStatus::ok, 0};
}

EncodeResult encode(CodecState &, const void *data, const char32_t *in, size_t n, uint8_t *out,
                    size_t cap) {
  const GlDifferences &d = *static_cast<const GlDifferences *>(data);
  size_t w = 0;
  for (size_t i = 0; i < n; i++) {
    bool found;
    uint32_t code = difference(d.encode, d.encode_count, in[i], found);
    if (!found) code = dbcs_encode(gb2312_table, in[i]) & 0x7F7F;
    if (!code) return {i, w, EncodeStatus::unencodable};
    if (cap - w < 2) return {i, w, EncodeStatus::no_room};
    out[w++] = static_cast<uint8_t>(code >> 8);
    out[w++] = static_cast<uint8_t>(code);
  }
  return {n, w, EncodeStatus::ok};
}

const Codec ibm5478 = {decode, nullptr, encode, nullptr, &ibm5478_differences, false};

// ICU's names but those it shares with GB2312's other forms, which name
// CP936 and GB2312 here.
const char *const ibm5478_names[] = {"IBM5478", "IBM-5478", "IBM-5478_P100-1995", nullptr};

const Encoding encodings[] = {
    {ibm5478_names, &ibm5478, Group::chinese},
};

}  // namespace

const EncodingFamily gb2312_gl_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
