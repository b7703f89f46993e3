// chset: the command line and the run over the inputs.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error.h"
#include "program.h"
#include "progname.h"

namespace {

// ARG (LEN bytes) abbreviates the long option OPTION: it is at least
// MIN_LEN bytes long and a prefix of OPTION.
bool abbreviates(const char *arg, size_t len, const char *option, size_t min_len) {
  return len >= min_len && len <= strlen(option) && strncmp(arg, option, len) == 0;
}

// ARG is OPTION followed by "=" and a value (possibly empty); returns the
// value, or null.
const char *equals_value(const char *arg, size_t len, const char *option) {
  size_t option_len = strlen(option);
  if (len >= option_len + 1 && strncmp(arg, option, option_len) == 0 && arg[option_len] == '=')
    return arg + option_len + 1;
  return nullptr;
}

// Recognises an option that takes a value: SHORT_FORM exactly (or null for
// none), an abbreviation of LONG_FORM of at least MIN_LEN bytes followed by a
// separate argument, or LONG_FORM "=" value.  On a match stores the value in
// *VALUE, advances *I past what was consumed and returns true; a missing
// separate value is the usage error.
bool valued_option(int argc, char **argv, int *i, size_t len, const char *short_form,
                   const char *long_form, size_t min_len, const char **value) {
  const char *arg = argv[*i];
  if ((short_form != nullptr && strcmp(arg, short_form) == 0) ||
      abbreviates(arg, len, long_form, min_len)) {
    if (*i + 1 == argc) usage(1);
    *value = argv[*i + 1];
    *i += 2;
    return true;
  }
  const char *v = equals_value(arg, len, long_form);
  if (v == nullptr) return false;
  *value = v;
  *i += 1;
  return true;
}

// The probes tell the user which side of an unsupported conversion is at
// fault; they serve only this diagnosis and are closed at once.
bool opens(const char *tocode, const char *fromcode) {
  libchset_t probe = libchset_open(tocode, fromcode);
  if (probe == reinterpret_cast<libchset_t>(-1)) return false;
  libchset_close(probe);
  return true;
}

[[noreturn]] void unsupported_conversion(const char *fromcode, const char *tocode) {
  if (!opens("UCS-4", fromcode))
    error(0, 0, "conversion from %s unsupported", fromcode);
  else if (!opens(tocode, "UCS-4"))
    error(0, 0, "conversion to %s unsupported", tocode);
  else
    error(0, 0, "conversion from %s to %s unsupported", fromcode, tocode);
  error(1, 0, "try '%s -l' to get the list of supported encodings", program_name);
  exit(1);  // not reached: error with status 1 ends the process
}

// Into a pipe, room for a megabyte (or a quarter, where the system allows
// no more) rather than the usual 64 KB: the flush before each read then
// seldom waits for the reader, and the reader takes more at a time: a
// pipeline ran twice as fast here.  A pipe already as wide, or a system
// that refuses, is left as it is.
void widen_output_pipe() {
#ifdef F_SETPIPE_SZ
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  static const int sizes[] = {1 << 20, 1 << 18};
  for (const int size : sizes) {
    if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) >= size) return;
    if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size) >= 0) return;
  }
#endif
}

// What the run does with each input: convert it through one descriptor, or
// tell its encoding (and, under -f AUTO, convert it from that).
struct run_mode {
  libchset_t cd;       // the descriptor of the run, or null under -f AUTO and --detect
  const char *tocode;  // under -f AUTO
  bool detect_only;    // --detect
};

int run_one(const run_mode &mode, int infile, const char *infilename) {
  if (mode.detect_only) return report_detected(infile, infilename);
  if (mode.cd == nullptr) return convert_detected(mode.tocode, infile, infilename);
  return convert(mode.cd, infile, infilename);
}

// Runs every operand from argv[first] on (or standard input when there is
// none); returns the combined status.  *ALL_DONE tells whether every input
// was converted (or, under --detect, read) to its end.
int run_inputs(const run_mode &mode, int argc, char **argv, int first, bool *all_done) {
  *all_done = true;
  if (first == argc) {
    int status = run_one(mode, fileno(stdin), "(stdin)");
    *all_done = input_finished;
    return status;
  }
  int status = 0;
  for (int i = first; i < argc; i++) {
    const char *infilename = argv[i];
    FILE *infile = fopen(infilename, "r");
    if (infile == nullptr) {
      int saved_errno = errno;
      error(0, saved_errno, "%s", infilename);
      status = 1;
      *all_done = false;
      continue;
    }
    if (output_file == nullptr && !mode.detect_only && is_standard_output(fileno(infile))) {
      error(0, 0, "%s: input file is output file", infilename);
      status = 1;
      *all_done = false;
      fclose(infile);
      continue;
    }
    status |= run_one(mode, fileno(infile), infilename);
    if (!input_finished) *all_done = false;
    fclose(infile);
  }
  return status;
}

// The buffering of standard output, once it is known where it goes.
void set_output_buffer() {
  // Into a file or a pipe, room for what one read converts to (most often
  // more than the 4096 bytes of the read): the flush before each read then
  // writes it in one system call, not two or three.  A terminal keeps its
  // line buffering.
  static char stdout_buffer[64 * 1024];
  if (!isatty(STDOUT_FILENO)) setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
  widen_output_pipe();
}

}  // namespace

int main(int argc, char **argv) {
  set_program_name(argv[0]);
  setlocale(LC_CTYPE, "");

  const char *fromcode = nullptr;
  const char *tocode = nullptr;
  int do_list = 0;
  bool detect_only = false;
  int i = 1;
  while (i < argc) {
    const char *arg = argv[i];
    size_t len = strlen(arg);
    const char *value;
    if (strcmp(arg, "--") == 0) {
      i++;
      break;
    }
    if (valued_option(argc, argv, &i, len, "-f", "--from-code", 3, &value)) {
      if (fromcode != nullptr) usage(1);
      fromcode = value;
      continue;
    }
    if (valued_option(argc, argv, &i, len, "-t", "--to-code", 3, &value)) {
      if (tocode != nullptr) usage(1);
      tocode = value;
      continue;
    }
    if (valued_option(argc, argv, &i, len, "-o", "--output", 3, &value)) {
      if (output_file != nullptr) usage(1);
      output_file = value;
      continue;
    }
    if (strcmp(arg, "-l") == 0 || abbreviates(arg, len, "--list", 3)) {
      do_list = 1;
      i++;
      continue;
    }
    if (abbreviates(arg, len, "--detect", 3)) {
      detect_only = true;
      i++;
      continue;
    }
    if (valued_option(argc, argv, &i, len, nullptr, "--byte-subst", 4, &value)) {
      ilseq_byte_subst = value;
      ilseq_byte_subst_size = check_subst_formatstring(value, "--byte-subst");
      continue;
    }
    if (valued_option(argc, argv, &i, len, nullptr, "--widechar-subst", 3, &value)) {
      ilseq_wchar_subst = value;
      ilseq_wchar_subst_size = check_subst_formatstring(value, "--widechar-subst");
      continue;
    }
    if (valued_option(argc, argv, &i, len, nullptr, "--unicode-subst", 3, &value)) {
      ilseq_unicode_subst = value;
      ilseq_unicode_subst_size = check_subst_formatstring(value, "--unicode-subst");
      continue;
    }
    if (abbreviates(arg, len, "--silent", 3)) {
      silent = 1;
      i++;
      continue;
    }
    if (abbreviates(arg, len, "--help", 3)) usage(0);
    if (abbreviates(arg, len, "--version", 3)) print_version();
    if (arg[0] != '-') break;  // the first file operand (the empty argument too)
    if (len == 1) usage(1);    // a lone "-" names no input
    // A cluster of the flags that take no value.
    for (const char *option = arg + 1; *option != '\0'; option++) {
      if (*option == 'c')
        discard_unconvertible = 1;
      else if (*option == 's')
        silent = 1;
      else
        usage(1);
    }
    i++;
  }

  int status;
  bool all_done = true;
  if (do_list) {
    if (i != 2 || i != argc) usage(1);
    set_output_buffer();
    libchsetlist(print_one, nullptr);
    status = 0;
  } else if (detect_only) {
    if (output_file != nullptr) open_output_file();
    set_output_buffer();
    status = run_inputs(run_mode{nullptr, nullptr, true}, argc, argv, i, &all_done);
  } else {
    if (fromcode == nullptr) fromcode = "char";
    if (tocode == nullptr) tocode = "char";
    run_mode mode = {nullptr, tocode, false};
    if (is_auto_encoding(fromcode)) {
      // Each input gets its own descriptor once its encoding is known; the
      // target is checked before any input is read.
      if (!opens(tocode, "UCS-4")) {
        error(0, 0, "conversion to %s unsupported", tocode);
        error(1, 0, "try '%s -l' to get the list of supported encodings", program_name);
      }
      setup_substitution(nullptr, tocode);
    } else {
      mode.cd = libchset_open(tocode, fromcode);
      if (mode.cd == reinterpret_cast<libchset_t>(-1)) unsupported_conversion(fromcode, tocode);
      choose_cjkcode(tocode, fromcode);
      setup_substitution(mode.cd, tocode);
      install_line_column_hook(mode.cd);
    }
    if (output_file != nullptr) open_output_file();
    set_output_buffer();
    status = run_inputs(mode, argc, argv, i, &all_done);
    if (mode.cd != nullptr) libchset_close(mode.cd);
  }
  const bool written = check_stdout(0) == 0;
  if (!written) status = 1;
  if (output_file != nullptr && finish_output_file(all_done && written) != 0) status = 1;
  exit(status);
}
