#include "locale_names.h"

#include <langinfo.h>

#include <bit>

#include "registry.h"

namespace chset {

const char *resolve_special_name(const char *name) {
  if (equal_ignoring_ascii_case(name, "char")) {
    const char *codeset = nl_langinfo(CODESET);
    // An unnamed codeset means the portable character set.
    return (codeset && *codeset) ? codeset : "ASCII";
  }
  if (is_wchar_name(name)) return "wchar_t";
  // The byte order of the platform, and the other one.
  constexpr bool little = std::endian::native == std::endian::little;
  if (equal_ignoring_ascii_case(name, "UTF16_PlatformEndian")) return little ? "UTF-16LE" : "UTF-16BE";
  if (equal_ignoring_ascii_case(name, "UTF16_OppositeEndian")) return little ? "UTF-16BE" : "UTF-16LE";
  if (equal_ignoring_ascii_case(name, "UTF32_PlatformEndian")) return little ? "UTF-32LE" : "UTF-32BE";
  if (equal_ignoring_ascii_case(name, "UTF32_OppositeEndian")) return little ? "UTF-32BE" : "UTF-32LE";
  return nullptr;
}

bool is_wchar_name(const char *name) { return equal_ignoring_ascii_case(name, "wchar_t"); }

}  // namespace chset
