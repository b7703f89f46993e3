// EUC-KR (ASCII and KS X 1001 in GR) and CP949, which is EUC-KR with the
// 8822 Hangul syllables that KS X 1001 lacks placed outside its square:
// leads 0x81..0xC6 with trails 0x41..0x5A, 0x61..0x7A and 0x81..0xFE.
#include "cjk/korean_dbcs.h"

namespace chset {

namespace {

constexpr bool in_gr(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

struct EucKr {
  static bool is_lead(uint8_t b) { return in_gr(b); }
  static bool is_trail(uint8_t, uint8_t t) { return in_gr(t); }
  static char32_t decode(uint8_t lead, uint8_t trail) {
    return dbcs_decode(ksc5601_table, lead, trail);
  }
  static uint32_t encode(char32_t cp) { return dbcs_encode(ksc5601_table, cp); }
};

struct Cp949 {
  static bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
  // Leads up to 0xC6 take the extension's trails as well as KS X 1001's.
  static bool is_trail(uint8_t lead, uint8_t t) {
    if (lead > 0xC6) return in_gr(t);
    return (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE);
  }
  static char32_t decode(uint8_t lead, uint8_t trail) {
    if (in_gr(lead) && in_gr(trail)) return dbcs_decode(ksc5601_table, lead, trail);
    return dbcs_decode(uhc_extension_table, lead, trail);
  }
  static uint32_t encode(char32_t cp) {
    const uint32_t code = dbcs_encode(ksc5601_table, cp);
    return code ? code : dbcs_encode(uhc_extension_table, cp);
  }
};

}  // namespace

const Codec euc_kr_codec = {
    decode_korean_dbcs<EucKr>, nullptr, encode_korean_dbcs<EucKr>, nullptr, nullptr, false};
const Codec cp949_codec = {
    decode_korean_dbcs<Cp949>, nullptr, encode_korean_dbcs<Cp949>, nullptr, nullptr, false};

}  // namespace chset
