#include "engine/call_log.h"

#include <utility>

namespace vengine {

std::string_view OperationOf(std::string_view line) {
  const size_t space = line.find(' ');
  return space == std::string_view::npos ? line : line.substr(0, space);
}

void CallLog::Add(std::string line) { lines_.push_back(std::move(line)); }

void CallLog::Clear() { lines_.clear(); }

size_t CallLog::Count(std::string_view op) const {
  size_t count = 0;
  for (const std::string& line : lines_) {
    if (OperationOf(line) == op) ++count;
  }
  return count;
}

std::vector<std::string> CallLog::LinesOf(std::string_view op) const {
  std::vector<std::string> found;
  for (const std::string& line : lines_) {
    if (OperationOf(line) == op) found.push_back(line);
  }
  return found;
}

bool CallLog::Contains(std::string_view line) const { return IndexOf(line).has_value(); }

std::optional<size_t> CallLog::IndexOf(std::string_view line, size_t from) const {
  for (size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i] == line) return i;
  }
  return std::nullopt;
}

std::string CallLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace vengine
