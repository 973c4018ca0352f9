#include "tools/preview/scene/scene.h"

namespace preview {

std::vector<SceneImageUse> ImagesDrawnBy(const Scene& scene) {
  std::vector<SceneImageUse> uses;
  for (const Step& step : scene.steps) {
    if (const auto* background = std::get_if<BackgroundStep>(&step.body))
      uses.push_back({background->file, step.line});
    else if (const auto* draw = std::get_if<DrawImageStep>(&step.body))
      uses.push_back({draw->file, step.line});
  }
  return uses;
}

int64_t WaitInFrames(const WaitStep& wait, int32_t frameIntervalMs) {
  if (wait.unit == WaitUnit::Frames) return wait.amount;
  return (int64_t{wait.amount} + frameIntervalMs - 1) / frameIntervalMs;
}

int64_t SceneLengthInFrames(const Scene& scene, int32_t frameIntervalMs) {
  int64_t frames = 0;
  for (const Step& step : scene.steps) {
    const auto* wait = std::get_if<WaitStep>(&step.body);
    if (wait != nullptr) frames += WaitInFrames(*wait, frameIntervalMs);
  }
  return frames;
}

}  // namespace preview
