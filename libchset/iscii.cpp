// ISCII in its nine script forms.  Bytes below 0xA0 are ASCII and the C1
// controls; 0xA0 and above read in the current script, which starts as the
// encoding's own and is switched by ATR (0xEF) and a script code, back to
// the encoding's own by ATR 0x40 and at each CR and LF.  ATR before
// 0x21..0x3F (a display attribute) reads as nothing.  EXT (0xF0) and the
// byte after it are one code.  INV (0xD9) reads as U+200D, but as a space
// before a halant.
//
// Some bytes read otherwise before a certain byte (a letter before the
// nukta 0xE9, a halant before a second halant or the nukta, the danda
// before a second danda, a Gurmukhi letter before the bindi 0xA2, which
// then reads as a tippi): the decoder holds such a byte, consumed, until
// the next byte decides, and at the end of the input hands it over through
// decode_end.
//
// Decoder state: w[0] the current script + 1 (0: the encoding's own); w[1]
// the held byte (0: none); w[2] how many characters of the pair that the
// held byte makes with the byte at the input are written already.
// Encoder state: w[0] the script a reader is in + 1 (0: the encoding's
// own); w[1] 1 after a halant.
#include "iscii.h"

#include <algorithm>

#include "codec.h"

namespace chset {

namespace {

constexpr uint8_t kInv = 0xD9, kHalant = 0xE8, kNukta = 0xE9, kDanda = 0xEA, kAtr = 0xEF,
                  kExt = 0xF0;
constexpr size_t kScripts = 9;

// The script that each ATR code 0x42..0x4B selects (0x46, Assamese, is
// written in the Bengali script).
constexpr uint8_t kAtrScript[10] = {0, 1, 5, 6, 1, 4, 7, 8, 3, 2};

struct IsciiEncoding {
  uint8_t script;  // the encoding's own
};

const IsciiEncoding *encoding_of(const void *data) {
  return static_cast<const IsciiEncoding *>(data);
}

const IsciiPair *find_pair(const IsciiScript &s, uint8_t first, uint8_t second) {
  const IsciiPair *end = s.pairs + s.pair_count;
  const IsciiPair *p = std::lower_bound(s.pairs, end, first * 256 + second,
                                        [](const IsciiPair &x, unsigned key) {
                                          return x.first * 256u + x.second < key;
                                        });
  return p != end && p->first == first && p->second == second ? p : nullptr;
}

size_t pair_length(const IsciiPair &p) { return p.out[1] == 0 ? 1 : p.out[2] == 0 ? 2 : 3; }

bool holds(const IsciiScript &s, uint8_t b) {
  return b >= 0xA0 && (s.holds[(b - 0xA0) / 32] >> ((b - 0xA0) % 32) & 1);
}

// The character that the held byte HELD reads as when no pair takes it.
char32_t held_alone(const IsciiScript &s, uint8_t held) {
  return held == kInv ? 0x200D : s.decode[held - 0xA0];
}

DecodeResult decode_iscii(CodecState &state, const void *data, const uint8_t *in, size_t inlen,
                          char32_t *out, size_t *start, size_t cap) {
  const uint8_t own = encoding_of(data)->script;
  size_t script = state.w[0] ? state.w[0] - 1 : own;
  uint8_t held = static_cast<uint8_t>(state.w[1]);
  size_t held_at = 0;       // the held byte's offset (0 when an earlier call consumed it)
  uint32_t written = state.w[2];  // of the pair at the input, the characters written
  size_t i = 0, k = 0;
  DecodeStatus status = DecodeStatus::ok;
  uint32_t invalid_length = 0;
  auto put = [&](char32_t c, size_t at) {
    if (start) start[k] = at;
    out[k++] = c;
  };
  while (i < inlen && k < cap) {
    const IsciiScript &s = iscii_scripts[script];
    const uint8_t b = in[i];
    if (held) {
      if (held == kInv) {
        if (b != kHalant) {
          put(0x200D, held_at);
          held = 0;
          continue;
        }
        // INV and halant: a space and the halant, which is held in turn.
        // The two begin at INV, as a code for two characters does.
        put(0x20, held_at);
        held = kHalant;
        i++;
        continue;
      }
      if (const IsciiPair *p = find_pair(s, held, b)) {
        const size_t n = pair_length(*p);
        while (written < n && k < cap) put(p->out[written++], held_at);
        if (written < n) break;  // the rest of the pair in the next call
        written = 0;
        held = 0;
        i++;
        continue;
      }
      put(s.decode[held - 0xA0], held_at);
      held = 0;
      continue;
    }
    if (b < 0xA0) {
      if (b == '\n' || b == '\r') script = own;
      put(b, i++);
      continue;
    }
    if (b == kAtr || b == kExt) {
      if (i + 1 == inlen) {
        status = DecodeStatus::incomplete;
        break;
      }
      const uint8_t code = in[i + 1];
      if (b == kAtr) {
        if (code >= 0x42 && code <= 0x4B) {
          script = kAtrScript[code - 0x42];
        } else if (code == 0x40) {
          script = own;
        } else if (code < 0x21 || code > 0x3F) {
          // The other codes of the attribute range are scripts and modes
          // that no Unicode block holds: the two bytes are invalid.  Any
          // other byte is judged on its own.
          status = DecodeStatus::invalid;
          invalid_length = code >= 0x21 && code <= 0x4F ? 2 : 1;
          break;
        }
        i += 2;
        continue;
      }
      const IsciiPair *p = find_pair(s, kExt, code);
      if (!p) {
        status = DecodeStatus::invalid;
        invalid_length = code >= 0xA0 ? 2 : 1;
        break;
      }
      put(p->out[0], i);
      i += 2;
      continue;
    }
    if (b == kInv || holds(s, b)) {
      held = b;
      held_at = i++;
      continue;
    }
    const char32_t c = s.decode[b - 0xA0];
    if (!c) {
      status = DecodeStatus::invalid;
      invalid_length = 1;
      break;
    }
    put(c, i++);
  }
  state.w[0] = script == own ? 0 : static_cast<uint32_t>(script + 1);
  state.w[1] = held;
  state.w[2] = written;
  return {i, k, status, invalid_length};
}

size_t decode_end_iscii(CodecState &state, const void *data, char32_t *out, size_t cap) {
  const uint8_t own = encoding_of(data)->script;
  const uint8_t held = static_cast<uint8_t>(state.w[1]);
  size_t n = 0;
  // A pair cut short by the output is given up with the byte after it.
  if (held && cap && !state.w[2]) out[n++] = held_alone(iscii_scripts[state.w[0] ? state.w[0] - 1 : own], held);
  state = CodecState{};
  return n;
}

// Writes the ATR that selects SCRIPT when a reader is in another, then
// BYTES (one or two, the first in the high byte of two); false when they do
// not fit.
bool put_code(CodecState &state, size_t own, size_t script, uint16_t bytes, uint8_t *out,
              size_t cap, size_t &w) {
  const size_t current = state.w[0] ? state.w[0] - 1 : own;
  const size_t need = (script != current ? 2 : 0) + (bytes > 0xFF ? 2 : 1);
  if (cap - w < need) return false;
  if (script != current) {
    out[w++] = kAtr;
    out[w++] = iscii_scripts[script].atr_code;
    state.w[0] = script == own ? 0 : static_cast<uint32_t>(script + 1);
  }
  if (bytes > 0xFF) out[w++] = static_cast<uint8_t>(bytes >> 8);
  out[w++] = static_cast<uint8_t>(bytes);
  return true;
}

EncodeResult encode_iscii(CodecState &state, const void *data, const char32_t *in, size_t n,
                          uint8_t *out, size_t cap) {
  const size_t own = encoding_of(data)->script;
  size_t i = 0, w = 0;
  for (; i < n; i++) {
    const char32_t c = in[i];
    const bool after_halant = state.w[1] != 0;
    if (c <= 0xA0) {
      if (w == cap) return {i, w, EncodeStatus::no_room};
      out[w++] = static_cast<uint8_t>(c);
      if (c == '\n' || c == '\r') state.w[0] = 0;
      state.w[1] = 0;
      continue;
    }
    size_t script = state.w[0] ? state.w[0] - 1 : own;  // for the marks of no script
    uint16_t bytes = 0;
    if (c == 0x0964 || c == 0x0965) {
      // The danda and double danda of every script.
      bytes = c == 0x0964 ? kDanda : kDanda * 257;
    } else if (c == 0x200D) {
      // After a halant, the nukta makes the pair that reads as halant and
      // U+200D; elsewhere INV.
      bytes = after_halant ? kNukta : kInv;
    } else if (c == 0x200C) {
      // A second halant after a halant reads as halant and U+200C.
      if (!after_halant) return {i, w, EncodeStatus::unencodable};
      bytes = kHalant;
    } else if (c >= 0x0900 && c < 0x0900 + 0x80 * kScripts) {
      script = (c - 0x0900) >> 7;
      bytes = iscii_scripts[script].encode[c & 0x7F];
      if (!bytes) return {i, w, EncodeStatus::unencodable};
    } else {
      return {i, w, EncodeStatus::unencodable};
    }
    if (!put_code(state, own, script, bytes, out, cap, w)) return {i, w, EncodeStatus::no_room};
    state.w[1] = c >= 0x0900 && c < 0x0D80 && (c & 0x7F) == 0x4D;
  }
  return {i, w, EncodeStatus::ok};
}

// Back to the encoding's own script, so that what follows reads as written
// from the initial state.
size_t encode_flush_iscii(CodecState &state, const void *data, uint8_t *out, size_t cap) {
  size_t w = 0;
  if (state.w[0]) {
    if (cap < 2) return SIZE_MAX;
    out[w++] = kAtr;
    out[w++] = iscii_scripts[encoding_of(data)->script].atr_code;
  }
  state = CodecState{};
  return w;
}

// The decoder's state changes between characters, but an invalid sequence
// leaves it as it was before it, less a held byte that the invalid one hands
// over: the state after the invalid sequence is the one that a stop before it
// leaves, so the descriptor need not decode the bytes before it again (which
// would hold the handed-over byte once more).  Hence not stateful_decoder.
#define ISCII_CODEC(id, n) \
  const IsciiEncoding id##_data = {n}; \
  const Codec id##_codec = {decode_iscii,       nullptr, encode_iscii, encode_flush_iscii, \
                            &id##_data,         false,   nullptr,      decode_end_iscii};

ISCII_CODEC(devanagari, 0)
ISCII_CODEC(bengali, 1)
ISCII_CODEC(gurmukhi, 2)
ISCII_CODEC(gujarati, 3)
ISCII_CODEC(oriya, 4)
ISCII_CODEC(tamil, 5)
ISCII_CODEC(telugu, 6)
ISCII_CODEC(kannada, 7)
ISCII_CODEC(malayalam, 8)

// ICU's names of each converter first after ours.
const char *const devanagari_names[] = {"ISCII-DEVANAGARI", "ISCII,version=0", "x-ISCII91",
                                        "x-iscii-de", "windows-57002", "iscii-dev", "ibm-4902",
                                        nullptr};
const char *const bengali_names[] = {"ISCII-BENGALI", "ISCII,version=1", "x-iscii-be",
                                     "windows-57003", "iscii-bng", "windows-57006", "x-iscii-as",
                                     "ISCII-ASSAMESE", nullptr};
const char *const gurmukhi_names[] = {"ISCII-GURMUKHI", "ISCII,version=2", "x-iscii-pa",
                                      "windows-57011", "iscii-gur", "ISCII-PUNJABI", nullptr};
const char *const gujarati_names[] = {"ISCII-GUJARATI", "ISCII,version=3", "x-iscii-gu",
                                      "windows-57010", "iscii-guj", nullptr};
const char *const oriya_names[] = {"ISCII-ORIYA", "ISCII,version=4", "x-iscii-or",
                                   "windows-57007", "iscii-ori", "ISCII-ODIA", nullptr};
const char *const tamil_names[] = {"ISCII-TAMIL", "ISCII,version=5", "x-iscii-ta",
                                   "windows-57004", "iscii-tml", nullptr};
const char *const telugu_names[] = {"ISCII-TELUGU", "ISCII,version=6", "x-iscii-te",
                                    "windows-57005", "iscii-tlg", nullptr};
const char *const kannada_names[] = {"ISCII-KANNADA", "ISCII,version=7", "x-iscii-ka",
                                     "windows-57008", "iscii-knd", nullptr};
const char *const malayalam_names[] = {"ISCII-MALAYALAM", "ISCII,version=8", "x-iscii-ma",
                                       "windows-57009", "iscii-mlm", nullptr};

const Encoding encodings[] = {
    {devanagari_names, &devanagari_codec, Group::other},
    {bengali_names, &bengali_codec, Group::other},
    {gurmukhi_names, &gurmukhi_codec, Group::other},
    {gujarati_names, &gujarati_codec, Group::other},
    {oriya_names, &oriya_codec, Group::other},
    {tamil_names, &tamil_codec, Group::other},
    {telugu_names, &telugu_codec, Group::other},
    {kannada_names, &kannada_codec, Group::other},
    {malayalam_names, &malayalam_codec, Group::other},
};

}  // namespace

const EncodingFamily iscii_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
