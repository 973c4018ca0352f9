#include "tools/preview/output/export_settings.h"

#include <cmath>
#include <cstdio>

#include "snow/filter_timing.h"

namespace preview {

namespace {

double RateOf(int frameStep) { return 1000.0 / ExportFrameIntervalMs(frameStep); }

}  // namespace

int FrameStepForRate(int framesPerSecond) {
  int step = 1;
  // The rates fall as the step grows: the first step at or below the rate
  // asked for, or the one before it when that is nearer.
  while (RateOf(step) > framesPerSecond) ++step;
  if (step > 1 && RateOf(step - 1) - framesPerSecond < framesPerSecond - RateOf(step)) --step;
  return step;
}

int ExportFrameIntervalMs(int frameStep) { return frameStep * kFrameIntervalMs; }

std::string ExportRateText(int frameStep) {
  // Three significant digits: 23.8, 11.9, 7.94, 0.992.
  const double rate = RateOf(frameStep);
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", rate >= 10 ? 1 : rate >= 1 ? 2 : 3, rate);
  return text;
}

int64_t ExportedFrames(int64_t runFrames, int frameStep) { return (runFrames + frameStep - 1) / frameStep; }

}  // namespace preview
