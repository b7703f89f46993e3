// Validates substitution format strings.  Every accepted string must format
// 0, 1, 0xFFFFFFFF and one more value from the input within the bound it
// was given; every refused string must give exactly one fatal message of the
// known forms, and the same verdict as a small independent reading of the
// accepted syntax.
//
// Built with a stand-in for error() that records the message and jumps back
// here instead of ending the process.
#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "error.h"
#include "program.h"

unsigned int error_message_count;
void (*error_print_progname)(void);

namespace {

jmp_buf refused;
int messages;
char message[512];

[[noreturn]] void fail(const std::string &format, const char *what) {
  fprintf(stderr, "format \"%s\": %s (%s)\n", format.c_str(), what, message);
  abort();
}

// The verdict of the independent reading: the refusal's message text after
// "ARG argument: ", or empty when accepted; BOUND receives the bound.
std::string expected(const std::string &f, uint64_t &bound) {
  const uint64_t kMaxWidth = 1000000, kMaxSize = 16 * 1024 * 1024;
  uint64_t size = 0;
  unsigned args = 0;
  bool too_wide = false;
  size_t i = 0;
  auto digits = [&](uint64_t &n) {
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      n = n > kMaxWidth ? n : n * 10 + (f[i] - '0');
      i++;
    }
  };
  while (i < f.size()) {
    if (f[i++] != '%') {
      size++;
      continue;
    }
    while (i < f.size() && strchr(" +-#0'", f[i]) && f[i]) i++;
    if (i < f.size() && f[i] == '*')
      return "A format directive with a variable width is not allowed here.";
    uint64_t width = 0, precision = 0;
    digits(width);
    if (i < f.size() && f[i] == '.') {
      i++;
      if (i < f.size() && f[i] == '*')
        return "A format directive with a variable precision is not allowed here.";
      digits(precision);
    }
    if (i == f.size()) return "The string ends in the middle of a directive.";
    const char c = f[i++];
    if (strchr("hlqLjzZt", c)) return "A format directive with a size is not allowed here.";
    uint64_t length;
    if (c == '%') {
      length = 1;
    } else if (c == 'u') {
      length = (precision > 10 ? precision : 10) * 2 + 1;
      args++;
    } else if (c == 'o') {
      length = (precision > 11 ? precision : 11) + 1;
      args++;
    } else if (c == 'x' || c == 'X') {
      length = (precision > 9 ? precision : 9) + 2;
      args++;
    } else if (c >= 0x20 && c < 0x7F) {
      return std::string("The character '") + c + "' is not a valid conversion specifier.";
    } else {
      return "The character that terminates the format directive is not a valid conversion "
             "specifier.";
    }
    if (width > kMaxWidth || precision > kMaxWidth) too_wide = true;
    size += length > width ? length : width;
    if (size > kMaxSize) size = kMaxSize + 1;
  }
  if (args > 1)
    return "The format string consumes more than one argument: " + std::to_string(args) +
           " arguments.";
  if (too_wide)
    return "A format directive with a width or precision above 1000000 is not allowed here.";
  if (size > kMaxSize) return "The format string can produce more than 16777216 bytes.";
  bound = size;
  return "";
}

}  // namespace

void error(int status, int errnum, const char *format, ...) {
  messages++;
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (status != 1 || errnum != 0) {
    fprintf(stderr, "error(%d, %d, \"%s\")\n", status, errnum, message);
    abort();
  }
  longjmp(refused, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char *text = nullptr;  // room for the largest bound, allocated once
  static const size_t kRoom = 16 * 1024 * 1024 + 1;
  if (!text) text = static_cast<char *>(malloc(kRoom));
  std::string format(reinterpret_cast<const char *>(data), size);
  format.resize(strlen(format.c_str()));
  uint64_t want_bound = 0;
  const std::string want = expected(format, want_bound);

  messages = 0;
  message[0] = '\0';
  volatile size_t bound = 0;
  if (setjmp(refused) == 0) {
    bound = check_subst_formatstring(format.c_str(), "--unicode-subst");
  } else {
    if (messages != 1) fail(format, "more than one message");
    const std::string got = message;
    const std::string prefix = "--unicode-subst argument: ";
    if (got.compare(0, prefix.size(), prefix) != 0) fail(format, "message without the option");
    if (want.empty()) fail(format, "refused, but the syntax accepts it");
    if (got.substr(prefix.size()) != want) {
      fprintf(stderr, "expected: %s\n", want.c_str());
      fail(format, "refused with another message");
    }
    return 0;
  }
  if (messages != 0) fail(format, "accepted after a message");
  if (!want.empty()) {
    fprintf(stderr, "expected: %s\n", want.c_str());
    fail(format, "accepted, but the syntax refuses it");
  }
  if (bound != want_bound) fail(format, "bound differs from the syntax's");
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
  for (uint32_t value : {0u, 1u, 0xFFFFFFFFu, h}) {
    int n = snprintf(text, bound + 1, format.c_str(), value);
    if (n < 0 || static_cast<size_t>(n) > bound) fail(format, "formats beyond its bound");
  }
  return 0;
}
