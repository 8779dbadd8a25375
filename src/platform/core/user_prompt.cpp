/*
 * Passes questions to the one installed prompter, held in a global pointer that this code does not
 * own, and answers IDCANCEL when there is none. ScriptedPrompter installs itself on construction
 * and remembers its predecessor, so nested ones must be destroyed in reverse order. Its three
 * question methods all go through Next.
 */
#include "platform/core/user_prompt.h"

#include "platform/core/string_table.h"

namespace plat {

namespace {
UserPrompt* gPrompter = nullptr;
bool gColorFontNoticeShown = false;
constexpr uint32_t kStrProgramTitle = 51566;
}

UserPrompt* Prompter() { return gPrompter; }

UserPrompt* SetPrompter(UserPrompt* prompter) {
  UserPrompt* old = gPrompter;
  gPrompter = prompter;
  return old;
}

int AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) {
  return gPrompter ? gPrompter->AskSaveOrClose(displayName, kind) : IDCANCEL;
}

int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) {
  return gPrompter ? gPrompter->ShowMessageDlg(templateId, text, captionId, style) : IDCANCEL;
}

int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  return gPrompter ? gPrompter->ShowMessageBox(text, caption, style) : IDCANCEL;
}

int ShowMessageDlgById(uint32_t templateId, uint32_t textId, uint32_t captionId, uint32_t style) {
  return ShowMessageDlg(templateId, LoadStringResource(textId).value_or(""), captionId, style);
}

int ShowColorFontNotice() {
  if (gColorFontNoticeShown) return 1;
  // Set before the dialog runs, so a call made while it is open gets 1 instead of a second dialog.
  // The notice also counts as shown when no prompter is installed.
  gColorFontNoticeShown = true;
  return ShowMessageDlg(0, "Color bitmap fonts may cause problems on certain MacOS versions. Use them carefully.",
                        kStrProgramTitle, MB_ICONINFORMATION);
}

void ResetColorFontNoticeForTest() { gColorFontNoticeShown = false; }

ScriptedPrompter::ScriptedPrompter() : previous_(SetPrompter(this)) {}

ScriptedPrompter::~ScriptedPrompter() { SetPrompter(previous_); }

int ScriptedPrompter::Next(Question q) {
  // Recorded before the queue is checked, so Asked() also holds the question that made this throw.
  asked_.push_back(q);
  if (answers_.empty()) throw UnexpectedPrompt("no answer queued for the question \"" + q.text + "\"");
  int r = answers_.front();
  answers_.pop_front();
  return r;
}

int ScriptedPrompter::AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) {
  // The kind travels in the id field: an image is recorded as 2.
  return Next({Question::saveOrClose, displayName, {}, static_cast<uint32_t>(kind), 0});
}

int ScriptedPrompter::ShowMessageDlg(uint32_t, const std::string& text, uint32_t captionId, uint32_t style) {
  return Next({Question::messageDlg, text, {}, captionId, style});
}

int ScriptedPrompter::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  return Next({Question::messageBox, text, caption, 0, style});
}

}  // namespace plat
