// The import sheet: one of the outline editor's fonts, with the colour mode, resolutions and
// point sizes of the bitmap fonts to be made from it and a live sample of it.
//
//   CKVImportSheet sheet(parent);
//   if (sheet.DoModal() == IDOK)
//     for (int32_t size : sheet.sizes) { sheet.CreateImporter(); ... sheet.Importer()->Import(size); }
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bitmapfont/actions/font_importer.h"
#include "imagedoc/dialogs/new_image_dialogs.h"

class CColorButton;
class CColorPickerButton;
class CFontListSource;
class CKVSampleView;
class CKorvaneFontImporter;

// The sheet's values, program-wide and apart from New Image's.
struct SImportSheetValues {
  SColorModeValues colorMode;
  int32_t resolutionX = 72;
  int32_t resolutionY = 72;
  int32_t sameResolution = 1;
  std::string sizeText = "9 12 18";
  std::string sampleText = "ABCabc";
  int32_t keepOutlines = 0;
};
SImportSheetValues& ImportSheetValues();
// From the settings record: mode, quality and table from their own values, depth and
// resolutions from the BDF defaults, the sizes from MultiPointSizes.
void LoadImportSheetValues(SImportSheetValues& values);

inline constexpr size_t kMaxImportSizes = 77;
// Point sizes of a text of numbers, each brought to 1..1024 points and to a whole number of
// pixels (1..2048) at `resolution`; repeats are dropped and sizes past kMaxImportSizes ignored.
std::vector<int32_t> ParseImportSizes(std::string_view text, int32_t resolution);

// Two resolutions and a list of point sizes over the colour-mode controls.
class CFontMultiDimensionsDialog : public CFontColorModeDialog {
public:
  CFontMultiDimensionsDialog(uint32_t templateId, SImportSheetValues& values, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  // Writes the values back into the settings record.
  virtual void StoreSettings();
  virtual void OnSizesChanged() = 0;
  void ParseSizes();

  SImportSheetValues& sheetValues;
  std::vector<int32_t> sizes;

private:
  void OnSizesEdited();
  void OnFirstResolutionEdited();
  void OnSameResolution();

protected:
  int32_t exchanging_ = 0;
};

class CKVImportSheet : public CFontMultiDimensionsDialog {
public:
  // Timer and period of the sample's nudge.
  static constexpr uintptr_t kSampleTimer = 11;
  static constexpr uint32_t kSampleTimerPeriod = 500;

  explicit CKVImportSheet(plat::Wnd* parent = nullptr);
  ~CKVImportSheet() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void SetUpThresholdColour() override;
  void ExchangeThresholdColour(plat::DataExchange* dx) override;

  void OnColorModeChanged() override;
  void OnDepthChanged() override;
  void OnTableChanged() override;
  void OnSizesChanged() override;

  void ShowExtras();
  void UpdateSample();
  void FillFontList(bool keepSelection);
  void OnFontSelected();
  void RefreshFontList();
  // A fresh importer of the chosen font, with the sheet's values.
  CKorvaneFontImporter* CreateImporter();
  CKorvaneFontImporter* Importer() const { return importer_.get(); }
  // What the importer reads of the sheet.
  const SImportSheet& ImportValues() const { return importSheet_; }

  int32_t selectedFont = -1;
  int32_t style = 0;
  std::unique_ptr<CFontListSource> fonts;
  std::unique_ptr<CKVSampleView> sampleView;

private:
  void OnFontSel();
  void OnRefresh();
  void OnSampleTextEdited();
  void OnTimerMsg(uintptr_t id);
  void OnActivateApp(bool active, uint32_t thread);

  SImportSheet importSheet_;
  std::unique_ptr<CKorvaneFontImporter> importer_;
  std::unique_ptr<plat::Font> boldFont_;
  std::unique_ptr<CColorButton> thresholdColour_;
  std::unique_ptr<CColorPickerButton> thresholdPicker_;
};
