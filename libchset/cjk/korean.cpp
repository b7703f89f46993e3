// The Korean encodings.
#include "codec.h"

namespace chset {
const EncodingFamily korean_family = {nullptr, 0};
}
