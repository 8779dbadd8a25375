// The parameter dialogs of the filters (Tools > Filter, Tools > Adjust), each over the
// process-wide values of FilterParameters() with a live preview of its action.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/dialogs/fields_dialog.h"
#include "pixmap/ops/threshold.h"

class LHiLoControl;
class CImageRemoveBackgroundAction;

// Templates.
inline constexpr uint32_t kDlgAdjust = 292;
inline constexpr uint32_t kDlgContrast = 293;
inline constexpr uint32_t kDlgEmboss = 295;
inline constexpr uint32_t kDlgSmartBlur = 298;
inline constexpr uint32_t kDlgEnhance = 299;
inline constexpr uint32_t kDlgGaussianBlur = 300;
inline constexpr uint32_t kDlgRemoveBackground = 301;
inline constexpr uint32_t kDlgThreshold = 302;
inline constexpr uint32_t kDlgSoften = 303;
inline constexpr uint32_t kDlgSharpen = 304;
inline constexpr uint32_t kDlgMedian = 305;
inline constexpr uint32_t kDlgCustomFilter = 306;
inline constexpr uint32_t kDlgReduceNoise = 311;
inline constexpr uint32_t kDlgColorize = 327;

// The edits of the custom kernel, row by row.
inline constexpr uint32_t kKernelEdits[9] = {1317, 1338, 1321, 1323, 1325, 1327, 1329, 1331, 1334};

// One-value dialogs: Smart Blur, Enhance, Gaussian Blur, Median Noise, Sharpen, Soften; and the
// many-value ones without behaviour of their own: Hue/Saturation, Brightness/Contrast, Emboss,
// Custom Filter.
enum class FilterDialogKind { smartBlur, enhance, gaussianBlur, median, sharpen, soften, adjust, contrast, emboss, custom };

class CSimpleFilterDialog : public CFilterFieldsDialog {
public:
  CSimpleFilterDialog(CImageAction* action, FilterDialogKind kind);
  CSimpleFilterDialog(CFontAction* action, FilterDialogKind kind);

private:
  void Bind(FilterDialogKind kind);
};

// Threshold and Reduce Noise: the threshold rule, with the colour controls only when the rule
// is by colour.
class CThresholdFilterDialog : public CFilterFieldsDialog {
public:
  // reduceNoise: the Reduce Noise form with its area.
  CThresholdFilterDialog(CImageAction* action, bool reduceNoise);
  CThresholdFilterDialog(CFontAction* action, bool reduceNoise);

protected:
  void UpdateVisibility() override;

private:
  void Bind();
  int32_t reduceNoise_;
  SColorThreshold* rule_ = nullptr;
};

class CColorizeDialog : public CFilterFieldsDialog {
public:
  explicit CColorizeDialog(CImageAction* action);
  explicit CColorizeDialog(CFontAction* action);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  // Browse...: a picture read by its content; false when none was taken.
  bool Browse();

protected:
  void UpdateVisibility() override;

private:
  void Bind();
  void OnBrowse() { Browse(); }
};

class CRemoveBackgroundDialog : public CFilterFieldsDialog {
public:
  explicit CRemoveBackgroundDialog(CImageRemoveBackgroundAction* action);
  explicit CRemoveBackgroundDialog(CFontAction* action);
  ~CRemoveBackgroundDialog() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;

  std::unique_ptr<LHiLoControl> range;

protected:
  void OnFieldChanged(uint32_t id) override;
  void UpdateVisibility() override;

private:
  void Bind();
  void OnRangeChanged();
  void OnDominant();
  void SetKeyColour(uint32_t colour);
  int32_t quality_ = 0;
  int32_t inverse_ = 0;
  int32_t modeIndex_ = 0;  // 0: none chosen
  uint32_t key_ = 0;
};
