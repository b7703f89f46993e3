#include "locale_names.h"

#include <langinfo.h>

#include "registry.h"

namespace chset {

const char *resolve_special_name(const char *name) {
  if (equal_ignoring_ascii_case(name, "char")) {
    const char *codeset = nl_langinfo(CODESET);
    // An unnamed codeset means the portable character set.
    return (codeset && *codeset) ? codeset : "ASCII";
  }
  if (is_wchar_name(name)) return "wchar_t";
  return nullptr;
}

bool is_wchar_name(const char *name) { return equal_ignoring_ascii_case(name, "wchar_t"); }

}  // namespace chset
