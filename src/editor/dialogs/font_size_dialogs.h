// The dialogs of a font's size: point size, both resolutions and the pixel size kept consistent
// while the user types (the size-keeping part is one template over the dialog it extends), the
// new font's dialog with its colour mode and the one that also shows ascent and descent, and
// Change Size with its resampling.
//
//   CNewFontDimensionsDialog dlg(IDD_NEW_FONT_SIZE);
//   if (dlg.DoModal() == IDOK) make(NewFontValues().settings);
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "bitmapfont/actions/font_settings.h"
#include "bitmapfont/model/font_dimensions.h"
#include "editor/dialogs/sampled_dialog.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/ddx_text_expr.h"
#include "ui/dialogs/zip_slider.h"

inline constexpr uint32_t kPointSizeField = 1041;
inline constexpr uint32_t kPixelSizeField = 1044;
inline constexpr uint32_t kLockPixelSizeCheck = 1047;
inline constexpr uint32_t kResolutionXField = 1050;
inline constexpr uint32_t kResolutionYField = 1053;
inline constexpr uint32_t kSameResolutionCheck = 1056;
inline constexpr uint32_t kAscentField = 1216;
inline constexpr uint32_t kDescentField = 1217;
inline constexpr int32_t kMaxFontSize = 2048;

// Keeps NewFontValues().sizes consistent: a typed point size, pixel size or resolution changes
// the others as the lock and same-resolution flags say.
template <class Base>
class CFontDimensionsDialog : public Base {
public:
  template <class... Args>
  explicit CFontDimensionsDialog(Args&&... args) : Base(std::forward<Args>(args)...), sizes(NewFontValues().sizes) {}

  static const plat::MessageMap* ThisMap() {
    static constexpr plat::MsgEntry entries[] = {
        plat::MapControl<&CFontDimensionsDialog::OnPointSize>(plat::EN_CHANGE, kPointSizeField),
        plat::MapControl<&CFontDimensionsDialog::OnPixelSize>(plat::EN_CHANGE, kPixelSizeField),
        plat::MapControl<&CFontDimensionsDialog::OnHorizontalResolution>(plat::EN_CHANGE, kResolutionXField),
        plat::MapControl<&CFontDimensionsDialog::OnVerticalResolution>(plat::EN_CHANGE, kResolutionYField),
        plat::MapControl<&CFontDimensionsDialog::OnSameResolution>(plat::BN_CLICKED, kSameResolutionCheck),
        plat::MapControl<&CFontDimensionsDialog::OnRefresh>(plat::BN_CLICKED, kLockPixelSizeCheck),
    };
    static constexpr plat::MessageMap map{&Base::ThisMap, entries};
    return &map;
  }
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override {
    ++exchanging_;
    const bool r = Base::OnInitDialog();
    EnableVerticalResolution();
    --exchanging_;
    return r;
  }
  void DoDataExchange(plat::DataExchange* dx) override {
    Base::DoDataExchange(dx);
    DDX_TextExpr(dx, kPointSizeField, sizes.pointSize);
    DDX_TextExpr(dx, kPixelSizeField, sizes.pixelSize);
    DDX_TextExpr(dx, kResolutionXField, sizes.resolutionX);
    DDX_TextExpr(dx, kResolutionYField, sizes.resolutionY);
    plat::DDX_Check(dx, kLockPixelSizeCheck, sizes.lockPixelSize);
    plat::DDX_Check(dx, kSameResolutionCheck, sizes.sameResolution);
  }

  // The sizes from point size and resolutions, the vertical resolution following the
  // horizontal one when they are the same.
  void LoadSizes(int32_t pointSize, int32_t resolutionX, int32_t resolutionY) {
    sizes.resolutionX = resolutionX;
    sizes.resolutionY = sizes.sameResolution ? resolutionX : resolutionY;
    sizes.pointSize = pointSize;
    sizes.pixelSizeX = PointsToPixels(sizes.pointSize, sizes.resolutionX, false);
    sizes.pixelSize = PointsToPixels(sizes.pointSize, sizes.resolutionY, false);
  }

  SNewFontValues::Sizes& sizes;

protected:
  virtual void OnPixelSizeChanged() {}
  virtual void OnHorizontalPixelSizeChanged() {}
  virtual void OnPointSizeClamped() {}

  // Reads the fields, changes the values, writes them back; a write does not answer itself.
  template <class F>
  void Exchange(F&& change) {
    if (exchanging_) return;
    ++exchanging_;
    if (this->UpdateData(true)) {
      change();
      this->UpdateData(false);
    }
    --exchanging_;
  }

  void OnPointSize() {
    Exchange([&] {
      SNewFontValues::Sizes& s = sizes;
      s.pointSize = std::min(s.pointSize, kMaxFontSize);
      if (s.lockPixelSize) {
        s.pixelSize = PointsToPixels(s.pointSize, s.resolutionY, false);
        ClampPixelSize();
        OnPixelSizeChanged();
        s.pixelSizeX = PointsToPixels(s.pointSize, s.resolutionX, false);
        OnHorizontalPixelSizeChanged();
      } else {
        ResolutionFromSizes();
      }
      OnPointSizeClamped();
    });
  }
  void OnPixelSize() {
    Exchange([&] {
      SNewFontValues::Sizes& s = sizes;
      s.pixelSize = std::min(s.pixelSize, kMaxFontSize);
      if (s.lockPixelSize) {
        s.pointSize = PixelsToPoints(s.pixelSize, s.resolutionY, false);
        OnPointSizeClamped();
      } else {
        ResolutionFromSizes();
      }
      OnPixelSizeChanged();
    });
  }
  void OnHorizontalResolution() {
    Exchange([&] {
      SNewFontValues::Sizes& s = sizes;
      s.pixelSizeX = PointsToPixels(s.pointSize, s.resolutionX, false);
      OnHorizontalPixelSizeChanged();
      if (s.sameResolution) {
        s.resolutionY = s.resolutionX;
        s.pixelSize = PointsToPixels(s.pointSize, s.resolutionY, false);
        ClampPixelSize();
        OnPixelSizeChanged();
      }
    });
  }
  void OnVerticalResolution() {
    Exchange([&] {
      SNewFontValues::Sizes& s = sizes;
      s.pixelSize = PointsToPixels(s.pointSize, s.resolutionY, false);
      ClampPixelSize();
      OnPixelSizeChanged();
      if (s.sameResolution) {
        s.resolutionX = s.resolutionY;
        s.pixelSizeX = PointsToPixels(s.pointSize, s.resolutionX, false);
        OnHorizontalPixelSizeChanged();
      }
    });
  }
  void OnSameResolution() {
    Exchange([&] {
      SNewFontValues::Sizes& s = sizes;
      EnableVerticalResolution();
      if (s.sameResolution && s.resolutionX != s.resolutionY) {
        s.resolutionY = s.resolutionX;
        s.pixelSize = PointsToPixels(s.pointSize, s.resolutionY, false);
        OnPixelSizeChanged();
      }
    });
  }
  void OnRefresh() {
    if (!exchanging_) this->UpdateData(true);
  }

private:
  // Past the limit the pixel size stops and the point size follows it.
  void ClampPixelSize() {
    if (sizes.pixelSize <= kMaxFontSize) return;
    sizes.pixelSize = kMaxFontSize;
    sizes.pointSize = PixelsToPoints(kMaxFontSize, sizes.resolutionY, false);
    OnPointSizeClamped();
  }
  // Unlocked, the pixel size stays and the resolution gives way. A point size below 1 has no
  // resolution to give: the resolutions stay until it is typed in full.
  void ResolutionFromSizes() {
    SNewFontValues::Sizes& s = sizes;
    if (s.pointSize < 1) return;
    s.resolutionY = static_cast<int32_t>(int64_t{s.pixelSize} * 72 / s.pointSize);
    if (s.sameResolution) {
      s.resolutionX = s.resolutionY;
      s.pixelSizeX = PointsToPixels(s.pointSize, s.resolutionX, false);
      OnHorizontalPixelSizeChanged();
    }
  }
  void EnableVerticalResolution() {
    if (plat::Wnd* w = this->GetDlgItem(kResolutionYField)) w->EnableWindow(!sizes.sameResolution);
  }

  int32_t exchanging_ = 0;
};

// A new font's size and colour mode, from and to NewFontValues().settings.
class CNewFontDimensionsDialog : public CFontDimensionsDialog<CFontColorModeDialog> {
public:
  explicit CNewFontDimensionsDialog(uint32_t templateId, plat::Wnd* parent = nullptr);
  // Writes the size and the colour mode into the new-font settings.
  void OnOK() override;
};

// Adds the ascent and descent that follow the pixel size.
class CFontDimensionsADDialog : public CNewFontDimensionsDialog {
public:
  explicit CFontDimensionsADDialog(uint32_t templateId, plat::Wnd* parent = nullptr);
  void DoDataExchange(plat::DataExchange* dx) override;

  int16_t ascent = 0, descent = 0;

protected:
  void OnPixelSizeChanged() override;
};

// Change Size: the font's size with the resampling of Scale, over a sample glyph.
class CChangePPMDialog : public CFontDimensionsDialog<CSampledActionDialog<plat::Dialog>> {
public:
  // Takes the font's values from FontDialogValues().changePPM.
  explicit CChangePPMDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // Writes the chosen size and resampling back to FontDialogValues().changePPM.
  void OnOK() override;

  int32_t resampleIndex = 0;
  int32_t parameter = 0;
  CZipSliderCtl slider;

private:
  void OnResampleChosen();
  void OnParameterEdited();
  plat::LRESULT OnParameterScrolled(plat::WPARAM, plat::LPARAM);
  int32_t echo_ = 0;
};
