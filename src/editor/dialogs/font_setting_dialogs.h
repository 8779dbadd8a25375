// The font commands' settings dialogs that exchange process-wide values (FontCommandSettings(),
// and Subpixel Antialiasing's order in FontDialogValues()): subpixel antialiasing, names from
// Unicode values, sidebearing and width adjustment, kerning reset, the export of a set of images
// and the plain file import. Their combo boxes keep the selection + 1.
#pragma once

#include <cstdint>

#include "editor/dialogs/sampled_dialog.h"
#include "platform/ui/dialog.h"

class CMakeCTDialog : public CWholeFontDialog {
public:
  explicit CMakeCTDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
};

class CMakeNamesFromUnicodeDialog : public CWholeFontDialog {
public:
  explicit CMakeNamesFromUnicodeDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  void DoDataExchange(plat::DataExchange* dx) override;
};

class CSidebearingsAdjustDialog : public CWholeFontDialog {
public:
  explicit CSidebearingsAdjustDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
};

class CWidthAdjustDialog : public CWholeFontDialog {
public:
  explicit CWidthAdjustDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
};

// Reset Kerning: typing a number chooses the radio button of that number.
class DRESET : public plat::Dialog {
public:
  explicit DRESET(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  // The radio button chosen, from 0; 0 before opening offers removing the current pair.
  int32_t choice = -1;

private:
  void OnLimitEdited();
  void OnLessEdited();
  void Choose(int32_t index);
  int32_t closing_ = 0;
};

class CExportImagesDlg : public CSimpleWholeFontDialog {
public:
  explicit CExportImagesDlg(plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
};

class CPlainFileImportDialog : public plat::Dialog {
public:
  explicit CPlainFileImportDialog(plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
};
