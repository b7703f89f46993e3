// The Japanese encodings.
#include "codec.h"

namespace chset {
const EncodingFamily japanese_family = {nullptr, 0};
}
