// The names "char" and "wchar_t".
#pragma once

namespace chset {

// For "char": the name of the current locale's character encoding; for
// "wchar_t": "wchar_t" itself; otherwise null.  Compared ignoring ASCII case.
const char *resolve_special_name(const char *name);

// True when NAME is "wchar_t" (ignoring ASCII case).
bool is_wchar_name(const char *name);

}  // namespace chset
