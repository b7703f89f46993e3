// The Chinese encodings.
#include "codec.h"

namespace chset {
const EncodingFamily chinese_family = {nullptr, 0};
}
