// The option flags and the usage error.  Kept apart from main so that the
// program's unit tests link every routine but main.
#include <stdio.h>
#include <stdlib.h>

#include "program.h"
#include "progname.h"

int silent;
int discard_unconvertible;

void usage(int exitcode) {
  if (exitcode == 0) print_help();
  fprintf(stderr, "%s\n%s\n", "Usage: chset [-c] [-s] [-f fromcode] [-t tocode] [file ...]",
          "or:    chset -l");
  fprintf(stderr, "Try `%s --help' for more information.\n", program_name);
  exit(exitcode);
}
