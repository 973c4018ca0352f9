// An export of a range of frames (the timeline's loop) to a GIF or a
// video, on a thread of its own so that the window goes on drawing. The
// process holds one filter at a time: the studio lets its replay go before
// the export starts and plays again when it is over.
#ifndef SNOW_PREVIEW_STUDIO_RANGE_EXPORT_H
#define SNOW_PREVIEW_STUDIO_RANGE_EXPORT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tools/preview/output/export_settings.h"
#include "tools/preview/output/headless_run.h"
#include "tools/preview/play/scene_player.h"

namespace preview {

class RangeExport {
 public:
  // Frames first to last (1-based, both in) of scene, with what plays it
  // (setup) and the exports' files and sizes (exports).
  RangeExport(Scene scene, const PlaySetup& setup, int64_t first, int64_t last, ExportSettings exports);
  // Ends an export under way early (it leaves no file) and waits for it.
  ~RangeExport();
  RangeExport(const RangeExport&) = delete;
  RangeExport& operator=(const RangeExport&) = delete;

  bool Done() const { return done_.load(); }
  // Once Done: how it went, and what it said (its notes and errors).
  const HeadlessResult& Result() const { return result_; }
  const std::string& Said() const { return said_; }

 private:
  void Run(Scene scene, PlaySetup setup, int64_t first, int64_t last, ExportSettings exports);

  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  HeadlessResult result_;
  std::string said_;
  std::thread thread_;
};

}  // namespace preview

#endif
