// Dialogs built from templates and their data exchange. Dialog units come from the one fixed
// dialog font; controls are made in template order (which is also the tab order) and found by
// id. Data exchange moves values between members and controls by id; a value that does not
// parse shows the framework's prompt, focuses the field and keeps the dialog open.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/resources.h"
#include "platform/core/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

namespace plat {

class DataExchange;

class Dialog : public Wnd {
public:
  // The template is looked up when the dialog is made.
  explicit Dialog(uint32_t templateId, Wnd* parent = nullptr);
  explicit Dialog(const DialogTemplate* tmpl, Wnd* parent = nullptr);
  ~Dialog() override;

  static const MessageMap* ThisMap();
  const MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Runs the dialog modally and answers the result EndDialog gave (-1 when the dialog could
  // not be made). The owner window takes no input meanwhile.
  virtual int32_t DoModal();
  // A modeless dialog (panels, dialog bars); a child when `style` adds WS_CHILD.
  bool CreateModeless(Wnd* parent, uint32_t addStyle = 0);
  void EndDialog(int32_t result);
  // Asked before each wait of the modal loop; false ends it.
  virtual bool ContinueModal();
  int32_t Result() const { return result_; }
  uint32_t TemplateId() const { return templateId_; }
  const DialogTemplate* Template() const { return tmpl_; }
  // While not 0 the modal loop wakes at least every `ms` milliseconds.
  void SetModalWake(uint32_t ms) { wakeMs_ = ms; }

  virtual bool OnInitDialog();  // the default exchanges data into the controls
  virtual void DoDataExchange(DataExchange* dx);
  virtual void OnOK();      // saves the data; ends with IDOK when that worked
  virtual void OnCancel();  // ends with IDCANCEL
  // Moves data from the controls (save) or into them; false when a field refused its text.
  bool UpdateData(bool save = true);

  bool PreTranslateMessage(Msg& msg) override;
  void GotoDlgCtrl(Wnd* ctl);
  void NextDlgCtrl();
  // The default push button's id (IDOK when the template has none).
  uint32_t GetDefID() const;
  void SetDefID(uint32_t id);
  Rect MapDialogRect(const Rect& dlu) const { return DialogUnitsToPixels(dlu); }
  // A bold copy of the dialog's font given to the controls (headings, emphasis); the caller
  // keeps it while the dialog lives.
  std::unique_ptr<Font> MakeBold(std::initializer_list<uint32_t> ids);

protected:
  // The controls made from the template, as placeholders until the program subclasses them.
  std::vector<std::unique_ptr<Wnd>>& TemplateControls() { return controls_; }
  bool BuildFromTemplate(Wnd* parent, uint32_t addStyle, bool modal);

private:
  friend struct DialogAccess;
  LRESULT HandleInitDialog(WPARAM, LPARAM);
  void HandleClose();
  void HandleOk() { OnOK(); }
  void HandleCancel() { OnCancel(); }

  uint32_t templateId_ = 0;
  const DialogTemplate* tmpl_ = nullptr;
  Wnd* parentWnd_ = nullptr;
  std::vector<std::unique_ptr<Wnd>> controls_;
  int32_t result_ = -1;
  bool modal_ = false;
  bool continueModal_ = false;
  uint32_t wakeMs_ = 0;
  uint32_t defId_ = 0;
};

// Thrown by DataExchange::Fail after the prompt was shown; UpdateData catches it.
class DataExchangeFailure : public std::runtime_error {
public:
  DataExchangeFailure() : std::runtime_error("dialog data exchange failed") {}
};

class DataExchange {
public:
  DataExchange(Dialog* dlg, bool save) : dialog(dlg), saveAndValidate(save) {}

  Dialog* dialog;
  bool saveAndValidate;

  // The control with the id, remembered for Fail (an edit field gets its text selected).
  Wnd* PrepareCtrl(uint32_t id);
  Wnd* PrepareEditCtrl(uint32_t id);
  // Focuses the last prepared control and ends the exchange.
  [[noreturn]] void Fail();
  Wnd* LastControl() const { return last_; }

private:
  Wnd* last_ = nullptr;
  bool lastIsEdit_ = false;
};

// Shows one of the framework's prompts (AFX_IDP_...) with %1 and %2 replaced.
void ShowParsePrompt(uint32_t promptId, const std::string& arg1 = {}, const std::string& arg2 = {});

// The framework's scanners, as dialogs use them. `format` is "%d", "%u", "%sd" (short),
// "%ld" or "%lu"; the value is written only when the text parses.
bool SimpleScanf(const char* text, const char* format, void* value);
// Skips blanks and tabs, converts a decimal number; false (with `value` still set to what
// converted, 0 when nothing) when the result is 0 without a leading "0" or something other
// than blanks and tabs follows.
bool SimpleFloatParse(const char* text, double& value);

// The data exchange set.
void DDX_Text(DataExchange* dx, uint32_t id, std::string& value);
void DDX_Text(DataExchange* dx, uint32_t id, int16_t& value);
void DDX_Text(DataExchange* dx, uint32_t id, int32_t& value);
void DDX_Text(DataExchange* dx, uint32_t id, uint32_t& value);
void DDX_Text(DataExchange* dx, uint32_t id, float& value);
void DDX_Text(DataExchange* dx, uint32_t id, double& value);
void DDX_Check(DataExchange* dx, uint32_t id, int32_t& value);
// The index of the checked radio button in the group that starts at `id` (-1 none).
void DDX_Radio(DataExchange* dx, uint32_t id, int32_t& value);
void DDX_CBIndex(DataExchange* dx, uint32_t id, int32_t& index);
void DDX_CBString(DataExchange* dx, uint32_t id, std::string& value);
void DDX_CBStringExact(DataExchange* dx, uint32_t id, std::string& value);
void DDX_LBIndex(DataExchange* dx, uint32_t id, int32_t& index);
void DDX_LBString(DataExchange* dx, uint32_t id, std::string& value);
void DDX_Scroll(DataExchange* dx, uint32_t id, int32_t& value);
void DDX_Slider(DataExchange* dx, uint32_t id, int32_t& value);
// Subclasses the control `id` with `control` the first time.
void DDX_Control(DataExchange* dx, uint32_t id, Wnd& control);

void DDV_MinMaxInt(DataExchange* dx, int32_t value, int32_t min, int32_t max);
void DDV_MinMaxUInt(DataExchange* dx, uint32_t value, uint32_t min, uint32_t max);
void DDV_MinMaxDouble(DataExchange* dx, double value, double min, double max);
void DDV_MinMaxFloat(DataExchange* dx, float value, float min, float max);
void DDV_MaxChars(DataExchange* dx, const std::string& value, int32_t maxChars);

}  // namespace plat
