// The notices a shell shows over the picture: errors before warnings, and
// in each the useful part first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/preview/studio/studio_notices.h"

namespace preview_test {
namespace {

// Each row feeds CollectNotices its three texts and compares the complete list, so a missing,
// extra or reordered notice fails; the first row expects a note line to yield nothing.
TEST(StudioNotices, ErrorsComeFirstAndEachSaysWhatIsWrongFirst) {
  const struct {
    const char* name;
    // An empty string means that source has nothing to say. Only reported holds several
    // diagnostics, one per line, each ended by a newline; a status equal to the fault must not add
    // a second notice.
    std::string fault, status, reported;
    // For a failed command the reason moves ahead of the call and the number goes: "SetWind
    // returned FILTER_ERROR (65534): bad" becomes "bad (SetWind returned FILTER_ERROR)".
    std::vector<std::string> shown;  // "E " or "W " and the text, in order
  } cases[] = {
      {"nothing wrong", "", "", "t.scene:4: note: stopped after 3 frames\n", {}},
      {"a missing image: the reason before the filter's answer", "", "",
       "t.scene:3: error: LoadFlakeImage returned FILTER_ERROR (65534): no image named \"x\"; slot 0 is now empty\n",
       {"E t.scene:3: error: no image named \"x\"; slot 0 is now empty (LoadFlakeImage returned FILTER_ERROR)"}},
      {"a warning reported before an error is shown after it", "", "",
       "t.scene:2: warning: the clip shows little\nt.scene:5: error: SetWind returned FILTER_ERROR (65534): bad\n",
       {"E t.scene:5: error: bad (SetWind returned FILTER_ERROR)", "W t.scene:2: warning: the clip shows little"}},
      {"a fault on disk, then a failed save, then the report", "t.scene:9:1: error: expected a step",
       "not saved: t.scene has changed on disk", "t.scene:2: warning: w\n",
       {"E t.scene:9:1: error: expected a step (the scene before this edit plays on)",
        "E not saved: t.scene has changed on disk", "W t.scene:2: warning: w"}},
      {"the fault is the status too: said once", "t.scene:9:1: error: x", "t.scene:9:1: error: x", "",
       {"E t.scene:9:1: error: x (the scene before this edit plays on)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    // Folding isError into the text lets one vector comparison check severity, wording and order
    // together.
    for (const preview::StudioNotice& notice : preview::CollectNotices(c.fault, c.status, c.reported))
      shown.push_back((notice.isError ? "E " : "W ") + notice.text);
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace preview_test
