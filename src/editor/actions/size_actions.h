// Image > Image Size resamples the whole image to new pixel dimensions; Image > Canvas Size
// gives it new bounds around one of nine anchors, keeping the pixels that still lie inside.
// Both run on a CImgResizeTarget built by the import view's handler, which drops a pixel
// selection first. Their dialog settings are process-wide, kept while the program runs.
#pragma once

#include <cstdint>

#include "editor/views/image_action.h"
#include "platform/core/geometry.h"

struct SImageSizeSettings {
  int32_t widthUnit = 1, heightUnit = 1;  // 1 pixels, 2 percent
  int32_t resample = 1;                   // 1-based: simple, nearest, bilinear, Gaussian, Hamming, Blackman
  int32_t parameter = 0;                  // -100..100
  int32_t proportional = 1;
};
SImageSizeSettings& ImageSizeSettings();

struct SCanvasSizeSettings {
  int32_t widthUnit = 1, heightUnit = 1;
  int32_t proportional = 1;
  int32_t anchor = 4;  // 0..8 row by row from the top left
};
SCanvasSizeSettings& CanvasSizeSettings();
void ResetSizeSettings();

// The rectangle of new width and height placed over the old bounds at the anchor; centring
// halves truncate toward zero.
plat::Rect AnchoredBounds(const plat::Rect& old, int32_t anchor, int32_t width, int32_t height);

class CImageSizeAction : public CImageAction {
public:
  explicit CImageSizeAction(CImageActionTarget* target) : CImageAction(target, true, true, false, false) {}
  bool PreviewsWholeImage() const override { return true; }
  bool ChangesGeometry() const override { return true; }
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;

  double xFactor = 1, yFactor = 1;
};

class CCanvasSizeAction : public CImageAction {
public:
  explicit CCanvasSizeAction(CImageActionTarget* target) : CImageAction(target, true, true, false, false) {}
  bool ChangesGeometry() const override { return true; }
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;

  int32_t anchor = 4;
  int32_t newWidth = 0, newHeight = 0;
};
