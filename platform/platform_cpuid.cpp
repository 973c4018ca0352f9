// The processor probe. The extended leaf is read only after leaf
// 0x80000000 has reported that it exists.
#include "platform/platform.h"
#include "platform/test_hooks.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

CpuFeatureWords PlatformProbeCpu() {
  CpuFeatureWords words = {0, 0};
  if (platform_hooks::Cpu(&words)) return words;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  // __get_cpuid checks the highest standard leaf first (and, on 32-bit
  // builds, that CPUID exists at all).
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    words.standardEdx = edx;
    words.standardEcx = ecx;
  }
  const unsigned highestExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    words.extendedEdx = edx;
#endif
  return words;
}
