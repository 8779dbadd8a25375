// Questions the lower layers ask the user: the save-or-close question of a changed document,
// the program's message dialog and plain message boxes. The window layer installs the real
// prompter; tests install a ScriptedPrompter with queued answers.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/messages.h"

namespace plat {

// Kinds of document the save-or-close question names.
enum class SaveCloseKind : int { font = 0, project = 1, image = 2 };

class UserPrompt {
public:
  virtual ~UserPrompt() = default;
  // IDYES for "save", IDCANCEL for cancel, anything else for "don't save".
  virtual int AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) = 0;
  // The program's message dialog; IDOK when the first button (Yes or OK) was chosen.
  virtual int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId,
                             uint32_t style) = 0;
  // A plain message box; answers the chosen button's result.
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) = 0;
};

// The installed prompter, or null. Without one every question is answered as cancelled, so
// nothing is lost or closed behind the user's back.
UserPrompt* Prompter();
UserPrompt* SetPrompter(UserPrompt* prompter);  // returns the previous one

int AskSaveOrClose(const std::string& displayName, SaveCloseKind kind);
int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style);
int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style);
// The message dialog with its text from the string table (empty when the table has none).
int ShowMessageDlgById(uint32_t templateId, uint32_t textId, uint32_t captionId, uint32_t style);
// The notice on colour bitmap fonts, shown once a run: the dialog's result the first time,
// 1 afterwards.
int ShowColorFontNotice();
void ResetColorFontNoticeForTest();

// Answers questions from a queue and records every question asked. A question with no
// queued answer throws UnexpectedPrompt naming it, so a test never waits on a dialog.
class UnexpectedPrompt : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

class ScriptedPrompter : public UserPrompt {
public:
  struct Question {
    enum Kind { saveOrClose, messageDlg, messageBox } kind;
    std::string text;      // display name, or the message
    std::string caption;   // message boxes
    uint32_t id = 0;       // save-or-close kind, or the caption string id
    uint32_t style = 0;
  };

  ScriptedPrompter();   // installs itself
  ~ScriptedPrompter() override;  // puts the previous prompter back
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  void Answer(int result) { answers_.push_back(result); }
  const std::vector<Question>& Asked() const { return asked_; }
  size_t Pending() const { return answers_.size(); }

  int AskSaveOrClose(const std::string& displayName, SaveCloseKind kind) override;
  int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;

private:
  int Next(Question q);

  std::deque<int> answers_;
  std::vector<Question> asked_;
  UserPrompt* previous_;
};

}  // namespace plat
