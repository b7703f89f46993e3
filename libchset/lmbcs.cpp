// LMBCS-1 .. LMBCS-19 (Lotus's multi-byte character set, each form with
// one code page's bytes standing alone).
//
// Bytes 0x00, 0x09, 0x0A, 0x0D, 0x19 and 0x20..0x7F are ASCII; 0x80..0xFF
// alone are the form's own page's (CP850 for LMBCS-1; a lead byte and a
// trail, or a single byte, for a double-byte page).  A group byte names the
// code page of the bytes after it: 0x01..0x06, 0x08 and 0x0B a single-byte
// page and one byte (groups 0x01, 0x02 and 0x06 have characters of their
// own at 0x01..0x7F too); 0x10..0x13 a double-byte page and two bytes, a
// pair or the group byte again and a single byte; 0x0F a control, a
// Latin-1 character or one of U+FFE0..U+FFFD; 0x14 a UTF-16 unit,
// big-endian (0xF6 and the high byte for a unit whose low byte is 0), a
// character above U+FFFF as two of them.  Other bytes below 0x20 are no
// characters.
//
// The decoder is stateless.  The encoder's state is the group of the last
// character written behind a group byte or in the form's own page:
// characters that several groups have are written in that group when it
// has them, as ICU's LMBCS converters do.
#include "lmbcs.h"

#include "cjk/chinese_dbcs.h"
#include "cjk/japanese_tables.h"
#include "cjk/korean_codecs.h"
#include "sbcs.h"

namespace chset {

extern const SbcsTable sbcs_cp850, sbcs_ibm851, sbcs_cp1255, sbcs_cp1256, sbcs_cp1251, sbcs_cp852,
    sbcs_cp1254, sbcs_cp874;

namespace {

constexpr uint8_t kControlGroup = 0x0F;
constexpr uint8_t kUtf16Group = 0x14;
constexpr char32_t kNone = 0xFFFFFFFF;  // no character

// The single-byte code pages by group byte (null: not a single-byte group).
const SbcsTable *const single_pages[kLmbcsGroups] = {
    nullptr,      &sbcs_cp850,  &sbcs_ibm851, &sbcs_cp1255, &sbcs_cp1256, &sbcs_cp1251, &sbcs_cp852,
    nullptr,      &sbcs_cp1254, nullptr,      nullptr,      &sbcs_cp874,
};

bool is_double_group(uint8_t g) { return g >= 0x10 && g <= 0x13; }

// Whether B begins a pair of double-byte group G's page.
bool is_lead(uint8_t g, uint8_t b) {
  return g == 0x10 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
}

// Bytes that stand for themselves.
bool is_ascii_byte(uint8_t b) {
  return b >= 0x20 ? b < 0x80 : b == 0 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x19;
}

// The value of KEY in the N sorted PAIRS; FOUND tells whether it is there.
uint32_t lookup(const LmbcsPair *pairs, size_t n, uint32_t key, bool &found) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (pairs[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < n && pairs[lo].key == key;
  return found ? pairs[lo].value : 0;
}

// The library's double-byte pages: the code point of CODE (a pair, or a
// single byte 0x80..0xFF), or 0.
char32_t double_page_decode(uint8_t g, uint32_t code) {
  const uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
  switch (g) {
    case 0x10:
      return code < 0x100 ? cp932_singles[code] : dbcs_decode(cp932_table, lead, trail);
    case 0x11: {
      if (code < 0x100) return 0;
      const bool square = lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE;
      const char32_t u = square ? dbcs_decode(ksc5601_table, lead, trail) : 0;
      return u ? u : dbcs_decode(uhc_extension_table, lead, trail);
    }
    case 0x12: {
      if (code < 0x100) return 0;
      const char32_t u = dbcs_decode(cp950_table, lead, trail);
      if (u || !kBig5Trails.has(trail)) return u;
      return user_decode(cp950_user_area, kBig5Trails, lead, trail);
    }
    default: {
      if (code < 0x100) return cp936_singles[code - 0x80];
      const char32_t u = dbcs_decode(gbk_table, lead, trail);
      if (u || !kGbkTrails.has(trail)) return u;
      return user_decode(cp936_user_area, kGbkTrails, lead, trail);
    }
  }
}

// The code of C (c >= U+00A0) in the library's double-byte page of group G, or 0.
uint32_t double_page_encode(uint8_t g, char32_t c) {
  switch (g) {
    case 0x10:
      return dbcs_encode(cp932_table, c);
    case 0x11: {
      const uint32_t code = dbcs_encode(ksc5601_table, c);
      return code ? code : dbcs_encode(uhc_extension_table, c);
    }
    case 0x12: {
      const uint32_t code = dbcs_encode(cp950_table, c);
      return code ? code : user_encode(cp950_user_area, kBig5Trails, c);
    }
    default: {
      if (const uint32_t code = dbcs_encode(gbk_table, c)) return code;
      if (const uint32_t code = user_encode(cp936_user_area, kGbkTrails, c)) return code;
      for (unsigned b = 0; b < 128; b++)
        if (cp936_singles[b] == c) return 0x80 + b;
      return 0;
    }
  }
}

// The code point of CODE in group G's page (a byte 0x80..0xFF, or a code of
// a double-byte page: a pair or a single byte 0x00..0xFF), or kNone.
char32_t page_decode(uint8_t g, uint32_t code) {
  const LmbcsDifferences &d = lmbcs_differences[g];
  bool found;
  const uint32_t u = lookup(d.decode, d.decode_count, code, found);
  if (found) return u ? u : kNone;
  if (is_double_group(g)) {
    if (code < 0x80) return code;
    const char32_t v = double_page_decode(g, code);
    return v ? v : kNone;
  }
  const char32_t s = single_pages[g]->decode[code];
  return s == kSbcsInvalid ? kNone : s;
}

// The code of C in group G's page (a byte 0x80..0xFF, or for a double-byte
// page a pair or such a byte), or 0.
uint32_t page_encode(uint8_t g, char32_t c) {
  const LmbcsDifferences &d = lmbcs_differences[g];
  bool found;
  const uint32_t v = lookup(d.encode, d.encode_count, c, found);
  if (found) return v;
  if (is_double_group(g)) {
    const uint32_t code = double_page_encode(g, c);
    return code >= 0x80 && code <= 0xFFFF ? code : 0;
  }
  const int b = sbcs_encode_step(*single_pages[g], c);
  return b >= 0x80 ? static_cast<uint32_t>(b) : 0;
}

int low_index(uint8_t g) { return g == 0x01 ? 0 : g == 0x02 ? 1 : g == 0x06 ? 2 : -1; }

// A UTF-16 unit after the group byte 0x14: big-endian, but 0xF6 before
// the high byte of a unit whose low byte is 0, so that no byte 0 follows a
// group byte.
constexpr uint8_t kZeroLowByte = 0xF6;

char32_t read_unit(const uint8_t *p) {
  return p[0] == kZeroLowByte ? char32_t{p[1]} << 8 : static_cast<char32_t>(p[0] << 8 | p[1]);
}

void write_unit(char32_t u, uint8_t *p) {
  p[0] = kUtf16Group;
  p[1] = u & 0xFF ? static_cast<uint8_t>(u >> 8) : kZeroLowByte;
  p[2] = u & 0xFF ? static_cast<uint8_t>(u) : static_cast<uint8_t>(u >> 8);
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

DecodeResult decode(CodecState &, const void *data, const uint8_t *in, size_t inlen, char32_t *out,
                    size_t *start, size_t cap) {
  const uint8_t own = static_cast<const LmbcsVariant *>(data)->group;
  size_t i = 0, n = 0;
  while (i < inlen && n < cap) {
    const uint8_t b = in[i];
    size_t len = 1;
    char32_t u = kNone;
    if (is_ascii_byte(b)) {
      u = b;
    } else if (b >= 0x80) {
      if (is_double_group(own) && is_lead(own, b)) {
        len = 2;
        if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
        u = page_decode(own, static_cast<uint32_t>(b << 8 | in[i + 1]));
      } else {
        u = page_decode(own, b);
      }
    } else if (b < kLmbcsGroups && single_pages[b]) {
      len = 2;
      if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t t = in[i + 1];
      const int low = low_index(b);
      if (t >= 0x80)
        u = page_decode(b, t);
      else if (low >= 0 && lmbcs_low[low][t])
        u = lmbcs_low[low][t];
    } else if (b == kControlGroup) {
      len = 2;
      if (i + 1 == inlen) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t t = in[i + 1];
      if (t < 0x1E)
        u = 0xFFE0 + t;
      else if (t >= 0x20)
        u = t < 0x80 ? t - 0x20u : t;
    } else if (is_double_group(b)) {
      len = 3;
      if (inlen - i < 3) return {i, n, DecodeStatus::incomplete, 0};
      const uint8_t lead = in[i + 1], trail = in[i + 2];
      if (lead == b)
        u = page_decode(b, trail);
      else if (lead >= 0x80)
        u = page_decode(b, static_cast<uint32_t>(lead << 8 | trail));
    } else if (b == kUtf16Group) {
      len = 3;
      if (inlen - i < 3) return {i, n, DecodeStatus::incomplete, 0};
      u = read_unit(in + i + 1);
      if (is_high_surrogate(u)) {
        // The low half follows behind a group byte of its own.
        if (inlen - i > 3 && in[i + 3] != kUtf16Group) return {i, n, DecodeStatus::invalid, 3};
        if (inlen - i < 6) return {i, n, DecodeStatus::incomplete, 0};
        const char32_t low = read_unit(in + i + 4);
        if (!is_low_surrogate(low)) return {i, n, DecodeStatus::invalid, 3};
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        len = 6;
      } else if (is_low_surrogate(u)) {
        u = kNone;
      }
    }
    if (u == kNone) return {i, n, DecodeStatus::invalid, static_cast<uint32_t>(len)};
    if (start) start[n] = i;
    out[n++] = u;
    i += len;
  }
  return {i, n, DecodeStatus::ok, 0};
}

// The kind of the range of C (U+00A0..U+FFFF).
uint8_t kind_of(const LmbcsVariant &v, char32_t c) {
  size_t lo = 0, hi = v.range_count;
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (v.ranges[mid].first <= c)
      lo = mid;
    else
      hi = mid;
  }
  return v.ranges[lo].kind;
}

// Whether group G is one of those of KIND (without kDefaultFirst).
bool of_kind(uint8_t g, uint8_t kind) {
  if (g == 0) return false;
  if (kind == kAllGroups) return true;
  return kind == kDoubleGroups ? is_double_group(g) : !is_double_group(g);
}

// The single-byte groups, then the double-byte ones, in the order of their bytes.
constexpr uint8_t group_order[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0B,
                                   0x10, 0x11, 0x12, 0x13};

// Writes CODE (from page_encode) of group G to OUT, without the group byte
// in the form's own group OWN; returns the count.
size_t put(uint8_t g, uint8_t own, uint32_t code, uint8_t *out) {
  size_t k = 0;
  if (g != own) out[k++] = g;
  if (is_double_group(g)) {
    if (code > 0xFF)
      out[k++] = static_cast<uint8_t>(code >> 8);
    else if (g != own)
      out[k++] = g;  // a single byte behind the group byte twice
  }
  out[k++] = static_cast<uint8_t>(code);
  return k;
}

// Writes the bytes of C (U+00A0..U+FFFF) to BUF; returns the count, and
// sets LAST to the encoder's group after them.
size_t encode_one(const LmbcsVariant &v, char32_t c, uint8_t &last, uint8_t *buf) {
  const uint8_t kind = kind_of(v, c);
  if (kind < kSingleGroups) {
    if (const uint32_t code = page_encode(kind, c)) return put(last = kind, v.group, code, buf);
  } else {
    const uint8_t pool = kind & ~kDefaultFirst;
    if (of_kind(last, pool))
      if (const uint32_t code = page_encode(last, c)) return put(last, v.group, code, buf);
    if (kind & kDefaultFirst)
      if (const uint32_t code = page_encode(v.group, c))
        return put(last = v.group, v.group, code, buf);
    for (uint8_t g : group_order)
      if (of_kind(g, pool))
        if (const uint32_t code = page_encode(g, c)) return put(last = g, v.group, code, buf);
  }
  size_t lo = 0, hi = v.low_written_count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (v.low_written[mid].cp < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < v.low_written_count && v.low_written[lo].cp == c) {
    last = 0;  // after one of these the encoder starts again from its initial state
    buf[0] = static_cast<uint8_t>(v.low_written[lo].code >> 8);
    buf[1] = static_cast<uint8_t>(v.low_written[lo].code);
    return 2;
  }
  write_unit(c, buf);  // the group stays
  return 3;
}

EncodeResult encode(CodecState &state, const void *data, const char32_t *in, size_t n,
                    uint8_t *out, size_t cap) {
  const LmbcsVariant &v = *static_cast<const LmbcsVariant *>(data);
  size_t w = 0;
  uint8_t last = static_cast<uint8_t>(state.w[0]);
  for (size_t i = 0; i < n; i++) {
    const char32_t c = in[i];
    uint8_t buf[6];
    uint8_t next = last;
    size_t len;
    if (c < 0x80) {
      buf[0] = kControlGroup;
      buf[1] = static_cast<uint8_t>(c + 0x20);
      len = is_ascii_byte(static_cast<uint8_t>(c)) ? (buf[0] = static_cast<uint8_t>(c), 1) : 2;
    } else if (c < 0xA0) {
      buf[0] = kControlGroup;
      buf[1] = static_cast<uint8_t>(c);
      len = 2;
    } else if (c > 0xFFFF) {
      const char32_t u = c - 0x10000;
      write_unit(0xD800 + (u >> 10), buf);
      write_unit(0xDC00 + (u & 0x3FF), buf + 3);
      len = 6;
    } else {
      len = encode_one(v, c, next, buf);
    }
    if (cap - w < len) {
      state.w[0] = last;
      return {i, w, EncodeStatus::no_room};
    }
    for (size_t k = 0; k < len; k++) out[w++] = buf[k];
    last = next;
  }
  state.w[0] = last;
  return {n, w, EncodeStatus::ok};
}

// Writes nothing: the encoder's group is no shift state, only a choice
// among codes of equal meaning; it starts again from its initial state.
size_t encode_flush(CodecState &state, const void *, uint8_t *, size_t) {
  state.w[0] = 0;
  return 0;
}

constexpr Codec lmbcs_codec(const LmbcsVariant *v) {
  return Codec{decode, nullptr, encode, encode_flush, v, false};
}

const Codec codecs[] = {
    lmbcs_codec(&lmbcs_1),  lmbcs_codec(&lmbcs_2),  lmbcs_codec(&lmbcs_3),  lmbcs_codec(&lmbcs_4),
    lmbcs_codec(&lmbcs_5),  lmbcs_codec(&lmbcs_6),  lmbcs_codec(&lmbcs_8),  lmbcs_codec(&lmbcs_11),
    lmbcs_codec(&lmbcs_16), lmbcs_codec(&lmbcs_17), lmbcs_codec(&lmbcs_18), lmbcs_codec(&lmbcs_19),
};

// ICU's names.
const char *const lmbcs1_names[] = {"LMBCS-1", "LMBCS", "IBM-65025", nullptr};
const char *const lmbcs2_names[] = {"LMBCS-2", nullptr};
const char *const lmbcs3_names[] = {"LMBCS-3", nullptr};
const char *const lmbcs4_names[] = {"LMBCS-4", nullptr};
const char *const lmbcs5_names[] = {"LMBCS-5", nullptr};
const char *const lmbcs6_names[] = {"LMBCS-6", nullptr};
const char *const lmbcs8_names[] = {"LMBCS-8", nullptr};
const char *const lmbcs11_names[] = {"LMBCS-11", nullptr};
const char *const lmbcs16_names[] = {"LMBCS-16", nullptr};
const char *const lmbcs17_names[] = {"LMBCS-17", nullptr};
const char *const lmbcs18_names[] = {"LMBCS-18", nullptr};
const char *const lmbcs19_names[] = {"LMBCS-19", nullptr};

const Encoding encodings[] = {
    {lmbcs1_names, &codecs[0], Group::other},   {lmbcs2_names, &codecs[1], Group::other},
    {lmbcs3_names, &codecs[2], Group::other},   {lmbcs4_names, &codecs[3], Group::other},
    {lmbcs5_names, &codecs[4], Group::other},   {lmbcs6_names, &codecs[5], Group::other},
    {lmbcs8_names, &codecs[6], Group::other},   {lmbcs11_names, &codecs[7], Group::other},
    {lmbcs16_names, &codecs[8], Group::other},  {lmbcs17_names, &codecs[9], Group::other},
    {lmbcs18_names, &codecs[10], Group::other}, {lmbcs19_names, &codecs[11], Group::other},
};

}  // namespace

const EncodingFamily lmbcs_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
