#include "error.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "progname.h"

unsigned int error_message_count;
void (*error_print_progname)(void);

namespace {

// True when FD names an open file description.
int is_open(int fd) { return fcntl(fd, F_GETFL) >= 0; }

// Output written before a diagnostic must reach the system before it.  A
// closed standard output is left alone: flushing it would only fail.
void flush_stdout() {
  int stdout_fd = fileno(stdout);
  if (stdout_fd >= 0 && is_open(stdout_fd)) fflush(stdout);
}

void print_errno_message(int errnum) {
  const char *s = strerror(errnum);
  if (s == nullptr) s = "Unknown system error";
  fprintf(stderr, ": %s", s);
}

void error_tail(int status, int errnum, const char *message, va_list args) {
  vfprintf(stderr, message, args);
  ++error_message_count;
  if (errnum != 0) print_errno_message(errnum);
  putc('\n', stderr);
  fflush(stderr);
  if (status != 0) exit(status);
}

}  // namespace

void error(int status, int errnum, const char *message, ...) {
  flush_stdout();
  if (error_print_progname != nullptr)
    error_print_progname();
  else
    fprintf(stderr, "%s: ", program_name);
  va_list args;
  va_start(args, message);
  error_tail(status, errnum, message, args);
  va_end(args);
}
