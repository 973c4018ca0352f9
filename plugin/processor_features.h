// The processor features the filter chooses its routines by, read once from
// CPUID into named flags.
#ifndef SNOW_PLUGIN_PROCESSOR_FEATURES_H
#define SNOW_PLUGIN_PROCESSOR_FEATURES_H

#include <cstdint>

#include "platform/platform.h"

// The CPUID bits, by leaf and register.
constexpr uint32_t kCpuidMmx = 1u << 23;    // leaf 1 EDX
constexpr uint32_t kCpuidSse = 1u << 25;    // leaf 1 EDX
constexpr uint32_t kCpuidSse2 = 1u << 26;   // leaf 1 EDX
constexpr uint32_t kCpuidSsse3 = 1u << 9;   // leaf 1 ECX
constexpr uint32_t kCpuidAvx = 1u << 28;      // leaf 1 ECX
constexpr uint32_t kCpuidAvx2 = 1u << 5;      // leaf 7 EBX
// XCR0: the system saves the XMM (bit 1) and the YMM upper halves (bit 2).
constexpr uint32_t kEnabledXmmAndYmm = 0x6;
// Extended leaf 0x80000001 EDX bit 30: AMD's extensions to 3DNow!. The
// processors that report it also have AMD's MMX extensions (MOVNTQ), which
// is what the filter takes it for.
constexpr uint32_t kCpuidAmd3DNowExtensions = 1u << 30;
// Extended leaf 0x80000001 EDX bit 31: 3DNow! itself, with FEMMS.
constexpr uint32_t kCpuidAmd3DNow = 1u << 31;

// What the filter may run. A masked CPUID (virtual machines mask bits) can
// report any combination of bits; each flag says only what its own bits
// say, and the choosers combine them.
struct ProcessorFeatures {
  bool mmx;
  bool sse;
  bool sse2;   // SSE2 on XMM registers: SSE too, and the system saves them
  bool ssse3;  // likewise, SSE2 too
  bool avx2;   // AVX2 on YMM registers: SSSE3 too, and the system saves them
  bool amd3DNowExtensions;
  bool amd3DNow;
};

// From the CPUID words, for a system that saves the XMM registers or not.
// Without them SSE2 and SSSE3 are off; SSE stays, since what the filter
// uses of it (MOVNTQ and SFENCE) works on MMX registers and runs whatever
// the system saves.
ProcessorFeatures FeaturesFromWords(const CpuFeatureWords& words, bool xmmStateSaved);

// One CPUID probe (PlatformProbeCpu), read into the flags; where CPUID
// reports SSE2, the system is asked whether it saves the XMM registers
// (PlatformXmmStateSaved) before any kernel that uses them can be chosen.
ProcessorFeatures ProbeProcessorFeatures();

#endif
