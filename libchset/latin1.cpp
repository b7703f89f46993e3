// ASCII and ISO-8859-1: the identity on the first 128 or 256 code points.
#include "codec.h"

namespace chset {

namespace {

// DATA holds the first code point that the encoding lacks: 0x80 or 0x100.
uint32_t limit_of(const void *data) {
  // The pointer is never dereferenced; its numeric value is the limit itself.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

// One byte gives one code point and no state is used, so a single index serves as both the bytes
// read and the characters written.
DecodeResult decode_identity(CodecState &, const void *data, const uint8_t *in, size_t inlen,
                             char32_t *out, size_t *start, size_t cap) {
  const uint32_t limit = limit_of(data);
  // Filling the output also ends in ok, so a count below inlen is how the caller learns that input
  // remains.
  size_t n = inlen < cap ? inlen : cap;
  for (size_t i = 0; i < n; i++) {
    if (in[i] >= limit) return {i, i, DecodeStatus::invalid, 1};
    out[i] = in[i];
    if (start) start[i] = i;
  }
  return {n, n, DecodeStatus::ok, 0};
}

EncodeResult encode_identity(CodecState &, const void *data, const char32_t *in, size_t n,
                             uint8_t *out, size_t cap) {
  const uint32_t limit = limit_of(data);
  size_t m = n < cap ? n : cap;
  for (size_t i = 0; i < m; i++) {
    // Must come before the cast, which would otherwise cut U+0141 down to 0x41, an A.
    if (in[i] >= limit) return {i, i, EncodeStatus::unencodable};
    out[i] = static_cast<uint8_t>(in[i]);
  }
  // An exact fit, m equal to n, is ok and not no_room.
  if (m < n) return {m, m, EncodeStatus::no_room};
  return {n, n, EncodeStatus::ok};
}

// The null after encode_identity is the flush slot: there is no state to reset.
const Codec ascii_codec = {decode_identity, nullptr, encode_identity, nullptr,
                           reinterpret_cast<const void *>(uintptr_t{0x80}), false};
const Codec latin1_codec = {decode_identity, nullptr, encode_identity, nullptr,
                            reinterpret_cast<const void *>(uintptr_t{0x100}), false};

// The closing null ends the list, as its row in encodings carries no count.
const char *const ascii_names[] = {
    "ASCII", "US-ASCII", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO646-US", "ISO_646.IRV:1991",
    "ISO-IR-6", "US", "IBM367", "CP367", "CSASCII", "646",
    // IBM's 7-bit code pages 891 and 903 are ASCII (their charmaps say so).
    "IBM891", "CP891", "IBM903", "CP903", nullptr};
const char *const latin1_names[] = {
    "ISO-8859-1", "ISO_8859-1", "ISO_8859-1:1987", "ISO8859-1", "ISO88591", "ISO-IR-100",
    "LATIN1", "L1", "CP819", "IBM819", "CSISOLATIN1", nullptr};

const Encoding encodings[] = {
    {ascii_names, &ascii_codec, Group::european},
    {latin1_names, &latin1_codec, Group::european},
};

}  // namespace

const EncodingFamily latin1_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
