// The Unicode codecs, as the encoding list names them.
#pragma once

#include "codec.h"

namespace chset {

extern const Codec ucs4_internal_codec;  // ucs4.cpp

}  // namespace chset
