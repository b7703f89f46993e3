// The end of every run that writes to standard output: the conversion, the
// list, the help and the version text.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "error.h"
#include "program.h"

// Everything must have reached standard output.  The stream is flushed and
// its descriptor closed (rather than the stream itself) so that a later
// diagnostic still finds a valid stream; the checks are those of closing it.
int check_stdout(int status) {
  if (ferror(stdout) || fflush(stdout) != 0 || close(fileno(stdout)) != 0) {
    error(0, 0, "I/O error");
    status = 1;
  }
  return status;
}

void finish(int status) { exit(check_stdout(status)); }
