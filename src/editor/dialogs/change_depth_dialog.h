// Change Color Mode: the colour-mode controls every colour-mode dialog shares, with the
// black-and-white conversion, a matte colour for flattening and dithering, over a live preview
// of the conversion. It serves Image > Color Mode and a bitmap font's colour-mode change alike.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/dialogs/sampled_dialog.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"

class CImageChangeColorAction;

inline constexpr uint32_t kDlgChangeDepth = 291;
inline constexpr uint32_t kMatteButton = 1294;
inline constexpr uint32_t kMatteLabel = 1295;
inline constexpr uint32_t kMattePicker = 1315;
inline constexpr uint32_t kDitheringCheck = 1339;

// The threshold colour button of a colour-mode dialog and its picker, subclassed on first use.
void SetUpThresholdColourButtons(plat::Dialog& dialog, std::unique_ptr<CColorButton>& colour,
                                 std::unique_ptr<CColorPickerButton>& picker, uint32_t rgb);
void ExchangeThresholdColourButton(plat::DataExchange* dx, CColorButton* colour, uint32_t& rgb);

class CChangeDepthDialog : public CSampledActionDialog<CFontColorModeDialog> {
public:
  // The image's (or font's) depth, its standard table's index and whether its palette is grey.
  CChangeDepthDialog(CImageChangeColorAction* action, int32_t depth, int32_t tableIndex, bool grey);
  ~CChangeDepthDialog() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // Closes for a size the new depth can hold; the values stay the program's, not the settings'.
  void OnOK() override;
  bool OnWndMsg(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;

  void OnColorModeChanged() override;
  void OnDepthChanged() override;
  void OnTableChanged() override;
  void OnMethodChanged() override;
  void SetUpThresholdColour() override;
  void ExchangeThresholdColour(plat::DataExchange* dx) override;

  // Known only for an image (0: no size check).
  int32_t width = 0, height = 0;
  CImageChangeColorAction* action;
  std::unique_ptr<CColorButton> matte;
  std::unique_ptr<CColorPickerButton> mattePicker;
  std::unique_ptr<CColorButton> thresholdColour;
  std::unique_ptr<CColorPickerButton> thresholdPicker;

private:
  void UpdateMatte();
  void Changed();
  void OnMattePicked();
  void OnThresholdColourPicked();
  void OnDithering();
  void OnThresholdTyped();
};
