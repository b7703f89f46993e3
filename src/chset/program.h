// The program's shared variables and routines, one section per source file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "chset.h"

// options.cpp: the option flags and the usage error (main.cpp: the command
// line and the run).
extern int silent;                 // -s, --silent
extern int discard_unconvertible;  // 0: no -c; 1: -c given; 2: discard mode switched on
[[noreturn]] void usage(int exitcode);

// convert.cpp: one input through the descriptor to standard output.
int convert(libchset_t cd, int infile, const char *infilename);
// Bytes already read from the start of an input, and how that read ended.
struct input_prefix {
  const char *bytes;
  size_t len;
  int read_errno;  // the read that followed them failed with this error number, or 0
  bool at_end;     // the input ended right after them
};
// convert, with the bytes of PREFIX (or none, when it is null) as the first
// of the input and the rest read from INFILE; the reads are as they would
// have been without the prefix.
int convert_after(libchset_t cd, int infile, const char *infilename, const input_prefix *prefix);
// 1 when the latest convert read, converted and wrote its input to the end
// (characters dropped under -c included), 0 when it gave the input up.
extern int input_finished;
// Whether the current input has written output yet, and with it what the
// target puts at the start of a text (a byte-order mark, a header).
extern bool output_begun;
void conversion_error_EILSEQ(const char *infilename);
void conversion_error_EINVAL(const char *infilename);
void conversion_error_other(int errnum, const char *infilename);

// line_column.cpp: the position that conversion diagnostics report.
// Both count in 64 bits: a stream of many gigabytes has more lines, or a
// longer line, than 32 bits count.
extern uint64_t line;
extern uint64_t column;
extern const char *cjkcode;
int is_cjk_encoding(const char *encoding);
void update_line_column(unsigned int uc, void *data);
// Whether the run hooks take sixteen characters a step with AVX2: as the
// processor allows; the tests switch it off to run the narrower steps too.
extern bool line_column_avx2;
// update_line_column of CHARS[0..N-1] in turn, in one call.
void update_line_column_run(const unsigned int *chars, size_t n, void *data);
// The same for characters below U+0100 given as the bytes BYTES[0..N-1].
void update_line_column_latin1(const char *bytes, size_t n, void *data);
// The same for whole, well-formed UTF-8 characters given as BYTES[0..N-1].
void update_line_column_utf8(const char *bytes, size_t n, void *data);
// Chooses cjkcode from the two encoding names (defaults filled in).
void choose_cjkcode(const char *tocode, const char *fromcode);
// Installs the line and column hook on CD.
void install_line_column_hook(libchset_t cd);

// subst_format.cpp: substitution format strings.
extern const char *ilseq_byte_subst;
extern size_t ilseq_byte_subst_size;
extern const char *ilseq_wchar_subst;
extern size_t ilseq_wchar_subst_size;
extern const char *ilseq_unicode_subst;
extern size_t ilseq_unicode_subst_size;
size_t check_subst_formatstring(const char *format, const char *param_name);

// subst.cpp: the substitution fallbacks, their text buffers, auxiliary
// descriptors and output buffers (null until set up).
extern char *ilseq_byte_subst_buffer;
extern char *ilseq_wchar_subst_buffer;
extern char *ilseq_unicode_subst_buffer;
extern libchset_t subst_mb_to_uc_cd;
extern unsigned int *subst_mb_to_uc_temp_buffer;
extern libchset_t subst_mb_to_wc_cd;
extern wchar_t *subst_mb_to_wc_temp_buffer;
extern libchset_t subst_mb_to_mb_cd;
extern char *subst_mb_to_mb_temp_buffer;
extern libchset_t subst_wc_to_mb_cd;
extern char *subst_wc_to_mb_temp_buffer;
extern libchset_t subst_uc_to_mb_cd;
extern char *subst_uc_to_mb_temp_buffer;
// Allocates the buffers, opens the auxiliary descriptors and installs the
// fallbacks on CD (only the byte-substitution text buffer under -c).
// CD may be null: the fallbacks are then installed by install_substitution.
void setup_substitution(libchset_t cd, const char *tocode);
// Installs the fallbacks that setup_substitution made on another descriptor
// (none under -c).
void install_substitution(libchset_t cd);
void subst_mb_to_mb_fallback(const char *inbuf, size_t inbufsize);
// The message of a replacement that an installed fallback could not make,
// or null.  The fallback then leaves the item to the library; the
// conversion loop writes what the library produced before it and ends the
// run with report_subst_failure, which does not return.
extern const char *subst_failure;
[[noreturn]] void report_subst_failure();
// The fallbacks that setup_substitution installs.
void subst_mb_to_uc_fallback(const char *inbuf, size_t inbufsize,
                             void (*write_replacement)(const unsigned int *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data);
void subst_mb_to_wc_fallback(const char *inbuf, size_t inbufsize,
                             void (*write_replacement)(const wchar_t *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data);
void subst_uc_to_mb_fallback(unsigned int code,
                             void (*write_replacement)(const char *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data);
void subst_wc_to_mb_fallback(wchar_t code,
                             void (*write_replacement)(const char *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data);

// finish.cpp: the final check of standard output ("I/O error" when what
// was written did not all reach it); returns STATUS, or 1 after that
// message.  finish ends the process with the status that the check gives.
int check_stdout(int status);
[[noreturn]] void finish(int status);

// detect_input.cpp: -f AUTO and --detect.
// NAME is "auto" in any case of its letters.
int is_auto_encoding(const char *name);
// Tells the encoding of INFILE from its first 64 KB and converts all of it
// from that encoding to TOCODE, as convert does; returns the status.
int convert_detected(const char *tocode, int infile, const char *infilename);
// Writes "INFILENAME: NAME" with the encoding told from the first 64 KB, or
// "unknown"; returns 0 when it was told.  Sets input_finished when the
// read did not fail.
int report_detected(int infile, const char *infilename);

// output_file.cpp: -o FILE, and the input that is the output.
extern const char *output_file;  // -o, --output; null when absent
// Sends standard output to a new file beside output_file; a failure ends
// the process with a diagnostic.
void open_output_file();
// With COMPLETE, the new file replaces output_file; otherwise it is removed.
// Returns the status: 1 when output_file was not replaced.
int finish_output_file(int complete);
// FD is the regular file that standard output writes to.
int is_standard_output(int fd);

// info.cpp: help, version and the encoding list.
[[noreturn]] void print_help();  // usage(0)
[[noreturn]] void print_version();
int print_one(unsigned int namescount, const char *const *names, void *data);
