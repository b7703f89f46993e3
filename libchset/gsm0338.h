// GSM 03.38, the default alphabet of SMS: one byte per septet, 0x1B before
// a septet of the extension table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

inline constexpr char32_t kGsmNone = 0xFFFFFFFF;

struct GsmEncoding {
  char32_t c;
  uint16_t code;  // the septet, or 0x1B00 | the extension septet
};

// tables/gsm0338.cpp (generated)
extern const char32_t gsm0338_basic[128];
extern const char32_t gsm0338_extension[128];
extern const GsmEncoding gsm0338_encode[];
extern const size_t gsm0338_encode_count;

}  // namespace chset
