// Bulk kernels of the conversion loop: tight loops for the common cases that
// give byte for byte what the codecs' own step functions give, and hand the
// first byte they are not sure of back to the codec.
#pragma once

#include "codec.h"

namespace chset {

// The decoder that the loop uses for FROM: a bulk kernel when there is one
// (and fast paths are on), the codec's own decoder otherwise.
DecodeFn block_decoder(const Codec &from);

// Fast paths on or off, for the whole process (on at start).  With them off
// every conversion goes through the codecs' own functions: the fuzz target
// holds each fast path against that scalar path.
void set_fast_paths(bool on);
bool fast_paths();

}  // namespace chset
