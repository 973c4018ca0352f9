// The processor probe. The extended leaf is read only after leaf
// 0x80000000 has reported that it exists, leaf 7 only where leaf 0 reports
// it, and XCR0 only where the processor says the system enabled XGETBV.
#include "platform/platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)
constexpr uint32_t kOsxsaveBit = 1u << 27;  // leaf 1 ECX: XGETBV is enabled

uint32_t ReadXcr0Low() {
  uint32_t low = 0, high = 0;
  // XGETBV with ECX = 0, as bytes: the file is built for the baseline.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  (void)high;
  return low;
}
#endif

}  // namespace

CpuFeatureWords PlatformProbeCpu() {
  CpuFeatureWords words = {0, 0};
  if (gPlatformTestHooks.cpu != nullptr && gPlatformTestHooks.cpu(&words)) return words;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax, ebx, ecx, edx;
  // __get_cpuid checks the highest standard leaf first (and, on 32-bit
  // builds, that CPUID exists at all).
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    words.standardEdx = edx;
    words.standardEcx = ecx;
    if (ecx & kOsxsaveBit) words.savedStates = ReadXcr0Low();
  }
  if (__get_cpuid_max(0, nullptr) >= 7u) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    words.structuredEbx = ebx;
  }
  const unsigned highestExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    words.extendedEdx = edx;
#endif
  return words;
}
