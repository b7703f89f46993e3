// Big5 and CP950: ASCII and pairs with leads 0x81..0xFE and trails
// 0x40..0x7E, 0xA1..0xFE.
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

constexpr DbcsCodec big5 = {&big5_table, nullptr, kGbkLeads, kBig5Trails};
constexpr DbcsCodec cp950 = {&cp950_table, nullptr, kGbkLeads, kBig5Trails};

}  // namespace

const Codec big5_codec = {dbcs_decode_fn<big5>, nullptr, dbcs_encode_fn<big5>, nullptr, nullptr,
                          false};
const Codec cp950_codec = {dbcs_decode_fn<cp950>, nullptr, dbcs_encode_fn<cp950>, nullptr,
                           nullptr, false};

}  // namespace chset
