// The page's tuning model: the scene's numbers by layer, edits of them as
// the native studio makes them (the same SceneTuning: only the changed
// tokens' spans are rewritten), undo and redo, and the text to save. The
// worker writes the edited text over the scene in the module's file system
// and opens it again (snow_web_open), so what plays is what would be saved.
#include <emscripten/emscripten.h>

#include <memory>
#include <optional>
#include <string>

#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "web/snow_web_parts.h"
#include "web/tuning_json.h"

namespace {

std::unique_ptr<preview::SceneTuning> gTuning;
std::string gAnswer;  // the last JSON, text or reason handed to the page

const char* Answer(std::string text) {
  gAnswer = std::move(text);
  return gAnswer.c_str();
}

}  // namespace

preview::SceneTuning* snow_web::OpenTuning() { return gTuning.get(); }
const char* snow_web::TuningAnswer(std::string text) { return Answer(std::move(text)); }

extern "C" {

// Reads the scene file into a new model; 1, or 0 with the reason in
// snow_web_tuning_answer().
EMSCRIPTEN_KEEPALIVE int snow_web_tuning_open(const char* scenePath) {
  gTuning.reset();
  std::string why;
  std::optional<std::string> text = preview::ReadSceneText(scenePath, &why);
  if (!text) {
    Answer(why);
    return 0;
  }
  preview::SceneError error;
  std::optional<preview::SceneTuning> model = preview::SceneTuning::FromText(std::move(*text), scenePath, &error);
  if (!model) {
    Answer(preview::FormatSceneError(error));
    return 0;
  }
  gTuning = std::make_unique<preview::SceneTuning>(std::move(*model));
  return 1;
}

// The panel's description (web/tuning_json.h); "null" with no model.
EMSCRIPTEN_KEEPALIVE const char* snow_web_tuning_values() {
  return Answer(gTuning ? snow_web::DescribeTuning(*gTuning) : "null");
}

// Sets value index (of the description's values) to number as one edit; 0
// with the reason in snow_web_tuning_answer() when it cannot be written.
EMSCRIPTEN_KEEPALIVE int snow_web_tuning_set(int index, int number) {
  std::string why = "no scene is open";
  if (gTuning && index >= 0 && gTuning->Set(static_cast<size_t>(index), number, &why)) return 1;
  Answer(why);
  return 0;
}

EMSCRIPTEN_KEEPALIVE int snow_web_tuning_undo() { return gTuning && gTuning->Undo() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int snow_web_tuning_redo() { return gTuning && gTuning->Redo() ? 1 : 0; }

// The text as edited: what the page plays and what it saves.
EMSCRIPTEN_KEEPALIVE const char* snow_web_tuning_text() { return Answer(gTuning ? gTuning->Text() : ""); }

// The page wrote the text to the author's file: it is the saved text now.
EMSCRIPTEN_KEEPALIVE void snow_web_tuning_mark_saved() {
  if (gTuning) gTuning->MarkSaved();
}

// Replaces the whole text as one edit (an unsaved copy taken back); 0 with
// the parser's reason when it is no scene.
EMSCRIPTEN_KEEPALIVE int snow_web_tuning_replace(const char* text) {
  std::string why = "no scene is open";
  if (gTuning && gTuning->ReplaceText(text, &why)) return 1;
  Answer(why);
  return 0;
}

// The last answer, and its length in bytes: a scene's text is handed over
// as its bytes, which need not be UTF-8.
EMSCRIPTEN_KEEPALIVE const char* snow_web_tuning_answer() { return gAnswer.c_str(); }
EMSCRIPTEN_KEEPALIVE int snow_web_tuning_answer_size() { return static_cast<int>(gAnswer.size()); }

}  // extern "C"
