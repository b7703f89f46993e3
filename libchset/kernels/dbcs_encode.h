// Bulk encoding with the two-stage tables of the East Asian codecs.
//
// For encodings whose ASCII is ASCII, whose other characters have codes of
// one to three bytes in a DbcsTable, and maybe codes of one to four bytes of
// another kind for what the table lacks: text is encoded a piece at a time
// into a scratch buffer, and a piece is copied to the output only when it
// fits whole, so that nothing is written past what is reported.  The codec's
// own loop takes over at the first character without a code or where the
// output fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cjk/dbcs.h"

namespace chset {

constexpr size_t kDbcsPiece = 128;  // characters per scratch piece
// Room for a piece's bytes and the vector stores' slack.
constexpr size_t kDbcsScratch = 4 * kDbcsPiece + 32;

// The code (big-endian, 1 to 4 bytes; a four-byte one begins with a byte
// of 0x80 or more) of a character that the table lacks, or 0.
using DbcsExtraFn = uint32_t (*)(char32_t c);

// Encodes IN[0..N) (N <= kDbcsPiece) into SCRATCH (kDbcsScratch bytes) up to
// the first character that is not ASCII and has no code in TABLE nor from
// EXTRA (which may be null); returns the characters taken, and the bytes in
// BYTES.
using DbcsPieceFn = size_t (*)(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in,
                               size_t n, uint8_t *scratch, size_t &bytes);
size_t dbcs_piece_scalar(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in, size_t n,
                         uint8_t *scratch, size_t &bytes);
// Sixteen or eight characters a step with AVX2; null where the processor
// lacks it.
DbcsPieceFn dbcs_piece_avx2();
// The best piece encoder there is.
DbcsPieceFn dbcs_piece_encoder();

struct DbcsRun {
  size_t taken;    // characters encoded
  size_t written;  // bytes written to the output
};

// Whole pieces of IN[0..N) encoded into OUT (room CAP) while they fit and
// while their characters have codes: the run stops at the first character
// without a code, or before the piece that would not fit.  Nothing at all
// when fast paths are off.
DbcsRun dbcs_encode_pieces(const DbcsTable &table, DbcsExtraFn extra, const char32_t *in,
                           size_t n, uint8_t *out, size_t cap);

}  // namespace chset
