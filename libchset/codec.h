// What every codec provides to the conversion loop.
//
// A codec is a decoder (bytes -> Unicode scalar values) and an encoder
// (scalar values -> bytes).  Codecs only classify: they never call back, never
// allocate and never touch errno.  The descriptor's loop (descriptor.cpp)
// applies hooks, fallbacks and discard mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chset {

// The state of one direction of one descriptor.  All zero is the initial
// state of every codec; a reset is a zero fill.  Codecs give the words their
// own meaning (shift state, pending byte-order mark, leftover bits...).
struct CodecState {
  uint32_t w[4];
};

enum class DecodeStatus : uint8_t {
  ok,          // the output is full, or the whole input was consumed
  invalid,     // an invalid sequence of invalid_length bytes at in + consumed
  incomplete,  // the input ends inside a character or shift sequence at in + consumed
};

struct DecodeResult {
  size_t consumed;          // bytes consumed: whole characters and shift sequences
  size_t produced;          // scalar values written
  DecodeStatus status;
  uint32_t invalid_length;  // with invalid: the length of the maximal invalid subpart (>= 1)
};

// Decodes from IN (INLEN bytes) into OUT (room for CAP >= 1 values).
// On return exactly one holds: the whole input is consumed (ok); OUT is full
// (ok), and nothing after the last character has been consumed; an invalid
// sequence is reported at in + consumed (everything before it decoded); the
// input ends inside a sequence at in + consumed (nothing of it consumed).
// Whether bytes are incomplete or invalid never depends on where the input
// is cut: bytes that the encoding's byte syntax lets continue (a lead byte,
// also of a row without characters; the start of an escape sequence) are
// incomplete at the end of the input, and a sequence reported invalid has
// the same length however much input follows.
// When START is not null, START[k] receives the offset of character k's own
// first byte, past the shift sequences or byte-order mark in front of it:
// decoding again from the same initial state with the input cut at START[k]
// consumes all of it and leaves the state in which character k begins (for
// the second character of a code that stands for two, the code's offset).
// With invalid, STATE is the state after the invalid sequence, from which
// decoding goes on at in + consumed + invalid_length; with incomplete, the
// state at in + consumed.  An input of INLEN 0 is consumed as a whole.
// Only scalar values are produced: no surrogates, nothing above U+10FFFF.
using DecodeFn = DecodeResult (*)(CodecState &state, const void *data, const uint8_t *in,
                                  size_t inlen, char32_t *out, size_t *start, size_t cap);

// At the end of the input: true when the decoder may stop in STATE, false
// when it is left inside a sequence that cannot end there.  Null means always.
using DecodeFinishFn = bool (*)(const CodecState &state, const void *data);

enum class EncodeStatus : uint8_t {
  ok,           // all characters were encoded
  unencodable,  // in[consumed] cannot be represented in the target
  no_room,      // the output of in[consumed] does not fit
};

struct EncodeResult {
  size_t consumed;  // characters encoded
  size_t written;   // bytes written
  EncodeStatus status;
};

// Encodes IN (N scalar values) into OUT (CAP bytes).  A character's output,
// shift sequences included, is written whole or not at all; STATE always
// describes the output up to the last character written.  An encoder whose
// code for a character depends on the characters after it (a letter and
// the mark that joins it into one code) may hold the last characters of IN
// back in STATE: they count as consumed, and the next call, or the flush,
// writes them.
using EncodeFn = EncodeResult (*)(CodecState &state, const void *data, const char32_t *in,
                                  size_t n, uint8_t *out, size_t cap);

// Writes the characters that the encoder holds back and the bytes that
// return the output to the initial shift state, and leaves STATE initial,
// but for the mark that EncodeStartFn's bytes have been written (they stand
// once at the start of a text; a reset forgets them).  Returns the count
// written, or SIZE_MAX (nothing written, STATE unchanged) when they do not
// fit in CAP.  Null means the encoder has no shift states and holds
// nothing.
using EncodeFlushFn = size_t (*)(CodecState &state, const void *data, uint8_t *out, size_t cap);

// Writes what the encoder puts out before its first character (a byte-order
// mark, ISO-2022-KR's header) when it has not done so since its state was
// initial, so that bytes already in the encoding may follow.  Returns the
// count written, or SIZE_MAX (nothing written, STATE unchanged) when they do
// not fit in CAP.
// Null means the encoder puts out nothing of the kind.
using EncodeStartFn = size_t (*)(CodecState &state, const void *data, uint8_t *out, size_t cap);

// The most characters that a decoder holds back at a time.
inline constexpr size_t kMaxHeldChars = 4;

// At the end of the input: writes into OUT the characters that the decoder
// holds back because the bytes after them could still change them (a letter
// that a following tone mark or nukta would combine with), returns their
// count (at most kMaxHeldChars and at most CAP), and leaves STATE initial.
// Null for decoders that hold nothing.  A decoder that holds consumes the
// held bytes (they count in consumed) and keeps the character in STATE; its
// DecodeFinishFn (if any) accepts that state.  When a later call's byte
// decides, the held character (or the one it combines into) is that call's
// first output, at START offset 0; a byte that cannot follow it does not
// make it invalid: it comes out, and the byte is judged on its own.  Where
// the input is cut never changes the characters: one call and the end give
// the same as a call per byte and the end.
using DecodeEndFn = size_t (*)(CodecState &state, const void *data, char32_t *out, size_t cap);

struct Codec {
  DecodeFn decode;
  DecodeFinishFn decode_finish;  // may be null
  EncodeFn encode;
  EncodeFlushFn encode_flush;    // may be null
  const void *data;              // the codec's table or parameters
  bool stateful_decoder;         // decoder state may change between characters
  EncodeStartFn encode_start = nullptr;
  DecodeEndFn decode_end = nullptr;  // may be null
};

// How the encoding list groups encodings for a reader.
enum class Group : uint8_t { unicode, european, semitic, japanese, chinese, korean, other };

struct Encoding {
  const char *const *names;  // canonical name first, then the aliases; null-terminated
  const Codec *codec;
  Group group;
};

struct EncodingFamily {
  const Encoding *items;
  size_t count;
};

// The families that make up the registry, each defined beside its codecs.
extern const EncodingFamily unicode_family;   // unicode/encodings.cpp
extern const EncodingFamily latin1_family;    // latin1.cpp: ASCII, ISO-8859-1
extern const EncodingFamily sbcs_family;      // tables/sbcs_list.cpp (generated)
extern const EncodingFamily diacritic_family;  // tables/iso6937.cpp (generated)
extern const EncodingFamily japanese_family;  // cjk/japanese.cpp
extern const EncodingFamily chinese_family;   // cjk/chinese.cpp
extern const EncodingFamily korean_family;    // cjk/korean.cpp
extern const EncodingFamily gsm_family;       // gsm0338.cpp
extern const EncodingFamily iscii_family;     // iscii.cpp
extern const EncodingFamily ebcdic_dbcs_family;  // ebcdic/ebcdic_dbcs.cpp: SO/SI EBCDIC
extern const EncodingFamily gb2312_gl_family;    // cjk/gb2312_gl.cpp: IBM5478
extern const EncodingFamily ibm_euc_family;      // cjk/ibm_euc.cpp: IBM's EUC and Korean code pages
extern const EncodingFamily tcvn_family;         // tables/tcvn5712.cpp (generated)
extern const EncodingFamily lmbcs_family;        // lmbcs.cpp: LMBCS-1
extern const EncodingFamily tscii_family;        // tables/tscii.cpp (generated)

// The platform's wide characters: UCS-4 in machine order (unicode/ucs4.cpp).
extern const Codec wchar_codec;

}  // namespace chset
