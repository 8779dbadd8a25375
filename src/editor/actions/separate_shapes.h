// Image > Separate Shapes: the action that thresholds the image into a 1-bit work copy, removes
// small spots, runs the chosen separator into the view's cell list and finishes rows and
// baselines; and its three dialogs. The options live in the settings' separation block, which
// the full dialog writes on every change (so that its preview follows) and puts back on Cancel.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/views/image_action.h"
#include "editor/dialogs/sampled_dialog.h"
#include "platform/core/app_settings.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/zip_slider.h"

class CImgImportView;
class CShapesList;

class CSeparateShapesImageAction : public CImageAction {
public:
  CSeparateShapesImageAction(CImgImportView* view, CImageActionTarget* target, CShapesList* list);

  // The short dialog for a 1-bit image, else the full one; true on OK.
  bool AskParameters() override;
  // Previews are 1-bit images of the shown part, filled by ProcessInPlace from the sample.
  CPixMap* CopyRegion(const CPixMap& image, const plat::Rect& rect) override;
  // With a source (a preview) only thresholds into the image; otherwise separates the image
  // and, when cells were found, puts them in the list with one undo record of the former ones.
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;

  CImgImportView* view;
  CShapesList* list;
  // Cells of the last separation; 0 when it found none and changed nothing.
  int32_t foundCells = 0;
};

class CSeparateShapesDialog : public CWholeFontDialog {
public:
  explicit CSeparateShapesDialog(CSeparateShapesImageAction* action, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  int32_t threshold, modeIndex, colour, inverted;
  int32_t methodIndex, skip, noiseArea, baselines;
  SAutosplitOptions stored;
  CZipSliderCtl slider;
  CColorButton colourButton;
  CColorPickerButton picker;
  std::unique_ptr<plat::Font> boldFont;
  // Set while the slider writes the field, so that the field does not move the slider back.
  int32_t sliderWriting = 0;

private:
  void Changed();
  void WriteSettings();
  void ShowColourControls();
  void OnThresholdEdited();
  void OnModeChanged();
  void OnColourChosen();
  void OnMethodChanged();
  void OnMoreOptions();
  plat::LRESULT OnHScrollMsg(plat::WPARAM, plat::LPARAM);
  int32_t exchanging_ = 0;
};

class CSeparateShapesDialogBW : public plat::Dialog {
public:
  explicit CSeparateShapesDialogBW(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  int32_t methodIndex, skip, noiseArea, baselines;

private:
  void OnMethodChanged();
  void OnMoreOptions();
};

class CSeparateShapesOptionsDialog : public plat::Dialog {
public:
  explicit CSeparateShapesOptionsDialog(plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  int32_t smartSplit, mergeCells, intersectionArea, mergeUnderlaying, underlayingArea;

private:
  void UpdateEnabling();
};
