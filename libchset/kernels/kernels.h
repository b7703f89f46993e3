// Bulk kernels of the conversion loop: tight loops for the common cases that
// give byte for byte what the codecs' own step functions give, and hand the
// first byte they are not sure of back to the codec.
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
// sixteen characters a step with AVX2, four or eight with SSSE3.  The best
// of them is utf8_vector_encoder().
EncodeFn utf8_encoder_avx2();
EncodeFn utf8_encoder_ssse3();
// Decodes UTF-8 made of ASCII, two- and three-byte sequences from IN,
// sixteen bytes at a time where the processor allows (null where it does
// not), up to the first window of other bytes; returns the bytes taken and
// sets PRODUCED.  It reads 18 bytes and writes up to 16 values a window: it
// takes a window only while INLEN >= 18 and CAP >= 16.
using Utf8WindowDecoder = size_t (*)(const uint8_t *in, size_t inlen, char32_t *out, size_t cap,
                                     size_t &produced);
Utf8WindowDecoder utf8_window_decoder();
// The bulk decoder of ISO-8859-1 when FROM is it, else null.
DecodeFn latin1_block_decoder(const Codec &from);

// The output bytes of each ASCII character when runs of ASCII may be copied
// straight from a FROM input to a TO output (1, or 2 for UTF-16LE), else 0.
// The copy is valid at a character boundary where both states are initial.
uint8_t ascii_copy_unit(const Codec &from, const Codec &to);

// Whether the encoder of TO writes again exactly the bytes that the decoder
// of FROM read, for whatever the decoder produces (UTF-8 to UTF-8: the
// decoder takes well-formed sequences only, each the one encoding of its
// character).  The loop then copies a decoded block's bytes instead of
// encoding its characters.
bool encodes_as_read(const Codec &from, const Codec &to);

// The length of the run of ASCII bytes at IN, looking at N bytes at most.
size_t ascii_run(const uint8_t *in, size_t n);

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
