// The position that conversion diagnostics report: the line of the current
// input and the display columns already used on it, kept by a hook that the
// library calls with every character it converts.
#include <string.h>
#include <uniwidth.h>

#include "program.h"

unsigned int line;
unsigned int column;
// The encoding name handed to uc_width; its East Asian legacy encodings make
// most characters from U+00A1 to U+FF60 two columns wide.  Empty (no such
// rule) until the run chooses it.
const char *cjkcode = "";

// The eight East Asian legacy encodings, by canonical name.
static const char *const cjk_encodings[] = {
    "EUC-JP", "GB2312", "GBK", "EUC-TW", "BIG5", "EUC-KR", "CP949", "JOHAB",
};

int is_cjk_encoding(const char *encoding) {
  if (encoding == nullptr) return 0;
  for (const char *name : cjk_encodings)
    if (strcmp(encoding, name) == 0) return 1;
  return 0;
}

void update_line_column(unsigned int uc, void *data) {
  (void)data;
  // Printable ASCII is one column wide in every encoding, East Asian ones
  // included: the common case needs no width lookup.
  if (uc - 0x20u < 0x5Fu) {
    column++;
    return;
  }
  if (uc == 0x0A) {
    line++;
    column = 0;
    return;
  }
  int width = uc_width(uc, cjkcode);
  if (width >= 0)
    column += static_cast<unsigned int>(width);
  else if (uc == 0x09)
    column += 8 - column % 8;  // to the next tab stop
  // Any other control character (carriage return, escape, delete, C1) takes
  // no room on the line.
}

void choose_cjkcode(const char *tocode, const char *fromcode) {
  // The target's width rule wins; otherwise the source's.
  cjkcode = chset_canonicalize(tocode);
  if (!is_cjk_encoding(cjkcode)) cjkcode = chset_canonicalize(fromcode);
}

void install_line_column_hook(libchset_t cd) {
  static chset_hooks hooks = {update_line_column, nullptr, nullptr};
  libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
}
