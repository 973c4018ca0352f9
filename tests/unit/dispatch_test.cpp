// Creation, the processor probe, command dispatch and the argument-access
// operations through which every command reads its script arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "engine/alpha_codec.h"
#include "filter_fixture.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "plugin/mmx_state.h"
#include "plugin/script_args.h"
#include "render/row_copiers.h"

namespace {

using vengine::ArgList;

constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t kAmdExtensionsBit = 1u << 30;
constexpr uint32_t k3DNowBit = 1u << 31;
constexpr uint32_t kAmdBits = kAmdExtensionsBit | k3DNowBit;

// Runs body with the first node of a list that the engine has turned into
// ScriptArg nodes, as it does for a real command.
std::function<void(const ScriptArg*)>* gArgBody = nullptr;
int32_t SNOW_CDECL RunArgBody(const ScriptArg* first) {
  (*gArgBody)(first);
  return 0;
}
void WithArgs(vengine::Engine& engine, const ArgList& list, std::function<void(const ScriptArg*)> body) {
  gArgBody = &body;
  engine.Call(&RunArgBody, list);
  gArgBody = nullptr;
}

// Every byte of the filter's records, to show that a call changed nothing.
struct FilterSnapshot {
  std::vector<uint8_t> state, layers, images;
  bool operator==(const FilterSnapshot& o) const {
    return state == o.state && layers == o.layers && images == o.images;
  }
};
FilterSnapshot Snapshot() {
  auto bytes = [](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
  };
  FilterSnapshot s;
  if (gState != nullptr) s.state = bytes(gState, sizeof *gState);
  s.layers = bytes(gLayers, sizeof gLayers);
  s.images = bytes(gFlakeImages, sizeof gFlakeImages);
  return s;
}

std::vector<uint8_t> SmallImageRecord() {
  const uint8_t alpha[4] = {0, 255, 127, 0};
  return vengine::EncodeAlphaRecord(alpha, 2, 2)->record;
}

// ---- FilterFunc ----

using Dispatch = FilterFixture;

TEST_F(Dispatch, NullFirstNodeIsAnError) {
  const FilterSnapshot before = Snapshot();
  engine().Log().Clear();
  EXPECT_EQ(FilterFunc(nullptr), 65534);
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
}

TEST_F(Dispatch, FirstNodeThatIsNoNumberIsAnErrorAndChangesNothing) {
  engine().SetStringVar("text", "9");
  engine().Images().AddRecord("0", SmallImageRecord());
  const struct {
    const char* label;
    ArgList list;
  } cases[] = {
      {"text", ArgList().Str("0").Str("0").Num(1)},
      {"text variable", ArgList().StrVar("text").Num(5).Num(2)},
      {"kind 5", ArgList().Other(5, 0).Str("0").Num(1)},
      {"kind 6", ArgList().Other(6, 9)},
      {"kind 0", ArgList().Other(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const FilterSnapshot before = Snapshot();
    engine().Log().Clear();
    EXPECT_EQ(Run(c.list), 65534);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  }
}

TEST_F(Dispatch, NumbersOutsideZeroToNineDoNothing) {
  engine().Images().AddRecord("flake", SmallImageRecord());
  const int32_t numbers[] = {10, -1, 11, 65534, INT_MAX, INT_MIN, -10};
  for (int32_t number : numbers) {
    SCOPED_TRACE(number);
    const FilterSnapshot before = Snapshot();
    engine().Log().Clear();
    // Arguments that command 0 would take, to show that nothing runs.
    EXPECT_EQ(Run(ArgList().Num(number).Str("flake").Num(0)), FILTER_OK);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  }
  // Also when the number comes from a variable: only its resolution is
  // asked of the host.
  engine().SetNumberVar("command", 10);
  const FilterSnapshot before = Snapshot();
  engine().Log().Clear();
  EXPECT_EQ(Run(ArgList().NumVar("command").Str("flake").Num(0)), FILTER_OK);
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_EQ(engine().Log().Lines(), std::vector<std::string>{"ResolveNumberVar command"});
}

TEST_F(Dispatch, CommandNumberFromAVariableOrReference) {
  engine().Images().AddRecord("flake", SmallImageRecord());
  engine().SetNumberVar("load", 0);
  engine().SetNumberRef("wind", 9);
  EXPECT_EQ(Run(ArgList().NumVar("load").Str("flake").Num(4)), FILTER_OK);
  ASSERT_NE(gFlakeImages[4].alpha, nullptr);
  EXPECT_EQ(gFlakeImages[4].width, 2);
  EXPECT_TRUE(engine().Log().Contains("ResolveNumberVar load"));
  EXPECT_TRUE(engine().Log().Contains("LoadImage flake 0 0 0"));

  EXPECT_EQ(Run(ArgList().NumRef("wind").Num(6).Num(4)), FILTER_OK);
  EXPECT_EQ(gState->windSpread, 6);
  EXPECT_EQ(gState->fallSpeed, 5);
  EXPECT_TRUE(engine().Log().Contains("ResolveNumberRef wind"));
}

// Each number reaches its own command: the field that only that command
// writes changes.
TEST_F(Dispatch, EveryNumberRunsItsOwnCommand) {
  engine().Images().AddRecord("flake", SmallImageRecord());
  const int32_t screen = engine().CreateSurface(64, 48);
  const int32_t mirror = engine().CreateSurface(64, 48);
  ASSERT_TRUE(engine().SwitchScreen(screen, 0, 0));

  EXPECT_EQ(Run(ArgList().Num(CommandLoadFlakeImage).Str("flake").Num(2)), FILTER_OK);
  EXPECT_NE(gFlakeImages[2].alpha, nullptr);

  EXPECT_EQ(Run(ArgList().Num(CommandSetLayerRegion).Num(4)), FILTER_OK);
  EXPECT_EQ(gLayers[4].regionDefaulted, 1);

  EXPECT_EQ(Run(ArgList().Num(CommandAddFlakeGroup).Num(0).Num(2).Num(3).Num(100)), FILTER_OK);
  EXPECT_EQ(gLayers[0].groupCount, 1);
  EXPECT_EQ(gState->totalFlakes, 3);

  EXPECT_EQ(Run(ArgList().Num(CommandShowLayers).Num(5).Num(1)), FILTER_OK);
  EXPECT_EQ(gState->shownLayers, 32u);

  EXPECT_EQ(Run(ArgList().Num(CommandSetLayerClip).Num(6).Num(1).Num(2).Num(3).Num(4)), FILTER_OK);
  EXPECT_EQ(gLayers[6].clipLeft, 1);
  EXPECT_EQ(gLayers[6].clipBottom, 6);

  EXPECT_EQ(Run(ArgList().Num(CommandBindMirrorSurface).Num(mirror).Num(0)), FILTER_OK);
  EXPECT_EQ(gState->mirrorBound, 1);
  EXPECT_EQ(gState->mirrorId, mirror);

  EXPECT_EQ(Run(ArgList().Num(CommandStartSnow)), FILTER_OK);
  EXPECT_NE(gState->timerHandle, 0u);

  EXPECT_EQ(Run(ArgList().Num(CommandTogglePause)), FILTER_OK);
  EXPECT_EQ(gState->paused, 1);

  EXPECT_EQ(Run(ArgList().Num(CommandStopSnow)), FILTER_OK);
  EXPECT_EQ(gState->timerHandle, 0u);

  EXPECT_EQ(Run(ArgList().Num(CommandSetWind).Num(7).Num(1)), FILTER_OK);
  EXPECT_EQ(gState->windSpread, 7);
  EXPECT_EQ(gState->fallSpeed, 2);
}

// ---- Argument access ----

constexpr int32_t kUnwritten = 0x5A5A5A5A;

class ArgAccess : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    engine().SetNumberVar("count", -5);
    engine().SetNumberRef("ref", 123);
    engine().SetStringVar("text", "snow");
  }
};

TEST_F(ArgAccess, ReadIntArgByKind) {
  const struct {
    const char* label;
    ArgList list;
    int32_t result;
    int32_t value;
    std::vector<std::string> hostCalls;
  } cases[] = {
      {"number", ArgList().Num(7), FILTER_OK, 7, {}},
      {"negative number", ArgList().Num(-1), FILTER_OK, -1, {}},
      {"smallest number", ArgList().Num(INT_MIN), FILTER_OK, INT_MIN, {}},
      {"number variable", ArgList().NumVar("count"), FILTER_OK, -5, {"ResolveNumberVar count"}},
      {"number reference", ArgList().NumRef("ref"), FILTER_OK, 123, {"ResolveNumberRef ref"}},
      // A failed resolution is not looked at: the value is what the host
      // wrote, here nothing.
      {"unknown variable", ArgList().Other(ArgNumberVar, 999999), FILTER_OK, kUnwritten,
       {"ResolveNumberVar ?999999"}},
      {"text", ArgList().Str("12"), FILTER_ERROR, kUnwritten, {}},
      {"text variable", ArgList().StrVar("text"), FILTER_ERROR, kUnwritten, {}},
      {"kind 0", ArgList().Other(0, 4), FILTER_ERROR, kUnwritten, {}},
      {"kind 5", ArgList().Other(5, 4), FILTER_ERROR, kUnwritten, {}},
      {"kind 6", ArgList().Other(6, 4), FILTER_ERROR, kUnwritten, {}},
      {"kind 8", ArgList().Other(8, 4), FILTER_ERROR, kUnwritten, {}},
      {"kind -1", ArgList().Other(-1, 4), FILTER_ERROR, kUnwritten, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    engine().Log().Clear();
    int32_t value = kUnwritten;
    int32_t result = -7;
    WithArgs(engine(), c.list, [&](const ScriptArg* first) { result = ReadIntArg(first, &value); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(engine().Log().Lines(), c.hostCalls);
  }
  int32_t value = kUnwritten;
  EXPECT_EQ(ReadIntArg(nullptr, &value), FILTER_ERROR);
  EXPECT_EQ(value, kUnwritten);
}

TEST_F(ArgAccess, ReadStringArgByKind) {
  const char* const kUntouched = "untouched";
  const struct {
    const char* label;
    ArgList list;
    int32_t result;
    const char* text;  // null: out stays as it was
    std::vector<std::string> hostCalls;
  } cases[] = {
      {"text", ArgList().Str("abc"), FILTER_OK, "abc", {}},
      {"empty text", ArgList().Str(""), FILTER_OK, "", {}},
      {"text variable", ArgList().StrVar("text"), FILTER_OK, "snow", {"ResolveStringVar text"}},
      {"number", ArgList().Num(3), FILTER_ERROR, nullptr, {}},
      {"number variable", ArgList().NumVar("count"), FILTER_ERROR, nullptr, {}},
      {"number reference", ArgList().NumRef("ref"), FILTER_ERROR, nullptr, {}},
      {"kind 5", ArgList().Other(5, 0), FILTER_ERROR, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    engine().Log().Clear();
    const char* text = kUntouched;
    std::string textRead;  // the texts live only as long as the call
    int32_t result = -7;
    WithArgs(engine(), c.list, [&](const ScriptArg* first) {
      result = ReadStringArg(first, &text);
      if (text != nullptr && text != kUntouched) textRead = text;
    });
    EXPECT_EQ(result, c.result);
    if (c.text == nullptr) {
      EXPECT_EQ(text, kUntouched);
    } else {
      EXPECT_NE(text, kUntouched);
      EXPECT_EQ(textRead, c.text);
    }
    EXPECT_EQ(engine().Log().Lines(), c.hostCalls);
  }
  const char* text = kUntouched;
  EXPECT_EQ(ReadStringArg(nullptr, &text), FILTER_ERROR);
  EXPECT_EQ(text, kUntouched);
}

TEST_F(ArgAccess, ArgClassByKind) {
  EXPECT_EQ(ArgClass(nullptr), -1);
  const struct {
    int32_t kind;
    int32_t argClass;
  } cases[] = {{1, 1}, {2, 1}, {4, 1}, {3, 2}, {7, 2}, {0, 0}, {5, 0}, {6, 0}, {8, 0}, {-1, 0}, {0x10004, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScriptArg node{c.kind, 0};
    EXPECT_EQ(ArgClass(&node), c.argClass);
  }
}

// The list is walked only through the host's NextScriptArg: one call for
// each node counted.
TEST_F(ArgAccess, CountArgsAndNextArgWalkThroughTheHost) {
  WithArgs(engine(), ArgList().Num(1).Str("a").NumVar("count").Other(5, 0), [&](const ScriptArg* first) {
    engine().Log().Clear();
    EXPECT_EQ(CountArgs(first), 4);
    EXPECT_EQ(engine().Log().Count("NextScriptArg"), 4u);
    const ScriptArg* second = NextArg(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kind, ArgString);
    const ScriptArg* last = NextArg(NextArg(second));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, 5);
    EXPECT_EQ(CountArgs(second), 3);
    EXPECT_EQ(CountArgs(last), 1);
    EXPECT_EQ(NextArg(last), nullptr);
  });
  EXPECT_EQ(CountArgs(nullptr), 0);
}

// ---- Creation ----

using Creation = FilterFixture;

TEST_F(Creation, DefaultsAfterCreate) {
  EXPECT_EQ(gHost, &engine());
  ASSERT_NE(gState, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gState) % 16, 0u);
  EXPECT_EQ(engine().FilterSurfaceIds(), 1u);
  ASSERT_FALSE(engine().Log().Lines().empty());
  EXPECT_EQ(engine().Log().Lines().front(), "AllocSurfaceId");
  EXPECT_EQ(engine().Log().Lines().size(), 1u) << engine().Log().Text();

  // Every field but those that creation fills is 0.
  FilterState expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.overlayId = gState->overlayId;
  expected.width = 64;
  expected.height = 48;
  expected.overlayPitch = 192;
  expected.hasMmx = gState->hasMmx;
  expected.hasStreamingStores = gState->hasStreamingStores;
  expected.hasAmdExtensions = gState->hasAmdExtensions;
  expected.windSpread = kDefaultWindSpread;
  expected.fallSpeed = kDefaultFallSpeed;
  EXPECT_EQ(std::memcmp(gState, &expected, sizeof expected), 0);

  for (int i = 0; i < kLayerCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gLayers[i].groupCount, 0);
    EXPECT_EQ(gLayers[i].regionMask, nullptr);
    EXPECT_EQ(gLayers[i].clipLeft | gLayers[i].clipTop | gLayers[i].clipRight | gLayers[i].clipBottom, 0);
  }
  const std::vector<uint8_t> zeroLayers(sizeof gLayers, 0), zeroImages(sizeof gFlakeImages, 0);
  EXPECT_EQ(std::memcmp(gLayers, zeroLayers.data(), sizeof gLayers), 0);
  EXPECT_EQ(std::memcmp(gFlakeImages, zeroImages.data(), sizeof gFlakeImages), 0);

  // The overlay id is released on deletion.
  const int32_t overlayId = gState->overlayId;
  DeleteFilterNow();
  EXPECT_TRUE(engine().Log().Contains("FreeSurfaceId " + std::to_string(overlayId)));
}

class OverlayPitch : public FilterFixture, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {
 protected:
  OverlayPitch() : FilterFixture(GetParam().first, 3) {}
};

TEST_P(OverlayPitch, FollowsThePitchRule) {
  EXPECT_EQ(gState->width, GetParam().first);
  EXPECT_EQ(gState->height, 3);
  EXPECT_EQ(gState->overlayPitch, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Creation, OverlayPitch,
                         ::testing::Values(std::pair<int32_t, int32_t>{1, 4}, std::pair<int32_t, int32_t>{2, 8},
                                           std::pair<int32_t, int32_t>{3, 12}, std::pair<int32_t, int32_t>{5, 16},
                                           std::pair<int32_t, int32_t>{640, 1920},
                                           std::pair<int32_t, int32_t>{641, 1924},
                                           std::pair<int32_t, int32_t>{642, 1928},
                                           std::pair<int32_t, int32_t>{643, 1932}));

// ---- The processor probe and EndMmx ----

CpuFeatureWords gFakeWords{};
bool FakeCpu(CpuFeatureWords* out) {
  *out = gFakeWords;
  return true;
}

using Probe = FilterFixture;

// Flags only: no command that runs the copiers or EndMmx is given while
// the flags are faked, since this processor may lack what they claim.
TEST_F(Probe, FlagsFollowFeatureWords) {
  const struct {
    const char* label;
    CpuFeatureWords words;
    int32_t mmx, streaming, amd;
    MmxRelease release;
  } cases[] = {
      {"nothing", {0, 0}, 0, 0, 0, MmxRelease::None},
      {"MMX only", {kMmxBit, 0}, 1, 0, 0, MmxRelease::Emms},
      {"SSE without the AMD bits", {kMmxBit | kSseBit, 0}, 1, 1, 0, MmxRelease::Emms},
      {"MMX, 3DNow! and its extensions", {kMmxBit, kAmdBits}, 1, 1, 1, MmxRelease::Femms},
      {"everything", {kMmxBit | kSseBit, kAmdBits}, 1, 1, 1, MmxRelease::Femms},
      // Masked words, as virtual machines report them: nothing that uses
      // the MMX registers without the MMX bit, no FEMMS without 3DNow!.
      {"SSE alone", {kSseBit, 0}, 0, 0, 0, MmxRelease::None},
      {"the AMD bits alone", {0, kAmdBits}, 0, 0, 0, MmxRelease::None},
      {"SSE and the AMD bits without MMX", {kSseBit, kAmdBits}, 0, 0, 0, MmxRelease::None},
      {"MMX and the extensions without 3DNow!", {kMmxBit, kAmdExtensionsBit}, 1, 1, 0, MmxRelease::Emms},
      {"MMX and 3DNow! without the extensions", {kMmxBit, k3DNowBit}, 1, 0, 0, MmxRelease::Emms},
      {"every other bit", {~(kMmxBit | kSseBit), ~kAmdExtensionsBit}, 0, 0, 0, MmxRelease::None},
      {"AMD bit 30 in the standard leaf", {kAmdExtensionsBit, 0}, 0, 0, 0, MmxRelease::None},
      {"MMX and SSE bits in the extended leaf", {0, kMmxBit | kSseBit}, 0, 0, 0, MmxRelease::None},
  };
  DeleteFilterNow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    gFakeWords = c.words;
    gPlatformTestHooks.cpu = FakeCpu;
    ASSERT_EQ(CreateFilter(&engine()), 0);
    EXPECT_EQ(gState->hasMmx, c.mmx);
    EXPECT_EQ(gState->hasStreamingStores, c.streaming);
    EXPECT_EQ(gState->hasAmdExtensions, c.amd);
    EXPECT_EQ(ChooseMmxRelease(*gState), c.release);
    EXPECT_EQ(gMmxRelease, c.release);
    EXPECT_EQ(DeleteFilter(), 0);
  }
}

#if defined(__i386__) || defined(__x86_64__)
// Without faked words the probe reads this processor, the extended leaf only
// where it exists.
TEST_F(Probe, RealProcessorFlags) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  uint32_t standard = 0, extended = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) standard = edx;
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
    extended = edx;
  const bool mmx = (standard & kMmxBit) != 0;
  EXPECT_EQ(gState->hasMmx, mmx ? 1 : 0);
  EXPECT_EQ(gState->hasAmdExtensions, (mmx && (extended & kAmdBits) == kAmdBits) ? 1 : 0);
  EXPECT_EQ(gState->hasStreamingStores, (mmx && ((standard & kSseBit) || (extended & kAmdExtensionsBit))) ? 1 : 0);
}
#endif

TEST(EndMmx, ChoiceFollowsFlags) {
  const struct {
    int32_t mmx, streaming, amd;
    MmxRelease release;
  } cases[] = {
      {0, 0, 0, MmxRelease::None},  {1, 0, 0, MmxRelease::Emms},  {0, 1, 0, MmxRelease::Emms},
      {1, 1, 0, MmxRelease::Emms},  {0, 1, 1, MmxRelease::Femms}, {1, 1, 1, MmxRelease::Femms},
      {0, 0, 1, MmxRelease::Femms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mmx << c.streaming << c.amd);
    FilterState state{};
    state.hasMmx = c.mmx;
    state.hasStreamingStores = c.streaming;
    state.hasAmdExtensions = c.amd;
    EXPECT_EQ(ChooseMmxRelease(state), c.release);
  }
}

}  // namespace
