// The program's message box: an icon, the message, an optional bold question line, OK and
// Cancel buttons that vanish when their captions are empty, a hidden "Yes for &all" button and
// two optional check boxes whose states are read back after the dialog closed. The dialog lays
// itself out from what it was given: an empty question line goes and the dialog shrinks by its
// height.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/font.h"
#include "platform/gdi/picture.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/ui_dialogs_res.h"

class CMsgDlg : public plat::Dialog {
public:
  explicit CMsgDlg(plat::Wnd* parent, uint32_t templateId = IDD_MESSAGE);
  ~CMsgDlg() override;

  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  std::unique_ptr<plat::Font> boldFont;
  int32_t showYesForAll = 0;
  int32_t showOk = 1;
  int32_t showCancel = 1;
  int32_t iconId = IDI_ATTENTION;
  std::string title;
  std::string okCaption = "OK";
  std::string yesForAllCaption = "Yes for &all";
  std::string cancelCaption = "Cancel";
  std::string check1Caption;
  std::string check2Caption;
  std::string message;
  std::string question;
  int32_t check1 = 0;
  int32_t check2 = 0;
  const plat::Picture* icon = nullptr;

  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

private:
  void OnYesForAll();
  void ReadChecks();
  void End(int32_t result);
};
