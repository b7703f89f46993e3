// Opening, controlling and closing descriptors, and the conversion loop.
//
// The loop pivots through Unicode in blocks: the decoder fills a block of
// scalar values, the hooks see the characters that the encoder took, and the
// encoder writes them.  Whatever stops the encoder inside a block (a
// character the target lacks, a full output) is located by decoding again,
// from the state saved where the encoder last stopped, so that error
// positions and states are those of a character-by-character conversion and
// the work stays linear in the block.
#include "descriptor.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "kernels/kernels.h"
#include "locale_names.h"
#include "registry.h"
#include "suffixes.h"
#include "translit.h"
#include "unicode/codecs.h"

namespace chset {

namespace {

constexpr size_t kBlock = 2048;
// Characters held back from the hooks at most (see Held), and the
// longest run converted straight that joins them rather than going to the
// hooks on its own.
constexpr size_t kHeldMost = kBlock / 2;
constexpr size_t kShortRun = 64;

bool is_scalar(uint32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

Descriptor *checked(libchset_t cd) {
  if (cd == nullptr || cd == reinterpret_cast<libchset_t>(-1)) return nullptr;
  auto *d = static_cast<Descriptor *>(cd);
  return d->magic == Descriptor::kMagic ? d : nullptr;
}

// The codec that NAME (without its suffixes) names, or null.
const Codec *resolve(const char *name, bool &wide, NameSuffixes &suffixes) {
  wide = false;
  char bare[kMaxNameLength + 1];
  if (name == nullptr || !split_name(name, bare, suffixes)) return nullptr;
  if (is_wchar_name(bare)) {
    wide = true;
    return &wchar_codec;
  }
  const char *special = resolve_special_name(bare);
  const Encoding *e = find_encoding(special ? special : bare);
  return e ? e->codec : nullptr;
}

// The hooks of the characters CHARS[0..N-1] (called for every run the
// encoder took, in input order).
void run_hooks(const Descriptor &d, const char32_t *chars, size_t n) {
  if (n == 0) return;
  // Local copies: the hook could change the record, as far as the compiler
  // knows, and would otherwise be reloaded for every character.
  void *const data = d.hooks.data;
  static_assert(sizeof(char32_t) == sizeof(unsigned int));
  if (const chset_unicode_run_hook run_hook = d.run_hook.uc_run_hook)
    run_hook(reinterpret_cast<const unsigned int *>(chars), n, d.run_hook.data);
  else if (const chset_unicode_char_hook uc_hook = d.hooks.uc_hook)
    for (size_t i = 0; i < n; i++) uc_hook(chars[i], data);
  if (const chset_wide_char_hook wc_hook = d.hooks.wc_hook; wc_hook && (d.wide_source || d.wide_target))
    for (size_t i = 0; i < n; i++) wc_hook(static_cast<wchar_t>(chars[i]), data);
}

bool initial(const CodecState &s) { return (s.w[0] | s.w[1] | s.w[2] | s.w[3]) == 0; }

// The hooks of the N characters of a run converted straight, given as the
// bytes of their numbers.
void run_hooks_latin1(const Descriptor &d, const uint8_t *chars, size_t n) {
  if (d.run_hook.uc_run_hook && d.run_hook.latin1_run_hook) {
    d.run_hook.latin1_run_hook(reinterpret_cast<const char *>(chars), n, d.run_hook.data);
  } else if (d.run_hook.uc_run_hook) {
    // The run hook takes scalar values: widened a piece at a time.
    unsigned int wide[kBlock];
    for (size_t done = 0; done < n;) {
      const size_t piece = n - done < kBlock ? n - done : kBlock;
      for (size_t i = 0; i < piece; i++) wide[i] = chars[done + i];
      d.run_hook.uc_run_hook(wide, piece, d.run_hook.data);
      done += piece;
    }
  } else if (const chset_unicode_char_hook uc_hook = d.hooks.uc_hook) {
    void *const data = d.hooks.data;
    for (size_t i = 0; i < n; i++) uc_hook(chars[i], data);
  }
}

// The UTF-16LE code units UNITS[0..N) (of the BMP, no surrogates), each a
// character, at CHARS.
void append_units(char32_t *chars, const uint8_t *units, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint16_t unit;
    std::memcpy(&unit, units + 2 * i, 2);  // little-endian, as the runs read and write them
    chars[i] = unit;
  }
}

// The hooks of the well-formed UTF-8 BYTES[0..N) that a run copied.
void run_hooks_utf8(const Descriptor &d, const uint8_t *bytes, size_t n) {
  if (d.run_hook.uc_run_hook && d.utf8_hook.utf8_run_hook) {
    d.utf8_hook.utf8_run_hook(reinterpret_cast<const char *>(bytes), n, d.utf8_hook.data);
    return;
  }
  if (!d.run_hook.uc_run_hook && !d.hooks.uc_hook) return;
  // The other hooks take scalar values: decoded a piece at a time.
  char32_t chars[kBlock];
  for (size_t done = 0; done < n;) {
    CodecState s{};
    const DecodeResult r = utf8_codec.decode(s, utf8_codec.data, bytes + done, n - done, chars, nullptr, kBlock);
    run_hooks(d, chars, r.produced);
    if (r.consumed == 0) break;  // (the run's bytes are whole characters)
    done += r.consumed;
  }
}

// Characters taken but not yet shown to the hooks: CHARS[0..N).  They go
// to them in one call before any other call of theirs and before the
// conversion call returns: text cut into short pieces (by invalid bytes
// replaced, or by short runs converted straight) then costs the hooks a call
// per stretch rather than per piece.
struct Held {
  char32_t *chars;
  size_t n = 0;
  void show(const Descriptor &d) {
    run_hooks(d, chars, n);
    n = 0;
  }
};

// The hooks' share of N characters that a run wrote as the UTF-8 OUT[0..
// WRITTEN): a short run joins those HELD back, FILL(chars) writing them; a
// long one goes to the hooks as that UTF-8, after them.
template <class Fill>
void show_utf8_written(const Descriptor &d, size_t n, const uint8_t *out, size_t written, Held &held,
                       Fill fill) {
  if (n == 0) return;
  if (n <= kShortRun && held.n + n <= kHeldMost) {
    fill(held.chars + held.n);
    held.n += n;
  } else {
    held.show(d);
    run_hooks_utf8(d, out, written);
  }
}

// The hooks' share of the run R converted straight from IN to OUT: its
// characters join those HELD back, or go to the hooks at once, after them.
// The last character of the well-formed UTF-8 that ends at END.
char32_t last_utf8(const uint8_t *begin, const uint8_t *end) {
  const uint8_t *p = end - 1;
  while (p > begin && (*p & 0xC0) == 0x80) p--;
  const size_t n = static_cast<size_t>(end - p);
  char32_t c = n == 1 ? p[0] : p[0] & (0x7F >> n);
  for (size_t i = 1; i < n; i++) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

// The last character of a direct run of at least one character: what
// romanization sees before the block after it.
char32_t last_of_run(const Descriptor &d, const DirectRun &r, const uint8_t *in, const uint8_t *out) {
  switch (d.direct.chars) {
    case RunChars::input_bytes:
      return in[r.consumed - 1];
    case RunChars::output_bytes:
      return r.written ? out[r.written - 1] : kNoChar;
    case RunChars::utf8_input:
    case RunChars::utf8_input_utf16_output:
      return last_utf8(in, in + r.consumed);
    case RunChars::utf16_input_utf8_output:
      return r.consumed >= 2 ? static_cast<char32_t>(in[r.consumed - 2] | in[r.consumed - 1] << 8)
                             : kNoChar;
    case RunChars::utf8_output:
      return r.written ? last_utf8(out, out + r.written) : kNoChar;
  }
  return kNoChar;
}

void show_direct_run(const Descriptor &d, const DirectRun &r, const uint8_t *in, const uint8_t *out,
                     Held &held) {
  switch (d.direct.chars) {
    case RunChars::input_bytes:
    case RunChars::output_bytes: {
      const bool output = d.direct.chars == RunChars::output_bytes;
      const uint8_t *const bytes = output ? out : in;
      const size_t n = output ? r.written : r.consumed;
      if (n > 0 && n <= kShortRun && held.n + n <= kHeldMost) {
        for (size_t i = 0; i < n; i++) held.chars[held.n + i] = bytes[i];
        held.n += n;
      } else if (n > 0) {
        held.show(d);
        run_hooks_latin1(d, bytes, n);
      }
      break;
    }
    case RunChars::utf8_input:
    case RunChars::utf8_input_utf16_output:
      if (r.consumed == 0) break;
      if (d.direct.chars == RunChars::utf8_input_utf16_output && held.n + r.written / 2 <= kHeldMost) {
        // Characters of the BMP alone, each its unit: joining the others
        // costs less than a call of the hook of UTF-8 for a run of its own.
        append_units(held.chars + held.n, out, r.written / 2);
        held.n += r.written / 2;
      } else {
        held.show(d);
        run_hooks_utf8(d, in, r.consumed);
      }
      break;
    case RunChars::utf8_output:
      // Each byte one character, by the table.
      show_utf8_written(d, r.consumed, out, r.written, held, [&](char32_t *chars) {
        for (size_t i = 0; i < r.consumed; i++) chars[i] = in[i] < 0x80 ? in[i] : d.direct.upper[in[i] - 0x80];
      });
      break;
    case RunChars::utf16_input_utf8_output:
      // Characters of the BMP alone, each its unit.
      show_utf8_written(d, r.consumed / 2, out, r.written, held,
                        [&](char32_t *chars) { append_units(chars, in, r.consumed / 2); });
      break;
  }
}

// The output of one replacement, written through the fallback's
// write_replacement callback.  It is staged aside and committed only when
// the fallback has returned a whole one: a replacement that does not fit, or
// holds a character the target lacks, leaves the caller's buffer (even past
// the reported length) and the encoder as they were.
struct Replacement {
  // LOCAL is left uninitialized: filling it for every replacement cost more
  // than the rest of a short one.
  Replacement(Descriptor *descriptor, size_t output_room, bool strict_target)
      : d(descriptor), room(output_room), strict(strict_target) {}

  Descriptor *d;
  size_t room;               // the caller's output room
  bool strict = false;       // a character the target lacks fails, even when discarding
  bool written = false;      // write_replacement was called
  bool overflow = false;     // the replacement did not fit
  bool unencodable = false;  // it holds a character that the target lacks
  bool flushed = false;      // the encoder was returned to its initial state
  bool exhausted = false;    // no memory to stage it
  size_t size = 0;           // bytes staged
  uint8_t local[256];
  std::string spill;  // the staged bytes once they outgrow LOCAL

  const uint8_t *bytes() const {
    return spill.empty() ? local : reinterpret_cast<const uint8_t *>(spill.data());
  }

  // Nothing may be thrown through the C interface: a replacement that
  // cannot be staged for want of memory fails the call with ENOMEM.
  void append(const uint8_t *p, size_t n) {
    if (exhausted) return;
    if (spill.empty() && size + n <= sizeof local) {
      if (n) std::memcpy(local + size, p, n);
    } else {
      try {
        if (spill.empty()) spill.assign(reinterpret_cast<const char *>(local), size);
        spill.append(reinterpret_cast<const char *>(p), n);
      } catch (const std::bad_alloc &) {
        exhausted = true;
        return;
      }
    }
    size += n;
  }

  bool stopped() const { return overflow || unencodable || exhausted; }

  void put_char(uint32_t c) {
    if (stopped()) return;
    if (!is_scalar(c)) {
      if (strict || !d->discard) unencodable = true;
      return;
    }
    char32_t ch = c;
    uint8_t tmp[64];
    const size_t cap = room - size < sizeof tmp ? room - size : sizeof tmp;
    EncodeResult r = d->to->encode(d->encoder, d->to->data, &ch, 1, tmp, cap);
    append(tmp, r.written);
    if (r.status == EncodeStatus::no_room)
      overflow = true;
    else if (r.status == EncodeStatus::unencodable && (strict || !d->discard))
      unencodable = true;
  }

  // PUT_CHAR of each of BUF[0..N-1], with each run of scalar values handed
  // to the encoder in one call.
  template <class Unit>
  void put_chars(const Unit *buf, size_t n) {
    size_t i = 0;
    while (i < n && !stopped()) {
      char32_t run[32];
      size_t m = 0;
      for (; m < std::size(run) && i + m < n && is_scalar(static_cast<uint32_t>(buf[i + m])); m++)
        run[m] = static_cast<uint32_t>(buf[i + m]);
      if (m == 0) {
        put_char(static_cast<uint32_t>(buf[i++]));
        continue;
      }
      uint8_t tmp[256];
      const size_t cap = room - size < sizeof tmp ? room - size : sizeof tmp;
      EncodeResult r = d->to->encode(d->encoder, d->to->data, run, m, tmp, cap);
      append(tmp, r.written);
      i += r.consumed;
      if (r.status == EncodeStatus::no_room) {
        // Only TMP may be full: the rest goes on, and a call that makes no
        // progress finds the caller's room full.
        if (r.consumed == 0 && r.written == 0) overflow = true;
      } else if (r.status == EncodeStatus::unencodable) {
        if (strict || !d->discard) unencodable = true;
        else i++;  // dropped
      }
    }
  }

  // Stages what WRITE (the encoder's flush or start) puts out; false when
  // it does not fit.
  bool put_encoder_bytes(EncodeFlushFn write) {
    uint8_t tmp[64];
    const size_t cap = room - size < sizeof tmp ? room - size : sizeof tmp;
    const size_t w = write(d->encoder, d->to->data, tmp, cap);
    if (w == SIZE_MAX) {
      overflow = true;
      return false;
    }
    append(tmp, w);
    return true;
  }

  // Bytes in the target encoding begin in its initial shift state, and
  // after what the encoder puts before its first character.
  void put_bytes(const char *buf, size_t n) {
    if (overflow || exhausted) return;
    if (!flushed && d->to->encode_flush) {
      if (!put_encoder_bytes(d->to->encode_flush)) return;
      flushed = true;
    }
    if (n && d->to->encode_start) {
      if (!put_encoder_bytes(d->to->encode_start)) return;
      // Bytes converted on a descriptor of their own begin with that start
      // too (a byte-order mark, a header): the output holds it once.
      CodecState fresh{};
      uint8_t start[16];
      const size_t m = d->to->encode_start(fresh, d->to->data, start, sizeof start);
      if (m != SIZE_MAX && m <= n && std::memcmp(buf, start, m) == 0) {
        buf += m;
        n -= m;
      }
    }
    if (n > room - size) {
      overflow = true;
      return;
    }
    append(reinterpret_cast<const uint8_t *>(buf), n);
  }
};

void write_unicode(const unsigned int *buf, size_t n, void *arg) {
  auto *r = static_cast<Replacement *>(arg);
  r->written = true;
  r->put_chars(buf, n);
}

void write_wide(const wchar_t *buf, size_t n, void *arg) {
  auto *r = static_cast<Replacement *>(arg);
  r->written = true;
  r->put_chars(buf, n);
}

void write_bytes(const char *buf, size_t n, void *arg) {
  auto *r = static_cast<Replacement *>(arg);
  r->written = true;
  r->put_bytes(buf, n);
}

enum class Outcome { handled, failed, no_room, no_memory };

// For an output that continues a text begun elsewhere: what the encoder
// would put before its first character counts as written.
void mark_started(Descriptor &d) {
  if (!d.continued || !d.to->encode_start) return;
  uint8_t dropped[16];
  d.to->encode_start(d.encoder, d.to->data, dropped, sizeof dropped);
}

// The error number of a replacement that was not made.
int error_of(Outcome o) {
  return o == Outcome::no_room ? E2BIG : o == Outcome::no_memory ? ENOMEM : EILSEQ;
}

// Runs one fallback through CALL and commits its replacement when it gave
// a whole one.
template <typename Call>
Outcome replace(Descriptor &d, uint8_t *&out, size_t &outlen, Call call, bool strict = false) {
  const CodecState saved = d.encoder;
  Replacement r(&d, outlen, strict);
  call(r);
  if (r.exhausted) {
    d.encoder = saved;
    return Outcome::no_memory;
  }
  if (!r.written || r.unencodable) {
    d.encoder = saved;
    return Outcome::failed;
  }
  if (r.overflow) {
    d.encoder = saved;
    return Outcome::no_room;
  }
  if (r.size) std::memcpy(out, r.bytes(), r.size);
  out += r.size;
  outlen -= r.size;
  return Outcome::handled;
}

// An invalid input sequence of LEN bytes at IN.
Outcome handle_invalid(Descriptor &d, const uint8_t *in, size_t len, uint8_t *&out,
                       size_t &outlen) {
  const chset_fallbacks &f = d.fallbacks;
  const char *bytes = reinterpret_cast<const char *>(in);
  Outcome o = Outcome::failed;
  if (f.mb_to_wc_fallback && (d.wide_target || !f.mb_to_uc_fallback))
    o = replace(d, out, outlen, [&](Replacement &r) {
      f.mb_to_wc_fallback(bytes, len, write_wide, &r, f.data);
    });
  else if (f.mb_to_uc_fallback)
    o = replace(d, out, outlen, [&](Replacement &r) {
      f.mb_to_uc_fallback(bytes, len, write_unicode, &r, f.data);
    });
  if (o == Outcome::failed && d.discard) o = Outcome::handled;
  return o;
}

// The characters around one that the target cannot hold, for romanization.
struct Neighbours {
  char32_t prev = kNoChar;
  char32_t next = kNoChar;
  bool next_known = true;  // false: the input ended before the next character
};

// Writes the N ASCII characters of TEXT when the target holds all of them.
Outcome put_ascii(Descriptor &d, const char *text, int n, uint8_t *&out, size_t &outlen) {
  char32_t chars[kRomanMost];
  for (int i = 0; i < n; i++) chars[i] = static_cast<unsigned char>(text[i]);
  return replace(
      d, out, outlen,
      [&](Replacement &r) {
        r.written = true;
        r.put_chars(chars, static_cast<size_t>(n));
      },
      true);
}

// Whether the target holds the N ASCII characters of TEXT, tried on a copy
// of the encoder's state (room too small for the trial counts as held).
bool holds_ascii(Descriptor &d, const char *text, int n) {
  if (n < 0) return false;
  const CodecState saved = d.encoder;
  uint8_t scratch[8 * kRomanMost];
  uint8_t *out = scratch;
  size_t room = sizeof scratch;
  const Outcome o = put_ascii(d, text, n, out, room);
  d.encoder = saved;
  return o != Outcome::failed;
}

// Writes a romanization of C whose form fits the character after it (its
// case, an inherent vowel, a doubled consonant): TEXT (LEN) for the next
// character at hand, ALONE (A) for none.  Whether it is written does not
// depend on that character, so that a text cut before it is romanized as
// the whole is: only when the target holds ALONE, which stands in for a
// TEXT that the target does not hold.  With the next character not read yet
// it waits, for the next call's first character or the final flush.
Outcome put_fitted(Descriptor &d, char32_t c, const Neighbours &n, const char *alone, int a,
                   const char *text, int len, uint8_t *&out, size_t &outlen) {
  if (!holds_ascii(d, alone, a)) return Outcome::failed;
  if (!n.next_known) {
    d.deferred = c;
    d.deferred_prev = n.prev;
    return Outcome::handled;
  }
  const Outcome o = len >= 0 ? put_ascii(d, text, len, out, outlen) : Outcome::failed;
  return o == Outcome::failed ? put_ascii(d, alone, a, out, outlen) : o;
}

// A romanization of C between the characters of N.
Outcome transliterate(Descriptor &d, char32_t c, const Neighbours &n, uint8_t *&out,
                      size_t &outlen) {
  char text[kRomanMost];
  char alone[kRomanMost];
  if (d.convention != LatinConvention::neutral) {
    const int a = convention_form(d.convention, n.prev, c, kNoChar, alone);
    if (a >= 0) {
      const int len = convention_form(d.convention, n.prev, c, n.next, text);
      return put_fitted(d, c, n, alone, a, text, len, out, outlen);
    }
  }
  // A close equivalent serves only when the target holds all of it.
  const Equivalent e = find_equivalent(c);
  if (e.length) {
    const Outcome o = replace(
        d, out, outlen,
        [&](Replacement &r) {
          r.written = true;
          r.put_chars(e.chars, e.length);
        },
        true);
    if (o != Outcome::failed) return o;
  }
  const int len = romanize(n.prev, c, n.next, text);
  if (romanization_needs_next(c))
    return put_fitted(d, c, n, alone, romanize(n.prev, c, kNoChar, alone), text, len, out,
                      outlen);
  return len >= 0 ? put_ascii(d, text, len, out, outlen) : Outcome::failed;
}

// Writes the deferred romanization, now that NEXT is known.
Outcome write_deferred(Descriptor &d, char32_t next, uint8_t *&out, size_t &outlen) {
  const char32_t c = d.deferred;
  Neighbours n;
  n.prev = d.deferred_prev;
  n.next = next;
  d.deferred = kNoChar;
  const Outcome o = transliterate(d, c, n, out, outlen);
  if (o == Outcome::no_room || o == Outcome::no_memory) d.deferred = c;
  return o;
}

// A character C that the target cannot hold, between the characters of AROUND.
Outcome handle_unencodable(Descriptor &d, char32_t c, const Neighbours &around, uint8_t *&out,
                           size_t &outlen) {
  const chset_fallbacks &f = d.fallbacks;
  Outcome o = Outcome::failed;
  if (d.translit) {
    o = transliterate(d, c, around, out, outlen);
    if (o != Outcome::failed) return o;
  }
  if (f.wc_to_mb_fallback && (d.wide_source || !f.uc_to_mb_fallback))
    o = replace(d, out, outlen, [&](Replacement &r) {
      f.wc_to_mb_fallback(static_cast<wchar_t>(c), write_bytes, &r, f.data);
    });
  else if (f.uc_to_mb_fallback)
    o = replace(d, out, outlen, [&](Replacement &r) {
      f.uc_to_mb_fallback(c, write_bytes, &r, f.data);
    });
  if (o == Outcome::failed && d.discard) o = Outcome::handled;
  return o;
}

// The characters that the decoder holds back in STATE, into HELD, left in
// STATE; their count.
size_t peek_held(const Codec &from, const CodecState &state, char32_t *held) {
  if (!from.decode_end) return 0;
  CodecState copy = state;
  return from.decode_end(copy, from.data, held, kMaxHeldChars);
}

// Whether the decoder holds characters back in STATE.
bool holds_back(const Codec &from, const CodecState &state) {
  char32_t held[kMaxHeldChars];
  return peek_held(from, state, held) > 0;
}

// Decoding again up to invalid bytes leaves the characters before them that
// the decoder holds back for the bytes after them held; but the invalid
// bytes at IN (LEN of them) decided them, and they were taken: STATE goes
// on past them, to where the invalid bytes begin.
void release_held(const Codec &from, CodecState &state, const uint8_t *in, size_t len) {
  char32_t held[kMaxHeldChars];
  const size_t n = peek_held(from, state, held);
  if (n) from.decode(state, from.data, in, len, held, nullptr, n);
}

// Forgets what a failed flush kept of the held characters: a call with
// input or a reset gives them up.
void forget_ending(Descriptor &d) {
  d.ending_count = d.ending_next = 0;
  d.held_failed = false;
}

size_t fail(int err) {
  errno = err;
  return static_cast<size_t>(-1);
}

// The encoder back to its initial state.  An output that continues a text
// begun elsewhere has what a text holds only at its start (a byte-order
// mark, a header) already: the encoder is told so, and the bytes are
// dropped.
void restart_encoder(Descriptor &d) {
  d.encoder = CodecState{};
  mark_started(d);
}

// The characters that the decoder held back at the end of the input go to
// the encoder as any others do (the hooks see them, discard mode and the
// fallbacks apply), each written whole or not at all.  A flush that fails on
// one of them keeps it and those after it for the next flush (with more
// room, discard mode switched on, other fallbacks); a call with input, or a
// reset, gives them up.  Returns the irreversible conversions, or SIZE_MAX
// with errno.
size_t write_ending(Descriptor &d, uint8_t *&out, size_t &outlen) {
  size_t irreversible = 0;
  while (d.ending_next < d.ending_count) {
    const char32_t c = d.ending[d.ending_next];
    const EncodeResult er = d.to->encode(d.encoder, d.to->data, &c, 1, out, outlen);
    out += er.written;
    outlen -= er.written;
    if (er.status == EncodeStatus::no_room) return fail(E2BIG);
    if (er.status == EncodeStatus::unencodable) {
      Neighbours around;
      around.prev = d.translit_prev;
      if (d.ending_next + 1 < d.ending_count) around.next = d.ending[d.ending_next + 1];
      const Outcome o = handle_unencodable(d, c, around, out, outlen);
      if (o != Outcome::handled) return fail(error_of(o));
      irreversible++;
    }
    run_hooks(d, &c, 1);
    d.translit_prev = c;
    d.ending_next++;
  }
  d.ending_count = d.ending_next = 0;
  return irreversible;
}

// The held characters first; then the output side is returned to its
// initial state, also when the input was left inside a sequence (EINVAL):
// what was converted before it reads as written.  The input side then stays
// as it was.
size_t flush(Descriptor &d, char **outbuf, size_t *outbytesleft) {
  auto *out = reinterpret_cast<uint8_t *>(*outbuf);
  size_t outlen = *outbytesleft;
  auto commit = [&] {
    *outbuf = reinterpret_cast<char *>(out);
    *outbytesleft = outlen;
  };
  if (d.from->decode_end && d.ending_next == d.ending_count) {
    d.ending_count = static_cast<uint8_t>(d.from->decode_end(d.decoder, d.from->data, d.ending, kMaxHeldChars));
    d.ending_next = 0;
    if (d.held_failed) d.ending_count = 0;
  }
  d.held_failed = false;
  if (d.deferred != kNoChar) {
    const char32_t next = d.ending_next < d.ending_count ? d.ending[d.ending_next] : kNoChar;
    const Outcome o = write_deferred(d, next, out, outlen);
    if (o == Outcome::no_room || o == Outcome::no_memory) return fail(error_of(o));
    commit();
  }
  const size_t irreversible = write_ending(d, out, outlen);
  commit();
  if (irreversible == SIZE_MAX) return irreversible;
  d.translit_prev = kNoChar;
  if (d.to->encode_flush) {
    size_t w = d.to->encode_flush(d.encoder, d.to->data, out, outlen);
    if (w == SIZE_MAX) return fail(E2BIG);
    *outbuf += w;
    *outbytesleft -= w;
  }
  restart_encoder(d);
  if (d.from->decode_finish && !d.from->decode_finish(d.decoder, d.from->data)) return fail(EINVAL);
  d.decoder = CodecState{};
  return irreversible;
}

size_t convert(Descriptor &d, const char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
  const uint8_t *in = reinterpret_cast<const uint8_t *>(*inbuf);
  size_t inlen = *inbytesleft;
  uint8_t *out = outbuf && *outbuf ? reinterpret_cast<uint8_t *>(*outbuf) : nullptr;
  size_t outlen = out ? *outbytesleft : 0;
  const Codec &from = *d.from;
  const Codec &to = *d.to;
  size_t irreversible = 0;
  int err = 0;
  char32_t chars[kBlock];
  char32_t scratch[kBlock];
  const DecodeFn decode_block = block_decoder(from);
  const EncodeFn encode_block = block_encoder(to);
  const LengthFn lengths = input_lengths(from);
  const size_t widest = out ? max_output(to) : 0;
  // With runs converted straight, the blocks between them are short, so that
  // the next run is soon found again.
  const bool direct = d.direct.run && out && fast_paths() && !d.wide_source && !d.wide_target;
  const bool copy_blocks = out && encodes_as_read(from, to);
  size_t block = kBlock;
  Held held{chars};
  // What a failed flush held back belongs to the text that ended there.
  forget_ending(d);

  // A romanization that waited for this call's first character.
  if (d.deferred != kNoChar && out && inlen > 0) {
    CodecState peek = d.decoder;
    char32_t next = kNoChar;
    const DecodeResult p = from.decode(peek, from.data, in, inlen, &next, nullptr, 1);
    if (p.produced || p.status == DecodeStatus::invalid) {
      const Outcome o = write_deferred(d, p.produced ? next : kNoChar, out, outlen);
      if (o == Outcome::no_room || o == Outcome::no_memory) return fail(error_of(o));
    }
  }

  while (inlen > 0) {
    if (direct && initial(d.decoder) && initial(d.encoder)) {
      const DirectRun r = d.direct.run(in, inlen, out, outlen, d.direct);
      show_direct_run(d, r, in, out, held);
      if (d.translit && r.consumed) d.translit_prev = last_of_run(d, r, in, out);
      in += r.consumed;
      inlen -= r.consumed;
      out += r.written;
      outlen -= r.written;
      if (inlen == 0) break;
      block = r.consumed >= 16 ? 32 : kBlock;
    }
    if (held.n > kHeldMost) held.show(d);
    char32_t *const block_chars = chars + held.n;
    const CodecState block_state = d.decoder;
    const uint8_t *const block_in = in;
    size_t cap = block < kBlock - held.n ? block : kBlock - held.n;
    if (widest && outlen / widest < cap) cap = outlen / widest ? outlen / widest : 1;
    DecodeResult dr = decode_block(d.decoder, from.data, in, inlen, block_chars, nullptr, cap);
    const CodecState block_end_state = d.decoder;

    // Encode the block.  Each character that stops the encoder is located by
    // decoding again, from the last such place, the characters before it:
    // where that stops, and the decoder state there, is where it begins.  (A
    // code that stands for two characters begins both at the same byte, with
    // different states, so the state comes from the decoder itself.)
    size_t done = 0;                // characters of the block taken
    size_t shown = 0;               // ...and of those, the ones for the hooks
    size_t at = 0;                  // the input offset where character DONE begins...
    CodecState cursor = block_state;  // ...and the decoder state there
    bool stopped = false;
    while (true) {
      EncodeResult er;
      if (copy_blocks && done == 0 && dr.consumed <= outlen) {
        std::memcpy(out, in, dr.consumed);
        er = {dr.produced, dr.consumed, EncodeStatus::ok};
      } else {
        er = encode_block(d.encoder, to.data, block_chars + done, dr.produced - done, out, outlen);
      }
      shown += er.consumed;
      out += er.written;
      outlen -= er.written;
      if (er.status == EncodeStatus::ok) break;
      d.decoder = cursor;
      if (er.consumed && lengths)
        at += lengths(block_chars + done, er.consumed);
      else if (er.consumed)
        at += decode_block(d.decoder, from.data, in + at, inlen - at, scratch, nullptr, er.consumed)
                  .consumed;
      done += er.consumed;
      if (er.status == EncodeStatus::no_room) {
        err = E2BIG;
        stopped = true;
        break;
      }
      // The character on its own, for its length and the state after it.
      const CodecState before = d.decoder;
      size_t own_start[1];
      DecodeResult one = from.decode(d.decoder, from.data, in + at, inlen - at, scratch, own_start, 1);
      Neighbours around;
      if (d.translit) {
        around.prev = done ? block_chars[done - 1] : d.translit_prev;
        const size_t after = at + one.consumed;
        if (done + 1 < dr.produced) {
          around.next = block_chars[done + 1];
        } else if (after < inlen) {
          CodecState peek = d.decoder;
          const DecodeResult p =
              from.decode(peek, from.data, in + after, inlen - after, &around.next, nullptr, 1);
          if (!p.produced) around.next = kNoChar;
          around.next_known = p.produced || p.status == DecodeStatus::invalid;
        } else {
          around.next_known = false;
        }
      }
      Outcome o = handle_unencodable(d, block_chars[done], around, out, outlen);
      if (o != Outcome::handled) {
        d.decoder = before;
        if (o == Outcome::failed && own_start[0] > 0) {
          // The call stops at the character's own bytes: the shift sequences
          // or byte-order mark in front of it are consumed.
          from.decode(d.decoder, from.data, in + at, own_start[0], scratch, nullptr, 1);
          at += own_start[0];
        }
        err = error_of(o);
        d.held_failed = err != E2BIG && holds_back(from, d.decoder);
        stopped = true;
        break;
      }
      shown++;
      irreversible++;
      at += one.consumed;
      done++;
      cursor = d.decoder;
      if (done == dr.produced) break;
    }
    held.n += shown;
    if (stopped) {
      if (d.translit && done) d.translit_prev = block_chars[done - 1];
      in += at;
      inlen -= at;
      break;
    }
    d.decoder = block_end_state;
    if (d.translit && dr.produced) d.translit_prev = block_chars[dr.produced - 1];

    in += dr.consumed;
    inlen -= dr.consumed;
    if (dr.status == DecodeStatus::ok) continue;
    if (dr.status == DecodeStatus::incomplete) {
      err = EINVAL;
      break;
    }
    Outcome o = handle_invalid(d, in, dr.invalid_length, out, outlen);
    if (o != Outcome::handled) {
      // The decoder stands after the invalid sequence; the call stops before
      // it, so a stateful decoder goes back to the state at its first byte.
      if (from.stateful_decoder) {
        d.decoder = block_state;
        from.decode(d.decoder, from.data, block_in, dr.consumed, scratch, nullptr, kBlock);
        release_held(from, d.decoder, in, dr.invalid_length);
      }
      err = error_of(o);
      break;
    }
    irreversible++;
    in += dr.invalid_length;
    inlen -= dr.invalid_length;
    d.translit_prev = kNoChar;
  }

  held.show(d);
  *inbuf = reinterpret_cast<const char *>(in);
  *inbytesleft = inlen;
  if (outbuf && *outbuf) {
    *outbuf = reinterpret_cast<char *>(out);
    *outbytesleft = outlen;
  }
  return err ? fail(err) : irreversible;
}

}  // namespace

}  // namespace chset

using chset::Descriptor;

extern "C" {

libchset_t libchset_open(const char *tocode, const char *fromcode) {
  bool wide_target, wide_source;
  chset::NameSuffixes target_suffixes, source_suffixes;
  const chset::Codec *to = chset::resolve(tocode, wide_target, target_suffixes);
  // Suffixes on the source name have no meaning and are ignored.
  const chset::Codec *from = chset::resolve(fromcode, wide_source, source_suffixes);
  if (!to || !from) {
    errno = EINVAL;
    return reinterpret_cast<libchset_t>(-1);
  }
  auto *d = new (std::nothrow) Descriptor;
  if (!d) {
    errno = ENOMEM;
    return reinterpret_cast<libchset_t>(-1);
  }
  d->from = from;
  d->to = to;
  d->wide_source = wide_source;
  d->wide_target = wide_target;
  d->translit = target_suffixes.translit;
  // The convention of the locale's language, as it is at the time of the call.
  if (d->translit) d->convention = chset::latin_convention(std::setlocale(LC_CTYPE, nullptr));
  d->discard = target_suffixes.ignore;
  d->direct = chset::direct_pair(*from, *to);
  return d;
}

size_t libchset(libchset_t cd, const char **inbuf, size_t *inbytesleft, char **outbuf,
                size_t *outbytesleft) {
  Descriptor *d = chset::checked(cd);
  if (!d) return chset::fail(EBADF);
  if (inbuf == nullptr || *inbuf == nullptr) {
    if (outbuf == nullptr || *outbuf == nullptr) {
      d->decoder = chset::CodecState{};
      chset::restart_encoder(*d);
      d->translit_prev = d->deferred = chset::kNoChar;
      chset::forget_ending(*d);
      return 0;
    }
    return chset::flush(*d, outbuf, outbytesleft);
  }
  return chset::convert(*d, inbuf, inbytesleft, outbuf, outbytesleft);
}

int libchset_close(libchset_t cd) {
  Descriptor *d = chset::checked(cd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  d->magic = 0;
  delete d;
  return 0;
}

int libchsetctl(libchset_t cd, int request, void *argp) {
  Descriptor *d = chset::checked(cd);
  if (!d) {
    errno = EBADF;
    return -1;
  }
  switch (request) {
    case CHSET_GET_DISCARD_ILSEQ:
      if (!argp) break;
      *static_cast<int *>(argp) = d->discard ? 1 : 0;
      return 0;
    case CHSET_SET_DISCARD_ILSEQ:
      if (!argp) break;
      d->discard = *static_cast<const int *>(argp) != 0;
      return 0;
    case CHSET_SET_CONTINUED:
      if (!argp) break;
      d->continued = *static_cast<const int *>(argp) != 0;
      chset::mark_started(*d);
      return 0;
    case CHSET_SET_HOOKS:
      d->hooks = argp ? *static_cast<const chset_hooks *>(argp) : chset_hooks{};
      return 0;
    case CHSET_SET_FALLBACKS:
      d->fallbacks = argp ? *static_cast<const chset_fallbacks *>(argp) : chset_fallbacks{};
      return 0;
    case CHSET_SET_RUN_HOOK:
      d->run_hook = argp ? *static_cast<const chset_run_hook *>(argp) : chset_run_hook{};
      return 0;
    case CHSET_SET_UTF8_HOOK:
      d->utf8_hook = argp ? *static_cast<const chset_utf8_hook *>(argp) : chset_utf8_hook{};
      return 0;
  }
  errno = EINVAL;
  return -1;
}

}  // extern "C"
