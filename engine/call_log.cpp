#include "engine/call_log.h"

#include <utility>

namespace vengine {

std::string_view OperationOf(std::string_view line) {
  const size_t space = line.find(' ');
  return space == std::string_view::npos ? line : line.substr(0, space);
}

void CallLog::Add(std::string line) {
  ++size_;
  if (linesKept_) lines_.push_back(line);
  if (!runs_.empty() && runs_.back().line == line) {
    ++runs_.back().times;
    return;
  }
  runs_.push_back(Run{std::move(line), 1});
}

void CallLog::Clear() {
  runs_.clear();
  lines_.clear();
  size_ = 0;
}

const std::vector<std::string>& CallLog::Lines() const {
  if (!linesKept_) {
    lines_.reserve(size_);
    for (const Run& run : runs_) lines_.insert(lines_.end(), run.times, run.line);
    linesKept_ = true;
  }
  return lines_;
}

size_t CallLog::Count(std::string_view op) const {
  size_t count = 0;
  for (const Run& run : runs_) {
    if (OperationOf(run.line) == op) count += run.times;
  }
  return count;
}

std::vector<std::string> CallLog::LinesOf(std::string_view op) const {
  std::vector<std::string> found;
  for (const Run& run : runs_) {
    if (OperationOf(run.line) == op) found.insert(found.end(), run.times, run.line);
  }
  return found;
}

bool CallLog::Contains(std::string_view line) const { return IndexOf(line).has_value(); }

std::optional<size_t> CallLog::IndexOf(std::string_view line, size_t from) const {
  size_t first = 0;  // index of the run's first line
  for (const Run& run : runs_) {
    const size_t end = first + run.times;
    if (end > from && run.line == line) return first > from ? first : from;
    first = end;
  }
  return std::nullopt;
}

std::string CallLog::Text() const {
  std::string text;
  for (const Run& run : runs_) {
    for (size_t i = 0; i < run.times; ++i) {
      text += run.line;
      text += '\n';
    }
  }
  return text;
}

}  // namespace vengine
