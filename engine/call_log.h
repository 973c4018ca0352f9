// The record of every call the filter makes into the engine, one text line a
// call: the operation's name, then its arguments separated by single spaces,
// e.g. "PresentRect 5 0 0 640 480 0 0 0". Tests assert on these lines and on
// their order. Out-parameters and results are not part of a line.
#ifndef SNOW_ENGINE_CALL_LOG_H
#define SNOW_ENGINE_CALL_LOG_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vengine {

class CallLog {
 public:
  void Add(std::string line);
  void Clear();

  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines whose first word is op ("Random" counts "Random -1 0" but not
  // "RandomSeed 1").
  size_t Count(std::string_view op) const;
  std::vector<std::string> LinesOf(std::string_view op) const;
  bool Contains(std::string_view line) const;
  // Index of the first line equal to line at or after from.
  std::optional<size_t> IndexOf(std::string_view line, size_t from = 0) const;
  // Every line, each followed by a newline; handy in assertion messages.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

// The first word of a log line.
std::string_view OperationOf(std::string_view line);

}  // namespace vengine

#endif
