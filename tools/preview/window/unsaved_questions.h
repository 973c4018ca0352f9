// The window's questions about unsaved changes, as a modal dialog over the
// picture: at quitting (save, discard or cancel), after a save refused
// because the file is read-only (save anyway or cancel), and at the start
// when a stopped run left a copy of its unsaved changes (restore, discard
// or decide later). Each answer is a button and a key of the key table;
// what the answer does is the studio's.
#ifndef SNOW_PREVIEW_WINDOW_UNSAVED_QUESTIONS_H
#define SNOW_PREVIEW_WINDOW_UNSAVED_QUESTIONS_H

#include <optional>
#include <string>

#include "tools/preview/studio/key_table.h"
#include "tools/preview/studio/studio.h"

namespace preview {

class UnsavedQuestions {
 public:
  explicit UnsavedQuestions(Studio& studio) : studio_(studio) {}

  // Asks about the copy of unsaved changes the studio found, if any.
  void AskAboutOfferedCopy();
  // The author asks to quit: true when the window may close now, else the
  // question is asked.
  bool MayQuit();
  // After a save the author asked for: a refusal because the file is
  // read-only asks whether to save anyway.
  void AfterSave();
  bool Asking() const { return asked_ != Question::None; }
  // A key (or a button) while asking. Keys that answer nothing are let go.
  void Answer(StudioCommand command);
  // The author answered so that the window closes (saved or discarded).
  bool QuitAnswered() const { return quitAnswered_; }
  // Draws the question, if one is asked or one was just answered (inside
  // an ImGui frame); a button clicked is the answer given back.
  std::optional<StudioCommand> Draw();

 private:
  enum class Question { None, Quit, ReadOnly, OfferedCopy };

  void AnswerQuit(StudioCommand command);
  void AnswerOfferedCopy(StudioCommand command);
  std::string Text() const;
  // The answer buttons of the question asked, each with its key.
  std::optional<StudioCommand> DrawButtons();

  Studio& studio_;
  Question asked_ = Question::None;
  bool dialogOpen_ = false;  // the dialog is open in ImGui (it closes a frame after the answer)
  bool quitAnswered_ = false;
};

}  // namespace preview

#endif
