// The filters of Tools > Filter and Tools > Adjust: each changes the pixels of the image (or of
// the lifted selection) in place with one library call, never the mask or the outline. Their
// parameters live in one process-wide record that the dialogs write while the user edits, so a
// cancelled dialog keeps the values last shown; nothing is stored between runs.
//
//   CEZVFullImageTarget target(view, false);
//   CImageGaussianBlurAction(&target).Run();   // the dialog, then one undo step
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/views/image_action.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/core/gray_levels.h"
#include "pixmap/ops/threshold.h"

class CPixMapBackgroundRemover;

struct SFilterParameters {
  int32_t smartBlurLevel = 50;
  int32_t enhanceLevel = 700;
  SColorThreshold noiseThreshold{50, 1, 0};
  int32_t noiseArea = 10;        // square pixels
  int32_t gaussianRadius = 50;   // tenths of a pixel
  int32_t medianRadius = 1;      // pixels
  int32_t sharpenLevel = 50;
  int32_t softenLevel = 50;
  SColorThreshold threshold{50, 1, 0};
  int32_t hue = 0, saturation = 0, lightness = 0;
  int32_t brightness = 0, contrast = 0, transparency = 0;
  int32_t embossAngle = 145;  // degrees
  int32_t embossHeight = 2;   // pixels
  int32_t embossAmount = 50;  // percent
  int16_t kernel[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
  int32_t kernelScale = 0;
  // Mode 0 until the user picks one; lowCut and highCut are the range control's ends.
  SRemoveBackgroundOptions removeBackground{0, 0, 0, 0, 0, 0, 0, 0};
  struct Colorize {
    int32_t assignBy = 1;         // 1 luminosity, 2 opacity, 3 colour, 4 transparency
    uint32_t assignColour = 0;    // 0x00BBGGRR
    int32_t assignMode = 1;       // 1 colour, 2 picture
    int32_t alignment = 3;        // 1-based
    uint32_t newColour = 0x0000FF;  // 0x00BBGGRR, pure red
    int32_t addNoise = 0;
    int32_t channels[3] = {1, 1, 1};
    int32_t amount = 10;
    std::shared_ptr<CPixMap> picture;
    std::string picturePath;
  } colorize;
};
SFilterParameters& FilterParameters();
// Back to the values of a program start (for tests).
void ResetFilterParameters();

// 0x00BBGGRR as an opaque library colour.
SColorRGBA OpaqueColour(uint32_t colourRef);

// A filter: no mask, no outline; only the pixels.
class CImageFilterAction : public CImageAction {
public:
  explicit CImageFilterAction(CImageActionTarget* target) : CImageAction(target, false, false, false, false) {}
};

class CImageSmartBlurAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Tools > Filter > Enhance.
class CImageSmartDeNoiseAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Tools > Filter > Reduce Noise: removes the spots smaller than an area.
class CImageSquareFilterAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Tools > Adjust > Threshold.
class CImageTresholdAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Tools > Adjust > Hue/Saturation.
class CImageAdjustAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Tools > Adjust > Brightness/Contrast.
class CImageContrastAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

class CImageEmbossAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// Refuses a run in picture mode without a picture.
class CImageColorizeAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
};

// The filters below depend on a fixed neighbourhood of a pixel only, so a preview needs just
// that much around what it shows.

class CImageGaussianBlurAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override;
};

// Tools > Filter > Median Noise.
class CImageMedianFilterAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override;
};

class CImageSharpenAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override;
};

class CImageSoftenAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override;
};

class CImageCustomFilterAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override;
};

// Find Edges asks nothing.
class CImageFindEdgesAction : public CImageFilterAction {
public:
  using CImageFilterAction::CImageFilterAction;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t PreviewMargin() const override { return 1; }
};

// Analyses the target's image once, for the previews and the run alike.
class CImageRemoveBackgroundAction : public CImageFilterAction {
public:
  explicit CImageRemoveBackgroundAction(CImageActionTarget* target);
  ~CImageRemoveBackgroundAction() override;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;

  std::unique_ptr<CPixMapBackgroundRemover> remover;
};

void RegisterFilterActions();
