#include "plugin/processor_features.h"

// The XMM registers need the system's help: it must set CR4.OSFXSR and save
// them (FXSAVE) on every thread switch, or the first instruction on them
// faults. CPUID cannot tell a program whether it does, so the probe asks
// the platform, which executes one such instruction under an exception
// guard. The YMM registers the system enables itself, and says so: CPUID's
// OSXSAVE bit, then XCR0 with the XMM and YMM bits (the systems of before
// XSAVE set neither, so there the AVX2 kernel is never chosen).
ProcessorFeatures FeaturesFromWords(const CpuFeatureWords& words, bool xmmStateSaved) {
  ProcessorFeatures f = {};
  f.mmx = (words.standardEdx & kCpuidMmx) != 0;
  f.sse = (words.standardEdx & kCpuidSse) != 0;
  f.sse2 = f.sse && xmmStateSaved && (words.standardEdx & kCpuidSse2) != 0;
  f.ssse3 = f.sse2 && (words.standardEcx & kCpuidSsse3) != 0;
  f.avx2 = f.ssse3 && (words.standardEcx & kCpuidOsxsave) != 0 && (words.standardEcx & kCpuidAvx) != 0 &&
           (words.enabledState & kEnabledXmmAndYmm) == kEnabledXmmAndYmm && (words.leaf7Ebx & kCpuidAvx2) != 0;
  f.amd3DNowExtensions = (words.extendedEdx & kCpuidAmd3DNowExtensions) != 0;
  f.amd3DNow = (words.extendedEdx & kCpuidAmd3DNow) != 0;
  return f;
}

ProcessorFeatures ProbeProcessorFeatures() {
  const CpuFeatureWords words = PlatformProbeCpu();
  // The probe's instruction is an SSE one, and only SSE2 kernels need the
  // answer: elsewhere it is never executed.
  const bool xmmKernelsPossible = (words.standardEdx & kCpuidSse) != 0 && (words.standardEdx & kCpuidSse2) != 0;
  return FeaturesFromWords(words, xmmKernelsPossible && PlatformXmmStateSaved());
}
