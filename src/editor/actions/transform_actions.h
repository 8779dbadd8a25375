// The transforms of the Tools menu: flips, scale, turns, slant, bold and shift move the pixels
// of the image (or of the lifted selection), the selection mask with them (all but Shift), and
// the outline layer too when "Apply to outline layer too" is set and the target has one. Their
// parameters are process-wide, kept while the program runs.
#pragma once

#include <cstdint>
#include <memory>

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

#define LUMI_TRANSFORM_ACTION(Name, Extra)                                                                   \
  class Name : public CImageTransformAction {                                                                \
  public:                                                                                                    \
    explicit Name(CImageActionTarget* target);                                                               \
    static std::unique_ptr<CImageAction> Make(CImageActionTarget* t) { return std::make_unique<Name>(t); }  \
    Extra void ProcessInPlace(CPixMap* image, const CPixMap* source) override;                               \
    int32_t ProcessOutline(COutlineContour* outline) override;                                               \
  }

#define LUMI_ASKS bool AskParameters() override;
// Flips and turns move pixels without changing one: another pass gives every byte back.
#define LUMI_INVERTS SInversePasses InversePasses() const override;
LUMI_TRANSFORM_ACTION(CImageFlipHorizontalAction, LUMI_INVERTS);
LUMI_TRANSFORM_ACTION(CImageFlipVerticalAction, LUMI_INVERTS);
LUMI_TRANSFORM_ACTION(CImageRotate90Action, LUMI_INVERTS);
LUMI_TRANSFORM_ACTION(CImageRotateMinus90Action, LUMI_INVERTS);
LUMI_TRANSFORM_ACTION(CImageRotate180Action, LUMI_INVERTS);
LUMI_TRANSFORM_ACTION(CImageScaleAction, LUMI_ASKS);
LUMI_TRANSFORM_ACTION(CImageFreeRotateAction, LUMI_ASKS);
LUMI_TRANSFORM_ACTION(CImageItalizeAction, LUMI_ASKS);
LUMI_TRANSFORM_ACTION(CImageShiftAction, LUMI_ASKS);
#undef LUMI_INVERTS
#undef LUMI_ASKS
#undef LUMI_TRANSFORM_ACTION

// Make Bold keeps the geometry: separated cells stay.
class CImageBoldAction : public CImageTransformAction {
public:
  explicit CImageBoldAction(CImageActionTarget* target) : CImageTransformAction(target) {}
  static std::unique_ptr<CImageAction> Make(CImageActionTarget* t) { return std::make_unique<CImageBoldAction>(t); }
  bool ChangesGeometry() const override { return false; }
  bool AskParameters() override;
  void ProcessInPlace(CPixMap* image, const CPixMap* source) override;
  int32_t ProcessOutline(COutlineContour* outline) override;
};

void RegisterTransformActions();
