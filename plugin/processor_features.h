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
  bool sse2;   // SSE too
  bool ssse3;  // SSE2 too
  bool amd3DNowExtensions;
  bool amd3DNow;
};

ProcessorFeatures FeaturesFromWords(const CpuFeatureWords& words);

// One CPUID probe (PlatformProbeCpu), read into the flags.
ProcessorFeatures ProbeProcessorFeatures();

#endif
