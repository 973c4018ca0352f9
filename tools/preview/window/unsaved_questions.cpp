/*
 * Keeps track of the one question about unsaved work that is open, shows it as a modal popup and
 * carries out the answer. AskAboutOfferedCopy, MayQuit and AfterSave set asked_; Draw shows its
 * text and buttons and returns the clicked button's command without acting on it. Answer is what
 * acts, so a button and a key with the same command can take the same path. What may be saved,
 * restored or thrown away is decided by asking studio_ each time, not from a copy kept here.
 */
#include "tools/preview/window/unsaved_questions.h"

#include <imgui.h>

#include <utility>
#include <vector>

namespace preview {

namespace {

// One popup for every question: its text and buttons change with it.
constexpr const char* kDialogTitle = "Unsaved changes###unsaved-question";

// The words leave out the key, which DrawButtons adds from the command.
struct AnswerButton {
  std::string words;
  StudioCommand command;
};

}  // namespace

void UnsavedQuestions::AskAboutOfferedCopy() {
  if (studio_.OfferedCopy()) asked_ = Question::OfferedCopy;
}

// Asking may change the state: if changes are unsaved, the quit question takes the place of
// whatever was asked, which is why an offered copy has to be settled first.
bool UnsavedQuestions::MayQuit() {
  // A copy still offered is left for a later start.
  if (asked_ == Question::OfferedCopy) studio_.KeepUnsavedCopyForLater();
  if (!studio_.HasUnsavedChanges()) return true;
  asked_ = Question::Quit;
  return false;
}

void UnsavedQuestions::AfterSave() {
  // Both tests are needed: a refusal matters only while there is still something unsaved.
  if (studio_.HasUnsavedChanges() && studio_.SaveRefusedAsReadOnly()) asked_ = Question::ReadOnly;
}

void UnsavedQuestions::Answer(StudioCommand command) {
  switch (asked_) {
    case Question::None: break;
    case Question::Quit: AnswerQuit(command); break;
    case Question::ReadOnly:
      // Saving again is saving anyway: the question said the file is
      // read-only.
      if (command == StudioCommand::Save) studio_.SaveAnyway();
      // The question goes away after one attempt, whether or not SaveAnyway succeeded; other
      // commands leave it open.
      if (command == StudioCommand::Save || command == StudioCommand::Close) asked_ = Question::None;
      break;
    case Question::OfferedCopy: AnswerOfferedCopy(command); break;
  }
}

// asked_ stays at Quit after Save and Discard; the outcome is in quitAnswered_. If the first Save
// is refused as read-only, changes remain and quitAnswered_ is false, and a second Save then goes
// to SaveAnyway.
void UnsavedQuestions::AnswerQuit(StudioCommand command) {
  switch (command) {
    case StudioCommand::Save:
      // A save that fails leaves the question asked, and says why in it;
      // after a refusal for read-only, saving again saves anyway.
      if (studio_.SaveRefusedAsReadOnly())
        studio_.SaveAnyway();
      else
        studio_.Save();
      quitAnswered_ = !studio_.HasUnsavedChanges();
      break;
    case StudioCommand::Discard:
      studio_.DiscardUnsavedChanges();
      quitAnswered_ = true;
      break;
    case StudioCommand::Close: asked_ = Question::None; break;
    default: break;
  }
}

void UnsavedQuestions::AnswerOfferedCopy(StudioCommand command) {
  const bool restorable = studio_.OfferedCopy() && studio_.OfferedCopy()->baseMatches;
  switch (command) {
    case StudioCommand::Restore:
      // Returning here, as for an unrelated command, skips the reset of asked_ below, so the
      // question stays open.
      if (!restorable) return;
      studio_.RestoreUnsavedCopy();
      break;
    case StudioCommand::Discard: studio_.DiscardUnsavedCopy(); break;
    case StudioCommand::Close: studio_.KeepUnsavedCopyForLater(); break;
    default: return;
  }
  asked_ = Question::None;
}

std::string UnsavedQuestions::Text() const {
  switch (asked_) {
    case Question::Quit: {
      std::string text = studio_.FileName() + " has changes that are not saved.";
      // The error is repeated inside the dialog, since that is where the failed save was asked
      // for.
      if (studio_.StatusIsError() && !studio_.Status().empty()) text += "\n\n" + studio_.Status();
      if (studio_.SaveRefusedAsReadOnly()) text += "\nSaving again saves it anyway.";
      return text;
    }
    case Question::ReadOnly: return studio_.Status() + "\n\nSave it anyway? It keeps its mode.";
    case Question::OfferedCopy: {
      // The copy may be gone while the question is still set, so it is tested before being
      // dereferenced.
      if (!studio_.OfferedCopy()) return "";
      const UnsavedCopy& copy = *studio_.OfferedCopy();
      if (copy.baseMatches)
        return "A run that was stopped left changes to " + studio_.FileName() + " that were not saved:\n" + copy.path +
               "\n\nRestore them as unsaved changes in the panel?";
      return "A run that was stopped left changes to " + studio_.FileName() + " that were not saved:\n" + copy.path +
             "\n\nThe scene has changed on disk since, so they cannot be carried onto it.\nThe copy is the whole "
             "edited scene, to compare by hand.";
    }
    case Question::None: break;
  }
  return "";
}

// The commands offered for each question are ones that its branch of Answer handles. "Restore
// them" is left out under the same condition by which AnswerOfferedCopy refuses it.
std::optional<StudioCommand> UnsavedQuestions::DrawButtons() {
  std::vector<AnswerButton> buttons;
  switch (asked_) {
    case Question::Quit:
      buttons = {{studio_.SaveRefusedAsReadOnly() ? "Save anyway" : "Save", StudioCommand::Save},
                 {"Discard them and quit", StudioCommand::Discard},
                 {"Cancel", StudioCommand::Close}};
      break;
    case Question::ReadOnly: buttons = {{"Save anyway", StudioCommand::Save}, {"Cancel", StudioCommand::Close}}; break;
    case Question::OfferedCopy:
      if (studio_.OfferedCopy() && studio_.OfferedCopy()->baseMatches)
        buttons.push_back({"Restore them", StudioCommand::Restore});
      buttons.push_back({"Discard the copy", StudioCommand::Discard});
      buttons.push_back({"Keep the copy, decide later", StudioCommand::Close});
      break;
    case Question::None: break;
  }
  std::optional<StudioCommand> clicked;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string label = buttons[i].words + " (" + KeyNameOf(buttons[i].command) + ")";
    if (ImGui::Button(label.c_str())) clicked = buttons[i].command;
  }
  return clicked;
}

std::optional<StudioCommand> UnsavedQuestions::Draw() {
  // Once a question is answered, one more pass is needed to close the popup, because
  // CloseCurrentPopup works only between its Begin and End. dialogOpen_ is still true on that pass
  // and is cleared at its end; the next call returns here.
  if (asked_ == Question::None && !dialogOpen_) return std::nullopt;
  if (asked_ != Question::None && !ImGui::IsPopupOpen(kDialogTitle)) ImGui::OpenPopup(kDialogTitle);
  std::optional<StudioCommand> clicked;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred on every frame, because the popup's size changes with its text and buttons.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(viewport->Size.x - 16, viewport->Size.y - 16));
  if (ImGui::BeginPopupModal(kDialogTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
    if (asked_ == Question::None) {
      ImGui::CloseCurrentPopup();
    } else {
      // An auto-sized window grows with its text, so the wrap needs a fixed position taken from
      // the screen's width.
      ImGui::PushTextWrapPos(viewport->Size.x - 48);
      ImGui::TextUnformatted(Text().c_str());
      ImGui::PopTextWrapPos();
      ImGui::Spacing();
      clicked = DrawButtons();
    }
    ImGui::EndPopup();
  }
  dialogOpen_ = asked_ != Question::None;
  return clicked;
}

}  // namespace preview
