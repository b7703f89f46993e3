// Decoding well-formed UTF-8 in bulk.  The loop handles ASCII bytes and the
// well-formed two-, three- and four-byte sequences that lie wholly in the
// input with a few compares each; at the first byte that is anything else
// (an ill-formed or cut-off sequence) it hands the rest of the input to the
// codec's own decoder, which reports it.  UTF-8 decoding keeps no state, so
// the results are exactly the codec's.  Text of ASCII, two- and three-byte
// characters goes to vector windows where the processor has them (64 bytes
// with AVX-512, 32 with AVX2, else 16 with SSSE3, chosen at run time); past
// bytes that the windows do not take, the scalar steps go on for a while
// before windows are tried again.
#include <atomic>
#include <cstring>

#include "kernels/kernels.h"
#include "unicode/codecs.h"

namespace chset {

namespace {

std::atomic<bool> fast_paths_on{true};

// KIND: which windows, if any, take text of ASCII, two- and three-byte
// characters a vector at a time.
template <Utf8Bulk kKind>
DecodeResult decode_utf8_bulk(CodecState &state, const void *data, const uint8_t *in,
                              size_t inlen, char32_t *out, size_t *start, size_t cap) {
  if (start) return utf8_codec.decode(state, data, in, inlen, out, start, cap);
  // The wider windows take ASCII too, and leave no room unused; the widest
  // read nothing past the input.
  constexpr bool wide = kKind == Utf8Bulk::windows_32 || kKind == Utf8Bulk::windows_64;
  constexpr size_t reads = kKind == Utf8Bulk::windows_64 ? 1 : wide ? 34 : 18, room = wide ? 1 : 16;
  static const Utf8WindowDecoder windows = kKind == Utf8Bulk::scalar       ? nullptr
                                           : kKind == Utf8Bulk::windows_64 ? utf8_windows_64()
                                           : wide                          ? utf8_windows_32()
                                                                           : utf8_windows_16();
  size_t i = 0, k = 0;
  size_t windows_from = 0;  // no window is tried before this offset
  while (k < cap && i < inlen) {
    const uint32_t b0 = in[i];
    const size_t left = inlen - i;
    // (Not at a byte that cannot begin a character the windows take: one
    // that the windows would not take either, a flaw most often.)
    if (kKind != Utf8Bulk::scalar && i >= windows_from && left >= reads && cap - k >= room &&
        ((wide && b0 < 0x80) || (b0 >= 0xC2 && b0 <= 0xEF))) {
      const Utf8WindowRun run = windows(in + i, left, out + k, cap - k);
      i += run.consumed;
      k += run.produced;
      // Past bytes that the windows do not take, the scalar steps go on for
      // a while rather than try them again at every character.
      windows_from = i + (run.skip ? run.skip : run.consumed == 0);
      if (run.consumed) continue;
    }
    if (b0 < 0x80) {
      // An ASCII run, eight at a time while both buffers allow.
      while (cap - k >= 8 && inlen - i >= 8) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        if (w & 0x8080808080808080ull) break;
        for (int j = 0; j < 8; j++) out[k + j] = in[i + j];
        i += 8;
        k += 8;
      }
      while (k < cap && i < inlen && in[i] < 0x80) out[k++] = in[i++];
      continue;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (left < 2) break;
      const uint32_t b1 = in[i + 1];
      if ((b1 & 0xC0) != 0x80) break;
      out[k++] = (b0 & 0x1F) << 6 | (b1 & 0x3F);
      i += 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      if (left < 3) break;
      const uint32_t b1 = in[i + 1], b2 = in[i + 2];
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) break;
      const uint32_t c = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;  // overlong, surrogate
      out[k++] = c;
      i += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (left < 4) break;
      const uint32_t b1 = in[i + 1], b2 = in[i + 2], b3 = in[i + 3];
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) break;
      const uint32_t c = (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) break;  // overlong, beyond Unicode
      out[k++] = c;
      i += 4;
    } else {
      break;
    }
  }
  if (k == cap || i == inlen) return {i, k, DecodeStatus::ok, 0};
  DecodeResult r = utf8_codec.decode(state, data, in + i, inlen - i, out + k, nullptr, cap - k);
  return {i + r.consumed, k + r.produced, r.status, r.invalid_length};
}

}  // namespace

void set_fast_paths(bool on) { fast_paths_on.store(on, std::memory_order_relaxed); }
bool fast_paths() { return fast_paths_on.load(std::memory_order_relaxed); }

DecodeFn utf8_bulk_decoder(Utf8Bulk kind) {
  switch (kind) {
    case Utf8Bulk::scalar:
      return decode_utf8_bulk<Utf8Bulk::scalar>;
    case Utf8Bulk::windows_16:
      return utf8_windows_16() ? decode_utf8_bulk<Utf8Bulk::windows_16> : nullptr;
    case Utf8Bulk::windows_32:
      return utf8_windows_32() ? decode_utf8_bulk<Utf8Bulk::windows_32> : nullptr;
    case Utf8Bulk::windows_64:
      return utf8_windows_64() ? decode_utf8_bulk<Utf8Bulk::windows_64> : nullptr;
  }
  return nullptr;
}

DecodeFn block_decoder(const Codec &from) {
  if (!fast_paths()) return from.decode;
  if (from.decode == utf8_codec.decode) {
    static const DecodeFn best = [] {
      for (const Utf8Bulk kind : {Utf8Bulk::windows_64, Utf8Bulk::windows_32, Utf8Bulk::windows_16})
        if (DecodeFn f = utf8_bulk_decoder(kind)) return f;
      return utf8_bulk_decoder(Utf8Bulk::scalar);
    }();
    return best;
  }
  if (DecodeFn latin1 = latin1_block_decoder(from)) return latin1;
  return from.decode;
}

}  // namespace chset
