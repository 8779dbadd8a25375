/*
 * These actions apply the filter and adjustment tools to an image in place, and most of them ask
 * for parameters in a modal dialog first. The dialogs and the processing methods meet only in the
 * record returned by FilterParameters(): AskParameters reports just whether to go on, and
 * ProcessInPlace reads the values afresh on each call. Many numbers are clamped at that point, so
 * a stored value outside its range is tolerated and stays stored as it was. PreviewMargin derives
 * from the same clamped values as the processing, which keeps the two in step.
 * RegisterFilterActions ties the classes to their command ids.
 */
#include "editor/actions/filter_actions.h"

#include <algorithm>

#include "editor/actions/action_values.h"
#include "editor/dialogs/filter_dialogs.h"
#include "editor/views/editable_view.h"
#include "editor/views/targets.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/background_remover.h"
#include "pixmap/ops/pix_map_kernels.h"

using namespace plat;

namespace {

// Only IDOK counts as consent. The edited values do not come back through this result, since they
// are already in the shared record when the dialog closes.
bool AskSimple(CImageAction* action, FilterDialogKind kind) {
  CSimpleFilterDialog dlg(action, kind);
  return dlg.DoModal() == IDOK;
}

// Turns the stored tenths into pixels after clamping: the default 50 gives 5.0, and the limits 1
// and 200 give 0.1 and 20.0. The run and the preview margin both use this helper, so they must
// keep sharing it.
double GaussianRadius() { return std::clamp(FilterParameters().gaussianRadius, 1, 200) * 0.1; }
int32_t MedianRadius() { return std::clamp(FilterParameters().medianRadius, 1, 5); }

}  // namespace

SFilterParameters& FilterParameters() {
  // Built on the first call and shared by every later one, so a reference taken here sees each
  // change a dialog makes.
  static SFilterParameters parameters;
  return parameters;
}

// Assigning a fresh record also drops this record's share of the Colorize picture.
void ResetFilterParameters() { FilterParameters() = SFilterParameters{}; }

SColorRGBA OpaqueColour(uint32_t c) {
  // The lowest byte is red and the constructor takes alpha first: 0x00332211 becomes alpha 255,
  // red 0x11, green 0x22, blue 0x33. The top byte is ignored.
  return SColorRGBA(255, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16));
}

// ---- one call each ----

bool CImageSmartBlurAction::AskParameters() { return AskSimple(this, FilterDialogKind::smartBlur); }
void CImageSmartBlurAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->SmartBlur(std::clamp(FilterParameters().smartBlurLevel, 1, 1000));
}

bool CImageSmartDeNoiseAction::AskParameters() { return AskSimple(this, FilterDialogKind::enhance); }
void CImageSmartDeNoiseAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->SmartDeNoise(std::clamp(FilterParameters().enhanceLevel, 1, 1000), 8);
}

bool CImageSquareFilterAction::AskParameters() {
  // The same dialog class serves Threshold below; the second argument tells the two uses apart.
  CThresholdFilterDialog dlg(this, true);
  return dlg.DoModal() == IDOK;
}
void CImageSquareFilterAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const SFilterParameters& p = FilterParameters();
  if (image) image->RemoveSmallSpots(p.noiseThreshold, std::clamp(p.noiseArea, 1, 1000));
}

bool CImageGaussianBlurAction::AskParameters() { return AskSimple(this, FilterDialogKind::gaussianBlur); }
void CImageGaussianBlurAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->GaussianBlur(GaussianRadius());
}
// Half the kernel's size is how far it reaches to either side of its centre pixel. It grows with
// the radius, so it has to be computed from the current parameters each time.
int32_t CImageGaussianBlurAction::PreviewMargin() const { return GaussianKernelSize2D(GaussianRadius(), GaussianRadius()) / 2; }

bool CImageMedianFilterAction::AskParameters() { return AskSimple(this, FilterDialogKind::median); }
void CImageMedianFilterAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  // The window's side is always odd, so that it has a centre pixel: radius 1 gives 3 and the
  // largest radius, 5, gives 11.
  if (image) image->MedianFilter(static_cast<int16_t>(2 * MedianRadius() + 1));
}
// A window of 2r + 1 pixels reaches r pixels from its centre, so radius 3 with its window of 7
// needs a margin of 3.
int32_t CImageMedianFilterAction::PreviewMargin() const { return MedianRadius(); }

bool CImageSharpenAction::AskParameters() { return AskSimple(this, FilterDialogKind::sharpen); }
void CImageSharpenAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->Sharpen(std::clamp(FilterParameters().sharpenLevel, 0, 100));
}
int32_t CImageSharpenAction::PreviewMargin() const { return 1; }

bool CImageSoftenAction::AskParameters() { return AskSimple(this, FilterDialogKind::soften); }
void CImageSoftenAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->Soften(std::clamp(FilterParameters().softenLevel, 0, 100));
}
int32_t CImageSoftenAction::PreviewMargin() const { return 2; }

bool CImageTresholdAction::AskParameters() {
  CThresholdFilterDialog dlg(this, false);
  return dlg.DoModal() == IDOK;
}
void CImageTresholdAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->ConvertColors(FilterParameters().threshold);
}

bool CImageAdjustAction::AskParameters() { return AskSimple(this, FilterDialogKind::adjust); }
void CImageAdjustAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const SFilterParameters& p = FilterParameters();
  // The stored values are offsets around 0, while the call gets them around 100: the default 0
  // arrives as 100.0 and a hue of -30 as 70.0.
  if (image) image->AdjustColors(SColorHLS{p.hue + 100.0, p.saturation + 100.0, p.lightness + 100.0});
}

bool CImageContrastAction::AskParameters() { return AskSimple(this, FilterDialogKind::contrast); }
void CImageContrastAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const SFilterParameters& p = FilterParameters();
  if (image) image->AdjustLevels(Short(p.brightness), Short(p.contrast), Short(p.transparency));
}

bool CImageEmbossAction::AskParameters() { return AskSimple(this, FilterDialogKind::emboss); }
void CImageEmbossAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const SFilterParameters& p = FilterParameters();
  // The record keeps whole degrees; kDegree scales them to the unit the call takes.
  if (image) image->Emboss(p.embossAngle * kDegree, Short(p.embossHeight), p.embossAmount);
}

bool CImageCustomFilterAction::AskParameters() { return AskSimple(this, FilterDialogKind::custom); }
void CImageCustomFilterAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const SFilterParameters& p = FilterParameters();
  // The image is passed as its own source, so the kernel's input and its result are the same
  // picture.
  if (image) image->ApplyKernel(*image, p.kernel, p.kernelScale, 3);
}
int32_t CImageCustomFilterAction::PreviewMargin() const { return 1; }

void CImageFindEdgesAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->FindEdges();
}

// ---- Colorize ----

bool CImageColorizeAction::AskParameters() {
  CColorizeDialog dlg(this);
  if (dlg.DoModal() != IDOK) return false;
  const SFilterParameters::Colorize& c = FilterParameters().colorize;
  // OK alone is not enough: a mode other than 1 or 2 is refused as well, because ProcessInPlace
  // would then change nothing.
  return c.assignMode == 1 || (c.assignMode == 2 && c.picture);
}

void CImageColorizeAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  // The conditions of AskParameters are tested again in the branches below, since the parameters
  // can change between calls; an incomplete choice leaves the image untouched.
  if (!image) return;
  const SFilterParameters::Colorize& c = FilterParameters().colorize;
  const SColorRGBA reference = OpaqueColour(c.assignColour);
  if (c.assignMode == 1) {
    int32_t flags = 0;
    // Packs the chosen channels into bits 0 to 2: channels {1, 0, 1} give 1 | 4 = 5. Without noise
    // the flags stay 0 whatever the channels say, although the amount is still passed.
    if (c.addNoise)
      for (int i = 0; i < 3; ++i)
        if (c.channels[i]) flags |= 1 << i;
    image->Colorize(OpaqueColour(c.newColour), flags, std::clamp(c.amount, 0, 255), c.assignBy, reference);
  } else if (c.assignMode == 2 && c.picture) {
    // The stored alignment counts from 1 and the call from 0, so the default 3 is passed as 2.
    image->ColorizeWithImage(*c.picture, c.alignment - 1, 0, c.assignBy, reference);
  }
}

// ---- Remove Background ----

CImageRemoveBackgroundAction::CImageRemoveBackgroundAction(CImageActionTarget* t) : CImageFilterAction(t) {
  // Without a target or an image the remover stays null, and ProcessInPlace then passes null for
  // every picture.
  if (t && t->image) remover = std::make_unique<CPixMapBackgroundRemover>(t->image);
}

// Defined here because the header only declares CPixMapBackgroundRemover, and unique_ptr needs the
// complete type to delete it.
CImageRemoveBackgroundAction::~CImageRemoveBackgroundAction() = default;

bool CImageRemoveBackgroundAction::AskParameters() {
  CRemoveBackgroundDialog dlg(this);
  return dlg.DoModal() == IDOK;
}

void CImageRemoveBackgroundAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  // A copy, so the clamping below does not write back into the record the dialog edits.
  SRemoveBackgroundOptions o = FilterParameters().removeBackground;
  o.lowCut = std::clamp(o.lowCut, 0, 255);
  o.highCut = std::clamp(o.highCut, 0, 255);
  // The analysis covers the target's image; a preview's part of it gets its own.
  const bool whole = target && image == target->image;
  // The test is on the pointer, not the contents: even an identical copy of the target's image
  // counts as a part and runs without the shared analysis.
  image->RemoveBackground(o, whole ? remover.get() : nullptr);
}

void RegisterFilterActions() {
  using R = ActionRule;
  // The rule belongs to the command, not to the class: an action constructed directly does not
  // pass through it. The ids run from 40517 to 40532 with 40520 left out.
  RegisterImageAction(40517, &MakeImageAction<CImageContrastAction>, R::deeperThanOneBit);
  RegisterImageAction(40518, &MakeImageAction<CImageAdjustAction>, R::deeperThanOneBit);
  RegisterImageAction(40519, &MakeImageAction<CImageTresholdAction>, R::deeperThanOneBit);
  RegisterImageAction(40521, &MakeImageAction<CImageColorizeAction>, R::always);
  RegisterImageAction(40522, &MakeImageAction<CImageRemoveBackgroundAction>, R::deeperThanOneBit);
  RegisterImageAction(40523, &MakeImageAction<CImageEmbossAction>, R::deeperThanOneBit);
  RegisterImageAction(40524, &MakeImageAction<CImageSmartBlurAction>, R::deeperThanOneBit);
  RegisterImageAction(40525, &MakeImageAction<CImageGaussianBlurAction>, R::deeperThanOneBit);
  RegisterImageAction(40526, &MakeImageAction<CImageSmartDeNoiseAction>, R::always);
  RegisterImageAction(40527, &MakeImageAction<CImageSquareFilterAction>, R::always);
  RegisterImageAction(40528, &MakeImageAction<CImageMedianFilterAction>, R::always);
  RegisterImageAction(40529, &MakeImageAction<CImageSharpenAction>, R::always);
  RegisterImageAction(40530, &MakeImageAction<CImageSoftenAction>, R::always);
  RegisterImageAction(40531, &MakeImageAction<CImageCustomFilterAction>, R::always);
  RegisterImageAction(40532, &MakeImageAction<CImageFindEdgesAction>, R::always);
}
