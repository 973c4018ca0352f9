// An export: the frames of a run as a GIF or a video at paths the author
// chooses, smaller than the screen and at a lower frame rate, to share or
// to put on a page; the PNG frames and run.gif of --out stay the run's
// exact record, every frame at the screen's size.
//
// A lower frame rate keeps every k-th frame of the filter (the first one
// first), each shown for k frame intervals: the snow moves by whole filter
// frames, evenly, and the export keeps to real time. The filter's rate,
// 1000 / 42 ms (about 23.8 a second), divides into 23.8, 11.9, 7.94, 5.95,
// ... a second; a rate asked for between two of them takes the nearer
// (FrameStepForRate), and the run says which it made. Picking frames
// unevenly to hit a rate exactly would make the flakes jerk.
#ifndef SNOW_PREVIEW_OUTPUT_EXPORT_SETTINGS_H
#define SNOW_PREVIEW_OUTPUT_EXPORT_SETTINGS_H

#include <cstdint>
#include <string>

namespace preview {

struct ExportSettings {
  std::string gifPath;    // empty: no GIF
  std::string videoPath;  // empty: no video
  double scale = 1;       // above 0, at most 1: the pictures' size against the screen's
  int frameStep = 1;      // every frameStep-th frame of the run, from its first
  bool Any() const { return !gifPath.empty() || !videoPath.empty(); }
};

// The most frames a second an export may ask for: every frame (the filter's
// own rate is a little lower, about 23.8).
constexpr int kMaxExportRate = 24;

// The frame step whose rate is nearest framesPerSecond (1 to
// kMaxExportRate), the lower rate on a tie.
int FrameStepForRate(int framesPerSecond);

// How long one exported frame shows, in milliseconds, and the rate it
// gives, in three digits ("23.8", "11.9", "7.94").
int ExportFrameIntervalMs(int frameStep);
std::string ExportRateText(int frameStep);

// How many frames of a run of runFrames an export holds.
int64_t ExportedFrames(int64_t runFrames, int frameStep);

}  // namespace preview

#endif
