// One input through the conversion descriptor to standard output.
//
// Reads land in the upper half of one buffer; the bytes of a character cut
// off at the end of a chunk are moved into the lower half so that they end
// exactly where the next read begins, and the library sees one contiguous
// run.  Both buffers live on the stack: the heap is used only when a single
// call cannot produce even one unit into the current output buffer.
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "error.h"
#include "program.h"
#include "safe-read.h"
#include "xmalloc.h"

bool output_begun;

namespace {

constexpr size_t carry_area = 4096;   // room for a cut-off character, below the read area
constexpr size_t read_area = 4096;    // every read stores its data here
constexpr size_t initial_outbuf_size = 4096;
const size_t conversion_failed = static_cast<size_t>(-1);

// The output buffer of one call of convert: initially the stack buffer
// INITIAL, later a heap block owned by the call.
struct output_buffer {
  char *initial;
  char *buf;
  size_t size;
};

// A call produced nothing and reported a full output: the next unit does
// not fit at all.  Nothing in the buffer is pending, so nothing is copied.
void enlarge(output_buffer *out) {
  if (out->buf != out->initial) free(out->buf);
  out->buf = nullptr;
  out->size *= 2;
  if (out->size == 0) xalloc_die();
  out->buf = static_cast<char *>(xmalloc(out->size));
}

void release(output_buffer *out) {
  if (out->buf != out->initial) free(out->buf);
}

// Writes what one library call produced.  Keeps the library's errno for the
// classification that follows.  False on a short write.
bool write_produced(const output_buffer *out, const char *outptr) {
  size_t n = static_cast<size_t>(outptr - out->buf);
  if (n == 0) return true;
  output_begun = true;
  int saved_errno = errno;
  if (fwrite(out->buf, 1, n, stdout) < n) return false;
  errno = saved_errno;
  return true;
}

// Unconvertible input under -c: the descriptor is switched into discard
// mode (once per run) and the same input is tried again.  False when that
// was done before, or -c is absent.
bool start_discarding(libchset_t cd) {
  if (discard_unconvertible != 1) return false;
  int one = 1;
  libchsetctl(cd, CHSET_SET_DISCARD_ILSEQ, &one);
  discard_unconvertible = 2;
  return true;
}

// Before an input is given up: the output converted so far is completed (a
// character that the target writes only once it knows the next one, the
// characters that the source held back at the end, the bytes back to the
// initial shift state), so that it reads as written and the next input does
// not begin inside a shift.  A held character that cannot be converted is
// left out (a call with no input gives it up), and the output completed
// after it.  What fails here changes nothing of the report that follows.
void finish_output(libchset_t cd, output_buffer *out) {
  for (bool gave_up = false;;) {
    char *outptr = out->buf;
    size_t outsize = out->size;
    size_t res = libchset(cd, nullptr, nullptr, &outptr, &outsize);
    if (!write_produced(out, outptr)) return;
    if (res != conversion_failed) return;
    if (errno == EILSEQ && !gave_up) {
      const char *none = "";
      size_t nothing = 0;
      outptr = out->buf;
      outsize = out->size;
      libchset(cd, &none, &nothing, &outptr, &outsize);
      gave_up = true;
      continue;
    }
    if (errno != E2BIG) return;
    if (outptr == out->buf) enlarge(out);
  }
}

// Gives the input up after the library's failure ERRNUM: the output is
// completed, then the failure reported.  Returns the status.
int give_up(libchset_t cd, output_buffer *out, int errnum, const char *infilename) {
  finish_output(cd, out);
  if (!silent) {
    if (errnum == EILSEQ)
      conversion_error_EILSEQ(infilename);
    else if (errnum == EINVAL)
      conversion_error_EINVAL(infilename);
    else
      conversion_error_other(errnum, infilename);
  }
  return 1;
}

// The next bytes of the input: those of PREFIX first, in reads of the
// usual size, then what follows them in the file.
size_t read_next(int infile, char *buf, size_t count, input_prefix *prefix) {
  if (prefix == nullptr) return safe_read(infile, buf, count);
  if (prefix->len > 0) {
    size_t n = prefix->len < count ? prefix->len : count;
    memcpy(buf, prefix->bytes, n);
    prefix->bytes += n;
    prefix->len -= n;
    return n;
  }
  if (prefix->read_errno != 0) {
    errno = prefix->read_errno;
    return conversion_failed;
  }
  if (prefix->at_end) return 0;
  return safe_read(infile, buf, count);
}

// Steps through the input; returns the status.  OUT may be replaced by a
// larger buffer; the caller releases it.
int convert_stream(libchset_t cd, int infile, const char *infilename, output_buffer *out,
                   input_prefix *prefix) {
  alignas(64) char inbuf[carry_area + read_area];
  char *const read_start = inbuf + carry_area;
  size_t inbufrest = 0;
  int status = 0;
  size_t inbufsize;

  for (;;) {
    // Output converted so far reaches standard output before the program
    // waits for more input.  A failed flush means output is being lost:
    // the rest of the input is not worth reading.
    if (fflush(stdout) != 0) return 1;
    inbufsize = read_next(infile, read_start, read_area, prefix);
    if (inbufsize == 0 || inbufsize == conversion_failed) break;
    const char *inptr = read_start - inbufrest;
    size_t insize = inbufrest + inbufsize;
    inbufrest = 0;
    while (insize > 0) {
      char *outptr = out->buf;
      size_t outsize = out->size;
      size_t res = libchset(cd, &inptr, &insize, &outptr, &outsize);
      if (!write_produced(out, outptr)) return 1;
      if (subst_failure != nullptr) {
        finish_output(cd, out);
        report_subst_failure();
      }
      if (res != conversion_failed) continue;
      if (errno == EILSEQ) {
        status = 1;
        if (!start_discarding(cd)) return give_up(cd, out, EILSEQ, infilename);
      } else if (errno == EINVAL) {
        if (insize > carry_area) return give_up(cd, out, EINVAL, infilename);
        // The rest ends at the end of the data read, above the carry area,
        // so the destination lies below the source and a forward move is
        // right even when the two overlap.
        inbufrest = insize;
        memmove(read_start - insize, inptr, insize);
        break;
      } else if (errno == E2BIG) {
        if (outptr == out->buf) enlarge(out);
      } else {
        return give_up(cd, out, errno, infilename);
      }
    }
  }

  int infile_error = inbufsize == conversion_failed ? errno : 0;
  if (inbufrest != 0) {
    // The input ended inside a character: the output so far is completed,
    // then each pending byte replaced when a format says so.
    finish_output(cd, out);
    if (ilseq_byte_subst != nullptr) subst_mb_to_mb_fallback(read_start - inbufrest, inbufrest);
    if (!silent) conversion_error_EINVAL(infilename);
    return 1;
  }

  // The characters that the source held back at the end, then the output
  // back to its initial shift state.
  for (;;) {
    char *outptr = out->buf;
    size_t outsize = out->size;
    size_t res = libchset(cd, nullptr, nullptr, &outptr, &outsize);
    if (!write_produced(out, outptr)) return 1;
    if (subst_failure != nullptr) {
      finish_output(cd, out);
      report_subst_failure();
    }
    if (res != conversion_failed) break;
    if (errno == EILSEQ) {
      status = 1;
      if (!start_discarding(cd)) return give_up(cd, out, EILSEQ, infilename);
    } else if (errno == E2BIG) {
      if (outptr == out->buf) enlarge(out);
    } else {
      return give_up(cd, out, errno, infilename);
    }
  }

  if (infile_error != 0) {
    fflush(stdout);
    if (column != 0) putc('\n', stderr);
    error(0, infile_error, "%s: I/O error", infilename);
    status = 1;
  }
  input_finished = infile_error == 0;
  return status;
}

// What the three conversion diagnostics share: converted output comes
// first, and a message never continues a partly written line.
void begin_conversion_diagnostic() {
  fflush(stdout);
  if (column != 0) putc('\n', stderr);
}

}  // namespace

int input_finished;

int convert(libchset_t cd, int infile, const char *infilename) {
  return convert_after(cd, infile, infilename, nullptr);
}

int convert_after(libchset_t cd, int infile, const char *infilename, const input_prefix *prefix) {
  input_prefix rest = {};
  if (prefix != nullptr) rest = *prefix;
  input_finished = 0;
  alignas(64) char initial_outbuf[initial_outbuf_size];
  output_buffer out = {initial_outbuf, initial_outbuf, initial_outbuf_size};
  line = 1;
  column = 0;
  output_begun = false;
  // A failure in the previous input may have left the descriptor inside a
  // character or a shift state.
  libchset(cd, nullptr, nullptr, nullptr, nullptr);
  int status = convert_stream(cd, infile, infilename, &out, prefix != nullptr ? &rest : nullptr);
  release(&out);
  return status;
}

void conversion_error_EILSEQ(const char *infilename) {
  begin_conversion_diagnostic();
  error(0, 0, "%s:%" PRIu64 ":%" PRIu64 ": cannot convert", infilename, line, column);
}

void conversion_error_EINVAL(const char *infilename) {
  begin_conversion_diagnostic();
  error(0, 0, "%s:%" PRIu64 ":%" PRIu64 ": incomplete character or shift sequence", infilename,
        line, column);
}

void conversion_error_other(int errnum, const char *infilename) {
  begin_conversion_diagnostic();
  error(0, errnum, "%s:%" PRIu64 ":%" PRIu64, infilename, line, column);
}
