#include "plugin/processor_features.h"

// The XMM registers are taken as saved wherever the processor reports SSE:
// the systems this filter is made for (Windows 98, Me, 2000 and XP) set up
// FXSAVE on such processors, and none of them tells a program otherwise
// through CPUID. The YMM registers are taken only where XCR0 says the
// system saves them, which Windows XP never does.
ProcessorFeatures FeaturesFromWords(const CpuFeatureWords& words) {
  ProcessorFeatures f = {};
  f.mmx = (words.standardEdx & kCpuidMmx) != 0;
  f.sse = (words.standardEdx & kCpuidSse) != 0;
  f.sse2 = f.sse && (words.standardEdx & kCpuidSse2) != 0;
  f.ssse3 = f.sse2 && (words.standardEcx & kCpuidSsse3) != 0;
  const bool ymmSaved = (words.standardEcx & kCpuidOsxsave) != 0 &&
                        (words.savedStates & kSavedXmmAndYmm) == kSavedXmmAndYmm;
  f.avx2 = f.ssse3 && ymmSaved && (words.standardEcx & kCpuidAvx) != 0 && (words.structuredEbx & kCpuidAvx2) != 0;
  f.amd3DNowExtensions = (words.extendedEdx & kCpuidAmd3DNowExtensions) != 0;
  return f;
}

ProcessorFeatures ProbeProcessorFeatures() { return FeaturesFromWords(PlatformProbeCpu()); }
