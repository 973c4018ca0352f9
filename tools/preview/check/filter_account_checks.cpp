// What the account concludes from the state the commands leave: snow that
// cannot be seen (layers and masks not shown, winds that blow the flakes
// away, flakes that start after the scene ends), and what it tells a panel
// about each layer.
#include <algorithm>
#include <utility>

#include "snow/filter_limits.h"
#include "snow/wind_steps.h"
#include "tools/preview/check/account_words.h"
#include "tools/preview/check/clip_check.h"
#include "tools/preview/check/filter_account.h"
#include "tools/preview/check/start_check.h"
#include "tools/preview/check/wind_check.h"

namespace preview {

using account_words::N;
using account_words::Plural;
using account_words::Rect;

// The pairs are layer and group index, and each must name a group that exists. Under the default
// wind there is nothing to say.
void FilterAccount::CheckWindCover(int line, const std::vector<std::pair<int32_t, size_t>>& groups) {
  if (windSpread_ == kDefaultWindSpread && windFall_ == kDefaultWindFall) return;
  if (!WindProblem(windSpread_, windFall_, width_, height_).empty()) return;  // said at the SetWind
  std::vector<GroupUnderWind> met;
  for (const auto& [k, g] : groups) {
    const Group& group = layers_[k].groups[g];
    const Slot& slot = slots_[group.slot];
    // An empty slot or an opacity of 0 or less has its own word.
    if (!slot.loaded || group.opacity <= 0) continue;
    // The group number is passed on counted from 1, as in the key that AddFlakeGroup builds.
    met.push_back({k, static_cast<int>(g) + 1, group.line, group.count, slot.width, slot.height, group.opacity});
  }
  const std::string problem = WindCoverProblem(windSpread_, windFall_, width_, height_, met);
  // All the groups share one warning for the line, so a SetWind that touches many groups speaks
  // once.
  if (!problem.empty()) Warn("wind cover " + N(line), line, problem);
}

// Runs after each command while the snow runs, so keys are cleared as soon as their cause is gone.
// The warnings about layers and masks that are not shown wait for a StartSnow or ShowLayers, since
// a scene may still be setting its layers up in between.
void FilterAccount::CheckVisibility(int line, bool starting, bool showing) {
  bool snowBelow = false;  // a layer below k draws flakes
  for (int k = 0; k < kLayerCount; ++k) {
    const Layer& layer = layers_[k];
    const std::string maskKey = "mask not shown " + N(k);
    if (layer.shown || !layer.maskStamped || layer.maskFullyTransparent || !snowBelow)
      Clear(maskKey);
    else if (starting || showing)
      Warn(maskKey, line,
           "layer " + N(k) + " holds the mask \"" + layer.maskName + "\" but is not shown: a region hides snow only "
           "while its layer is shown, so the flakes of the layers below fall over it (ShowLayers " + N(k) +
               " 1 shows it)");
    // Added after the test above, so a layer's own flakes do not count as below it. With flakes
    // shown in layer 0, a hidden mask on layer 2 is reported; with the two swapped it is not.
    snowBelow = snowBelow || (layer.shown && layer.flakes > 0);
  }
  for (int k = 0; k < kLayerCount; ++k) {
    const Layer& layer = layers_[k];
    const std::string layerName = "layer " + N(k);
    const bool drawn = layer.shown && layer.flakes > 0;
    const std::string clipKey = "clip " + N(k), hiddenKey = "hidden " + N(k), notShownKey = "not shown " + N(k);
    // A layer that draws nothing cannot have lost its flakes to a clip or a region, so both
    // warnings may come again once it draws.
    if (!drawn) {
      Clear(clipKey);
      Clear(hiddenKey);
    }
    if (starting && layer.flakes > 0 && !layer.shown)
      Warn(notShownKey, line,
           layerName + " has " + Plural(layer.flakes, "flake", "flakes") + " but is not shown: ShowLayers " + N(k) +
               " 1 shows it");
    else if (layer.shown)
      Clear(notShownKey);
    if (!drawn) continue;
    const std::string flakes = layerName + " has " + Plural(layer.flakes, "flake", "flakes");
    // The three empty cases run from the most specific cause to the least, and only the first that
    // fits is given. A clip never set is all zeros and would also fit the next case, but there the
    // advice would be lost.
    if (layer.region == Region::Blank && layer.clipLine == 0) {
      Warn(clipKey, line,
           flakes + " but an empty clip: it has neither a region (SetLayerRegion " + N(k) + ") nor a clip "
           "(SetLayerClip " + N(k) + " 0 0 " + N(width_) + " " + N(height_) + "), so none of its flakes is drawn");
    } else if (layer.clipRight <= layer.clipLeft || layer.clipBottom <= layer.clipTop) {
      Warn(clipKey, line,
           flakes + " but its clip " + Rect(layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom) +
               " is empty, so none of its flakes is drawn");
    } else if (layer.clipLeft >= width_ || layer.clipTop >= height_ || layer.clipRight <= 0 ||
               layer.clipBottom <= 0) {
      Warn(clipKey, line,
           flakes + " but its clip " + Rect(layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom) +
               " lies off the " + N(width_) + " x " + N(height_) + " screen, so none of its flakes is drawn");
    } else {
      Clear(clipKey);
      // Only a clip from SetLayerClip is judged by its share. The warning goes to that command's
      // line, where the clip can be changed, and not to the line that led here.
      const std::optional<ClipShare> share = LayerClipShare(k);
      const std::string problem =
          share && layer.clipLine != 0
              ? SmallClipProblem(k, layer.clipLine, {layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom},
                                 share->inside, share->flakes)
              : std::string();
      if (problem.empty())
        Clear("clip share " + N(k));
      else
        Warn("clip share " + N(k), layer.clipLine, problem);
    }
    // A shown layer in front whose default region is fully opaque hides
    // every flake behind it.
    int hiddenBy = -1;
    // Stops at the nearest covering layer in front. A stored opacity of 256 is the script's 255,
    // the lowest that hides everything behind it; named masks are not considered.
    for (int front = k + 1; front < kLayerCount && hiddenBy < 0; ++front) {
      const Layer& f = layers_[front];
      if (f.shown && f.region == Region::Default && f.regionOpacity >= 256) hiddenBy = front;
    }
    if (hiddenBy >= 0)
      Warn(hiddenKey, line,
           flakes + ", all hidden behind layer " + N(hiddenBy) + "'s full-screen region of opacity 255 (SetLayerRegion " +
               N(hiddenBy) + " alone, then an opacity)");
    else
      Clear(hiddenKey);
  }
}

void FilterAccount::Waited(int64_t frames) {
  // Stops counting for good after the first start; SceneEnded uses the sum only for scenes that
  // never had one.
  if (!everStarted_ && totalFlakes_ > 0) framesWithoutStart_ += frames;
  // Flakes count down their delays only in the frames of a shown layer.
  if (!running_ || paused_) return;
  for (Layer& layer : layers_)
    if (layer.fromTopLine != 0 && layer.shown) layer.framesSinceFromTop += frames;
}

// Has to run while the layers still hold their flakes, so StopSnow calls it before it empties
// them. The key is the line of the AddFlakeGroup, so layers filled by the same line in a loop
// share one warning.
void FilterAccount::CheckLateStarts(const std::string& end) {
  for (int32_t k = 0; k < kLayerCount; ++k) {
    const Layer& layer = layers_[k];
    if (layer.fromTopLine == 0) continue;
    const std::string problem = LateStartProblem(k, layer.flakes, width_, layer.framesSinceFromTop, end);
    if (!problem.empty()) Warn("late start " + N(layer.fromTopLine), layer.fromTopLine, problem);
  }
}

void FilterAccount::SceneEnded(int lastLine) {
  // Layers emptied by StopSnow have fromTopLine 0 and are passed over here, so they are not
  // reported a second time.
  if (everStarted_) CheckLateStarts("the scene ends (line " + N(lastLine) + ")");
  if (everStarted_ || firstGroupLine_ == 0) return;
  Warn("never started", firstGroupLine_,
       "flakes are added here, but no StartSnow succeeded before the scene ended (line " + N(lastLine) + "): " +
           (framesWithoutStart_ > 0 ? "the scene waits " + Plural(framesWithoutStart_, "frame", "frames") +
                                          " after them and shows no snow"
                                    : std::string("no snow is shown")));
}

int64_t FilterAccount::LayerFlakes(int32_t layer) const {
  return layer >= 0 && layer < kLayerCount ? layers_[layer].flakes : 0;
}

bool FilterAccount::LayerShown(int32_t layer) const {
  return layer >= 0 && layer < kLayerCount && layers_[layer].shown;
}

std::optional<FilterAccount::ClipShare> FilterAccount::LayerClipShare(int32_t layer) const {
  if (layer < 0 || layer >= kLayerCount) return std::nullopt;
  const Layer& l = layers_[layer];
  // Without flakes there is no share to give, and a layer with neither region nor clip line has no
  // clip to measure.
  if (l.flakes == 0 || (l.region == Region::Blank && l.clipLine == 0)) return std::nullopt;
  // Groups can use images of different sizes, so each share is weighted by its count: 100 flakes
  // at 0.25 and 50 at 0.5 give 50 of 150. The 0.5 added at the end rounds to the nearest whole
  // flake.
  double inside = 0;
  for (const Group& g : l.groups)
    inside += static_cast<double>(g.count) * ClipShowsShare({l.clipLeft, l.clipTop, l.clipRight, l.clipBottom}, width_,
                                                            height_, slots_[g.slot].width, slots_[g.slot].height);
  return ClipShare{static_cast<int64_t>(inside + 0.5), l.flakes};
}

std::pair<int32_t, int32_t> FilterAccount::LayerMaskSize(int32_t layer) const {
  // The region test is needed because the same fields hold the screen's size for a reset or
  // default region.
  if (layer < 0 || layer >= kLayerCount || layers_[layer].region != Region::Named) return {0, 0};
  return {layers_[layer].regionWidth, layers_[layer].regionHeight};
}

}  // namespace preview
