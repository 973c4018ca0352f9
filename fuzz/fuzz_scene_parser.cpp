// The previewer's scene parser on any text. Besides not crashing, the
// parse must end in exactly one of a scene or an error, an error must name
// a line of the text (or none), a scene must keep to the previewer's
// limits, and parsing the same text twice must give the same result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/preview/scene/scene.h"
#include "tools/preview/scene/scene_parser.h"

namespace {

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "\n*** scene parser: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Lines as the parser counts them: one more than the newlines.
int LineCount(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

std::string Summary(const preview::ParseOutcome& outcome) {
  if (outcome.error) return preview::FormatSceneError(*outcome.error);
  const preview::Scene& scene = *outcome.scene;
  return std::to_string(scene.screenWidth) + "x" + std::to_string(scene.screenHeight) + " " +
         std::to_string(scene.steps.size()) + " steps " +
         std::to_string(preview::SceneLengthInFrames(scene, 42)) + " frames";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const preview::ParseOutcome outcome = preview::ParseScene(text, "fuzz.scene");
  if (outcome.scene.has_value() == outcome.error.has_value())
    Fault("the outcome holds both a scene and an error, or neither");

  if (outcome.error) {
    const preview::SceneError& error = *outcome.error;
    if (error.line < 0 || error.line > LineCount(text))
      Fault("error on line " + std::to_string(error.line) + " of a " + std::to_string(LineCount(text)) +
            "-line text");
    if (error.column < 0) Fault("error in column " + std::to_string(error.column));
    if (error.message.empty()) Fault("an error without a message");
    if (preview::FormatSceneError(error).find("fuzz.scene") != 0) Fault("the message does not start with the file");
  } else {
    const preview::Scene& scene = *outcome.scene;
    if (scene.screenWidth < 1 || scene.screenHeight < 1 || scene.screenWidth > preview::kMaxSceneSide ||
        scene.screenHeight > preview::kMaxSceneSide)
      Fault("a scene with the screen " + std::to_string(scene.screenWidth) + "x" +
            std::to_string(scene.screenHeight));
    for (const preview::Step& step : scene.steps)
      if (step.line < 1 || step.line > LineCount(text)) Fault("a step on line " + std::to_string(step.line));
    for (const preview::SceneImageUse& use : preview::ImagesDrawnBy(scene))
      if (use.line < 1 || use.line > LineCount(text)) Fault("an image drawn on line " + std::to_string(use.line));
    if (preview::SceneLengthInFrames(scene, 42) < 0) Fault("a scene of negative length");
  }

  const preview::ParseOutcome again = preview::ParseScene(text, "fuzz.scene");
  if (Summary(again) != Summary(outcome)) Fault("two parses disagree: " + Summary(outcome) + " / " + Summary(again));
  return 0;
}
