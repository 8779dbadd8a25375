// File > New's New Image dialog and the Open Image dialog of sizes for PostScript, and the
// colour-mode part they share with Change Color Mode: a mode (black and white, grey, colour), a
// depth the mode offers and, for the depths that have them, a standard colour table.
//
//   CNewImageDlg dlg(parent);
//   if (dlg.DoModal() == IDOK) make(dlg.width, dlg.height, dlg.Depth(), dlg.values.mode == 2);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// The values every colour-mode dialog starts from (the settings record's, when it is built).
struct SColorModeValues {
  int32_t mode = 1;           // 1 black and white, 2 grey, 3 colour
  int32_t depth = 1;
  int32_t colorTable = 1;     // 1-based standard table of the depth; 0 with adaptive
  int32_t adaptive = 0;
  int32_t adaptiveLevel = 2;  // 1 poor, 2 normal, 3 fine
  int32_t quality = 50;
  int32_t method = 1;
  uint32_t thresholdColor = 0;
};
SColorModeValues& ColorModeValues();
void LoadColorModeValues();

// The depths a mode offers, and their names.
const std::vector<int32_t>& ModeDepths(int32_t mode);
const std::vector<std::string>& ModeDepthNames(int32_t mode);

// The colour-mode controls of a dialog: mode 1233, depth 1239 (label 1228), table 1236 (label
// 1231). A dialog that sets hasConversion also carries the black-and-white conversion: method
// 1243, level slider 1340 with its field 1377 (label 1395), and for method 3 the threshold
// colour 1296 with its picker 1298; in colour mode it lists adaptive palettes after the tables.
class CFontColorModeDialog : public plat::Dialog {
public:
  explicit CFontColorModeDialog(uint32_t templateId, plat::Wnd* parent = nullptr);
  // A dialog with values of its own, which it loads and stores itself.
  CFontColorModeDialog(uint32_t templateId, SColorModeValues& ownValues, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // Stores mode, adaptive level, depth and table in the settings record.
  void OnOK() override;

  virtual bool IsDepthAllowed(int32_t depth, bool grey) {
    (void)depth;
    (void)grey;
    return true;
  }
  // A dialog with a threshold or threshold colour of its own keeps the conversion controls
  // hidden.
  virtual bool HasOwnThreshold() { return false; }
  virtual bool HasOwnThresholdColor() { return false; }
  virtual void OnColorModeChanged();
  virtual void OnDepthChanged();
  virtual void OnTableChanged();
  virtual void OnMethodChanged();
  // The threshold colour lives in a control of the window layer above: a dialog with the
  // conversion controls gives it its "Other..." entry and the colour, and exchanges it.
  virtual void SetUpThresholdColour() {}
  virtual void ExchangeThresholdColour(plat::DataExchange* dx) { (void)dx; }

  void AdjustDepthToAllowed();
  void FillDepthList();
  void FillTableList();
  void UpdateControls();
  int32_t Depth() const { return values.depth; }

  SColorModeValues& values;
  std::vector<int32_t> modes;  // the mode of each entry of the mode combo
  int32_t depthIndex = 0;
  int32_t tableIndex = 0;      // in the table combo
  std::vector<int32_t> tableValues;
  int32_t standardTables = 0;  // listed before the adaptive entries
  int32_t blackWhiteOnly = 0;
  int32_t hasConversion = 0;

private:
  void ReadControls();
  void OnModeSel();
  void OnDepthSel();
  void OnTableSel();
  void OnMethodSel();
  void OnQualityEdited();
  plat::LRESULT OnQualityScrolled(plat::WPARAM, plat::LPARAM);
  int32_t echo_ = 0;  // stops the field and the slider answering each other
};

class CNewImageDlg : public CFontColorModeDialog {
public:
  explicit CNewImageDlg(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // Closes only for a size CheckNewImageSize accepts; the settings stay as they were.
  void OnOK() override;

  int32_t width = 640, height = 480;
  int32_t linked = 0;
  double proportion = 1.0;
  int32_t useClipboard = 0;
  int32_t clipboardSizeAvailable = 0;
  int32_t clipboardWidth = 0, clipboardHeight = 0;
  std::unique_ptr<plat::Font> boldFont;

private:
  void OnWidthEdited();
  void OnHeightEdited();
  void OnLinked();
  void OnUseClipboard();
  int32_t exchanging_ = 0;
};

class CNewImageDimDlg : public plat::Dialog {
public:
  explicit CNewImageDimDlg(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  // One Linked for every use.
  static int32_t& Linked();

  int32_t width = 640, height = 480;
  double proportion = 1.0;
  std::unique_ptr<plat::Font> boldFont;

private:
  void OnWidthEdited();
  void OnHeightEdited();
  int32_t exchanging_ = 0;
};
