// The processor's feature words read into named flags, and the one table of
// routines that CreateFilter installs from them: the row copier and the
// MMX release by the probed flags, the compositing kernel by the features.
// Only the choices are looked at: nothing runs with faked words, since this
// processor may lack what they claim.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filter_fixture.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/processor_features.h"
#include "plugin/processor_table.h"
#include "render/flake_kernels.h"
#include "render/row_copiers.h"
#include "tests/support/processor_support.h"

namespace {

constexpr uint32_t kSse1And2 = kCpuidMmx | kCpuidSse | kCpuidSse2;
constexpr uint32_t kAmdMmxExtensions = 1u << 22;  // extended leaf EDX; not the bit the filter reads
// Leaf 1 ECX of a processor with AVX whose system enabled XSAVE.
constexpr uint32_t kAvxEcx = kCpuidSsse3 | kCpuidOsxsave | kCpuidAvx;

TEST(ProcessorFeatures, FlagsFollowTheirBits) {
  constexpr uint32_t kAmdBits = kCpuidAmd3DNowExtensions | kCpuidAmd3DNow;
  const struct {
    const char* label;
    CpuFeatureWords words;
    bool xmmStateSaved;
    ProcessorFeatures want;  // mmx, sse, sse2, ssse3, avx2, amd3DNowExtensions, amd3DNow
  } cases[] = {
      {"nothing", {0, 0}, true, {false, false, false, false, false, false, false}},
      {"MMX", {kCpuidMmx, 0}, true, {true, false, false, false, false, false, false}},
      {"SSE", {kCpuidMmx | kCpuidSse, 0}, true, {true, true, false, false, false, false, false}},
      {"SSE2", {kSse1And2, 0}, true, {true, true, true, false, false, false, false}},
      {"SSE2 bit without SSE", {kCpuidMmx | kCpuidSse2, 0}, true, {true, false, false, false, false, false, false}},
      {"SSSE3", {kSse1And2, 0, kCpuidSsse3}, true, {true, true, true, true, false, false, false}},
      {"SSSE3 bit without SSE2", {kCpuidMmx | kCpuidSse, 0, kCpuidSsse3}, true, {true, true, false, false, false, false, false}},
      // A system that does not save the XMM registers: nothing on them, but
      // SSE stays for MOVNTQ and SFENCE, which work on MMX registers.
      {"SSSE3 where the XMM state is not saved", {kSse1And2, 0, kCpuidSsse3}, false,
       {true, true, false, false, false, false, false}},
      {"SSE bits without MMX", {kCpuidSse | kCpuidSse2, 0}, true, {false, true, true, false, false, false, false}},
      {"AMD's extensions to 3DNow! (bit 30)", {kCpuidMmx, kCpuidAmd3DNowExtensions}, true,
       {true, false, false, false, false, true, false}},
      {"3DNow! (bit 31)", {kCpuidMmx, kCpuidAmd3DNow}, true, {true, false, false, false, false, false, true}},
      {"3DNow! with its extensions", {kCpuidMmx, kAmdBits}, true, {true, false, false, false, false, true, true}},
      {"AMD's MMX extensions (bit 22) alone", {kCpuidMmx, kAmdMmxExtensions}, true,
       {true, false, false, false, false, false, false}},
      // AVX2: the bits of leaf 1 and leaf 7, and XCR0 with both the XMM and
      // the YMM state, which the system enables only where it saves them.
      {"AVX2", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, kEnabledXmmAndYmm}, true, {true, true, true, true, true, false, false}},
      {"AVX2 where XCR0 lacks the YMM state", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, 0x2}, true,
       {true, true, true, true, false, false, false}},
      {"AVX2 where XCR0 lacks the XMM state", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, 0x4}, true,
       {true, true, true, true, false, false, false}},
      {"AVX2 bits without OSXSAVE", {kSse1And2, 0, kAvxEcx & ~kCpuidOsxsave, kCpuidAvx2, kEnabledXmmAndYmm}, true,
       {true, true, true, true, false, false, false}},
      {"AVX2 bit without AVX", {kSse1And2, 0, kAvxEcx & ~kCpuidAvx, kCpuidAvx2, kEnabledXmmAndYmm}, true,
       {true, true, true, true, false, false, false}},
      {"AVX without AVX2", {kSse1And2, 0, kAvxEcx, 0, kEnabledXmmAndYmm}, true, {true, true, true, true, false, false, false}},
      {"AVX2 without SSSE3", {kSse1And2, 0, kAvxEcx & ~kCpuidSsse3, kCpuidAvx2, kEnabledXmmAndYmm}, true,
       {true, true, true, false, false, false, false}},
      {"AVX2 where the XMM state is not saved", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, kEnabledXmmAndYmm}, false,
       {true, true, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessorFeatures f = FeaturesFromWords(c.words, c.xmmStateSaved);
    EXPECT_EQ(f.mmx, c.want.mmx);
    EXPECT_EQ(f.sse, c.want.sse);
    EXPECT_EQ(f.sse2, c.want.sse2);
    EXPECT_EQ(f.ssse3, c.want.ssse3);
    EXPECT_EQ(f.avx2, c.want.avx2);
    EXPECT_EQ(f.amd3DNowExtensions, c.want.amd3DNowExtensions);
    EXPECT_EQ(f.amd3DNow, c.want.amd3DNow);
  }
}

CpuFeatureWords gFakeWords{};
bool FakeCpu(CpuFeatureWords* out) {
  *out = gFakeWords;
  return true;
}

// What the faked system answers when asked whether it saves the XMM
// registers, and how often it was asked.
bool gFakeXmmStateSaved = true;
int gXmmQuestions = 0;
bool FakeXmmStateSaved(bool* out) {
  ++gXmmQuestions;
  *out = gFakeXmmStateSaved;
  return true;
}

struct TableCase {
  const char* label;
  CpuFeatureWords words;
  bool xmmStateSaved;
  RowCopier copier;
  RowCopier cachedCopier;
  MmxRelease release;
  FlakeKernel kernel;
};

class ProcessorTableAtCreation : public FilterFixture, public ::testing::WithParamInterface<TableCase> {
 protected:
  void BeforeCreateFilter() override {
    gFakeWords = GetParam().words;
    gFakeXmmStateSaved = GetParam().xmmStateSaved;
    gXmmQuestions = 0;
    gPlatformTestHooks.cpu = FakeCpu;
    gPlatformTestHooks.xmmStateSaved = FakeXmmStateSaved;
  }
};

TEST_P(ProcessorTableAtCreation, InstallsEveryChoiceTogether) {
  EXPECT_EQ(gRowCopier, GetParam().copier);
  EXPECT_EQ(gCachedRowCopier, GetParam().cachedCopier);
  EXPECT_EQ(gMmxRelease, GetParam().release);
  EXPECT_EQ(gFlakeKernel, GetParam().kernel);
  // The system is asked (its probe executes an SSE instruction) only where
  // CPUID reports SSE and SSE2, and then once.
  const uint32_t sse1And2 = kCpuidSse | kCpuidSse2;
  EXPECT_EQ(gXmmQuestions, (GetParam().words.standardEdx & sse1And2) == sse1And2 ? 1 : 0);
}

constexpr uint32_t kAmdBits = kCpuidAmd3DNowExtensions | kCpuidAmd3DNow;

const TableCase kTableCases[] = {
    {"Nothing", {0, 0}, true, CopyRowsPlain, CopyRowsPlain, MmxRelease::None, DrawFlakeRowsScalar},
    {"MmxOnly", {kCpuidMmx, 0}, true, CopyRowsMmx, CopyRowsMmx, MmxRelease::Emms, DrawFlakeRowsScalar},
    {"Sse", {kCpuidMmx | kCpuidSse, 0}, true, CopyRowsStreaming, CopyRowsMmx, MmxRelease::Emms, DrawFlakeRowsScalar},
    {"Sse2", {kSse1And2, 0}, true, CopyRowsStreaming, CopyRowsSse2, MmxRelease::Emms, DrawFlakeRowsSse2},
    {"Ssse3", {kSse1And2, 0, kCpuidSsse3}, true, CopyRowsStreaming, CopyRowsSse2, MmxRelease::Emms, DrawFlakeRowsSsse3},
    {"Avx2", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, kEnabledXmmAndYmm}, true, CopyRowsStreaming, CopyRowsSse2,
     MmxRelease::Emms, DrawFlakeRowsAvx2},
    {"Avx2WithoutYmmState", {kSse1And2, 0, kAvxEcx, kCpuidAvx2, 0x2}, true, CopyRowsStreaming, CopyRowsSse2,
     MmxRelease::Emms, DrawFlakeRowsSsse3},
    {"Ssse3WithAmdBits", {kSse1And2, kAmdBits, kCpuidSsse3}, true, CopyRowsStreaming, CopyRowsSse2, MmxRelease::Femms,
     DrawFlakeRowsSsse3},
    {"AmdBitsWithoutSse", {kCpuidMmx, kAmdBits}, true, CopyRowsStreaming, CopyRowsMmx, MmxRelease::Femms, DrawFlakeRowsScalar},
    // Masked words: the extensions without 3DNow! itself give streaming
    // stores but no FEMMS; SSE without MMX gives no routine on the MMX
    // registers, while the kernels on XMM registers need no MMX.
    {"AmdExtensionsWithout3DNow", {kCpuidMmx, kCpuidAmd3DNowExtensions}, true, CopyRowsStreaming, CopyRowsMmx,
     MmxRelease::Emms, DrawFlakeRowsScalar},
    {"SseAndAmdBitsWithoutMmx", {kCpuidSse | kCpuidSse2, kAmdBits, kCpuidSsse3}, true, CopyRowsPlain, CopyRowsPlain,
     MmxRelease::None, DrawFlakeRowsSsse3},
    // A system that does not save the XMM registers (CR4.OSFXSR clear): the
    // scalar kernel and the MMX copier for the restores; MOVNTQ works on MMX
    // registers and stays.
    {"Ssse3WithoutXmmState", {kSse1And2, 0, kCpuidSsse3}, false, CopyRowsStreaming, CopyRowsMmx, MmxRelease::Emms,
     DrawFlakeRowsScalar},
    {"SseWithoutXmmState", {kCpuidMmx | kCpuidSse, 0}, false, CopyRowsStreaming, CopyRowsMmx, MmxRelease::Emms,
     DrawFlakeRowsScalar},
};

INSTANTIATE_TEST_SUITE_P(Faked, ProcessorTableAtCreation, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.label); });

// Without faked words the table comes from this processor, and every
// routine in it can run here.
using ProcessorTableHere = FilterFixture;
TEST_F(ProcessorTableHere, ChoosesRoutinesThatRunHere) {
  const ProcessorFeatures features = ProbeProcessorFeatures();
  EXPECT_TRUE(RowCopierRunsHere(gRowCopier));
  EXPECT_TRUE(FlakeKernelRunsHere(gFlakeKernel));
  EXPECT_EQ(gFlakeKernel, ChooseFlakeKernel(features));
  EXPECT_EQ(gMmxRelease, ChooseMmxRelease(*gState));
}

// The probe of what the system saves, unfaked. Every system these tests
// run on (Linux x86-64, wine) saves the XMM registers; on the 32-bit
// target the answer comes from executing an SSE instruction under the
// probe's own exception frame.
#if defined(__i386__) || defined(__x86_64__)
TEST(XmmProbe, ThisSystemSavesTheXmmRegisters) {
  ASSERT_TRUE(FeaturesFromWords(PlatformProbeCpu(), true).sse) << "this processor lacks SSE";
  EXPECT_TRUE(PlatformXmmStateSaved());
  EXPECT_TRUE(PlatformXmmStateSaved()) << "a second probe differs";
}
#endif

#if defined(_WIN32) && defined(__i386__)
// The probe's exception frame takes the invalid-opcode fault that an
// instruction on XMM registers raises where the system does not save them:
// UD2 raises it everywhere. The thread goes on after the instruction, and
// the frame chain is the thread's own again, every time.
TEST(XmmProbe, GuardCatchesAnInvalidOpcodeAndRestoresTheFrameChain) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(PlatformGuardCatchesAnInvalidOpcode());
  }
  EXPECT_TRUE(PlatformXmmStateSaved()) << "the probe after a caught fault";
}
#endif

}  // namespace
