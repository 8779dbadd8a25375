// The program's own message dialog behind every message of the lower layers, the question
// asked when a changed document closes, and the About dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/user_prompt.h"
#include "platform/gdi/font.h"
#include "platform/ui/dialog.h"

// A text of two sentences, the second ending in "?", splits at the last full stop: the first
// with its full stop is the statement, the second (without leading blanks) the question.
// Anything else is the statement alone.
void SplitMessageText(const std::string& text, std::string& statement, std::string& question);
// The icon resource of the icon bits of message-box flags.
uint32_t MessageIconForFlags(uint32_t flags);

// Save, discard or keep a changed document. Kinds: 0 font, 1 project, 2 image. Results: 6
// save, 1 close without saving, 2 keep it open.
class CSaveCloseDlg : public plat::Dialog {
public:
  explicit CSaveCloseDlg(plat::Wnd* parent);
  ~CSaveCloseDlg() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override;
  void OnOK() override;  // "&No"

  int32_t kind = 2;
  std::string documentName;

private:
  void OnSave();
  std::unique_ptr<plat::Font> boldFont_;
};

class CAboutDlg : public plat::Dialog {
public:
  explicit CAboutDlg(plat::Wnd* parent);
  bool OnInitDialog() override;
};

// Answers the lower layers' questions with the dialogs above; installs itself for its
// lifetime.
class CAppPrompter : public plat::UserPrompt {
public:
  CAppPrompter();
  ~CAppPrompter() override;
  CAppPrompter(const CAppPrompter&) = delete;
  CAppPrompter& operator=(const CAppPrompter&) = delete;

  int AskSaveOrClose(const std::string& displayName, plat::SaveCloseKind kind) override;
  int ShowMessageDlg(uint32_t templateId, const std::string& text, uint32_t captionId, uint32_t style) override;
  int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;

private:
  plat::UserPrompt* previous_;
};
