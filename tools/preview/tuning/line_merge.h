// Carrying the panel's edits onto a scene file that an editor changed
// meanwhile: a three-way merge by line of the text the panel started from
// (base), the panel's text (ours) and the text now on disk (theirs).
//
// A run of lines the panel changed goes onto the disk's text where the
// editor left those lines (and the line on either side of them) as they
// were; where the editor changed them too the panel's edit is not carried,
// and the merge says which lines and why. The panel only ever rewrites
// numbers within lines, so its edits are short runs of changed lines.
#ifndef SNOW_PREVIEW_TUNING_LINE_MERGE_H
#define SNOW_PREVIEW_TUNING_LINE_MERGE_H

#include <string>
#include <vector>

namespace preview {

struct LineMerge {
  std::string text;  // theirs with the edits that could be carried
  int carried = 0;   // the panel's runs of changed lines carried
  // The ones that could not be: "line 5 (SetWind 4 1): the file changed
  // this line too".
  std::vector<std::string> notCarried;
};

// Lines keep their ends (LF or CRLF) as each text wrote them.
LineMerge MergeLines(const std::string& base, const std::string& ours, const std::string& theirs);

}  // namespace preview

#endif
