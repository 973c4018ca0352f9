// A one-line progress bar for long headless runs, drawn only when the
// output is a terminal, so that logs and pipes never see it. It shows the
// time the run has taken and the time it still needs; a message written to
// stderr meanwhile gets a line of its own (see BarSafeErrors).
#ifndef SNOW_PREVIEW_OUTPUT_PROGRESS_BAR_H
#define SNOW_PREVIEW_OUTPUT_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace preview {

class ProgressBar {
 public:
  // Draws on out only when enabled; see StdoutIsTerminal.
  ProgressBar(std::FILE* out, bool enabled, int64_t total);
  ~ProgressBar();
  void Update(int64_t done, const std::string& note);
  // Wipes the bar's line so that other output starts at its beginning; the
  // next Update draws the bar again.
  void Interrupt();
  // Ends the bar's line (only if one was drawn).
  void Finish();

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  int64_t total_;
  std::chrono::steady_clock::time_point start_;
};

bool StdoutIsTerminal();

// "[#####.....] 42/100 frames  0:12, 0:17 left  NOTE" for a bar of the
// given width; the time left is estimated from the pace so far.
std::string ProgressLine(int64_t done, int64_t total, int barWidth, double elapsedSeconds,
                         const std::string& note);

// The note after the bar: the scene's next line, or during the scene's
// last wait the frames it still holds, and the cost of the last frame.
std::string ProgressNote(int nextLine, int64_t waitFramesLeft, double frameCostMs);

// While it lives, every line written to the stream (stderr) first wipes
// the progress bar, so that messages and the bar never share a line.
class BarSafeErrors : private std::streambuf {
 public:
  BarSafeErrors(std::ostream& stream, ProgressBar& bar);
  ~BarSafeErrors() override;
  BarSafeErrors(const BarSafeErrors&) = delete;
  BarSafeErrors& operator=(const BarSafeErrors&) = delete;

 private:
  int overflow(int c) override;
  int sync() override;

  std::ostream& stream_;
  std::streambuf* inner_;
  ProgressBar& bar_;
  bool atLineStart_ = true;
};

}  // namespace preview

#endif
