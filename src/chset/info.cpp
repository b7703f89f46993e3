// Help, version and the list of encodings.
#include <stdio.h>

#include "progname.h"
#include "program.h"

// The description column: option lines begin with two spaces, descriptions
// at column 31.
static const char help_text[] =
    "\n"
    "Converts text from one encoding to another encoding.\n"
    "\n"
    "Options controlling the input and output format:\n"
    "  -f ENCODING, --from-code=ENCODING\n"
    "                              the encoding of the input\n"
    "  -t ENCODING, --to-code=ENCODING\n"
    "                              the encoding of the output\n"
    "\n"
    "Options controlling conversion problems:\n"
    "  -c                          discard unconvertible characters\n"
    "  --unicode-subst=FORMATSTRING\n"
    "                              substitution for unconvertible Unicode characters\n"
    "  --byte-subst=FORMATSTRING   substitution for unconvertible bytes\n"
    "  --widechar-subst=FORMATSTRING\n"
    "                              substitution for unconvertible wide characters\n"
    "\n"
    "Options controlling error output:\n"
    "  -s, --silent                suppress error messages about conversion problems\n"
    "\n"
    "Informative output:\n"
    "  -l, --list                  list the supported encodings\n"
    "  --help                      display this help and exit\n"
    "  --version                   output version information and exit\n"
    "\n"
    "Report problems with this program to <bug-chset@chset.org>.\n";

// Does not return: finish ends the process once the text is out, so a caller needs no exit of its
// own and nothing placed after the call would run.
void print_help() {
  printf("Usage: %s [OPTION...] [-f ENCODING] [-t ENCODING] [INPUTFILE...]\n", program_name);
  printf("or:    %s -l\n", program_name);
  // Written with fputs rather than as a printf format, so a percent sign added to the text needs
  // no doubling.
  fputs(help_text, stdout);
  finish(0);
}

void print_version() {
  // The number holds the major version above its low eight bits and the minor version in them:
  // 0x0112 would print as 1.18.
  printf("chset (Orra libchset %d.%d)\n", _libchset_version >> 8, _libchset_version & 255);
  fputs(
      "Copyright (C) 2026 The chset developers.\n"
      "This is free software, distributed under the MIT licence:\n"
      "you may use, copy, change and redistribute it under its terms.\n"
      "It comes with no warranty, to the extent permitted by law.\n"
      "Written by the chset developers.\n",
      stdout);
  // The status is 0 only if standard output can be flushed and closed; check_stdout turns it into
  // 1 otherwise.
  finish(0);
}

// Puts the names on one line; a count of zero gives an empty line. Failed writes are not reported
// here but stay in the stream's error flag, which check_stdout tests.
int print_one(unsigned int namescount, const char *const *names, void *data) {
  (void)data;
  for (unsigned int i = 0; i < namescount; i++) {
    // The space precedes every name but the first, so no line ends in one.
    if (i > 0) putchar(' ');
    fputs(names[i], stdout);
  }
  putchar('\n');
  return 0;
}
