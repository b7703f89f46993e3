// The codecs of the Chinese encodings, listed in chinese.cpp.
#pragma once

#include "codec.h"

namespace chset {

extern const Codec gb2312_codec;
extern const Codec gbk_codec;
extern const Codec cp936_codec;
extern const Codec gb18030_codec;
extern const Codec gb18030_2005_codec;
extern const Codec gb18030_2000_codec;
extern const Codec big5_codec;
extern const Codec cp950_codec;
extern const Codec hkscs_codec;
extern const Codec hz_codec;
extern const Codec euc_tw_codec;
extern const Codec iso2022cn_codec;
extern const Codec iso2022cn_ext_codec;

}  // namespace chset
