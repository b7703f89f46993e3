// EUC-KR (ASCII and KS X 1001 in GR) and CP949, which is EUC-KR with the
// 8822 Hangul syllables that KS X 1001 lacks placed outside its square
// (leads 0x81..0xC6 with trails 0x41..0x5A, 0x61..0x7A and 0x81..0xFE), and
// the user-defined rows 0xC9 and 0xFE mapped to the Private Use Area.
#include "cjk/korean_dbcs.h"

namespace chset {

namespace {

constexpr bool in_gr(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// Trail classes of CP949: bit 0 for KS X 1001's trails, bit 1 for those of
// the extension's leads 0x81..0xC6.
struct TrailClasses {
  uint8_t c[256];
};
constexpr TrailClasses cp949_trail_classes() {
  TrailClasses t{};
  for (unsigned b = 0; b < 256; b++) {
    const bool ext = (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    t.c[b] = static_cast<uint8_t>((in_gr(static_cast<uint8_t>(b)) ? 1 : 0) | (ext ? 2 : 0));
  }
  return t;
}
constexpr TrailClasses kCp949Trails = cp949_trail_classes();

// The tables are copied into the traits object so that the loops keep their
// pointers in registers.
struct EucKr {
  const DbcsTable ksc = ksc5601_table;
  static bool is_lead(uint8_t b) { return in_gr(b); }
  static bool is_trail(uint8_t, uint8_t t) { return in_gr(t); }
  char32_t decode(uint8_t lead, uint8_t trail) const { return dbcs_decode(ksc, lead, trail); }
  static const DbcsWindows *windows();
  uint32_t encode(char32_t cp) const { return dbcs_encode(ksc, cp); }
  const DbcsTable &pieces = ksc;
  static constexpr DbcsExtraFn extra = nullptr;
};

// The extension's pair for CP, or 0.
uint32_t uhc_code(char32_t cp) { return dbcs_encode(uhc_extension_table, cp); }

struct Cp949 {
  const DbcsTable ksc = ksc5601_table;
  const DbcsTable uhc = uhc_extension_table;
  static bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
  // Leads up to 0xC6 take the extension's trails as well as KS X 1001's.
  static bool is_trail(uint8_t lead, uint8_t t) {
    return kCp949Trails.c[t] & (lead > 0xC6 ? 1 : 2);
  }
  char32_t decode(uint8_t lead, uint8_t trail) const {
    if (in_gr(lead) && in_gr(trail)) return dbcs_decode(ksc, lead, trail);
    return dbcs_decode(uhc, lead, trail);
  }
  // The user-defined rows 0xC9 and 0xFE, empty in KS X 1001, are in the
  // extension's table: looked at only for a pair that decode() lacks.
  char32_t unmapped(uint8_t lead, uint8_t trail) const { return dbcs_decode(uhc, lead, trail); }
  static const DbcsWindows *windows();
  uint32_t encode(char32_t cp) const {
    const uint32_t code = dbcs_encode(ksc, cp);
    return code ? code : dbcs_encode(uhc, cp);
  }
  const DbcsTable &pieces = ksc;
  static constexpr DbcsExtraFn extra = uhc_code;
};

const DbcsWindows euc_kr_windows{dbcs_row<korean_dbcs_pair<EucKr>>, 0xA1, 0xFE, 0xA1, 0xFE};
const DbcsWindows cp949_windows{dbcs_row<korean_dbcs_pair<Cp949>>, 0x81, 0xFE, 0x81, 0xFE};
const DbcsWindows *EucKr::windows() { return &euc_kr_windows; }
const DbcsWindows *Cp949::windows() { return &cp949_windows; }

}  // namespace

const Codec euc_kr_codec = {
    decode_korean_dbcs<EucKr>, nullptr, encode_korean_dbcs<EucKr>, nullptr, nullptr, false};
const Codec cp949_codec = {
    decode_korean_dbcs<Cp949>, nullptr, encode_korean_dbcs<Cp949>, nullptr, nullptr, false};

}  // namespace chset
