// JOHAB: ASCII, the Hangul of every initial, medial and final combination
// coded bit by bit (leads 0x84..0xD3), and KS X 1001's symbols and Hanja
// moved to leads 0xD8..0xF9 (0xD8 is the user-defined row).
#include "cjk/korean_dbcs.h"

namespace chset {

namespace {

struct Johab {
  const DbcsTable table = johab_table;  // copied so that the loops keep its pointers in registers
  static bool is_hangul_lead(uint8_t b) { return b >= 0x84 && b <= 0xD3; }
  static bool is_lead(uint8_t b) { return is_hangul_lead(b) || (b >= 0xD8 && b <= 0xF9); }
  static bool is_trail(uint8_t lead, uint8_t t) {
    if (is_hangul_lead(lead)) return (t >= 0x41 && t <= 0x7E) || (t >= 0x81 && t <= 0xFE);
    return (t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE);
  }
  char32_t decode(uint8_t lead, uint8_t trail) const { return dbcs_decode(table, lead, trail); }
  uint32_t encode(char32_t cp) const { return dbcs_encode(table, cp); }
  const DbcsTable &pieces = table;
  static constexpr DbcsExtraFn extra = nullptr;
};

}  // namespace

const Codec johab_codec = {
    decode_korean_dbcs<Johab>, nullptr, encode_korean_dbcs<Johab>, nullptr, nullptr, false};

}  // namespace chset
