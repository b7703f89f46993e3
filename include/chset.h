/* libchset: conversion of text between character encodings.
 *
 * A conversion descriptor converts from one encoding (the source) to another
 * (the target) through Unicode scalar values.  Descriptors share no mutable
 * state: each may be used by one thread at a time, and a callback running
 * inside a conversion call may convert on any other descriptor. */
#ifndef CHSET_H
#define CHSET_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && defined(CHSET_BUILDING_LIBRARY)
#define CHSET_API __attribute__((visibility("default")))
#else
#define CHSET_API
#endif

/* The library's version: major number * 256 + minor number.  The macro is
 * the version of this header, known when a client is built; the variable is
 * the version of the library it runs with. */
#define _LIBCHSET_VERSION 0x0100
extern CHSET_API int _libchset_version;

/* An open conversion descriptor.  (libchset_t)(-1) is the failure value. */
typedef void *libchset_t;

/* Opens a descriptor that converts from FROMCODE to TOCODE (target first).
 * Names are looked up ignoring ASCII case; a name that matches none is
 * looked up again ignoring also '-', '_', '.' and space, and then names the
 * encoding it matches unless it matches two ("utf_8", "latin-1").  Besides
 * the names that libchsetlist reports, "char" names the encoding of the
 * current locale's character type (as it is when the descriptor is opened)
 * and "wchar_t" the platform's wide characters (UCS-4 in machine byte order).
 * Returns (libchset_t)(-1) with errno EINVAL when either name is unknown. */
CHSET_API libchset_t libchset_open(const char *tocode, const char *fromcode);

/* Converts whole characters from *INBUF (*INBYTESLEFT bytes) to *OUTBUF
 * (*OUTBYTESLEFT bytes of room).  The pointers advance and the counts drop by
 * what was consumed and produced, also when the call fails.
 *
 * Returns the number of characters converted in a non-reversible way
 * (substituted by a fallback or discarded), or (size_t)(-1) with errno:
 *   EILSEQ  *INBUF points at the first byte of an invalid sequence, or of a
 *           character that the target cannot hold; all input before it has
 *           been converted and written.
 *   EINVAL  the input ends inside a character or shift sequence; *INBUF
 *           points at its first byte and nothing of it has been consumed.
 *   E2BIG   the output is full; *INBUF points just after the last character
 *           whose output fitted.  A character's output (shift sequences
 *           included) is never split across calls.
 *   EBADF   CD is not an open descriptor.
 *
 * With INBUF null (or *INBUF null):
 *   - and OUTBUF null (or *OUTBUF null): resets the descriptor to its
 *     initial state; returns 0.
 *   - otherwise: writes the bytes that return the output to its initial
 *     shift state and resets the descriptor.  Fails with E2BIG (writing
 *     nothing) when the bytes do not fit, and with EINVAL when the input was
 *     left inside a sequence that cannot end there: the bytes are written
 *     all the same, and only the input side keeps its state. */
CHSET_API size_t libchset(libchset_t cd, const char **inbuf, size_t *inbytesleft,
                          char **outbuf, size_t *outbytesleft);

/* Closes a descriptor.  Returns 0, or -1 with errno EBADF for an invalid one. */
CHSET_API int libchset_close(libchset_t cd);

/* Called with the Unicode scalar value of every character that a conversion
 * call consumes from the input (converted, substituted or discarded), in
 * input order, before the call returns; never for a character that stopped
 * the call, nor for the bytes of an invalid sequence. */
typedef void (*chset_unicode_char_hook)(unsigned int uc, void *data);
/* Called likewise with every such character as a wide character, when the
 * source or the target of the descriptor is "wchar_t". */
typedef void (*chset_wide_char_hook)(wchar_t wc, void *data);

typedef struct chset_hooks {
  chset_unicode_char_hook uc_hook;
  chset_wide_char_hook wc_hook;
  void *data; /* handed to both hooks */
} chset_hooks;

/* Called, when installed, instead of the uc_hook, with the same characters
 * in the same order, a run at a time: CHARS[0] to CHARS[N - 1] (N > 0).  A
 * caller that tracks something over every character pays one call per run
 * rather than one per character.  The array is valid only during the call. */
typedef void (*chset_unicode_run_hook)(const unsigned int *chars, size_t n, void *data);
/* Optional beside it: called instead for a run of characters below U+0100
 * that the library converts straight from bytes to bytes, with the bytes that
 * are the characters' numbers, BYTES[0] to BYTES[N - 1] (N > 0): runs of
 * ASCII, and runs between UTF-8 and encodings such as ISO-8859-1 whose bytes
 * are those numbers. */
typedef void (*chset_latin1_run_hook)(const char *bytes, size_t n, void *data);

typedef struct chset_run_hook {
  chset_unicode_run_hook uc_run_hook;
  chset_latin1_run_hook latin1_run_hook; /* or null */
  void *data;                            /* handed to both */
} chset_run_hook;

/* Optional as well, while a uc_run_hook is set: called instead for a run of
 * characters that the library converts straight from UTF-8 (copied into
 * UTF-8, or written as UTF-16LE), with the run's input bytes, and for one it
 * converts straight into UTF-8 from a single-byte encoding or from UTF-16LE,
 * with the run's output bytes: BYTES[0] to BYTES[N - 1] (N > 0), whole,
 * well-formed UTF-8 characters.  A short run may reach the uc_run_hook instead, with the
 * characters around it. */
typedef void (*chset_utf8_run_hook)(const char *bytes, size_t n, void *data);

typedef struct chset_utf8_hook {
  chset_utf8_run_hook utf8_run_hook;
  void *data;
} chset_utf8_hook;

/* Fallbacks: a conversion call asks one of them for a replacement instead of
 * failing.  A fallback hands its replacement to WRITE_REPLACEMENT (each call
 * appends; the buffer is copied before it returns) and may convert on other
 * descriptors or end the process.  A fallback that never calls
 * WRITE_REPLACEMENT declines: the item is then handled as without it.
 *
 *   mb_to_uc  an invalid input sequence (INBUF, INBUFSIZE bytes); the
 *             replacement is Unicode scalar values, converted to the target.
 *   mb_to_wc  the same, preferred when the target is "wchar_t"; the
 *             replacement is wide characters.
 *   uc_to_mb  a character CODE that the target cannot hold; the replacement
 *             is bytes in the target encoding that begin and end in its
 *             initial shift state.  What the target writes only at the
 *             start of a text (a byte-order mark, ISO-2022-KR's header)
 *             stands once in the output: the descriptor writes it before
 *             the replacement when its output has none yet, and drops it
 *             from the replacement's start (see CHSET_SET_CONTINUED).
 *   wc_to_mb  the same, preferred when the source is "wchar_t".
 *
 * A fallback may switch discard mode of the descriptor that called it with
 * libchsetctl; the item that it was called for is then handled by the new
 * mode: one that switches discarding off and declines makes the call fail
 * with EILSEQ before the item, the output before it written.
 *
 * Every replaced item adds 1 to the call's non-reversible count.  When a
 * replacement does not fit the output, nothing of it is written and the call
 * fails with E2BIG before the item; when a replacement character cannot be
 * converted to the target, the item fails with EILSEQ. */
typedef void (*chset_unicode_mb_to_uc_fallback)(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const unsigned int *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*chset_unicode_uc_to_mb_fallback)(
    unsigned int code,
    void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*chset_wchar_mb_to_wc_fallback)(
    const char *inbuf, size_t inbufsize,
    void (*write_replacement)(const wchar_t *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);
typedef void (*chset_wchar_wc_to_mb_fallback)(
    wchar_t code,
    void (*write_replacement)(const char *buf, size_t buflen, void *callback_arg),
    void *callback_arg, void *data);

typedef struct chset_fallbacks {
  chset_unicode_mb_to_uc_fallback mb_to_uc_fallback;
  chset_unicode_uc_to_mb_fallback uc_to_mb_fallback;
  chset_wchar_mb_to_wc_fallback mb_to_wc_fallback;
  chset_wchar_wc_to_mb_fallback wc_to_mb_fallback;
  void *data; /* handed to every fallback */
} chset_fallbacks;

/* Requests of libchsetctl. */
#define CHSET_GET_DISCARD_ILSEQ 3 /* argp: int *, set to 1 when discard mode is on */
#define CHSET_SET_DISCARD_ILSEQ 4 /* argp: int *, non-zero drops invalid input and
                                     unconvertible characters; stays on across resets */
#define CHSET_SET_HOOKS 5         /* argp: const chset_hooks *, or null for none */
#define CHSET_SET_FALLBACKS 6     /* argp: const chset_fallbacks *, or null for none */
#define CHSET_SET_RUN_HOOK 7      /* argp: const chset_run_hook *, or null for none */
#define CHSET_SET_UTF8_HOOK 8     /* argp: const chset_utf8_hook *, or null for none */
#define CHSET_SET_CONTINUED 9     /* argp: int *, non-zero: the output continues a text
                                     begun elsewhere (a replacement for a uc_to_mb or
                                     wc_to_mb fallback), so what a text holds only at its
                                     start (a byte-order mark, ISO-2022-KR's header) is
                                     not written, also after resets; zero: written again
                                     from the next reset on */

/* Controls a descriptor.  The records are copied.  Returns 0, or -1 with
 * errno EINVAL for an unknown request and EBADF for an invalid descriptor. */
CHSET_API int libchsetctl(libchset_t cd, int request, void *argp);

/* Calls DO_ONE once for every encoding, with all its names (canonical name
 * first), grouped: Unicode, European, Semitic, Japanese, Chinese, Korean,
 * others.  Stops early when DO_ONE returns non-zero. */
CHSET_API void libchsetlist(int (*do_one)(unsigned int namescount, const char *const *names,
                                          void *data),
                            void *data);

/* Returns the canonical name of the encoding NAME; "char" gives the canonical
 * name of the locale's encoding.  For an unknown name, NAME itself.  The
 * result is never null and stays valid as long as NAME does. */
CHSET_API const char *chset_canonicalize(const char *name);

/* Tells the encoding of a text from its first LEN bytes at BUF; COMPLETE is
 * non-zero when they are the whole text, zero when more may follow (a
 * character cut off at the end is then no fault).  Returns the canonical
 * name of the encoding that the text most likely is, or null when it cannot
 * tell.  Certain signs decide first: a byte-order mark of UTF-8, UTF-16 or
 * UTF-32 (naming the form that drops it), the zero bytes of UTF-16 and
 * UTF-32, the escape sequences of ISO-2022-JP, -KR and -CN and the shifts of
 * HZ; well-formed UTF-8, and pure ASCII or no text at all, give "UTF-8".
 * Otherwise language models guess, and of the guess and the encodings of the
 * same languages only those whose strict decoding accepts every byte remain;
 * among these the one whose text reads most like text wins, the superset that
 * real files use when they read alike.  Thread-safe: it keeps no state
 * between calls, and allocates nothing that the caller sees.  A few KB are
 * enough for most texts; 64 KB are plenty. */
CHSET_API const char *chset_detect(const char *buf, size_t len, int complete);

#ifdef __cplusplus
}
#endif

#endif /* CHSET_H */
