// Drives one codec directly, below the conversion loop, and checks that its
// paths agree.
//
// Decoders: the whole input in large blocks (the bulk path), in large blocks
// with character offsets requested (the character-by-character path), and
// one character per call must give the same characters, the same invalid
// sequences and incomplete tail at the same offsets, and the same final
// state.  Offsets must be those the codec contract promises: decoding again
// with the input cut at the offset of character k gives characters 0..k-1,
// and the state reached there decodes character k next.  A decoder that
// holds characters back gives them at the end, through its decode_end.
//
// Encoders: scalar values taken from the input, encoded in one call, one per
// call, and into room of a size the input chooses, must give the same bytes
// and refuse the same characters; a character that does not fit leaves what
// was written before it intact; the flush back to the initial shift state
// writes nothing when refused and the same bytes whatever path came before,
// and leaves the initial state (but for the mark that the encoder's start,
// such as ISO-2022-KR's header, has been written).
//
// Every output buffer carries guard cells behind the room it is given.
//
// Input layout: codec index, flags (bit 0: encoder; bits 1-7: room and
// sample choices), then the text.  Index 255: the text begins with the
// codec's canonical name and a NUL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec.h"
#include "pool.h"
#include "registry.h"

using namespace chset;

namespace {

struct Named {
  const char *name;
  const Codec *codec;
};

const std::vector<Named> &codecs() {
  static const std::vector<Named> all = [] {
    std::vector<Named> v;
    for_each_encoding([&](const Encoding &e) {
      if (chset_fuzz::in_pool(e.names[0])) v.push_back({e.names[0], e.codec});
      return false;
    });
    if (chset_fuzz::in_pool("wchar_t")) v.push_back({"wchar_t", &wchar_codec});
    return chset_fuzz::nonempty_pool(v);
  }();
  return all;
}

[[noreturn]] void fail(const char *name, const char *what) {
  std::fprintf(stderr, "%s: %s\n", name, what);
  std::abort();
}

constexpr size_t kGuard = 8;
constexpr char32_t kGuardChar = 0xFEEDFACE;
constexpr uint8_t kGuardByte = 0xA5;

bool same_state(const CodecState &a, const CodecState &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What decoding gives: characters, and every invalid sequence or the
// incomplete tail as an event at its offset.
struct Event {
  size_t index;   // characters decoded before it
  size_t offset;  // input offset
  uint32_t length;  // invalid length; 0 for the incomplete tail
  bool operator==(const Event &) const = default;
};

struct Decoded {
  std::vector<char32_t> chars;
  std::vector<Event> events;
  CodecState state{};
  bool finished = true;  // decode_finish at the end (when the input was all consumed)
};

enum class Path { bulk, offsets, single };

Decoded decode_all(const Named &c, const uint8_t *in, size_t inlen, Path path) {
  const Codec &codec = *c.codec;
  const size_t cap = path == Path::single ? 1 : 1024;
  std::vector<char32_t> out(cap + kGuard);
  std::vector<size_t> start(cap);
  Decoded d;
  size_t pos = 0;
  for (;;) {
    for (size_t g = 0; g < kGuard; g++) out[cap + g] = kGuardChar;
    DecodeResult r = codec.decode(d.state, codec.data, in + pos, inlen - pos, out.data(),
                                  path == Path::offsets ? start.data() : nullptr, cap);
    for (size_t g = 0; g < kGuard; g++)
      if (out[cap + g] != kGuardChar) fail(c.name, "decoder wrote past its room");
    if (r.produced > cap || r.consumed > inlen - pos) fail(c.name, "decoder counts out of range");
    for (size_t k = 0; k < r.produced; k++) {
      const char32_t ch = out[k];
      if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) fail(c.name, "decoder gave a non-scalar");
      if (path == Path::offsets && (start[k] > r.consumed || (k && start[k] < start[k - 1])))
        fail(c.name, "character offsets out of order");
      d.chars.push_back(ch);
    }
    if (r.status == DecodeStatus::incomplete) {
      if (pos + r.consumed == inlen) fail(c.name, "incomplete with nothing left");
      d.events.push_back({d.chars.size(), pos + r.consumed, 0});
      return d;
    }
    if (r.status == DecodeStatus::invalid) {
      if (r.invalid_length == 0 || r.invalid_length > inlen - pos - r.consumed)
        fail(c.name, "invalid length out of range");
      d.events.push_back({d.chars.size(), pos + r.consumed, r.invalid_length});
      pos += r.consumed + r.invalid_length;
      continue;
    }
    if (r.consumed == 0 && r.produced == 0 && pos < inlen) fail(c.name, "decoder makes no progress");
    pos += r.consumed;
    if (r.produced < cap && pos < inlen) fail(c.name, "ok with room and input left");
    if (pos == inlen) break;
  }
  if (codec.decode_finish) d.finished = codec.decode_finish(d.state, codec.data);
  if (codec.decode_end) {
    // What the decoder held back comes out at the end, and leaves it initial.
    char32_t held[kMaxHeldChars + kGuard];
    for (size_t g = 0; g < kGuard; g++) held[kMaxHeldChars + g] = kGuardChar;
    const size_t n = codec.decode_end(d.state, codec.data, held, kMaxHeldChars);
    if (n > kMaxHeldChars) fail(c.name, "decode_end gave too many characters");
    for (size_t g = 0; g < kGuard; g++)
      if (held[kMaxHeldChars + g] != kGuardChar) fail(c.name, "decode_end wrote past its room");
    if (!same_state(d.state, CodecState{})) fail(c.name, "decode_end left a state");
    d.chars.insert(d.chars.end(), held, held + n);
  }
  return d;
}

// The offsets of one call from the initial state, checked at up to four
// characters that the input picks.
void check_offsets(const Named &c, const uint8_t *in, size_t inlen, unsigned pick) {
  const Codec &codec = *c.codec;
  constexpr size_t cap = 1024;
  std::vector<char32_t> out(cap), again(cap + 1);
  std::vector<size_t> start(cap);
  CodecState state{};
  DecodeResult r = codec.decode(state, codec.data, in, inlen, out.data(), start.data(), cap);
  if (r.produced == 0) return;
  for (int s = 0; s < 4; s++) {
    const size_t k = (pick * 2654435761u >> (s * 8)) % r.produced;
    if (k && start[k] == start[k - 1]) continue;  // one code for two characters
    CodecState cut{};
    DecodeResult p = codec.decode(cut, codec.data, in, start[k], again.data(), nullptr, cap);
    // A character held back at the cut is the one before character k.  The
    // end is taken on a copy: the state at the cut keeps its shift state.
    size_t held = 0;
    if (codec.decode_end && p.produced < cap) {
      CodecState end = cut;
      held = codec.decode_end(end, codec.data, again.data() + p.produced, cap - p.produced);
      p.produced += held;
    }
    if (p.status != DecodeStatus::ok || p.produced != k || p.consumed != start[k] ||
        std::memcmp(again.data(), out.data(), k * sizeof(char32_t)) != 0)
      fail(c.name, "input cut at a character offset does not give the characters before it");
    // From the cut, the held characters come first, then character k.
    DecodeResult q = codec.decode(cut, codec.data, in + start[k], inlen - start[k], again.data(),
                                  nullptr, held + 1);
    if (q.produced != held + 1 || again[held] != out[k])
      fail(c.name, "the state at a character offset does not decode that character");
  }
}

void check_decoder(const Named &c, const uint8_t *in, size_t inlen, unsigned pick) {
  const Decoded bulk = decode_all(c, in, inlen, Path::bulk);
  const Decoded offsets = decode_all(c, in, inlen, Path::offsets);
  const Decoded single = decode_all(c, in, inlen, Path::single);
  for (const Decoded *d : {&offsets, &single}) {
    const char *path = d == &single ? "one character per call" : "with offsets";
    if (d->chars != bulk.chars || d->events != bulk.events) {
      std::fprintf(stderr, "%s %s: %zu characters, %zu events; in bulk %zu, %zu\n", c.name, path,
                   d->chars.size(), d->events.size(), bulk.chars.size(), bulk.events.size());
      fail(c.name, "decoding paths disagree");
    }
    if (!same_state(d->state, bulk.state) || d->finished != bulk.finished)
      fail(c.name, "decoding paths end in different states");
  }
  check_offsets(c, in, inlen, pick);
}

// Scalar values from the input, three bytes each; a first byte below 0x40
// gives an ASCII character, so that runs of them reach the bulk paths.
std::vector<char32_t> scalars(const uint8_t *in, size_t inlen) {
  std::vector<char32_t> v;
  for (size_t i = 0; i + 3 <= inlen; i += 3) {
    char32_t ch;
    if (in[i] < 0x40)
      ch = in[i + 1] & 0x7F;
    else if (in[i] < 0x80)
      ch = static_cast<char32_t>(in[i + 1]) << 8 | in[i + 2];  // the BMP, where most tables live
    else
      ch = (static_cast<char32_t>(in[i] & 0x1F) << 16 | in[i + 1] << 8 | in[i + 2]) % 0x110000;
    if (ch >= 0xD800 && ch <= 0xDFFF) ch = in[i + 2];
    v.push_back(ch);
  }
  return v;
}

// The initial state with the encoder's start written (ISO-2022-KR's
// header): a flush keeps that mark, since the start stands once in a text.
CodecState started(const Codec &codec) {
  CodecState s{};
  uint8_t bytes[16];
  if (codec.encode_start) codec.encode_start(s, codec.data, bytes, sizeof bytes);
  return s;
}

struct Encoded {
  std::vector<uint8_t> bytes;
  std::vector<size_t> refused;  // indexes of the characters the target lacks
  std::vector<uint8_t> flushed;
};

// Encodes IN with calls of at most PER characters into room that starts at
// ROOM bytes (0: ample) and grows when a character does not fit.
Encoded encode_all(const Named &c, const std::vector<char32_t> &in, size_t per, size_t room) {
  const Codec &codec = *c.codec;
  Encoded e;
  CodecState state{};
  std::vector<uint8_t> out;
  size_t i = 0;
  size_t want = room ? room : 16 * in.size() + 16;
  while (i < in.size()) {
    const size_t n = per && in.size() - i > per ? per : in.size() - i;
    out.assign(want + kGuard, kGuardByte);
    EncodeResult r = codec.encode(state, codec.data, in.data() + i, n, out.data(), want);
    for (size_t g = 0; g < kGuard; g++)
      if (out[want + g] != kGuardByte) fail(c.name, "encoder wrote past its room");
    if (r.consumed > n || r.written > want) fail(c.name, "encoder counts out of range");
    e.bytes.insert(e.bytes.end(), out.begin(), out.begin() + r.written);
    i += r.consumed;
    if (r.status == EncodeStatus::unencodable) {
      e.refused.push_back(i);
      i++;
    } else if (r.status == EncodeStatus::no_room) {
      // Bytes may come with no character consumed: those of a character
      // held back in the state by an earlier call.
      if (r.consumed == 0 && r.written == 0) want *= 2;
      if (want > 4096) fail(c.name, "encoder finds no room for one character in 4096 bytes");
    } else if (r.consumed != n) {
      fail(c.name, "encoder stopped early without a reason");
    }
  }
  if (codec.encode_flush) {
    for (size_t cap = 0;; cap = cap ? 2 * cap : 1) {
      const CodecState before = state;
      out.assign(cap + kGuard, kGuardByte);
      size_t w = codec.encode_flush(state, codec.data, out.data(), cap);
      for (size_t g = 0; g < cap + kGuard; g++)
        if (out[g] != kGuardByte && (w == SIZE_MAX || g >= w))
          fail(c.name, "flush wrote outside what it reports");
      if (w == SIZE_MAX) {
        if (!same_state(before, state)) fail(c.name, "a refused flush changed the state");
        if (cap > 64) fail(c.name, "flush needs more than 64 bytes");
        continue;
      }
      if (!same_state(state, CodecState{}) && !same_state(state, started(codec)))
        fail(c.name, "flush does not leave the initial state");
      e.flushed.assign(out.begin(), out.begin() + w);
      break;
    }
  }
  return e;
}

void check_encoder(const Named &c, const uint8_t *in, size_t inlen, unsigned flags) {
  const std::vector<char32_t> chars = scalars(in, inlen);
  const Encoded whole = encode_all(c, chars, 0, 0);
  const Encoded single = encode_all(c, chars, 1, 0);
  const Encoded tight = encode_all(c, chars, 1 + flags % 5, 1 + (flags >> 3) % 9);
  for (const Encoded *e : {&single, &tight})
    if (e->bytes != whole.bytes || e->refused != whole.refused || e->flushed != whole.flushed) {
      std::fprintf(stderr, "%s %s: %zu bytes, %zu refused; in one call %zu, %zu\n", c.name,
                   e == &single ? "one character per call" : "in small room", e->bytes.size(),
                   e->refused.size(), whole.bytes.size(), whole.refused.size());
      fail(c.name, "encoding paths disagree");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const auto &list = codecs();
  const Named *c = &list[data[0] % list.size()];
  const unsigned flags = data[1];
  data += 2;
  size -= 2;
  if (data[-2] == 0xFF) {
    // The codec named in the text, up to a NUL: inputs that stay meaningful
    // when the list grows.
    const void *nul = std::memchr(data, 0, size);
    if (!nul) return 0;
    const Named *named = nullptr;
    for (const Named &n : list)
      if (std::strcmp(n.name, reinterpret_cast<const char *>(data)) == 0) named = &n;
    if (!named) return 0;
    c = named;
    size -= static_cast<const uint8_t *>(nul) + 1 - data;
    data = static_cast<const uint8_t *>(nul) + 1;
  }
  if (flags & 1)
    check_encoder(*c, data, size, flags >> 1);
  else
    check_decoder(*c, data, size, flags >> 1);
  return 0;
}
