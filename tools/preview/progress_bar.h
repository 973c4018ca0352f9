// A one-line progress bar for long headless runs, drawn only when the
// output is a terminal, so that logs and pipes never see it.
#ifndef SNOW_PREVIEW_PROGRESS_BAR_H
#define SNOW_PREVIEW_PROGRESS_BAR_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace preview {

class ProgressBar {
 public:
  // Draws on out only when enabled; see StdoutIsTerminal.
  ProgressBar(std::FILE* out, bool enabled, int64_t total);
  ~ProgressBar();
  void Update(int64_t done, const std::string& note);
  // Ends the bar's line (only if one was drawn).
  void Finish();

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  int64_t total_;
};

bool StdoutIsTerminal();

// "[#####.....]  42/100 frames  ..." for a bar of the given width.
std::string ProgressLine(int64_t done, int64_t total, int barWidth, const std::string& note);

}  // namespace preview

#endif
