// The names whose meaning depends on the platform: "char", "wchar_t", and
// the byte orders of UTF-16 and UTF-32 named as the platform's or the other.
#pragma once

namespace chset {

// For "char": the name of the current locale's character encoding; for
// "wchar_t": "wchar_t" itself; for "UTF16_PlatformEndian",
// "UTF16_OppositeEndian", "UTF32_PlatformEndian" and "UTF32_OppositeEndian":
// the form in that byte order; otherwise null.  Compared ignoring ASCII case.
const char *resolve_special_name(const char *name);

// True when NAME is "wchar_t" (ignoring ASCII case).
bool is_wchar_name(const char *name);

}  // namespace chset
