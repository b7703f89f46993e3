// The instruction-set level of the vector kernels, decided once for the
// whole process: every kernel family asks this unit, and only this unit,
// whether it may run.
//
// The levels are a chain, each with everything of the ones below it:
//   scalar  the loops of the codecs alone (and what the compiler's baseline,
//           SSE2 on x86-64, gives every build);
//   ssse3   also the sixteen-byte UTF-8 windows and encoder (SSSE3);
//   avx2    also the 32-byte kernels (AVX2 with BMI1, BMI2 and POPCNT);
//   avx512  also the 64-byte kernels (AVX-512 F, BW, VL, VBMI and VBMI2).
// The level is the highest whose every feature the processor has (and the
// system saves the vector registers of).  The environment variable
// CHSET_CPU, read once, lowers it for testing: scalar, ssse3, avx2 or
// avx512, capped at the processor's level; any other value is ignored.
#pragma once

#include <cstdint>

namespace chset {

enum class CpuLevel : uint8_t { scalar, ssse3, avx2, avx512 };

// The level the kernels run at (the processor's, or CHSET_CPU's below it).
CpuLevel cpu_level();
// The processor's own level, whatever CHSET_CPU says.
CpuLevel cpu_processor_level();

// Whether the kernels of LEVEL may run.  Callers keep the answer in a
// constant of their own, so that a hot path reads one flag.
inline bool cpu_has(CpuLevel level) { return cpu_level() >= level; }

// The level a request of CHSET_CPU gives on a processor of level MOST: the
// level named, capped at MOST, or MOST itself when REQUEST is null or names
// no level.
CpuLevel cpu_level_for(const char *request, CpuLevel most);
// The level's name as CHSET_CPU spells it.
const char *cpu_level_name(CpuLevel level);

}  // namespace chset
