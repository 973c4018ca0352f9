// What the filter does with a host that gives it nothing to work with: no
// host object, no archive or decoder, a list that has ended, a timer call
// while no snow runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "anim/frame_tick.h"
#include "engine/alpha_codec.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"
#include "plugin/script_args.h"
#include "support/filter_fixture.h"

namespace {

using vengine::ArgList;

using Guards = FilterFixture;

TEST_F(Guards, NextArgOfNoNodeAsksTheHostNothing) {
  engine().Log().Clear();
  EXPECT_EQ(NextArg(nullptr), nullptr);
  EXPECT_EQ(CountArgs(nullptr), 0);
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
}

TEST_F(Guards, CreateFilterWithoutAHostIsInert) {
  DeleteFilterNow();
  EXPECT_EQ(CreateFilter(nullptr), 0);
  EXPECT_EQ(gState, nullptr);
  EXPECT_EQ(Run(ArgList().Num(6)), FILTER_ERROR);
  EXPECT_EQ(Hook_DrawDC(1, 0, 0, 8, 8, 0, 0), 1);
  EXPECT_EQ(OnTimer(0), TIMER_DONE);
  EXPECT_EQ(DeleteFilter(), 0);
}

TEST_F(Guards, NoArchiveOrDecoderFailsImageLoadingAndTheHookWaitsForNothing) {
  const std::vector<uint8_t> alpha(9, 255);
  const auto encoded = vengine::EncodeAlphaRecord(alpha.data(), 3, 3);
  ASSERT_TRUE(encoded.has_value());
  engine().Images().AddRecord("flake", encoded->record);
  HostArchive* const archive = engine().Archive;
  HostDecoder* const decoder = engine().Decoder;
  for (const bool noArchive : {true, false}) {
    SCOPED_TRACE(noArchive ? "no archive" : "no decoder");
    if (noArchive) {
      engine().Archive = nullptr;
    } else {
      engine().Decoder = nullptr;
    }
    EXPECT_EQ(Run(ArgList().Num(0).Str("flake").Num(2)), FILTER_ERROR);
    EXPECT_EQ(gFlakeImages[2].alpha, nullptr);
    engine().Archive = archive;
    engine().Decoder = decoder;
  }
  ASSERT_EQ(Run(ArgList().Num(0).Str("flake").Num(2)), FILTER_OK);

  // Without a decoder the drawing hook still refreshes and draws.
  const int32_t screen = engine().CreateSurface(64, 48);
  ASSERT_TRUE(engine().SwitchScreen(screen, 0, 0));
  ASSERT_EQ(Run(ArgList().Num(4).Num(0).Num(0).Num(0).Num(64).Num(48)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(2).Num(0).Num(2).Num(4).Num(256)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(3).Num(0).Num(1)), FILTER_OK);
  ASSERT_EQ(Run(ArgList().Num(6)), FILTER_OK);
  engine().Decoder = nullptr;
  engine().Log().Clear();
  EXPECT_EQ(engine().CallDrawHook(screen, 0, 0, 8, 8, 0, 0), std::optional<int32_t>(0));
  EXPECT_EQ(engine().Log().Count("PresentRect"), 1u) << engine().Log().Text();
  engine().Decoder = decoder;
}

TEST_F(Guards, TimerCallWhileNoSnowRunsDoesNothing) {
  // A host may call a callback once more after RemoveTimer.
  engine().Log().Clear();
  ClearPriorityChanges();
  AdvanceTimeMs(1000);
  EXPECT_EQ(OnTimer(0), TIMER_DONE);
  EXPECT_TRUE(engine().Log().Lines().empty()) << engine().Log().Text();
  EXPECT_TRUE(PriorityChanges().empty());
}

}  // namespace
