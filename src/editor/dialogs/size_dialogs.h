// The dialogs of Image Size and Canvas Size: new width and height, each in pixels or percent
// of the current size, kept in proportion on request. Image Size also chooses the resampling
// and whether the outline follows; Canvas Size the anchor the image keeps its place at. Both
// close with OK only for a size a new image could have.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/ui/dialog.h"
#include "ui/dialogs/check_button.h"

class CImageSizeAction;
class CCanvasSizeAction;
class CImageAction;

inline constexpr uint32_t kDlgImageSize = 318;
inline constexpr uint32_t kDlgCanvasSize = 319;
inline constexpr uint32_t kSizeWidthEdit = 1306;
inline constexpr uint32_t kSizeHeightEdit = 1307;
inline constexpr uint32_t kSizeProportional = 1308;
inline constexpr uint32_t kSizeWidthUnit = 249;
inline constexpr uint32_t kSizeHeightUnit = 261;
inline constexpr uint32_t kSizeHeading = 1944;
inline constexpr uint32_t kSizeResample = 245;
inline constexpr uint32_t kSizeParameterSlider = 1265;
inline constexpr uint32_t kSizeParameterEdit = 1378;
inline constexpr uint32_t kSizeParameterLabel = 1309;
inline constexpr uint32_t kFirstAnchorButton = 40000;
// The picture of an anchor button: 800 plus the entry of the anchor's row.
inline constexpr uint32_t kFirstAnchorPicture = 800;
extern const int8_t kAnchorPictures[9][9];

// Width and height in their units, the proportion and the size check.
class CSizeDialogBase : public plat::Dialog {
public:
  CSizeDialogBase(CImageAction* action, uint32_t templateId, int32_t& widthUnit, int32_t& heightUnit,
                  int32_t& proportional);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void OnOK() override;

  // Shown in the unit: percent as ceil(new x 100 / current - 0.5).
  static uint32_t ToUnit(uint32_t pixels, uint32_t current, int32_t unit);
  // Typed in the unit: percent becomes ceil(current x value x 0.01 - 0.5) pixels.
  static uint32_t FromUnit(double value, uint32_t current, int32_t unit);

  uint32_t currentWidth = 1, currentHeight = 1;
  uint32_t newWidth = 1, newHeight = 1;
  double ratio = 1;
  int32_t depth = 32;
  int32_t grey = 0;
  // Above this a typed size is taken as this (0: as typed).
  uint32_t typedLimit = 0;
  std::unique_ptr<plat::Font> boldFont;

protected:
  // The new size passes the new-image check (its message shown when not).
  bool SizeAccepted();
  void ShowSizes();
  void ShowSize(uint32_t edit, uint32_t pixels, uint32_t current, int32_t unit);
  int32_t& widthUnit;
  int32_t& heightUnit;
  int32_t& proportional;
  int32_t exchanging = 0;

private:
  void OnWidthEdited() { Typed(true); }
  void OnHeightEdited() { Typed(false); }
  void Typed(bool width);
  void OnUnitChanged();
  void OnProportional();
};

class CImageSizeDialog : public CSizeDialogBase {
public:
  explicit CImageSizeDialog(CImageSizeAction* action);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void OnOK() override;

  int32_t parameter = 0;
  int32_t outlineShown = 0;

private:
  void UpdateParameterControls();
  void OnResampleChanged();
  void OnParameterEdited();
  plat::LRESULT OnSliderScrolled(plat::WPARAM, plat::LPARAM lParam);
  CImageSizeAction* action_;
};

class CCanvasSizeDialog : public CSizeDialogBase {
public:
  explicit CCanvasSizeDialog(CCanvasSizeAction* action);
  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  // The anchor chosen and the buttons drawn for it.
  void SetAnchor(int32_t anchor);
  CCheckButton& AnchorButton(int32_t i) { return anchors_[static_cast<size_t>(i)]; }

private:
  std::array<CCheckButton, 9> anchors_;
};
