// Bulk kernels of the conversion loop: tight loops for the common cases that
// give byte for byte what the codecs' own step functions give, and hand the
// first byte they are not sure of back to the codec.
//
// Which vector kernels run is decided once, by kernels/cpu.h: below, "where
// the processor has (or lacks) them" means where the level it decides
// allows them (the processor's own, or a lower one asked for with
// CHSET_CPU).
#pragma once

#include "codec.h"

namespace chset {

// The decoder that the loop uses for FROM: a bulk kernel when there is one
// (and fast paths are on), the codec's own decoder otherwise.
DecodeFn block_decoder(const Codec &from);
// Likewise the encoder for TO.
EncodeFn block_encoder(const Codec &to);
// UTF-8 written from scalar values a character at a time, exactly as the
// codec writes it, and many at a time where the processor allows (null
// where it does not); the vector kernels leave every case but the plain
// ones to the scalar one.
EncodeResult encode_utf8_scalar(CodecState &state, const void *data, const char32_t *in, size_t n,
                                uint8_t *out, size_t cap);
EncodeFn utf8_vector_encoder();
// The vector kernels one by one, null where the processor lacks them:
// sixteen characters a step with AVX-512 or AVX2, four or eight with SSSE3.
// The best of them is utf8_vector_encoder().
EncodeFn utf8_encoder_avx512();
EncodeFn utf8_encoder_avx2();
EncodeFn utf8_encoder_ssse3();
// A run of vector windows of UTF-8 from IN (at a character boundary): the
// bytes taken, the values written (exactly those, nothing past them), and
// how many bytes past the end of the run no window is worth trying again
// (0: the run ended for want of input or room, not at bytes it cannot
// take).  Each window decoder says how many bytes it reads and how much
// room it wants for a window; it takes windows only while it has both.
struct Utf8WindowRun {
  size_t consumed;
  size_t produced;
  size_t skip;
};
using Utf8WindowDecoder = Utf8WindowRun (*)(const uint8_t *in, size_t inlen, char32_t *out,
                                            size_t cap);
// Sixteen-byte windows (SSSE3) of ASCII, two- and three-byte sequences that
// begin with a lead byte: they read 18 bytes and want room for 16 values.
// Null where the processor lacks them.
Utf8WindowDecoder utf8_windows_16();
// Thirty-two-byte windows (AVX2, BMI2) of ASCII, two- and three-byte
// sequences: they read 34 bytes and want room for one value, taking no
// more characters than there is room for.  Null where the processor lacks
// them.
Utf8WindowDecoder utf8_windows_32();
// The same windows writing UTF-16 code units (in the byte order of the
// machine), which stop, rather than store lane by lane, where fewer than
// eight units of room would be left past a window's.
using Utf8Utf16Windows = Utf8WindowRun (*)(const uint8_t *in, size_t inlen, uint16_t *out, size_t cap);
Utf8Utf16Windows utf8_utf16_windows_32();
// Sixty-four-byte windows (AVX-512 BW, VBMI, VBMI2) writing code units,
// which take every character of one to three bytes up to the first other
// one or the end of the input or room, and write nothing past them.  Null
// where the processor lacks them.
Utf8Utf16Windows utf8_utf16_windows_64();
// The same windows writing scalar values (they read no byte past the input
// and want room for one value).
Utf8WindowDecoder utf8_windows_64();
// The bulk UTF-8 decoder of each kind: the loop of scalar steps alone, with
// the sixteen-, thirty-two- or sixty-four-byte windows (null where the
// processor lacks them).  block_decoder takes the widest there is.
enum class Utf8Bulk : uint8_t { scalar, windows_16, windows_32, windows_64 };
DecodeFn utf8_bulk_decoder(Utf8Bulk kind);
// The bulk decoder of ISO-8859-1 when FROM is it, else null.
DecodeFn latin1_block_decoder(const Codec &from);

// Runs converted straight from input bytes to output bytes, for pairs that
// need no trip through the blocks of scalar values: ASCII copied (into
// UTF-16LE, each byte widened to a unit), well-formed UTF-8 copied into
// UTF-8 or written as UTF-16LE, UTF-16LE of the BMP written as UTF-8,
// runs between UTF-8 and a single-byte encoding whose bytes from FLOOR up
// are the characters of the same numbers (all of ISO-8859-1's), and runs of
// other single-byte encodings (CP1252, KOI8-R) into UTF-8 by the table of
// their upper half.  A run takes whole characters while there are input and
// output room, and stops before the first character it is not sure of,
// writing nothing past what it reports.  It is valid at a character
// boundary where both states are initial.
struct DirectRun {
  size_t consumed;
  size_t written;
};
struct DirectPair;
using DirectFn = DirectRun (*)(const uint8_t *in, size_t inlen, uint8_t *out, size_t outlen,
                               const DirectPair &pair);
// Where a run's characters are to be found, for the hooks.
enum class RunChars : uint8_t {
  input_bytes,   // each one byte of the input, the byte of its number (below U+0100)
  output_bytes,  // each one byte of the output, likewise
  utf8_input,    // the input, whole and well-formed UTF-8...
  utf8_input_utf16_output,  // ...each character also one UTF-16LE unit of the output
  utf16_input_utf8_output,  // each one UTF-16LE unit of the input; the output well-formed UTF-8
  utf8_output,   // the output, whole and well-formed UTF-8
};
struct DirectPair {
  DirectFn run = nullptr;  // null: no such runs for the pair
  unsigned floor = 0x100;
  RunChars chars = RunChars::input_bytes;
  // For a single-byte source: the character of each byte from 0x80 up (all
  // below U+10000 and no surrogates), kNoCharacter for a byte that is none.
  alignas(64) uint16_t upper[128] = {};
};
inline constexpr uint16_t kNoCharacter = 0xFFFF;
DirectPair direct_pair(const Codec &from, const Codec &to);
// The runs of each kind at each level: 0 without vectors, 1 with AVX2
// steps, 2 with AVX-512 steps (null where the processor lacks them).  The
// pairs take the highest there is; tests hold each against the codecs.
DirectFn latin_to_utf8_run(int level);
DirectFn utf8_to_latin_run(int level);
// UTF-16LE into UTF-8 with AVX2 steps (level 1) or AVX-512 steps (level 2),
// null where the processor lacks them (or at level 0).
DirectFn utf16le_to_utf8_run(int level);
// A single-byte encoding into UTF-8 by the table of its upper half (the
// pair's UPPER), sixty-four bytes a step with AVX-512 (BW, VBMI2); null
// where the processor lacks them, and at other levels than 2.
DirectFn sbcs_to_utf8_run(int level);

// Whether the encoder of TO writes again exactly the bytes that the decoder
// of FROM read, for whatever the decoder produces (UTF-8 to UTF-8: the
// decoder takes well-formed sequences only, each the one encoding of its
// character).  The loop then copies a decoded block's bytes instead of
// encoding its characters.
bool encodes_as_read(const Codec &from, const Codec &to);

// The length of the run of ASCII bytes at IN, looking at N bytes at most.
size_t ascii_run(const uint8_t *in, size_t n);
// The length of the longest prefix of IN[0..N) made of whole, well-formed
// UTF-8 characters (what the UTF-8 decoder takes before it stops); VECTORS:
// 32 bytes a step where the processor allows.
size_t utf8_valid_prefix(const uint8_t *in, size_t n, bool vectors = true);

// For a stateless decoder whose every character has one encoding, the
// bytes that the characters CHARS[0..N) were decoded from.  Null for other
// decoders.  The loop uses it to find where a character of a block begins
// without decoding the block again.
using LengthFn = size_t (*)(const char32_t *chars, size_t n);
LengthFn input_lengths(const Codec &from);

// The most bytes that the encoder of TO writes for one character, as far as
// the loop needs to know: it decodes no more characters at once than fit the
// output room at that many bytes each, so that a full output seldom stops a
// block in its middle.  A character that takes more (a shift sequence with
// it) is still handled right, only more slowly.  0: no limit.
size_t max_output(const Codec &to);

// Fast paths on or off, for the whole process (on at start).  With them off
// every conversion goes through the codecs' own functions: the fuzz target
// holds each fast path against that scalar path.
void set_fast_paths(bool on);
bool fast_paths();

}  // namespace chset
