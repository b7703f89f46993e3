// EUC-CN (GB2312), GBK and CP936: ASCII and the pairs of GB 2312 and its
// extensions.
#include "cjk/chinese_codecs.h"
#include "cjk/chinese_dbcs.h"

namespace chset {

namespace {

// EUC-CN: both bytes of a pair in 0xA1..0xFE.
constexpr DbcsCodec gb2312 = {&gb2312_table, nullptr, kEucRows, kEucRows};
// GBK: leads 0x81..0xFE, trails 0x40..0xFE but 0x7F.
constexpr DbcsCodec gbk = {&gbk_table, nullptr, kGbkLeads, kGbkTrails};
// CP936: GBK with the euro sign at 0x80, 0xFF and the user-defined areas,
// which are runs of the Private Use Area.
constexpr DbcsCodec cp936 = {&gbk_table, cp936_singles, kGbkLeads, kGbkTrails, &cp936_user_area};

}  // namespace

const Codec gb2312_codec = {dbcs_decode_fn<gb2312>, nullptr, dbcs_encode_fn<gb2312>, nullptr,
                            nullptr, false};
const Codec gbk_codec = {dbcs_decode_fn<gbk>, nullptr, dbcs_encode_fn<gbk>, nullptr, nullptr,
                         false};
const Codec cp936_codec = {dbcs_decode_fn<cp936>, nullptr, dbcs_encode_fn<cp936>, nullptr,
                           nullptr, false};

}  // namespace chset
