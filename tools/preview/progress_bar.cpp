#include "tools/preview/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace preview {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::string ProgressLine(int64_t done, int64_t total, int barWidth, const std::string& note) {
  const int64_t clamped = std::clamp<int64_t>(done, 0, std::max<int64_t>(total, 0));
  const int filled = total > 0 ? static_cast<int>(clamped * barWidth / total) : barWidth;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '.') + "] " + std::to_string(clamped) +
                     "/" + std::to_string(total) + " frames";
  if (!note.empty()) line += "  " + note;
  return line;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled, int64_t total)
    : out_(out), enabled_(enabled), total_(total) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, const std::string& note) {
  if (!enabled_) return;
  // \r and "erase to the end of the line" redraw the same terminal line.
  std::fprintf(out_, "\r%s\x1b[K", ProgressLine(done, total_, 30, note).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace preview
