// Which instruction-set level the kernels use: the processor's, asked once,
// lowered by CHSET_CPU.
#include "kernels/cpu.h"

#include <cstdlib>
#include <cstring>

namespace chset {

namespace {

constexpr const char *kNames[] = {"scalar", "ssse3", "avx2", "avx512"};

CpuLevel detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The answers are only sure once the runtime has asked the processor,
  // which it may not have done yet when this runs from a static
  // initialiser.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("ssse3")) return CpuLevel::scalar;
  if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt")))
    return CpuLevel::ssse3;
  if (!(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2")))
    return CpuLevel::avx2;
  return CpuLevel::avx512;
#else
  return CpuLevel::scalar;
#endif
}

}  // namespace

CpuLevel cpu_processor_level() {
  static const CpuLevel level = detect();
  return level;
}

CpuLevel cpu_level() {
  static const CpuLevel level = cpu_level_for(std::getenv("CHSET_CPU"), cpu_processor_level());
  return level;
}

CpuLevel cpu_level_for(const char *request, CpuLevel most) {
  if (!request) return most;
  for (unsigned k = 0; k < sizeof kNames / sizeof kNames[0]; k++)
    if (std::strcmp(request, kNames[k]) == 0) {
      const auto asked = static_cast<CpuLevel>(k);
      return asked < most ? asked : most;
    }
  return most;
}

const char *cpu_level_name(CpuLevel level) { return kNames[static_cast<unsigned>(level)]; }

}  // namespace chset
