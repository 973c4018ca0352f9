// What is wrong with the scene as it plays, for a shell to show over the
// picture whether or not its panel is open: each notice the useful part
// first (where, what, the word meant), the long rest after it.
#ifndef SNOW_PREVIEW_STUDIO_STUDIO_NOTICES_H
#define SNOW_PREVIEW_STUDIO_STUDIO_NOTICES_H

#include <string>
#include <vector>

namespace preview {

struct StudioNotice {
  bool isError = false;  // else a warning
  std::string text;
};

// The notices, errors before warnings, each kind in the scene's order:
// fault, the edit on disk that cannot be played (empty: none), with the
// old scene playing on; status, the outcome of the last save or edit when
// it failed (empty: none); reported, the scene's report so far
// ("FILE:LINE: error: ..." and "FILE:LINE: warning: ..." lines; others are
// left out).
std::vector<StudioNotice> CollectNotices(const std::string& fault, const std::string& status,
                                         const std::string& reported);

}  // namespace preview

#endif
