// Carrying the panel's edits onto a scene file that changed on disk since
// the page read it, as the window does when its save is refused: a merge by
// line (MergeLines) of the text read, the edited text and the text on disk.
// The page then takes the disk's text as the scene read and the merged
// text as one edit on it (snow_web_tuning_open, snow_web_tuning_replace),
// so undo gives the disk's text and Save writes the merge.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>

#include "tools/preview/tuning/line_merge.h"
#include "tools/preview/tuning/scene_tuning.h"

namespace {

preview::LineMerge gMerge;
std::string gNotCarried;  // gMerge.notCarried, one a line, or why nothing can be carried

}  // namespace

extern "C" {

// The edits from base to ours carried onto theirs (each text its bytes and
// length, which need not be UTF-8): how many runs of changed lines were
// carried, 0 when none could be or when the result would be no scene.
// snow_web_carry_text() is then the merged text and
// snow_web_carry_not_carried() says which were not, and why.
EMSCRIPTEN_KEEPALIVE int snow_web_carry(const char* base, int baseSize, const char* ours, int oursSize,
                                        const char* theirs, int theirsSize) {
  const std::string theirsText(theirs, static_cast<size_t>(theirsSize));
  gMerge = preview::MergeLines(std::string(base, static_cast<size_t>(baseSize)),
                               std::string(ours, static_cast<size_t>(oursSize)), theirsText);
  gNotCarried.clear();
  for (const std::string& why : gMerge.notCarried) gNotCarried += why + '\n';
  if (gMerge.carried == 0) return 0;
  // The page's model is made from the disk's text and takes the merge as
  // an edit: both must be scenes, or the edits stay where they are.
  std::string why;
  std::optional<preview::SceneTuning> model = preview::SceneTuning::FromText(theirsText, "the file on disk", nullptr);
  if (!model || !model->ReplaceText(gMerge.text, &why)) {
    gNotCarried += model ? "the edits carried onto the file make no scene: " + why + '\n'
                         : std::string("the file on disk is no scene the panel can read\n");
    return 0;
  }
  return gMerge.carried;
}

EMSCRIPTEN_KEEPALIVE const char* snow_web_carry_text() { return gMerge.text.c_str(); }
EMSCRIPTEN_KEEPALIVE int snow_web_carry_text_size() { return static_cast<int>(gMerge.text.size()); }
EMSCRIPTEN_KEEPALIVE const char* snow_web_carry_not_carried() { return gNotCarried.c_str(); }

}  // extern "C"
