// The substitution fallbacks: replacement text for unconvertible input,
// formatted from the substitution format strings and converted through
// auxiliary descriptors into the form that the library asks for.
//
// Every replacement starts from the initial state of its descriptor and ends
// with the bytes that return it there, so no shift state carries from one
// replacement to the next, nor into the text around it.
#include <errno.h>
#include <langinfo.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "error.h"
#include "program.h"
#include "xmalloc.h"

// Formatted text, ilseq_*_subst_size + 1 bytes each.
char *ilseq_byte_subst_buffer;
char *ilseq_wchar_subst_buffer;
char *ilseq_unicode_subst_buffer;

// Auxiliary descriptors from the locale's encoding, and the room for what
// they produce: to begin with four bytes for every byte that the formatted
// text may hold, doubled whenever a replacement needs more (a target may
// take more than four bytes for one: UTF-7 writes "!" as "+ACE-").
libchset_t subst_mb_to_uc_cd;
unsigned int *subst_mb_to_uc_temp_buffer;
libchset_t subst_mb_to_wc_cd;
wchar_t *subst_mb_to_wc_temp_buffer;
libchset_t subst_mb_to_mb_cd;
char *subst_mb_to_mb_temp_buffer;
libchset_t subst_wc_to_mb_cd;
char *subst_wc_to_mb_temp_buffer;
libchset_t subst_uc_to_mb_cd;
char *subst_uc_to_mb_temp_buffer;

namespace {

// The sizes in bytes of the output buffers above.
size_t subst_mb_to_uc_temp_size;
size_t subst_mb_to_wc_temp_size;
size_t subst_mb_to_mb_temp_size;
size_t subst_wc_to_mb_temp_size;
size_t subst_uc_to_mb_temp_size;

// The main descriptor on which the fallbacks were installed last, the one
// converting the current input.
libchset_t subst_main_cd;

// The target encoding of the replacements, for the byte substitution at the
// end of an input too (whose descriptor is opened only when first needed
// under -c).
const char *subst_tocode;

// The fallbacks record installed on the main descriptor.
chset_fallbacks fallbacks;
bool fallbacks_ready;  // set up, so to be installed on each descriptor

// Replacements in the target encoding go into the middle of the output:
// what the target puts only at the start of a text (a byte-order mark,
// ISO-2022-KR's header) is the main descriptor's to write, once, and not
// theirs.  ON says whether CD's output so continues another.
void continue_text(libchset_t cd, int on) { libchsetctl(cd, CHSET_SET_CONTINUED, &on); }

// Opens an auxiliary descriptor from FROMCODE (always "char", the locale's
// encoding) to TOCODE; failing that, the run cannot substitute and ends.
libchset_t open_auxiliary(const char *tocode, const char *fromcode) {
  libchset_t cd = libchset_open(tocode, fromcode);
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    // Name the locale's encoding as the library knows it, or else as the
    // locale names it.
    const char *from = chset_canonicalize(fromcode);
    if (strcmp(from, fromcode) == 0) from = nl_langinfo(CODESET);
    error(1, 0, "cannot convert substitution text from %s to %s", from, tocode);
  }
  return cd;
}

// The message of a byte substitution that the target encoding cannot hold.
const char *const byte_to_target_failure = "cannot convert byte substitution to target encoding: %s";

// The text of the replacement that could not be made (its message is
// subst_failure).
const char *subst_failure_text;

// A replacement that could not be made ends the run at its item: the
// conversion call must stop there, before it, also when the main
// descriptor drops what it cannot convert (a target named with //IGNORE),
// which would otherwise drop the item and go on converting the input
// behind it.  So discard mode is switched off for the item, the fallback
// declines, and the call fails before the item with the output before it
// written, wherever the reads happened to cut the input.
void fail_replacement(const char *message, const char *text) {
  subst_failure = message;
  subst_failure_text = text;
  if (subst_main_cd != nullptr) {
    int off = 0;
    libchsetctl(subst_main_cd, CHSET_SET_DISCARD_ILSEQ, &off);
  }
}

// Formats VALUE with FORMAT into TEXT (room for SIZE + 1 bytes), then
// converts the text on CD into OUT (OUTSIZE bytes, doubled as often as the
// replacement needs), from the initial state and back to it.  Returns the
// bytes written to OUT.  On failure records MESSAGE, whose one directive
// receives the text, as the failure that ends the run, and returns
// SIZE_MAX.
template <typename Unit>
size_t make_replacement(const char *format, size_t size, char *text, unsigned int value,
                        libchset_t cd, Unit *&out, size_t &outsize, const char *message) {
  // The bound of the format string makes room for every 32-bit value; the
  // size passed to snprintf keeps the buffer safe all the same.
  int n = snprintf(text, size + 1, format, value);
  if (n < 0) text[0] = '\0';
  if (n >= 0 && static_cast<size_t>(n) <= size) {
    for (;;) {
      const char *inptr = text;
      size_t inbytesleft = static_cast<size_t>(n);
      char *outptr = reinterpret_cast<char *>(out);
      size_t outbytesleft = outsize;
      libchset(cd, nullptr, nullptr, nullptr, nullptr);
      if (libchset(cd, &inptr, &inbytesleft, &outptr, &outbytesleft) != static_cast<size_t>(-1) &&
          libchset(cd, nullptr, nullptr, &outptr, &outbytesleft) != static_cast<size_t>(-1))
        return outsize - outbytesleft;
      if (errno != E2BIG) break;
      // Not room enough: the replacement is made again into twice as much
      // (64 bytes at least).
      const size_t larger = outsize < 64 ? 64 : 2 * outsize;
      if (larger < outsize) xalloc_die();
      free(out);
      out = static_cast<Unit *>(xmalloc(larger));
      outsize = larger;
    }
  }
  fail_replacement(message, text);
  return SIZE_MAX;
}

// The number of 4-byte units in a replacement of BYTES bytes.
size_t units(size_t bytes) {
  // The destinations are whole 4-byte units: anything else is a broken
  // descriptor, and the count handed on would be wrong.
  if (bytes % 4 != 0) abort();
  return bytes / 4;
}

// The byte substitutions already made, by byte value: the replacement of
// a byte depends on nothing but the byte (the format, the locale and the
// descriptor stay as they are for the run), so each is formatted and
// converted once.  Only short ones are kept; longer ones are made anew.
template <typename Unit>
struct ByteReplacements {
  static constexpr size_t kMaxUnits = 32;
  struct Entry {
    bool known;
    unsigned char count;
    Unit units[kMaxUnits];
  };
  Entry entries[256];

  // The replacement of BYTE: from the cache, or made into TEMP with CD and
  // kept.  Sets COUNT to its units.  Null when it cannot be made, or when
  // its text is not one that the target encoding holds: the library would
  // fail to write it there, and the run ends with the message that says so.
  const Unit *get(unsigned char byte, libchset_t cd, Unit *&temp, size_t &temp_size,
                  const char *message, size_t &count) {
    Entry &e = entries[byte];
    if (e.known) {
      count = e.count;
      return e.units;
    }
    const size_t written = make_replacement(ilseq_byte_subst, ilseq_byte_subst_size,
                                            ilseq_byte_subst_buffer, byte, cd, temp, temp_size,
                                            message);
    if (written == SIZE_MAX ||
        make_replacement(ilseq_byte_subst, ilseq_byte_subst_size, ilseq_byte_subst_buffer, byte,
                         subst_mb_to_mb_cd, subst_mb_to_mb_temp_buffer, subst_mb_to_mb_temp_size,
                         byte_to_target_failure) == SIZE_MAX)
      return nullptr;
    count = units(written);
    if (count <= kMaxUnits) {
      memcpy(e.units, temp, count * sizeof(Unit));
      e.count = static_cast<unsigned char>(count);
      e.known = true;
    }
    return temp;
  }
};

ByteReplacements<unsigned int> byte_replacements_uc;
ByteReplacements<wchar_t> byte_replacements_wc;

// One replacement per byte of INBUF, handed on with WRITE_REPLACEMENT.
// Every one is made before the first is handed on: when one cannot be, the
// library is left the whole item, and the run ends once it has returned.
template <typename Unit>
void replace_bytes(ByteReplacements<Unit> &made, const char *inbuf, size_t inbufsize, libchset_t cd,
                   Unit *&temp, size_t &temp_size, const char *message,
                   void (*write_replacement)(const Unit *buf, size_t buflen, void *callback_arg),
                   void *callback_arg) {
  size_t count;
  if (inbufsize > 1)
    for (size_t i = 0; i < inbufsize; i++)
      if (!made.get(static_cast<unsigned char>(inbuf[i]), cd, temp, temp_size, message, count))
        return;
  for (size_t i = 0; i < inbufsize; i++) {
    const Unit *replacement =
        made.get(static_cast<unsigned char>(inbuf[i]), cd, temp, temp_size, message, count);
    if (!replacement) return;
    write_replacement(replacement, count, callback_arg);
  }
}

}  // namespace

const char *subst_failure;

void report_subst_failure() {
  error(1, 0, subst_failure, subst_failure_text);
  exit(1);  // error has ended the process already: its status is not 0
}

void subst_mb_to_uc_fallback(const char *inbuf, size_t inbufsize,
                             void (*write_replacement)(const unsigned int *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data) {
  (void)data;
  if (subst_failure != nullptr) return;  // the run ends with the first
  replace_bytes(byte_replacements_uc, inbuf, inbufsize, subst_mb_to_uc_cd, subst_mb_to_uc_temp_buffer,
                subst_mb_to_uc_temp_size, "cannot convert byte substitution to Unicode: %s",
                write_replacement, callback_arg);
}

void subst_mb_to_wc_fallback(const char *inbuf, size_t inbufsize,
                             void (*write_replacement)(const wchar_t *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data) {
  (void)data;
  if (subst_failure != nullptr) return;  // the run ends with the first
  replace_bytes(byte_replacements_wc, inbuf, inbufsize, subst_mb_to_wc_cd, subst_mb_to_wc_temp_buffer,
                subst_mb_to_wc_temp_size, "cannot convert byte substitution to wide string: %s",
                write_replacement, callback_arg);
}

void subst_uc_to_mb_fallback(unsigned int code,
                             void (*write_replacement)(const char *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data) {
  (void)data;
  if (subst_failure != nullptr) return;  // the run ends with the first
  size_t written = make_replacement(ilseq_unicode_subst, ilseq_unicode_subst_size,
                                    ilseq_unicode_subst_buffer, code, subst_uc_to_mb_cd,
                                    subst_uc_to_mb_temp_buffer, subst_uc_to_mb_temp_size,
                                    "cannot convert unicode substitution to target encoding: %s");
  if (written != SIZE_MAX) write_replacement(subst_uc_to_mb_temp_buffer, written, callback_arg);
}

void subst_wc_to_mb_fallback(wchar_t code,
                             void (*write_replacement)(const char *buf, size_t buflen,
                                                       void *callback_arg),
                             void *callback_arg, void *data) {
  (void)data;
  if (subst_failure != nullptr) return;  // the run ends with the first
  size_t written = make_replacement(
      ilseq_wchar_subst, ilseq_wchar_subst_size, ilseq_wchar_subst_buffer,
      static_cast<unsigned int>(code), subst_wc_to_mb_cd, subst_wc_to_mb_temp_buffer,
      subst_wc_to_mb_temp_size, "cannot convert widechar substitution to target encoding: %s");
  if (written != SIZE_MAX) write_replacement(subst_wc_to_mb_temp_buffer, written, callback_arg);
}

void setup_substitution(libchset_t cd, const char *tocode) {
  subst_tocode = tocode;
  // Replacements made for other formats no longer hold.
  memset(&byte_replacements_uc, 0, sizeof byte_replacements_uc);
  memset(&byte_replacements_wc, 0, sizeof byte_replacements_wc);
  if (ilseq_byte_subst)
    ilseq_byte_subst_buffer = static_cast<char *>(xmalloc(ilseq_byte_subst_size + 1));
  // Under -c unconvertible input is dropped: only the byte substitution at
  // the end of an input can still be needed, and it opens its descriptor
  // when it is.
  if (discard_unconvertible) return;

  if (ilseq_wchar_subst)
    ilseq_wchar_subst_buffer = static_cast<char *>(xmalloc(ilseq_wchar_subst_size + 1));
  if (ilseq_unicode_subst)
    ilseq_unicode_subst_buffer = static_cast<char *>(xmalloc(ilseq_unicode_subst_size + 1));
  if (ilseq_byte_subst) {
    subst_mb_to_uc_cd = open_auxiliary("UCS-4-INTERNAL", "char");
    subst_mb_to_uc_temp_size = ilseq_byte_subst_size * 4;
    subst_mb_to_uc_temp_buffer = static_cast<unsigned int *>(xmalloc(subst_mb_to_uc_temp_size));
    subst_mb_to_wc_cd = open_auxiliary("wchar_t", "char");
    subst_mb_to_wc_temp_size = ilseq_byte_subst_size * 4;
    subst_mb_to_wc_temp_buffer = static_cast<wchar_t *>(xmalloc(subst_mb_to_wc_temp_size));
    subst_mb_to_mb_cd = open_auxiliary(subst_tocode, "char");
    continue_text(subst_mb_to_mb_cd, 1);
    subst_mb_to_mb_temp_size = ilseq_byte_subst_size * 4;
    subst_mb_to_mb_temp_buffer = static_cast<char *>(xmalloc(subst_mb_to_mb_temp_size));
  }
  if (ilseq_wchar_subst) {
    subst_wc_to_mb_cd = open_auxiliary(subst_tocode, "char");
    continue_text(subst_wc_to_mb_cd, 1);
    subst_wc_to_mb_temp_size = ilseq_wchar_subst_size * 4;
    subst_wc_to_mb_temp_buffer = static_cast<char *>(xmalloc(subst_wc_to_mb_temp_size));
  }
  if (ilseq_unicode_subst) {
    subst_uc_to_mb_cd = open_auxiliary(subst_tocode, "char");
    continue_text(subst_uc_to_mb_cd, 1);
    subst_uc_to_mb_temp_size = ilseq_unicode_subst_size * 4;
    subst_uc_to_mb_temp_buffer = static_cast<char *>(xmalloc(subst_uc_to_mb_temp_size));
  }

  fallbacks.mb_to_uc_fallback = ilseq_byte_subst ? subst_mb_to_uc_fallback : nullptr;
  fallbacks.uc_to_mb_fallback = ilseq_unicode_subst ? subst_uc_to_mb_fallback : nullptr;
  fallbacks.mb_to_wc_fallback = ilseq_byte_subst ? subst_mb_to_wc_fallback : nullptr;
  fallbacks.wc_to_mb_fallback = ilseq_wchar_subst ? subst_wc_to_mb_fallback : nullptr;
  fallbacks.data = nullptr;
  fallbacks_ready = true;
  if (cd != nullptr) install_substitution(cd);
}

void install_substitution(libchset_t cd) {
  if (!fallbacks_ready) return;
  subst_main_cd = cd;
  libchsetctl(cd, CHSET_SET_FALLBACKS, &fallbacks);
}

void subst_mb_to_mb_fallback(const char *inbuf, size_t inbufsize) {
  if (ilseq_byte_subst == nullptr || inbufsize == 0) return;
  if (subst_mb_to_mb_cd == nullptr) {
    // Under -c the set-up opened nothing for this.
    if (ilseq_byte_subst_buffer == nullptr)
      ilseq_byte_subst_buffer = static_cast<char *>(xmalloc(ilseq_byte_subst_size + 1));
    subst_mb_to_mb_cd = open_auxiliary(subst_tocode ? subst_tocode : "char", "char");
    subst_mb_to_mb_temp_size = ilseq_byte_subst_size * 4;
    subst_mb_to_mb_temp_buffer = static_cast<char *>(xmalloc(subst_mb_to_mb_temp_size));
  }
  // These replacements go to standard output straight: the first carries
  // the target's start (a byte-order mark, a header) when nothing of the
  // input's output has.
  bool begun = output_begun;
  for (size_t i = 0; i < inbufsize; i++) {
    continue_text(subst_mb_to_mb_cd, begun);
    size_t written = make_replacement(
        ilseq_byte_subst, ilseq_byte_subst_size, ilseq_byte_subst_buffer,
        static_cast<unsigned char>(inbuf[i]), subst_mb_to_mb_cd, subst_mb_to_mb_temp_buffer,
        subst_mb_to_mb_temp_size, byte_to_target_failure);
    if (written == SIZE_MAX) report_subst_failure();
    fwrite(subst_mb_to_mb_temp_buffer, 1, written, stdout);
    if (written != 0) begun = true;
  }
  continue_text(subst_mb_to_mb_cd, 1);
}
