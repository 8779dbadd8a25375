// The transforms of the Tools menu: flips, scale, turns, slant, bold and shift move the pixels
// of the image (or of the lifted selection), the selection mask with them (all but Shift), and
// the outline layer too when "Apply to outline layer too" is set and the target has one. Their
// parameters are process-wide, kept while the program runs.
#pragma once

#include <cstdint>

#include "editor/views/image_action.h"

struct STransformParameters {
  uint32_t scaleWidth = 100, scaleHeight = 100;  // percent
  int32_t proportional = 1;
  int32_t resample = 1;  // 1-based: simple, nearest neighbour, bilinear, Gaussian, Hamming, Blackman
  int32_t resampleParameter = 0;
  double rotateAngle = 0;  // degrees
  double slantAngle = 12;  // degrees
  int32_t boldShift = 1;   // pixels
  int32_t shiftX = 1, shiftY = 1;
};
STransformParameters& TransformParameters();
void ResetTransformParameters();

class CImageTransformAction : public CImageAction {
public:
  explicit CImageTransformAction(CImageActionTarget* target, bool processMask = true)
      : CImageAction(target, processMask, true, false, false) {}
  bool PreviewsWholeImage() const override { return true; }
  bool ChangesGeometry() const override { return true; }

protected:
  // The centre of the processed region in outline units.
  void Centre(double centre[2]) const;
  // The outline turned or mirrored about that centre; 1 (changed) when there is one.
  int32_t TurnOutline(COutlineContour* outline, double angle) const;
  int32_t MirrorOutline(COutlineContour* outline, bool horizontal, bool vertical) const;
};

// Flips and turns move pixels without changing one: another pass gives every byte back.

class CImageFlipHorizontalAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
  SInversePasses InversePasses() const override;
};

class CImageFlipVerticalAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
  SInversePasses InversePasses() const override;
};

class CImageRotate90Action : public CImageTransformAction {
public:
  explicit CImageRotate90Action(CImageActionTarget* target);
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
  SInversePasses InversePasses() const override;
};

class CImageRotateMinus90Action : public CImageTransformAction {
public:
  explicit CImageRotateMinus90Action(CImageActionTarget* target);
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
  SInversePasses InversePasses() const override;
};

class CImageRotate180Action : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
  SInversePasses InversePasses() const override;
};

class CImageScaleAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

class CImageFreeRotateAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

// Slant.
class CImageItalizeAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

// Shift leaves the selection mask where it is.
class CImageShiftAction : public CImageTransformAction {
public:
  explicit CImageShiftAction(CImageActionTarget* target);
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

// Make Bold keeps the geometry: separated cells stay.
class CImageBoldAction : public CImageTransformAction {
public:
  using CImageTransformAction::CImageTransformAction;
  bool ChangesGeometry() const override { return false; }
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

void RegisterTransformActions();
