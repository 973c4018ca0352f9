#include "tools/preview/tuning/line_merge.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace preview {

namespace {

// The text's lines, each with its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// For each line of a, the line of b it is matched to in a longest common
// subsequence, or -1.
std::vector<int> Match(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      longest[i][j] = a[i] == b[j] ? longest[i + 1][j + 1] + 1 : std::max(longest[i + 1][j], longest[i][j + 1]);
  std::vector<int> match(n, -1);
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      match[i++] = static_cast<int>(j++);
    } else if (longest[i + 1][j] >= longest[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return match;
}

// A run of base lines [first, last) that ours replaced by its lines
// [oursFirst, oursLast).
struct Hunk {
  size_t first, last, oursFirst, oursLast;
};

std::vector<Hunk> Hunks(const std::vector<int>& match, size_t oursCount) {
  std::vector<Hunk> hunks;
  size_t i = 0, j = 0;
  const size_t n = match.size();
  while (i <= n) {
    // The next base line kept in ours, and where it is there.
    size_t next = i;
    while (next < n && match[next] < 0) ++next;
    const size_t oursNext = next < n ? static_cast<size_t>(match[next]) : oursCount;
    // Lines changed one for one (the panel's edits within lines) are a
    // hunk each: an editor's change to one of them keeps the others.
    if (next - i == oursNext - j)
      for (size_t k = 0; k < next - i; ++k) hunks.push_back({i + k, i + k + 1, j + k, j + k + 1});
    else if (next > i || oursNext > j)
      hunks.push_back({i, next, j, oursNext});
    if (next >= n) break;
    i = next + 1;
    j = oursNext + 1;
  }
  return hunks;
}

std::string Trimmed(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line.size() > 40 ? line.substr(0, 37) + "..." : line;
}

}  // namespace

LineMerge MergeLines(const std::string& base, const std::string& ours, const std::string& theirs) {
  const std::vector<std::string> baseLines = Lines(base), oursLines = Lines(ours), theirLines = Lines(theirs);
  const std::vector<int> toOurs = Match(baseLines, oursLines);
  const std::vector<int> toTheirs = Match(baseLines, theirLines);
  LineMerge merge;
  // Each hunk is carried when the base lines it replaces are in theirs
  // unchanged and in a row, and then placed there; a hunk that only adds
  // lines needs the lines on either side of it so, to know where. Else it
  // is said.
  std::vector<std::pair<size_t, Hunk>> placed;  // where in theirs, what
  for (const Hunk& hunk : Hunks(toOurs, oursLines.size())) {
    const bool adds = hunk.first == hunk.last;
    const size_t from = adds && hunk.first > 0 ? hunk.first - 1 : hunk.first;
    const size_t to = adds ? std::min(hunk.last + 1, baseLines.size()) : hunk.last;
    bool kept = true;
    for (size_t k = from; k < to && kept; ++k)
      kept = toTheirs[k] >= 0 && (k == from || toTheirs[k] == toTheirs[k - 1] + 1);
    // Lines added at the very end or start need the file's end or start kept.
    if (kept && adds && hunk.last >= baseLines.size() && !baseLines.empty())
      kept = toTheirs.back() == static_cast<int>(theirLines.size()) - 1;
    if (kept && adds && hunk.first == 0 && !baseLines.empty()) kept = toTheirs.front() == 0;
    if (!kept) {
      const std::string what = hunk.oursFirst < hunk.oursLast ? " (" + Trimmed(oursLines[hunk.oursFirst]) + ")" : "";
      merge.notCarried.push_back("line " + std::to_string(hunk.oursFirst + 1) + what +
                                 ": the file changed this line too");
      continue;
    }
    const size_t at = hunk.first < baseLines.size() ? static_cast<size_t>(toTheirs[hunk.first])
                                                    : theirLines.size();
    placed.push_back({at, hunk});
    ++merge.carried;
  }
  // Theirs, with each carried hunk's lines in place of the base lines it
  // replaced (found at the same place in theirs).
  std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t next = 0;
  for (const auto& [at, hunk] : placed) {
    for (; next < at; ++next) merge.text += theirLines[next];
    for (size_t k = hunk.oursFirst; k < hunk.oursLast; ++k) merge.text += oursLines[k];
    next = at + (hunk.last - hunk.first);
  }
  for (; next < theirLines.size(); ++next) merge.text += theirLines[next];
  return merge;
}

}  // namespace preview
