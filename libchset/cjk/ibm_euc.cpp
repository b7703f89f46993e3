// IBM's code pages in EUC form and its Korean code pages: each is one of our
// tables (CP949's, EUC-JP's or EUC-TW's), the part of it that the code page
// has, and the code page's own differences (tables/ibm_euc.cpp), looked up
// before the base table: a code or character listed there reads or writes
// as listed (or not at all), any other as the base table has it.
//
// The byte syntax is the base encoding's, but for the bytes that a code
// page reads as single characters of its own (the C1 controls of the
// Japanese ones, 0x80..0x84 of IBM949), which its differences list.  A
// byte that may begin a code is incomplete at the end of the input; a lead
// byte before a byte that is no trail is invalid alone; a well-formed code
// that is unmapped is invalid as a whole.
#include "cjk/ibm_euc.h"

#include "cjk/chinese_cns.h"
#include "cjk/dbcs.h"
#include "cjk/japanese_tables.h"
#include "cjk/korean_codecs.h"
#include "codec.h"
#include "kernels/ascii.h"

namespace chset {

namespace {

enum class Form : uint8_t {
  korean,     // single bytes and pairs, lead bytes from lead_first (CP949's layout)
  dbcs,       // pairs of GR bytes only, no single bytes
  gb,         // EUC-CN: single bytes and GB 2312 in GR pairs
  japanese,   // EUC-JP: pairs, 0x8E kana, 0x8F triples
  taiwanese,  // EUC-TW: pairs (plane 1), 0x8E plane row cell
};

struct IbmEucData {
  const IbmEucDifferences *differences;
  uint8_t lead_first;  // korean: the first lead byte
  bool uhc;            // korean: CP949's extension (its trails and table) is the base's
  bool jis0212;        // japanese: the base's three-byte codes are kept
  uint16_t planes;     // taiwanese: bit P for each CNS plane kept behind 0x8E
};

bool in_gr(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// CP949's pairs: KS X 1001 in GR, then the extension's (the syllables
// outside the square, and the user-defined rows 0xC9 and 0xFE).
char32_t cp949_pair(uint8_t lead, uint8_t trail) {
  if (in_gr(lead) && in_gr(trail)) {
    const char32_t c = dbcs_decode(ksc5601_table, lead, trail);
    if (c) return c;
  }
  return dbcs_decode(uhc_extension_table, lead, trail);
}

// CP949's extension trails for leads up to 0xC6, KS X 1001's after.
bool uhc_trail(uint8_t lead, uint8_t t) {
  if (lead > 0xC6) return in_gr(t);
  return (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE);
}

template <Form F>
DecodeResult decode(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                    char32_t *out, size_t *start, size_t cap) {
  const IbmEucData &p = *static_cast<const IbmEucData *>(data);
  const IbmEucDifferences *const d = p.differences;
  // Bytes below 0x80 are ASCII unless the differences list one of them.
  bool ascii = F != Form::dbcs;
  for (const IbmEucDifferences *e = d; e; e = e->parent)
    ascii = ascii && !(e->decode_leads[0] | e->decode_leads[1] | e->decode_leads[2] |
                       e->decode_leads[3]);
  size_t i = 0, n = 0;
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    if (ascii && b < 0x80) {
      const size_t room = cap - n, rest = inlen - i;
      const size_t k = ascii_run(in + i, room < rest ? room : rest, out + n,
                                 start ? start + n : nullptr, i);
      i += k;
      n += k;
      continue;
    }
    const size_t left = inlen - i;
    bool found = false;
    char32_t c = 0;
    size_t len = 1;
    if (F != Form::dbcs) c = decode_difference(d, b, b, found);
    if (found) {
      if (!c) return {i, n, DecodeStatus::invalid, 1};
    } else if (F != Form::dbcs && b < 0x80) {
      c = b;
    } else if (F == Form::japanese && euc_jp_singles[b]) {
      c = euc_jp_singles[b];
    } else if (F == Form::taiwanese && b >= 0x80 && euc_tw_singles[b - 0x80]) {
      c = euc_tw_singles[b - 0x80];
    } else if (F == Form::japanese && b == 0x8F) {
      if (left < 2) return {i, n, DecodeStatus::incomplete, 0};
      if (!in_gr(in[i + 1])) return {i, n, DecodeStatus::invalid, 1};
      if (left < 3) return {i, n, DecodeStatus::incomplete, 0};
      if (!in_gr(in[i + 2])) return {i, n, DecodeStatus::invalid, 2};
      c = decode_difference(d, b, 0x8Fu << 16 | in[i + 1] << 8 | in[i + 2], found);
      if (!found && p.jis0212) c = dbcs_decode(euc_jp_0212_table, in[i + 1], in[i + 2]);
      if (!c) return {i, n, DecodeStatus::invalid, 3};
      len = 3;
    } else if (F == Form::taiwanese && b == 0x8E) {
      // Cut off, the code waits for the rest: its four bytes are one unit.
      if (left < 2) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t plane = in[i + 1];
      if (plane < 0xA1 || plane > 0xB0) return {i, n, DecodeStatus::invalid, 1};
      if (left < 3) return {i, n, DecodeStatus::incomplete, 0};
      if (!in_gr(in[i + 2])) return {i, n, DecodeStatus::invalid, 1};
      if (left < 4) return {i, n, DecodeStatus::incomplete, 0};
      if (!in_gr(in[i + 3])) return {i, n, DecodeStatus::invalid, 1};
      c = decode_difference(d, b, uint32_t{plane} << 16 | in[i + 2] << 8 | in[i + 3], found);
      if (!found && plane != 0xA1 && (p.planes >> (plane - 0xA0) & 1))
        c = cns_decode(cns_table, plane - 0xA0u, in[i + 2], in[i + 3]);
      if (!c) return {i, n, DecodeStatus::invalid, 4};
      len = 4;
    } else {
      bool lead;
      if constexpr (F == Form::korean) lead = b >= p.lead_first && b <= 0xFE;
      else if constexpr (F == Form::japanese) lead = b == 0x8E || in_gr(b);
      else lead = in_gr(b);
      if (!lead) return {i, n, DecodeStatus::invalid, 1};
      if (left < 2) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t t = in[i + 1];
      const bool trail = F == Form::korean && p.uhc ? uhc_trail(b, t) : in_gr(t);
      if (!trail) return {i, n, DecodeStatus::invalid, 1};
      c = decode_difference(d, b, uint32_t{b} << 8 | t, found);
      if (!found) {
        if constexpr (F == Form::korean || F == Form::dbcs)
          c = p.uhc || in_gr(b) ? cp949_pair(b, t) : 0;
        else if constexpr (F == Form::gb) c = dbcs_decode(gb2312_table, b, t);
        else if constexpr (F == Form::japanese) c = dbcs_decode(euc_jp_table, b, t);
        else c = cns_decode(cns_table, 1, b, t);
      }
      if (!c) return {i, n, DecodeStatus::invalid, 2};
      len = 2;
    }
    if (start) start[n] = i;
    out[n++] = c;
    i += len;
  }
  return {i, n, DecodeStatus::ok, 0};
}

// The base's code of C >= 0x80 in the part that the code page keeps, or 0.
template <Form F>
uint32_t base_code(const IbmEucData &p, char32_t c) {
  if constexpr (F == Form::korean || F == Form::dbcs) {
    uint32_t code = dbcs_encode(ksc5601_table, c);
    if (!code) code = dbcs_encode(uhc_extension_table, c);
    if (!p.uhc && !(in_gr(static_cast<uint8_t>(code >> 8)) && in_gr(static_cast<uint8_t>(code))))
      return 0;
    return code;
  } else if constexpr (F == Form::gb) {
    return dbcs_encode(gb2312_table, c);
  } else if constexpr (F == Form::japanese) {
    const uint32_t code = dbcs_encode(euc_jp_table, c);
    return code > 0xFFFF && !p.jis0212 ? 0 : code;
  } else {
    if (c < 0xA0 && euc_tw_singles[c - 0x80] == c) return c;
    const uint32_t code = cns_encode(cns_table, c);
    const unsigned plane = code >> 16;
    if (plane == 1) return code & 0xFFFF;
    if (!(p.planes >> plane & 1)) return 0;
    return 0x8Eu << 24 | (0xA0 + plane) << 16 | (code & 0xFFFF);
  }
}

template <Form F>
EncodeResult encode(CodecState &, const void *data, const char32_t *in, size_t n, uint8_t *out,
                    size_t cap) {
  const IbmEucData &p = *static_cast<const IbmEucData *>(data);
  size_t w = 0;
  for (size_t i = 0; i < n; i++) {
    const char32_t c = in[i];
    bool found;
    uint32_t code = encode_difference(p.differences, c, found);
    if (!found) {
      if (c < 0x80) {
        if (F == Form::dbcs) return {i, w, EncodeStatus::unencodable};
        if (w == cap) return {i, w, EncodeStatus::no_room};
        out[w++] = static_cast<uint8_t>(c);
        continue;
      }
      code = base_code<F>(p, c);
    }
    if (!code) return {i, w, EncodeStatus::unencodable};
    const size_t len = code > 0xFFFFFF ? 4 : code > 0xFFFF ? 3 : code > 0xFF ? 2 : 1;
    if (cap - w < len) return {i, w, EncodeStatus::no_room};
    for (size_t k = len; k-- > 0;) out[w++] = static_cast<uint8_t>(code >> (8 * k));
  }
  return {n, w, EncodeStatus::ok};
}

template <Form F>
constexpr Codec codec(const IbmEucData *data) {
  return {decode<F>, nullptr, encode<F>, nullptr, data, false};
}

const IbmEucData ibm1363_data = {&ibm1363_differences, 0x81, true, false, 0};
const IbmEucData ibm1363c_data = {&ibm1363c_differences, 0x81, true, false, 0};
// KS X 1001 and the user-defined rows of CP949, IBM's rows 0x8F..0xA0 in
// the differences.
const IbmEucData ibm949_data = {&ibm949_differences, 0x8F, false, false, 0};
const IbmEucData ibm949c_data = {&ibm949c_differences, 0x8F, false, false, 0};
// IBM's EUC-KR: KS X 1001 and the user-defined rows of CP949 in GR, the C1
// controls, and pairs only in IBM971.
const IbmEucData ibm970_data = {&ibm970_differences, 0xA1, false, false, 0};
const IbmEucData ibm971_data = {&ibm971_differences, 0xA1, false, false, 0};
// IBM's EUC-CN: GB 2312, the C1 controls and the user-defined rows.
const IbmEucData ibm1383_data = {&ibm1383_differences, 0xA1, false, false, 0};
// EUC-JP's single bytes and pairs; IBM954 also its three-byte codes, IBM's
// EUC-JP (33722) only IBM's own three-byte codes, in the differences.
const IbmEucData ibm33722_data = {&ibm33722_differences, 0, false, false, 0};
const IbmEucData ibm_eucjp_data = {&ibm_eucjp_differences, 0, false, false, 0};
const IbmEucData ibm954_data = {&ibm954_differences, 0, false, true, 0};
// EUC-TW's planes 1 and 2; IBM's planes 12 and 13 in the differences.
const IbmEucData ibm964_data = {&ibm964_differences, 0, false, false, 1 << 1 | 1 << 2};

const Codec ibm1363 = codec<Form::korean>(&ibm1363_data);
const Codec ibm1363c = codec<Form::korean>(&ibm1363c_data);
const Codec ibm949 = codec<Form::korean>(&ibm949_data);
const Codec ibm949c = codec<Form::korean>(&ibm949c_data);
const Codec ibm970 = codec<Form::korean>(&ibm970_data);
const Codec ibm971 = codec<Form::dbcs>(&ibm971_data);
const Codec ibm1383 = codec<Form::gb>(&ibm1383_data);
const Codec ibm33722 = codec<Form::japanese>(&ibm33722_data);
const Codec ibm_eucjp = codec<Form::japanese>(&ibm_eucjp_data);
const Codec ibm954 = codec<Form::japanese>(&ibm954_data);
const Codec ibm964 = codec<Form::taiwanese>(&ibm964_data);

// ICU's names of each converter, but those that name another encoding here
// (CP949 and 949, which ICU gives IBM949, EUC-KR and CSEUCKR, which it gives
// IBM970, and GB2312's names, which it gives IBM1383).
const char *const ibm1363_names[] = {"IBM1363", "IBM-1363", "X-IBM1363", "IBM-1363_P110-1997",
                                     "IBM-1363_VASCII_VSUB_VPUA", nullptr};
const char *const ibm1363c_names[] = {"IBM1363C", "X-IBM1363C", "CP1363", "KSC",
                                      "IBM-1363_P11B-1998", "IBM-1363_VSUB_VPUA", nullptr};
const char *const ibm949_names[] = {"IBM949", "IBM-949", "X-IBM949", "IBM-949_P110-1999",
                                    "IBM-949_VASCII_VSUB_VPUA", nullptr};
const char *const ibm949c_names[] = {"IBM949C", "CP949C", "X-IBM949C", "IBM-949_P11A-1999",
                                     "IBM-949_VSUB_VPUA", nullptr};
const char *const ibm970_names[] = {"IBM970", "IBM-970", "CP970", "970", "X-IBM970", "IBM-EUCKR",
                                    "WINDOWS-51949", "5601", "IBM-970_P110_P110-2006_U2",
                                    "IBM-970_VPUA", nullptr};
const char *const ibm971_names[] = {"IBM971", "IBM-971", "X-IBM971", "IBM-971_P100-1995",
                                    "IBM-971_VPUA", nullptr};

const char *const ibm1383_names[] = {"IBM1383", "IBM-1383", "CP1383", "1383", "IBM-EUCCN", "HP15CN",
                                     "IBM-1383_P110-1999", "IBM-1383_VPUA", nullptr};
const char *const ibm33722_names[] = {"IBM33722", "IBM-33722", "CP33722", "33722", "X-IBM33722",
                                      "X-IBM33722A", "X-IBM33722C", "IBM-5050",
                                      "IBM-33722_P120-1999", "IBM-33722_VASCII_VPUA", nullptr};
const char *const ibm_eucjp_names[] = {"IBM-EUCJP", "IBM-33722_VPUA", "IBM-33722_P12A_P12A-2009_U2",
                                       nullptr};
const char *const ibm954_names[] = {"IBM954", "IBM-954", "X-IBM954", "X-IBM954C",
                                    "IBM-954_P101-2007", nullptr};
const char *const ibm964_names[] = {"IBM964", "IBM-964", "CP964", "964", "X-IBM964", "IBM-EUCTW",
                                    "CNS11643", "IBM-964_P110-1999", "IBM-964_VPUA", nullptr};

const Encoding encodings[] = {
    {ibm33722_names, &ibm33722, Group::japanese},
    {ibm_eucjp_names, &ibm_eucjp, Group::japanese},
    {ibm954_names, &ibm954, Group::japanese},
    {ibm964_names, &ibm964, Group::chinese},
    {ibm1383_names, &ibm1383, Group::chinese},
    {ibm1363_names, &ibm1363, Group::korean},
    {ibm1363c_names, &ibm1363c, Group::korean},
    {ibm949_names, &ibm949, Group::korean},
    {ibm949c_names, &ibm949c, Group::korean},
    {ibm970_names, &ibm970, Group::korean},
    {ibm971_names, &ibm971, Group::korean},
};

}  // namespace

const EncodingFamily ibm_euc_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
