#include "progname.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *program_name;

void set_program_name(const char *argv0) {
  if (argv0 == nullptr) {
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    exit(1);
  }
  const char *slash = strrchr(argv0, '/');
  const char *base = slash != nullptr ? slash + 1 : argv0;
  // A program run from the build tree through its libtool wrapper lives in
  // DIR/.libs/ and may be called lt-NAME; users know it as NAME.
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0) argv0 = base + 3;
  }
  program_name = argv0;
}
