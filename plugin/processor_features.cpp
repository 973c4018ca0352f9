#include "plugin/processor_features.h"

// The XMM registers are taken as saved wherever the processor reports SSE:
// the systems this filter is made for (Windows 98, Me, 2000 and XP) set up
// FXSAVE on such processors, and CPUID cannot tell a program otherwise.
// None of them saves the YMM registers, so no kernel uses AVX.
ProcessorFeatures FeaturesFromWords(const CpuFeatureWords& words) {
  ProcessorFeatures f = {};
  f.mmx = (words.standardEdx & kCpuidMmx) != 0;
  f.sse = (words.standardEdx & kCpuidSse) != 0;
  f.sse2 = f.sse && (words.standardEdx & kCpuidSse2) != 0;
  f.ssse3 = f.sse2 && (words.standardEcx & kCpuidSsse3) != 0;
  f.amd3DNowExtensions = (words.extendedEdx & kCpuidAmd3DNowExtensions) != 0;
  f.amd3DNow = (words.extendedEdx & kCpuidAmd3DNow) != 0;
  return f;
}

ProcessorFeatures ProbeProcessorFeatures() { return FeaturesFromWords(PlatformProbeCpu()); }
