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
void setup_substitution(libchset_t cd, const char *tocode);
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

// info.cpp: help, version and the encoding list.
[[noreturn]] void print_help();  // usage(0)
[[noreturn]] void print_version();
int print_one(unsigned int namescount, const char *const *names, void *data);
