// The position that conversion diagnostics report: the line of the current
// input and the display columns already used on it, kept by a hook that the
// library calls with every character it converts.
#include <stdint.h>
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

namespace {

// uc_width of every character under the current cjkcode, filled a block of
// 256 characters at a time on the first character of the block, by uc_width
// itself: the cache gives exactly its values.  Only the blocks the text
// touches are filled (and only their pages become resident), so start-up
// stays cheap.  A new cjkcode empties the cache.
constexpr unsigned int kBlockBits = 8;
constexpr unsigned int kCharacters = 0x110000;
int8_t widths[kCharacters];
bool filled[kCharacters >> kBlockBits];
const char *widths_code = nullptr;  // the cjkcode the cache holds

// Marks in the cache for the two characters that the hook handles apart
// from their width (uc_width gives both -1, like every other control).
constexpr int8_t kLineFeed = -2;
constexpr int8_t kTab = -3;

// Fills the block of UC (emptying the cache first for a new cjkcode).
void fill_block(unsigned int uc) {
  if (widths_code != cjkcode) {
    memset(filled, 0, sizeof filled);
    widths_code = cjkcode;
  }
  const unsigned int block = uc >> kBlockBits;
  if (!filled[block]) {
    const unsigned int first = block << kBlockBits;
    for (unsigned int k = 0; k < 1u << kBlockBits; k++)
      widths[first + k] = static_cast<int8_t>(uc_width(first + k, cjkcode));
    if (block == 0) {
      widths[0x0A] = kLineFeed;
      widths[0x09] = kTab;
    }
    filled[block] = true;
  }
}

// What a character of width WIDTH (or one of the marks) does to the position.
inline void advance(int width) {
  if (width >= 0) {
    column += static_cast<unsigned int>(width);
  } else if (width == kLineFeed) {
    line++;
    column = 0;
  } else if (width == kTab) {
    column += 8 - column % 8;  // to the next tab stop
  }
  // Any other control character (carriage return, escape, delete, C1) takes
  // no room on the line.
}

// The first character of a block, or one after cjkcode changed: fill the
// cache, then go on as usual.  Characters beyond Unicode (never passed by
// the library) go to uc_width directly.
__attribute__((noinline)) void update_slowly(unsigned int uc) {
  if (uc >= kCharacters) {
    const int width = uc_width(uc, cjkcode);
    if (width >= 0) column += static_cast<unsigned int>(width);
    return;
  }
  fill_block(uc);
  advance(widths[uc]);
}

}  // namespace

void update_line_column(unsigned int uc, void *data) {
  (void)data;
  // The common case: a character of a block already in the cache, which
  // needs no stack frame and no call.
  if (uc < kCharacters && filled[uc >> kBlockBits] && widths_code == cjkcode) [[likely]] {
    advance(widths[uc]);
    return;
  }
  update_slowly(uc);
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
