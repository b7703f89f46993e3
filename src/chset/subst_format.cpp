// Substitution format strings: validation, and the bound on the text that
// formatting one 32-bit unsigned value with them produces.
#include <stdint.h>
#include <stdlib.h>

#include "error.h"
#include "program.h"

const char *ilseq_byte_subst;
size_t ilseq_byte_subst_size;
const char *ilseq_wchar_subst;
size_t ilseq_wchar_subst_size;
const char *ilseq_unicode_subst;
size_t ilseq_unicode_subst_size;

namespace {

// Largest width or precision accepted in a directive.  Larger ones would not
// fit the int that printf reads them into, or would make the buffers sized
// from the bound absurd.
constexpr uint64_t kMaxFieldWidth = 1000000;
// Largest bound accepted for a whole format string: the substitution buffers
// take this many bytes, four times over for the converted text.
constexpr uint64_t kMaxFormattedSize = 16 * 1024 * 1024;

bool is_flag(char c) {
  return c == ' ' || c == '+' || c == '-' || c == '#' || c == '0' || c == '\'';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_size_modifier(char c) {
  return c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'j' || c == 'z' || c == 'Z' ||
         c == 't';
}

// Reads decimal digits at *P into a value that stops growing once it is past
// kMaxFieldWidth, so that no count of digits can wrap it around.
uint64_t read_number(const char *&p) {
  uint64_t n = 0;
  for (; is_digit(*p); p++)
    if (n <= kMaxFieldWidth) n = n * 10 + static_cast<uint64_t>(*p - '0');
  return n;
}

// Ends the process with MESSAGE, whose one directive names the option.
[[noreturn]] void refuse(const char *message, const char *param_name) {
  error(1, 0, message, param_name);
  abort();  // error does not return with a non-zero status
}

}  // namespace

size_t check_subst_formatstring(const char *format, const char *param_name) {
  // Sums saturate just past the limits: a refused string needs no exact sum.
  uint64_t maxsize = 0;
  unsigned int unnumbered_arg_count = 0;
  bool too_wide = false;

  for (const char *p = format; *p != '\0';) {
    if (*p != '%') {
      maxsize++;
      p++;
      continue;
    }
    p++;
    while (is_flag(*p)) p++;
    if (*p == '*')
      refuse("%s argument: A format directive with a variable width is not allowed here.",
             param_name);
    uint64_t width = read_number(p);
    uint64_t precision = 0;
    if (*p == '.') {
      p++;
      if (*p == '*')
        refuse("%s argument: A format directive with a variable precision is not allowed here.",
               param_name);
      precision = read_number(p);
    }
    if (is_size_modifier(*p))
      refuse("%s argument: A format directive with a size is not allowed here.", param_name);

    // Longest output of the conversion for any 32-bit unsigned value, flags
    // included: octal 11 digits and the 0 that "#" adds, hexadecimal 8 digits
    // and the "0x" of "#" with one to spare, decimal 10 digits doubled for
    // the grouping that "'" may add.  A precision only adds leading zeros.
    uint64_t length;
    switch (*p) {
      case '%':
        length = 1;
        break;
      case 'u':
        length = (precision > 10 ? precision : 10) * 2 + 1;
        unnumbered_arg_count++;
        break;
      case 'o':
        length = (precision > 11 ? precision : 11) + 1;
        unnumbered_arg_count++;
        break;
      case 'x':
      case 'X':
        length = (precision > 9 ? precision : 9) + 2;
        unnumbered_arg_count++;
        break;
      case '\0':
        refuse("%s argument: The string ends in the middle of a directive.", param_name);
      default:
        if (*p >= 0x20 && *p < 0x7F)
          error(1, 0, "%s argument: The character '%c' is not a valid conversion specifier.",
                param_name, *p);
        refuse(
            "%s argument: The character that terminates the format directive is not a valid "
            "conversion specifier.",
            param_name);
    }
    p++;
    if (width > kMaxFieldWidth || precision > kMaxFieldWidth) too_wide = true;
    if (length < width) length = width;
    maxsize += length;
    if (maxsize > kMaxFormattedSize) maxsize = kMaxFormattedSize + 1;
  }

  if (unnumbered_arg_count > 1)
    error(1, 0, "%s argument: The format string consumes more than one argument: %u arguments.",
          param_name, unnumbered_arg_count);
  if (too_wide)
    refuse(
        "%s argument: A format directive with a width or precision above 1000000 is not "
        "allowed here.",
        param_name);
  if (maxsize > kMaxFormattedSize)
    refuse("%s argument: The format string can produce more than 16777216 bytes.", param_name);
  return static_cast<size_t>(maxsize);
}
