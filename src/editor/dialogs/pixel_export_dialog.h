// "Outline Pixelfont Export": the options of the pixel-primitive export over the program-wide
// FontDialogValues().pixelExport, with the sample glyph converted as the export will.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bitmapfont/actions/font_parameters.h"
#include "editor/dialogs/sampled_dialog.h"
#include "editor/dialogs/tracing_dialog.h"

class CKorvaneExportFFDialog : public CWholeFontDialog {
public:
  // Throws 0x61737274 for a null action.
  explicit CKorvaneExportFFDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  // Brings the values into their ranges; true when one moved.
  bool ClampValues();
  // The sample glyph as the export converts it.
  void UpdateSample();

  SFontDialogValues::PixelExport values;
  std::string targetText;
  int32_t kindIndex = 0;
  int32_t overlapChoice = 0;
  std::unique_ptr<CSampleGlyphWnd> sample;

private:
  void Changed();
  void OnKindChanged();
  void OnHorizontalEdited();
  void OnLinkedClicked();
  void ShowKindControls();
  void OnSampleZoomIn();
  void OnSampleZoomOut();
  void OnSampleReset();
  int32_t exchanging_ = 0;
};
