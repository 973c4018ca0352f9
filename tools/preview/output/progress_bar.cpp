/*
 * Draws a progress line in place on a terminal and keeps messages on another stream from running
 * into it. ProgressNote and ProgressLine build the text without drawing it, and ProgressBar
 * redraws its line over itself at each Update. BarSafeErrors puts itself in place of a stream's
 * buffer and has the bar wiped when a line begins, so the bar and the stream must both outlive it.
 */
#include "tools/preview/output/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace preview {

namespace {

std::string MinutesAndSeconds(double seconds) {
  // Half a second is added before the fraction is cut off, so 59.6 becomes 60 and prints as 1:00.
  const auto whole = static_cast<long long>(std::max(0.0, seconds) + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::string ProgressLine(int64_t done, int64_t total, int barWidth, double elapsedSeconds,
                         const std::string& note) {
  const int64_t clamped = std::clamp<int64_t>(done, 0, std::max<int64_t>(total, 0));
  // A run of no frames counts as a full bar, which also avoids dividing by zero.
  const int filled = total > 0 ? static_cast<int>(clamped * barWidth / total) : barWidth;
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '.') + "] " + std::to_string(clamped) +
                     "/" + std::to_string(total) + " frames  " + MinutesAndSeconds(elapsedSeconds);
  // With 42 of 100 frames done in 12 seconds, 12 * 58 / 42 is 16.6, shown as 0:17. Before the
  // first frame there is no pace to divide by.
  if (clamped > 0 && clamped < total)
    line += ", " + MinutesAndSeconds(elapsedSeconds * static_cast<double>(total - clamped) / clamped) + " left";
  if (!note.empty()) line += "  " + note;
  return line;
}

std::string ProgressNote(int nextLine, int64_t waitFramesLeft, double frameCostMs) {
  char cost[48];
  std::snprintf(cost, sizeof cost, "frame cost %.2f ms", frameCostMs);
  if (nextLine > 0) return "next line " + std::to_string(nextLine) + ", " + cost;
  if (waitFramesLeft > 0)
    return "last wait, " + std::to_string(waitFramesLeft) + (waitFramesLeft == 1 ? " frame" : " frames") +
           " left, " + cost;
  return std::string("scene done, ") + cost;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled, int64_t total)
    : out_(out), enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, const std::string& note) {
  if (!enabled_) return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // \r and "erase to the end of the line" redraw the same terminal line.
  std::fprintf(out_, "\r%s\x1b[K", ProgressLine(done, total_, 30, elapsed, note).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::Interrupt() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  // Lets the destructor call Finish again without ending a second line.
  drawn_ = false;
}

// This buffer sets up no storage of its own, so the characters written arrive in overflow one at a
// time.
BarSafeErrors::BarSafeErrors(std::ostream& stream, ProgressBar& bar)
    : stream_(stream), inner_(stream.rdbuf()), bar_(bar) {
  stream_.rdbuf(this);
}

BarSafeErrors::~BarSafeErrors() { stream_.rdbuf(inner_); }

int BarSafeErrors::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (atLineStart_) bar_.Interrupt();
  atLineStart_ = c == '\n';
  return inner_->sputc(static_cast<char>(c));
}

int BarSafeErrors::sync() { return inner_->pubsync(); }

}  // namespace preview
