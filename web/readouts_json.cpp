#include "web/readouts_json.h"

#include "snow/filter_limits.h"
#include "snow/filter_timing.h"
#include "web/json_object.h"

namespace snow_web {

std::string SceneProgress(const preview::ReplayFrame& shown, int64_t sceneLength) {
  if (shown.nextLine > 0) return "next line " + std::to_string(shown.nextLine);
  // The last wait runs until the frames of every wait are played.
  const int64_t left = sceneLength - shown.frame;
  if (left > 0) return "last wait, " + std::to_string(left) + (left == 1 ? " frame" : " frames") + " to go";
  return "scene done";
}

std::string DescribeReadouts(const preview::ReplayFrame& shown, int64_t sceneLength) {
  std::string out;
  {
    JsonObject object(&out);
    object.Number("frame", shown.frame);
    object.Number("nextLine", shown.nextLine);
    object.Text("progress", SceneProgress(shown, sceneLength));
    object.Number("sceneLength", sceneLength);
    object.Number("filterFrames", static_cast<long long>(shown.filterFrames));
    object.Milliseconds("frameCostMs", shown.frameCostMs);
    object.Number("frameIntervalMs", kFrameIntervalMs);
    object.Number("commandErrors", shown.commandErrors);
    object.Text("firstCommandError", shown.firstCommandError);
    object.Number("warnings", shown.warnings);
    object.Flag("flakeStatesKnown", shown.flakeStatesKnown);
    std::string* layers = object.Key("layers");
    *layers += '[';
    for (int layer = 0; layer < kLayerCount; ++layer) {
      if (layer > 0) out += ',';
      JsonObject entry(&out);
      entry.Number("layer", layer);
      entry.Number("flakes", shown.layerFlakes[layer]);
      entry.Flag("shown", shown.layerShown[layer]);
      entry.Number("insideClip", shown.layerInsideClip[layer]);
      entry.Number("falling", shown.flakeStatesKnown ? shown.layerFalling[layer] : -1);
      entry.Number("waiting", shown.flakeStatesKnown ? shown.layerWaiting[layer] : -1);
    }
    out += ']';
  }
  return out;
}

std::vector<preview::OutlineRect> MaskSizesOf(const preview::SceneReplay& replay) {
  std::vector<preview::OutlineRect> sizes(kLayerCount);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const auto [width, height] = replay.Player().Account().LayerMaskSize(layer);
    sizes[layer] = {0, 0, width, height};
  }
  return sizes;
}

}  // namespace snow_web
