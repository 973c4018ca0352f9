/*
 * Turns the fault, the status and the report text into one list: the first two go in as errors,
 * and the report is cut into lines that are sorted by their marker, with nothing kept between
 * calls.
 */
#include "tools/preview/studio/studio_notices.h"

namespace preview {

namespace {

// "LoadFlakeImage returned FILTER_ERROR (65534): REASON" reads REASON
// first: the filter's answer is the least of it.
std::string ReasonFirst(const std::string& message) {
  const std::string marker = " returned FILTER_ERROR (65534): ";
  const size_t at = message.find(marker);
  if (at == std::string::npos) return message;
  // "F returned FILTER_ERROR (65534): no file" becomes "no file (F returned FILTER_ERROR)".
  return message.substr(at + marker.size()) + " (" + message.substr(0, at) + " returned FILTER_ERROR)";
}

}  // namespace

std::vector<StudioNotice> CollectNotices(const std::string& fault, const std::string& status,
                                         const std::string& reported) {
  std::vector<StudioNotice> errors, warnings;
  if (!fault.empty()) errors.push_back({true, fault + " (the scene before this edit plays on)"});
  // A status that repeats the fault would show the same text twice.
  if (!status.empty() && status != fault) errors.push_back({true, status});
  size_t start = 0;
  while (start < reported.size()) {
    size_t end = reported.find('\n', start);
    // A last line without a newline still counts; start then passes the end and stops the loop.
    if (end == std::string::npos) end = reported.size();
    const std::string line = reported.substr(start, end - start);
    start = end + 1;
    // Errors are tried first, so a line holding both markers gives one notice, an error.
    for (const bool isError : {true, false}) {
      const std::string kind = isError ? ": error: " : ": warning: ";
      const size_t at = line.find(kind);
      if (at == std::string::npos) continue;
      // "FILE:LINE" is where; what follows, what.
      const std::string where = line.substr(0, at);
      const std::string what = ReasonFirst(line.substr(at + kind.size()));
      (isError ? errors : warnings).push_back({isError, where + kind + what});
      break;
    }
  }
  errors.insert(errors.end(), warnings.begin(), warnings.end());
  return errors;
}

}  // namespace preview
