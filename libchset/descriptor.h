// A conversion descriptor: two codecs, their states and the caller's policies.
#pragma once

#include "chset.h"
#include "codec.h"
#include "kernels/kernels.h"
#include "romanize.h"

namespace chset {

struct Descriptor {
  static constexpr uint32_t kMagic = 0x43485354;  // "CHST"
  uint32_t magic = kMagic;
  const Codec *from = nullptr;
  const Codec *to = nullptr;
  CodecState decoder{};
  CodecState encoder{};
  chset_hooks hooks{};
  chset_run_hook run_hook{};  // when set, takes the uc_hook's characters in runs
  chset_utf8_hook utf8_hook{};  // with it, the runs of UTF-8 copied as read
  chset_fallbacks fallbacks{};
  bool discard = false;      // drop invalid input and unconvertible characters
  bool translit = false;     // replace a character the target lacks by a close equivalent
  LatinConvention convention = LatinConvention::neutral;  // the locale's, for //TRANSLIT
  // With //TRANSLIT: the character before the current block, and one whose
  // romanization waits for the character after it (the next call's first),
  // with the character before it; kNoChar when none.
  char32_t translit_prev = kNoChar;
  char32_t deferred = kNoChar;
  char32_t deferred_prev = kNoChar;
  // The characters that the decoder held back at the end of the input, taken
  // out of it by the flush: ENDING[ending_next..ending_count) are still to
  // be written (a flush that failed on one of them goes on from there).
  char32_t ending[kMaxHeldChars] = {};
  uint8_t ending_count = 0;
  uint8_t ending_next = 0;
  // The conversion stopped at a character that the decoder had begun to
  // hold back (a letter, then the tone byte that made a letter the target
  // lacks): what it holds is part of the character reported, and the flush
  // drops it.
  bool held_failed = false;
  bool continued = false;    // the output continues a text begun elsewhere
  bool wide_source = false;  // the source is "wchar_t"
  bool wide_target = false;  // the target is "wchar_t"
  DirectPair direct;         // runs converted straight from bytes to bytes
};

}  // namespace chset
