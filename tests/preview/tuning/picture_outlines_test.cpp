// The outlines the live window and the page draw over the picture, taking
// hold of them, and what dragging them writes back.
#include "tools/preview/tuning/picture_outlines.h"
#include "tools/preview/tuning/outline_drag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace preview_test {
namespace {

using namespace preview;

SceneTuning Tuning(const std::string& text) {
  SceneError error;
  std::optional<SceneTuning> tuning = SceneTuning::FromText(text, "t.scene", &error);
  EXPECT_TRUE(tuning.has_value()) << error.message;
  return std::move(*tuning);
}

// Two clip groups on one line, a region placed at a position, and a clip
// whose x comes from a variable that two arguments use.
const char* const kScene =
    "set $x = 5\n"
    "SetLayerClip 0 10 20 100 50  1 200 0 40 40\n"
    "SetLayerRegion 2 \"hill\" 30 60\n"
    "SetLayerClip 3 $x 0 10 10  4 $x 0 20 20\n";

TEST(PictureOutlines, ComeFromEveryClipGroupAndPlacedRegion) {
  const SceneTuning tuning = Tuning(kScene);
  const std::vector<OutlineRect> sizes(16, OutlineRect{0, 0, 0, 0});
  std::vector<OutlineRect> known = sizes;
  known[2] = {0, 0, 64, 32};
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, known);
  ASSERT_EQ(outlines.size(), 5u);
  EXPECT_EQ(outlines[0].kind, PictureOutline::Clip);
  EXPECT_EQ(outlines[0].layer, 0);
  EXPECT_EQ(outlines[0].rect.x, 10);
  EXPECT_EQ(outlines[0].rect.height, 50);
  EXPECT_EQ(outlines[1].layer, 1);
  EXPECT_EQ(outlines[1].rect.x, 200);
  EXPECT_EQ(outlines[1].line, 2);
  EXPECT_EQ(outlines[2].kind, PictureOutline::Region);
  EXPECT_EQ(outlines[2].rect.x, 30);
  EXPECT_EQ(outlines[2].rect.width, 64);  // the mask's size where known
  EXPECT_EQ(FindOutlines(tuning, sizes)[2].rect.width, kUnknownRegionSide);
  EXPECT_TRUE(outlines[0].writable);
  // $x is used by two clips: dragging one writes its set line, which moves
  // both, and the outline says so.
  EXPECT_TRUE(outlines[3].writable);
  EXPECT_EQ(outlines[3].alsoUsedBy, "$x: also used by layer 4's clip x, line 4");
  std::vector<TuningChange> drag = ChangesFor(outlines[3], OutlineRect{9, 0, 10, 10});
  SceneTuning moved = tuning;
  std::string why;
  ASSERT_TRUE(moved.Set(drag, &why)) << why;
  EXPECT_EQ(FindOutlines(moved, sizes)[4].rect.x, 9);
}

TEST(PictureOutlines, EdgesAreTakenBeforeInsidesAndHigherLayersFirst) {
  const SceneTuning tuning = Tuning("SetLayerClip 0 0 0 640 480  1 100 100 200 100\n");
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, {});
  struct Case {
    int x, y;
    size_t outline;
    OutlineGrip grip;
  } cases[] = {
      {150, 150, 1, OutlineGrip::Move},   {50, 50, 0, OutlineGrip::Move},
      {102, 150, 1, OutlineGrip::Left},   {297, 150, 1, OutlineGrip::Right},
      {150, 98, 1, OutlineGrip::Top},     {150, 203, 1, OutlineGrip::Bottom},
      {638, 10, 0, OutlineGrip::Right},   {2, 240, 0, OutlineGrip::Left},
  };
  for (const Case& c : cases) {
    const OutlineHit hit = HitOutline(outlines, c.x, c.y, 3);
    EXPECT_EQ(hit.grip, c.grip) << c.x << "," << c.y;
    EXPECT_EQ(hit.outline, c.outline) << c.x << "," << c.y;
  }
  EXPECT_EQ(HitOutline(outlines, 700, 10, 3).grip, OutlineGrip::None);
}

// Two layers' clips on the same window: clicks at one place go round them,
// the top one first; a press elsewhere starts from the top again.
TEST(PictureOutlines, ClicksOnCoincidingOutlinesGoRoundThem) {
  const SceneTuning tuning = Tuning("SetLayerClip 0 220 150 200 150  2 220 150 200 150\n");
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, {});
  for (const auto& [x, y, grip] : {std::tuple<int, int, OutlineGrip>{300, 200, OutlineGrip::Move},
                                   {220, 200, OutlineGrip::Left}}) {
    const std::vector<OutlineHit> hits = HitOutlines(outlines, x, y, 3);
    ASSERT_EQ(hits.size(), 2u);
    std::vector<size_t> taken;
    std::optional<size_t> last;
    for (int click = 0; click < 3; ++click) {
      const OutlineHit hit = PickOutline(hits, last);
      EXPECT_EQ(hit.grip, grip);
      taken.push_back(hit.outline);
      last = hit.outline;
    }
    EXPECT_EQ(taken, (std::vector<size_t>{1, 0, 1}));
    // Not under this press: the first again.
    EXPECT_EQ(PickOutline(hits, std::optional<size_t>(7)).outline, 1u);
  }
  EXPECT_EQ(PickOutline({}, std::nullopt).grip, OutlineGrip::None);
}

TEST(PictureOutlines, LabelsThatWouldOverprintAreStacked) {
  struct Case {
    std::vector<LabelBox> boxes;
    std::vector<int32_t> tops;
  } cases[] = {
      {{{10, 10, 40, 14}, {10, 10, 40, 14}, {10, 10, 40, 14}}, {10, 24, 38}},  // three clips on one corner
      {{{10, 10, 40, 14}, {60, 10, 40, 14}}, {10, 10}},                        // side by side: kept
      {{{10, 10, 40, 14}, {30, 20, 40, 14}}, {10, 24}},                        // overlapping in part
      {{{10, 10, 40, 14}, {10, 24, 40, 14}, {10, 12, 40, 14}}, {10, 24, 38}},  // pushed past both
  };
  for (const Case& c : cases) EXPECT_EQ(StackLabels(c.boxes), c.tops);
}

TEST(PictureOutlines, DragsMoveOrResizeAndStopShortOfTheOppositeEdge) {
  const OutlineRect start{100, 100, 200, 100};
  struct Case {
    OutlineGrip grip;
    int dx, dy;
    OutlineRect expected;
  } cases[] = {
      {OutlineGrip::Move, -30, 15, {70, 115, 200, 100}},
      {OutlineGrip::Right, 40, 99, {100, 100, 240, 100}},
      {OutlineGrip::Right, -500, 0, {100, 100, 1, 100}},
      {OutlineGrip::Left, 20, 0, {120, 100, 180, 100}},
      {OutlineGrip::Left, 500, 0, {299, 100, 1, 100}},
      {OutlineGrip::Top, 0, -10, {100, 90, 200, 110}},
      {OutlineGrip::Bottom, 0, -200, {100, 100, 200, 1}},
  };
  for (const Case& c : cases) {
    const OutlineRect r = DragRect(start, c.grip, c.dx, c.dy);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

// The changes name the numbers that moved; set on the model they write
// those numbers back at their line and nothing else.
TEST(PictureOutlines, ChangesWriteTheNewRectangleBack) {
  SceneTuning tuning = Tuning("# clips\nSetLayerClip 0  10 20 100 50   # the box\nSetLayerRegion 1 \"m\"\n");
  const PictureOutline clip = FindOutlines(tuning, {})[0];
  const std::vector<TuningChange> changes = ChangesFor(clip, DragRect(clip.rect, OutlineGrip::Left, 5, 0));
  ASSERT_EQ(changes.size(), 2u);  // x and width
  EXPECT_EQ(ChangesFor(clip, clip.rect, true).size(), 4u);
  EXPECT_TRUE(ChangesFor(clip, clip.rect).empty());
  std::string why;
  ASSERT_TRUE(tuning.Set(changes, &why)) << why;
  EXPECT_EQ(tuning.Text(), "# clips\nSetLayerClip 0  15 20 95 50   # the box\nSetLayerRegion 1 \"m\"\n");
  // A region placed without a position is at 0, 0; moving it writes the
  // position in.
  const std::vector<PictureOutline> outlines = FindOutlines(tuning, {});
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[1].rect.x, 0);
  ASSERT_TRUE(tuning.Set(ChangesFor(outlines[1], DragRect(outlines[1].rect, OutlineGrip::Move, 7, 9)), &why)) << why;
  EXPECT_EQ(tuning.Text(), "# clips\nSetLayerClip 0  15 20 95 50   # the box\nSetLayerRegion 1 \"m\" 7 9\n");
}

// The press says which of coinciding outlines it took and what else a
// shared variable moves; the window's drag (an edit at each step, each
// taking the last one's place) and the page's (one edit at the let-go)
// write the same text.
TEST(PictureOutlines, APressTakesAnOutlineAndBothFormsOfADragWriteTheSameText) {
  const char* const text = "SetLayerClip 0 220 150 200 150  2 220 150 200 150\nSetLayerClip 3 $x 0 10 10  4 $x 0 20 20\n";
  SceneTuning stepped = Tuning(std::string("set $x = 5\n") + text);
  OutlineDrag drag;
  const std::vector<PictureOutline> outlines = FindOutlines(stepped, {});
  EXPECT_EQ(drag.Press(outlines, 220, 200, OutlineGripMargin(1)).note,
            "clip 2 taken (1 of 2 here: click again for the next)");
  const OutlinePress second = drag.Press(outlines, 221, 200, OutlineGripMargin(1));
  EXPECT_EQ(second.note, "clip 0 taken (2 of 2 here: click again for the next)");
  EXPECT_EQ(second.grip, OutlineGrip::Left);
  ASSERT_TRUE(second.dragging);
  EXPECT_EQ(OutlineGripMargin(0.5), 10);

  std::string why;
  for (int x : {230, 240, 240, 250}) {
    std::vector<TuningChange> edit;
    bool amendsLast = false;
    if (!drag.Step(x, 200, &edit, &amendsLast)) continue;
    if (amendsLast) {
      ASSERT_TRUE(stepped.Undo());
    }
    ASSERT_TRUE(stepped.Set(edit, &why)) << why;
  }
  drag.Cancel();
  EXPECT_FALSE(drag.Dragging());

  SceneTuning released = Tuning(std::string("set $x = 5\n") + text);
  OutlineDrag once;
  once.Press(FindOutlines(released, {}), 220, 200, OutlineGripMargin(1));
  once.Press(FindOutlines(released, {}), 221, 200, OutlineGripMargin(1));
  ASSERT_TRUE(released.Set(once.Release(250, 200), &why)) << why;
  EXPECT_EQ(released.Text(), stepped.Text());
  EXPECT_EQ(released.Text(),
            "set $x = 5\nSetLayerClip 0 249 150 171 150  2 220 150 200 150\nSetLayerClip 3 $x 0 10 10  4 $x 0 20 20\n");
  ASSERT_TRUE(stepped.Undo());
  EXPECT_EQ(stepped.Text(), std::string("set $x = 5\n") + text);

  // A clip whose x is a variable two clips use: taken, with the other use named.
  const OutlinePress shared = once.Press(FindOutlines(released, {}), 5, 5, OutlineGripMargin(1));
  ASSERT_TRUE(shared.taken.has_value());
  EXPECT_NE(shared.note.find("$x"), std::string::npos) << shared.note;
}

}  // namespace
}  // namespace preview_test
