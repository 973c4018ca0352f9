// The arithmetic behind the previewer's words: edit distances for "did you
// mean", the wind's step ranges, the mirror's 8-pixel blocks and the
// progress bar's note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/preview/check/painted_pixels.h"
#include "tools/preview/output/progress_bar.h"
#include "tools/preview/check/wind_check.h"
#include "tools/preview/scene/word_distance.h"

namespace preview {
namespace {

using ::testing::HasSubstr;

TEST(EditDistance, CountsInsertionsErasuresReplacementsAndSwapsIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  };
  const Case cases[] = {{"wait", "wait", 0},         {"Wait", "wait", 0},        {"wiat", "wait", 1},
                        {"StartSnwo", "StartSnow", 1}, {"AddFlakeGrup", "AddFlakeGroup", 1},
                        {"SetWnd", "SetWind", 1},    {"seed", "set", 2},         {"", "draw", 4},
                        {"fill", "", 4},             {"abcd", "badc", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(NearestWord, OnlyASlipOfTheKeysAndNeverATie) {
  const std::vector<std::string_view> known = {"wait", "draw", "fill", "set", "seed", "StartSnow", "StopSnow"};
  EXPECT_EQ(NearestWord("wiat", known), "wait");
  EXPECT_EQ(NearestWord("StartSnwo", known), "StartSnow");
  EXPECT_EQ(NearestWord("snowfall", known), "");  // nothing near
  EXPECT_EQ(NearestWord("sed", known), "");       // set and seed are both one edit away
  EXPECT_EQ(NearestWord("dr", known), "");        // two edits on two letters is not a slip
}

TEST(WindSteps, SharesFollowTheFiltersUnsignedRemainders) {
  // Spread 3: steps -1, 0, 1, all within any screen.
  EXPECT_DOUBLE_EQ(SidewaysStepsWithin(3, 640), 1.0);
  EXPECT_DOUBLE_EQ(SidewaysStepsWithin(0, 640), 1.0);
  // Spread 1280 on 640: -640 to 639, of which -640 is as wide as the screen.
  EXPECT_DOUBLE_EQ(SidewaysStepsWithin(1280, 640), 1279.0 / 1280);
  // Spread -10 leaves out exactly the ten steps -5 to 4 of the 32-bit range:
  // of the 1279 steps within the screen, 1269 remain.
  EXPECT_DOUBLE_EQ(SidewaysStepsWithin(-10, 640), 1269.0 / 4294967286.0);
  // Fall 1: speed 2, steps 1 and 2.
  EXPECT_DOUBLE_EQ(FallStepsWithin(1, 480), 1.0);
  // Fall 0: speed 1, step 0 only, which is no fall.
  EXPECT_DOUBLE_EQ(FallStepsWithin(0, 480), 0.0);
  // Fall 479: speed 480, steps 240 to 719, 240 of them below 480.
  EXPECT_DOUBLE_EQ(FallStepsWithin(479, 480), 240.0 / 480);
}

TEST(WindProblem, SaysNothingForFallingSnowAndNamesEachWayItIsLost) {
  EXPECT_EQ(WindProblem(3, 1, 640, 480), "");
  EXPECT_EQ(WindProblem(9, 4, 640, 480), "");
  EXPECT_EQ(WindProblem(1279, 319, 640, 480), "");  // the ends of the range the message names
  EXPECT_THAT(WindProblem(0, 0, 640, 480), HasSubstr("hang still"));
  EXPECT_THAT(WindProblem(4, 0, 640, 480), HasSubstr("drift sideways without falling"));
  EXPECT_THAT(WindProblem(-10, 4, 640, 480), HasSubstr("taken as the unsigned 4294967286"));
  EXPECT_THAT(WindProblem(3, -2, 640, 480), HasSubstr("fall speed -1, taken as the unsigned 4294967295"));
  EXPECT_THAT(WindProblem(3, 1000, 640, 480), HasSubstr("(none stays in play)"));
  EXPECT_THAT(WindProblem(3, 0, 1280, 720), HasSubstr("a spread from 0 to 2559 and a fall from 1 to 479"));
}

TEST(MirrorBlocks, ACopyCoversWholeEightPixelBlocks) {
  struct Case {
    vengine::PixelRect drawn;
    vengine::PixelRect copy;
  };
  const Case cases[] = {{{60, 40, 288, 64}, {56, 40, 296, 64}},
                        {{3, 0, 2, 1}, {0, 0, 8, 1}},
                        {{16, 5, 16, 2}, {16, 5, 16, 2}},
                        {{220, 150, 200, 150}, {216, 150, 208, 150}}};
  for (const Case& c : cases) EXPECT_EQ(WidenedToBlocks(c.drawn), c.copy) << c.drawn.x << " " << c.drawn.width;
}

TEST(MirrorBlocks, UndrawnColumnsAreThoseOfTheCopyThatNothingPainted) {
  PaintedPixels painted;
  painted.AddSurface(7, 64, 16);
  painted.MarkDrawn(7, {10, 2, 20, 4});
  const vengine::PixelRect copy = WidenedToBlocks({10, 2, 20, 4});
  const std::vector<ColumnRun> gaps = painted.UndrawnColumns(7, copy, 0, 0, 64, 16);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(DescribeColumns(gaps), "8 to 9 and 30 to 31");
  // Painted around it, the copy carries nothing undrawn.
  painted.MarkDrawn(7, {0, 0, 64, 8});
  EXPECT_TRUE(painted.UndrawnColumns(7, copy, 0, 0, 64, 16).empty());
  // Read from the mirror's origin: rows 8 on were never drawn.
  EXPECT_EQ(DescribeColumns(painted.UndrawnColumns(7, copy, 0, 8, 64, 16)), "8 to 31");
}

TEST(ProgressNote, TheLastWaitIsNotTheSceneDone) {
  EXPECT_EQ(ProgressNote(12, 5, 1.5), "next line 12, frame cost 1.50 ms");
  EXPECT_EQ(ProgressNote(0, 20, 1.5), "last wait, 20 frames left, frame cost 1.50 ms");
  EXPECT_EQ(ProgressNote(0, 1, 0.25), "last wait, 1 frame left, frame cost 0.25 ms");
  EXPECT_EQ(ProgressNote(0, 0, 0.25), "scene done, frame cost 0.25 ms");
}

}  // namespace
}  // namespace preview
