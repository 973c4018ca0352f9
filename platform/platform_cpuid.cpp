// The processor probe. The extended leaf is read only after leaf
// 0x80000000 has reported that it exists, leaf 7 only after leaf 0 has,
// and XCR0 only where leaf 1 reports OSXSAVE (XGETBV faults elsewhere).
#include "platform/platform.h"
#include "platform/test_hooks.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

namespace {

// XGETBV is above the Windows module's i586 baseline, so it lives in a
// function of its own (never inlined into the probe) named for the
// instruction set it guards (tests/pe_check), run only after the OSXSAVE
// bit.
__attribute__((noinline)) uint32_t EnabledStateForAvx2() {
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

}  // namespace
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
    if ((ecx & kCpuidOsxsave) != 0) words.enabledState = EnabledStateForAvx2();
  }
  // gcc's __get_cpuid_max answers unsigned, clang's int.
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) >= 7u) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.leaf7Ebx = ebx;
  }
  const unsigned highestExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    words.extendedEdx = edx;
#endif
  return words;
}
