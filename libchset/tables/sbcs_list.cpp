// The single-byte encodings; replaced by the table generator.
#include "codec.h"

namespace chset {
const EncodingFamily sbcs_family = {nullptr, 0};
}
