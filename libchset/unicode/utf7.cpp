// UTF-7: ASCII characters written directly, every other character as UTF-16
// units in a modified base64 run that begins with '+'.
//
// Decoding accepts directly the characters of set D (letters, digits and
// ' ( ) , - . / : ?), of set O (! " # $ % & * ; < = > @ [ ] ^ _ ` { | }),
// space, tab, CR and LF; any other byte outside a base64 run is invalid.
// "+-" is '+'.  A run ends at the first byte that is not a base64 letter; a
// '-' ending it is absorbed.  At the end of a run the leftover bits (fewer
// than 6, completing no unit) must be zero; a partial unit, a lone surrogate
// or non-zero leftover bits are invalid.
//
// Encoding writes set D, space, tab, CR and LF directly, '+' outside a run as
// "+-", and everything else in base64.  A run is always closed with '-', when
// a direct character follows and when the output is flushed.
//
// The modified UTF-7 of IMAP mailbox names is the same machinery with other
// rules: runs begin with '&' ("&-" is '&'), the base64 letter 63 is ',' in
// place of '/', every printable ASCII character but '&' is direct and none
// other is, a run must end with '-' (also at the end of the input), and a run
// may not hold a printable ASCII character.
//
// A character inside a run does not begin on a byte: it is taken to begin
// just after the byte that completed the character before it, whose leftover
// bits the state holds.
//
// Decoder state: w[0] is 1 inside a base64 run (after at least one
// character of it), w[1] the leftover bits, w[2] their count (0, 2 or 4).
// Encoder state: the same three words for the run being written.
#include "unicode/codecs.h"

namespace chset {

namespace {

constexpr int8_t kNotBase64 = -1;

// One form of UTF-7: its shift byte, base64 alphabet and direct characters.
struct Utf7Form {
  uint8_t shift;            // opens a run; shift followed by '-' is the shift itself
  bool strict_runs;         // a run ends with '-' only and holds no direct character
  int8_t base64[128];       // the value of a base64 letter, or kNotBase64
  bool decode_direct[128];  // read directly outside a run
  bool encode_direct[128];  // written directly
  char letter[64];

  constexpr Utf7Form(bool imap) : shift(imap ? '&' : '+'), strict_runs(imap), base64{},
                                  decode_direct{}, encode_direct{}, letter{} {
    const char *alphabet = imap ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,"
                                : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 0; c < 128; c++) base64[c] = kNotBase64;
    for (int v = 0; v < 64; v++) {
      letter[v] = alphabet[v];
      base64[static_cast<unsigned char>(alphabet[v])] = static_cast<int8_t>(v);
    }
    if (imap) {
      for (int c = 0x20; c < 0x7F; c++) decode_direct[c] = encode_direct[c] = c != '&';
      return;
    }
    const char *set_d = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
    const char *set_o = "!\"#$%&*;<=>@[]^_`{|}";
    const char *spaces = " \t\r\n";
    for (const char *p = set_d; *p; p++) decode_direct[int(*p)] = encode_direct[int(*p)] = true;
    for (const char *p = spaces; *p; p++) decode_direct[int(*p)] = encode_direct[int(*p)] = true;
    for (const char *p = set_o; *p; p++) decode_direct[int(*p)] = true;
  }

  int base64_value(uint8_t b) const { return b < 128 ? base64[b] : kNotBase64; }
  bool is_decode_direct(uint8_t b) const { return b < 128 && decode_direct[b]; }
  // A unit that a strict run may not hold: printable ASCII, the shift byte
  // included.
  bool forbidden_in_run(uint32_t unit) const { return strict_runs && unit >= 0x20 && unit < 0x7F; }
};
constexpr Utf7Form kUtf7(false);
constexpr Utf7Form kUtf7Imap(true);

DecodeResult decode_utf7(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                         char32_t *out, size_t *start, size_t cap) {
  const Utf7Form &form = *static_cast<const Utf7Form *>(data);
  // The committed position and state: just after the last character (or
  // closed run); everything past it is still being read.
  size_t p = 0;
  bool run = state.w[0] != 0;
  uint32_t bits = state.w[1], nbits = state.w[2];
  // A high surrogate waiting for its low half, and the state just after it.
  uint32_t high = 0, high_bits = 0, high_nbits = 0;
  size_t high_end = 0;
  size_t i = 0, k = 0;

  auto commit = [&](size_t at) {
    p = at;
    state.w[0] = run ? 1 : 0;
    state.w[1] = run ? bits : 0;
    state.w[2] = run ? nbits : 0;
  };
  auto emit = [&](char32_t c) {
    if (start) start[k] = p;
    out[k++] = c;
  };
  // An invalid sequence from p to END; decoding goes on there in the state
  // given.
  auto invalid = [&](size_t end, bool in_run, uint32_t b, uint32_t nb) {
    state.w[0] = in_run ? 1 : 0;
    state.w[1] = in_run ? b : 0;
    state.w[2] = in_run ? nb : 0;
    return DecodeResult{p, k, DecodeStatus::invalid, static_cast<uint32_t>(end - p)};
  };

  while (k < cap) {
    if (!run) {
      if (i == inlen) break;
      const uint8_t b = in[i];
      if (b == form.shift) {
        if (i + 1 == inlen) return {p, k, DecodeStatus::incomplete, 0};
        const uint8_t next = in[i + 1];
        if (next == '-') {
          emit(b);
          commit(i + 2);
          i += 2;
        } else if (form.base64_value(next) == kNotBase64) {
          return invalid(i + 1, false, 0, 0);
        } else {
          run = true;
          bits = nbits = 0;
          i++;
        }
        continue;
      }
      if (!form.is_decode_direct(b)) return invalid(i + 1, false, 0, 0);
      emit(b);
      commit(++i);
      continue;
    }

    if (i == inlen) {
      if (i > p) {
        // A unit or a surrogate pair is unfinished: nothing of it is taken.
        return {p, k, DecodeStatus::incomplete, 0};
      }
      break;
    }
    const uint8_t b = in[i];
    const int v = form.base64_value(b);
    if (v != kNotBase64) {
      bits = bits << 6 | static_cast<uint32_t>(v);
      nbits += 6;
      i++;
      if (nbits < 16) continue;
      nbits -= 16;
      const uint32_t unit = bits >> nbits & 0xFFFF;
      bits &= (1u << nbits) - 1;
      if (high) {
        if (unit < 0xDC00 || unit > 0xDFFF) return invalid(high_end, true, high_bits, high_nbits);
        emit(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        commit(i);
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
        high_end = i;
        high_bits = bits;
        high_nbits = nbits;
      } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || form.forbidden_in_run(unit)) {
        return invalid(i, true, bits, nbits);
      } else {
        emit(unit);
        commit(i);
      }
      continue;
    }
    // The run ends at B.
    if (high) return invalid(high_end, true, high_bits, high_nbits);
    const size_t dash = b == '-' ? 1 : 0;
    if (nbits >= 6) return invalid(i + dash, false, 0, 0);  // a partial unit
    if (bits != 0) return invalid(i + 1, false, 0, 0);      // non-zero leftover bits
    if (form.strict_runs && !dash) return invalid(i + 1, false, 0, 0);
    run = false;
    i += dash;
    commit(i);
  }
  return {p, k, DecodeStatus::ok, 0};
}

// A run may end at the end of the input only on zero leftover bits, and a
// strict one not at all.
bool decode_finish_utf7(const CodecState &state, const void *data) {
  const Utf7Form &form = *static_cast<const Utf7Form *>(data);
  return state.w[0] == 0 || (state.w[1] == 0 && !form.strict_runs);
}

EncodeResult encode_utf7(CodecState &state, const void *data, const char32_t *in, size_t n,
                         uint8_t *out, size_t cap) {
  const Utf7Form &form = *static_cast<const Utf7Form *>(data);
  bool run = state.w[0] != 0;
  uint32_t bits = state.w[1], nbits = state.w[2];
  size_t w = 0, i = 0;
  auto save = [&] {
    state.w[0] = run ? 1 : 0;
    state.w[1] = run ? bits : 0;
    state.w[2] = run ? nbits : 0;
  };
  for (; i < n; i++) {
    const char32_t c = in[i];
    // The shift byte is written as itself and '-', outside a run; a strict
    // run is closed for it, since it may not hold it.
    const bool shift_pair = c == form.shift && (!run || form.strict_runs);
    if ((c < 128 && form.encode_direct[c]) || shift_pair) {
      const size_t need = (run ? (nbits ? 2 : 1) : 0) + (shift_pair ? 2 : 1);
      if (cap - w < need) break;
      if (run) {
        if (nbits) out[w++] = static_cast<uint8_t>(form.letter[bits << (6 - nbits) & 0x3F]);
        out[w++] = '-';
        run = false;
        bits = nbits = 0;
      }
      out[w++] = static_cast<uint8_t>(c);
      if (shift_pair) out[w++] = '-';
      continue;
    }
    if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) {
      save();
      return {i, w, EncodeStatus::unencodable};
    }
    uint32_t units[2];
    size_t count = 1;
    units[0] = c;
    if (c > 0xFFFF) {
      units[0] = 0xD800 + ((c - 0x10000) >> 10);
      units[1] = 0xDC00 + ((c - 0x10000) & 0x3FF);
      count = 2;
    }
    const size_t need = (run ? 0 : 1) + (nbits + 16 * count) / 6;
    if (cap - w < need) break;
    if (!run) {
      out[w++] = form.shift;
      run = true;
      bits = nbits = 0;
    }
    for (size_t u = 0; u < count; u++) {
      bits = bits << 16 | units[u];
      nbits += 16;
      while (nbits >= 6) {
        nbits -= 6;
        out[w++] = static_cast<uint8_t>(form.letter[bits >> nbits & 0x3F]);
      }
      bits &= (1u << nbits) - 1;
    }
  }
  save();
  return {i, w, i < n ? EncodeStatus::no_room : EncodeStatus::ok};
}

size_t encode_flush_utf7(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  const Utf7Form &form = *static_cast<const Utf7Form *>(data);
  if (state.w[0] == 0) return 0;
  const uint32_t bits = state.w[1], nbits = state.w[2];
  const size_t need = nbits ? 2 : 1;
  if (cap < need) return SIZE_MAX;
  size_t w = 0;
  if (nbits) out[w++] = static_cast<uint8_t>(form.letter[bits << (6 - nbits) & 0x3F]);
  out[w++] = '-';
  state = CodecState{};
  return w;
}

}  // namespace

const Codec utf7_codec = {decode_utf7, decode_finish_utf7, encode_utf7, encode_flush_utf7, &kUtf7,
                          true};
const Codec utf7_imap_codec = {decode_utf7,       decode_finish_utf7, encode_utf7,
                               encode_flush_utf7, &kUtf7Imap,         true};

}  // namespace chset
