// The small dialogs of the bitmap font commands: the metrics import's options with its report
// (DAFM), automatic kerning with the kerning-pair files of the data folders (DAKG), the
// preview's sample text with loading it from a file (CPreviewOptions), and the question for a
// project's missing font file (CLinkFileDialog).
//
//   DAFM dlg;
//   dlg.report = "Import of metrics file a.afm was successful";
//   if (dlg.DoModal() == IDOK) import(dlg.flags, dlg.tolerance);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class DAFM : public plat::Dialog {
public:
  explicit DAFM(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // ORs the two choices' option bits into `flags`.
  void OnOK() override;

  uint16_t flags = 0;     // the caller may preset bits
  int32_t tolerance = 10;  // percent
  int32_t widthsIndex = 0;
  int32_t kerningIndex = 0;
  std::string report;

private:
  void OnToleranceEdited();
  int32_t ready_ = 0;
};

// What automatic kerning runs with.
struct SAutoKerning {
  int32_t unit = 0;
  double factor = 0;
  int16_t mode = 0;   // preset by the caller: 1 offers kerning the current pair
  int32_t file = -1;  // the chosen kerning file, -1 none
  int32_t valueA = 0;
  int32_t flag = 0;
  int32_t valueB = 0;
};

class DAKG : public plat::Dialog {
public:
  explicit DAKG(SAutoKerning* result, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  SAutoKerning* result;
  int32_t base = 100;  // the em the unit divides; 0 counts as 500
  // Where kerning files are looked for (the data folders in scanning order unless set).
  std::vector<std::string> folders;
  std::vector<std::string> files;  // the path of each entry of the file list
  int32_t removeFirst = 0;
  int32_t fileIndex = -1;
  int32_t factorIndex = 0;
  int32_t modeIndex = 0;
  int32_t unitIndex = 2;
  int32_t offset = 0;  // 1 when the current-pair entry is not offered

private:
  void OnFactorEdited();
  void OnUnitEdited();
  void OnFileChosen();
  void OnModeChosen();
  int32_t ready_ = 0;
};

class CPreviewOptions : public plat::Dialog {
public:
  explicit CPreviewOptions(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;

  std::string text;  // one sample a line

private:
  void OnOpen();
  plat::ToolTipCtrl tips_;
};

class CLinkFileDialog : public plat::Dialog {
public:
  explicit CLinkFileDialog(std::string missingPath, plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  // Asks for the file; closes only when one was chosen.
  void OnOK() override;

  std::string missingPath;
  std::string chosenPath;
};
