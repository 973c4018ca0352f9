/*
 * Turns a replay's state into what the page shows: one frame's figures as a JSON object with an
 * array of layers, and the layers' mask sizes as rectangles. Both go through the layers from 0 to
 * kLayerCount - 1, so a position in either result is the layer's number.
 */
#include "web/readouts_json.h"

#include "snow/filter_limits.h"
#include "snow/filter_timing.h"
#include "web/json_object.h"

namespace snow_web {

std::string DescribeReadouts(const preview::ReplayFrame& shown, int64_t sceneLength) {
  std::string out;
  {
    // The inner block ends this object's life, and so writes its closing brace, before out is
    // returned.
    JsonObject object(&out);
    object.Number("frame", shown.frame);
    object.Number("nextLine", shown.nextLine);
    object.Text("progress", preview::SceneProgressText(shown, sceneLength));
    object.Number("sceneLength", sceneLength);
    object.Number("filterFrames", static_cast<long long>(shown.filterFrames));
    object.Milliseconds("frameCostMs", shown.frameCostMs);
    object.Number("frameIntervalMs", kFrameIntervalMs);
    object.Number("commandErrors", shown.commandErrors);
    object.Text("firstCommandError", shown.firstCommandError);
    object.Number("warnings", shown.warnings);
    object.Flag("flakeStatesKnown", shown.flakeStatesKnown);
    // Key hands back out itself, so the array and its entries go straight into the same text; no
    // other member may be added until the bracket is closed.
    std::string* layers = object.Key("layers");
    *layers += '[';
    for (int layer = 0; layer < kLayerCount; ++layer) {
      if (layer > 0) out += ',';
      JsonObject entry(&out);
      entry.Number("layer", layer);
      entry.Number("flakes", shown.layerFlakes[layer]);
      entry.Flag("shown", shown.layerShown[layer]);
      entry.Number("insideClip", shown.layerInsideClip[layer]);
      // -1 stands for unknown, since 0 is a real count.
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
    // Only the size matters here; the corner is left at 0, 0.
    sizes[layer] = {0, 0, width, height};
  }
  return sizes;
}

}  // namespace snow_web
