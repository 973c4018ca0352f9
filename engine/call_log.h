// The record of every call the filter makes into the engine, one text line a
// call: the operation's name, then its arguments separated by single spaces,
// e.g. "PresentRect 5 0 0 640 480 0 0 0". Tests assert on these lines and on
// their order. Out-parameters and results are not part of a line.
//
// A line equal to the one before it is kept as a repeat count, not as a
// second string: a group of a million flakes makes a million "Random -1 0"
// in a row, and the log must not grow with the flakes. Every query answers
// as if each line were stored. Lines() hands out the lines one by one as a
// vector; from its first call on, that vector is kept beside the counts
// for the log's lifetime (a reference to it stays current), so only a
// reader of Lines() pays for the lines it reads.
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
  // Whether the engine writes its calls here (on from the start). While it
  // is off nothing is added, and the lines so far stay.
  bool Recording() const { return recording_; }
  void SetRecording(bool on) { recording_ = on; }

  const std::vector<std::string>& Lines() const;
  // How many lines the log holds, repeats included.
  size_t Size() const { return size_; }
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
  // One line and how many times in a row it came.
  struct Run {
    std::string line;
    size_t times;
  };

  std::vector<Run> runs_;
  size_t size_ = 0;
  mutable std::vector<std::string> lines_;
  mutable bool linesKept_ = false;
  bool recording_ = true;
};

// The first word of a log line.
std::string_view OperationOf(std::string_view line);

}  // namespace vengine

#endif
