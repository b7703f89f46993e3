// -f AUTO and --detect: the encoding of each input told from its first
// 64 KB.  Under -f AUTO the input is then converted from that encoding as
// if it had been named, the bytes already read first.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "error.h"
#include "program.h"
#include "safe-read.h"

namespace {

// The first bytes of the current input.  Detection looks at no more.
constexpr size_t sample_size = 64 * 1024;
char sample[sample_size];

// Reads the first bytes of INFILE into the sample: up to its size, or to the
// end of the input or a failed read.
input_prefix read_sample(int infile) {
  input_prefix prefix = {sample, 0, 0, false};
  while (prefix.len < sample_size) {
    size_t n = safe_read(infile, sample + prefix.len, sample_size - prefix.len);
    if (n == static_cast<size_t>(-1)) {
      prefix.read_errno = errno;
      break;
    }
    if (n == 0) {
      prefix.at_end = true;
      break;
    }
    prefix.len += n;
  }
  return prefix;
}

const char *detect(const input_prefix &prefix) {
  return chset_detect(prefix.bytes, prefix.len, prefix.at_end);
}

}  // namespace

int is_auto_encoding(const char *name) {
  const char *word = "auto";
  for (; *word != '\0'; name++, word++)
    if ((*name | 0x20) != *word) return 0;
  return *name == '\0';
}

int convert_detected(const char *tocode, int infile, const char *infilename) {
  const input_prefix prefix = read_sample(infile);
  const char *fromcode = detect(prefix);
  if (fromcode == nullptr) {
    error(0, 0, "%s: cannot detect the encoding", infilename);
    input_finished = 0;
    return 1;
  }
  // Everything as with -f FROMCODE: its descriptor, its width rule, the
  // fallbacks, and discard mode once it was switched on in the run.
  libchset_t cd = libchset_open(tocode, fromcode);
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    error(0, 0, "%s: conversion from %s to %s unsupported", infilename, fromcode, tocode);
    input_finished = 0;
    return 1;
  }
  choose_cjkcode(tocode, fromcode);
  install_substitution(cd);
  if (discard_unconvertible == 2) {
    int one = 1;
    libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  }
  install_line_column_hook(cd);
  int status = convert_after(cd, infile, infilename, &prefix);
  libchset_close(cd);
  return status;
}

int report_detected(int infile, const char *infilename) {
  const input_prefix prefix = read_sample(infile);
  input_finished = prefix.read_errno == 0;
  if (prefix.read_errno != 0) {
    fflush(stdout);
    error(0, prefix.read_errno, "%s: I/O error", infilename);
    return 1;
  }
  const char *name = detect(prefix);
  printf("%s: %s\n", infilename, name != nullptr ? name : "unknown");
  return name == nullptr;
}
