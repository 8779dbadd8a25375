/*
 * Flips, turns, scales, slants, emboldens and shifts an image, and makes the matching change to
 * its outline. For the actions with a dialog, the values live in TransformParameters(), which
 * ProcessInPlace and ProcessOutline read when they run, so a change there affects the next run.
 * Image work is in pixels and outline work in font units, with pixelsPerEm of the target linking
 * the two. Where the direction of the rows matters, the target's yUp decides the sign or the base
 * line.
 */
#include "editor/actions/transform_actions.h"

#include <cmath>
#include <memory>

#include "editor/actions/action_values.h"
#include "editor/dialogs/transform_dialogs.h"
#include "editor/views/editable_view.h"
#include "editor/views/targets.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

using namespace plat;

namespace {

// Angles in radians: a quarter turn, three quarters and a half turn. The turn to the left uses
// three quarters, which ends in the same place as a quarter turn the other way.
constexpr double kQuarter = 1.5707963267948966;
constexpr double kThreeQuarters = 4.71238898038469;
constexpr double kHalf = 3.141592653589793;

// Plain functions around the member calls, so that InversePasses can hand them out as pointers.
void FlipH(CPixMap& m) { m.FlipHorizontal(); }
void FlipV(CPixMap& m) { m.FlipVertical(); }
void TurnRight(CPixMap& m) { m.RotateRight(); }
void TurnLeft(CPixMap& m) { m.RotateLeft(); }
void HalfTurn(CPixMap& m) { m.Rotate180(); }

// The outline's em as a whole number of units.
double WholeEm(const COutlineContour& outline) { return std::trunc(outline.GetUnitsPerEm()); }

}  // namespace

STransformParameters& TransformParameters() {
  static STransformParameters parameters;
  return parameters;
}

void ResetTransformParameters() { TransformParameters() = STransformParameters{}; }

// The fixed point for turning and mirroring outlines, derived by the target from the processed
// region. Without a target it is the origin.
void CImageTransformAction::Centre(double centre[2]) const {
  const DPOINT c = target ? target->OutlineCentre(region) : DPOINT{0, 0};
  centre[0] = c.x;
  centre[1] = c.y;
}

int32_t CImageTransformAction::TurnOutline(COutlineContour* outline, double angle) const {
  if (!outline) return 0;
  double c[2];
  Centre(c);
  outline->Rotate(angle, c);
  return 1;
}

int32_t CImageTransformAction::MirrorOutline(COutlineContour* outline, bool horizontal, bool vertical) const {
  if (!outline) return 0;
  double c[2];
  Centre(c);
  outline->MirrorAbout(horizontal, vertical, c);
  return 1;
}

// ---- flips and quarter turns ----

void CImageFlipHorizontalAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->FlipHorizontal();
}
int32_t CImageFlipHorizontalAction::ProcessOutline(COutlineContour* outline) { return MirrorOutline(outline, true, false); }
// A flip done twice restores the image, so the same function fills both places; this also holds
// for the vertical flip and the half turn.
SInversePasses CImageFlipHorizontalAction::InversePasses() const { return {FlipH, FlipH}; }

void CImageFlipVerticalAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->FlipVertical();
}
int32_t CImageFlipVerticalAction::ProcessOutline(COutlineContour* outline) { return MirrorOutline(outline, false, true); }
SInversePasses CImageFlipVerticalAction::InversePasses() const { return {FlipV, FlipV}; }

CImageRotate90Action::CImageRotate90Action(CImageActionTarget* t) : CImageTransformAction(t) {
  // Set on the target as soon as the action is constructed, before any processing. The target may
  // be null.
  if (t) t->keepCanvas = 1;
}
void CImageRotate90Action::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->RotateRight();
}
int32_t CImageRotate90Action::ProcessOutline(COutlineContour* outline) { return TurnOutline(outline, kQuarter); }
// The turn and the one that cancels it; the left turn has the same pair in the opposite order.
SInversePasses CImageRotate90Action::InversePasses() const { return {TurnRight, TurnLeft}; }

CImageRotateMinus90Action::CImageRotateMinus90Action(CImageActionTarget* t) : CImageTransformAction(t) {
  if (t) t->keepCanvas = 1;
}
void CImageRotateMinus90Action::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->RotateLeft();
}
int32_t CImageRotateMinus90Action::ProcessOutline(COutlineContour* outline) { return TurnOutline(outline, kThreeQuarters); }
SInversePasses CImageRotateMinus90Action::InversePasses() const { return {TurnLeft, TurnRight}; }

void CImageRotate180Action::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->Rotate180();
}
int32_t CImageRotate180Action::ProcessOutline(COutlineContour* outline) { return TurnOutline(outline, kHalf); }
SInversePasses CImageRotate180Action::InversePasses() const { return {HalfTurn, HalfTurn}; }

// ---- Scale ----

bool CImageScaleAction::AskParameters() {
  CScaleDialog dlg(this);
  if (dlg.DoModal() != IDOK) return false;
  const STransformParameters& p = TransformParameters();
  // 100 by 100 percent changes nothing; 0 percent would leave nothing.
  return !(p.scaleWidth == 100 && p.scaleHeight == 100) && p.scaleWidth > 0 && p.scaleHeight > 0;
}
void CImageScaleAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  const STransformParameters& p = TransformParameters();
  // AskParameters tests the percentages after its dialog has closed, so a run made while it is
  // open depends on this check. The setting for the resampling method counts from 1, Scale from 0.
  if (image && p.scaleWidth > 0 && p.scaleHeight > 0)
    image->Scale(p.scaleWidth / 100.0, p.scaleHeight / 100.0, Short(p.resample - 1), Short(p.resampleParameter));
}
int32_t CImageScaleAction::ProcessOutline(COutlineContour* outline) {
  if (!outline) return 0;
  const STransformParameters& p = TransformParameters();
  // Scaling is done about the origin, not about Centre as for turns and flips: 150 percent takes a
  // point at x = 200 to x = 300.
  const double origin[2] = {0, 0};
  outline->Scale(p.scaleWidth / 100.0, p.scaleHeight / 100.0, origin);
  return 1;
}

// ---- Arbitrary rotation ----

bool CImageFreeRotateAction::AskParameters() {
  CAngleDialog dlg(this, true);
  return dlg.DoModal() == IDOK;
}
void CImageFreeRotateAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  // Pixel centres lie on whole numbers, hence the half subtracted: a region from 0 to 10 covers
  // pixels 0 to 9, and its middle is 4.5.
  const double cx = (region.left + region.right) * 0.5 - 0.5, cy = (region.top + region.bottom) * 0.5 - 0.5;
  image->Rotate(cx, cy, TransformParameters().rotateAngle * kDegree);
}
int32_t CImageFreeRotateAction::ProcessOutline(COutlineContour* outline) {
  const double a = TransformParameters().rotateAngle * kDegree;
  // The sign follows the direction of the image rows, so that the outline turns the same way as
  // the picture.
  return TurnOutline(outline, target && target->yUp ? a : -a);
}

// ---- Slant ----

bool CImageItalizeAction::AskParameters() {
  CAngleDialog dlg(this, false);
  if (dlg.DoModal() != IDOK) return false;
  // An angle beyond 45 degrees either way ends the command as Cancel would, even after OK.
  return std::fabs(TransformParameters().slantAngle) <= 45;
}
void CImageItalizeAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  const double a = -TransformParameters().slantAngle * kDegree;
  if (target && target->yUp) {
    image->Shear(a, true);
    return;
  }
  // Rows grow downwards here: the slant is made with them turned upwards.
  image->MirrorBounds(false, true);
  image->Shear(a, true);
  // Undoes the first mirroring, so that the slant is all that remains.
  image->MirrorBounds(false, true);
}
int32_t CImageItalizeAction::ProcessOutline(COutlineContour* outline) {
  if (!outline || !target) return 0;
  // With 1000 units and 50 pixels per em, a pixel is 20 units. A pixelsPerEm of 0 counts as 1,
  // which avoids a division by zero.
  const double unitsPerPixel = outline->GetUnitsPerEm() / std::max(1, target->pixelsPerEm);
  // The height that stays in place during the slant. When rows grow downwards it is the region's
  // bottom edge in units, rounded to a whole number: bottom 40 at 20 units per pixel gives
  // ceil(799.5) = 800.
  const double base = target->yUp ? 0.0 : std::ceil(unitsPerPixel * region.bottom - 0.5);
  outline->Slant(-TransformParameters().slantAngle * kDegree, base);
  return 1;
}

// ---- Make Bold ----

bool CImageBoldAction::AskParameters() {
  CMakeBoldDialog dlg(this);
  return dlg.DoModal() == IDOK;
}
void CImageBoldAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->Embolden(std::clamp(TransformParameters().boldShift, 1, 10));
}
int32_t CImageBoldAction::ProcessOutline(COutlineContour* outline) {
  if (!outline || !target) return 0;
  const double e = WholeEm(*outline);
  // The em is the divisor of the scale below, so an outline without a usable one is left
  // unchanged.
  if (e <= 0) return 0;
  // The shift in units, rounded to a whole number with halves going down. For an em of 1000, 50
  // pixels per em and a shift of 3, it is ceil(59.5) = 60.
  const double d = std::ceil(e / std::max(1, target->pixelsPerEm) * std::clamp(TransformParameters().boldShift, 1, 10) - 0.5);
  // The em widened by the shift: 1060 in that example, so the outline is stretched to 1.06 of its
  // width while its height stays the same.
  const double f = std::trunc(d + e);
  const double origin[2] = {0, 0};
  outline->Scale(f / e, 1.0, origin);
  return 1;
}

// ---- Shift ----

CImageShiftAction::CImageShiftAction(CImageActionTarget* t) : CImageTransformAction(t, false) {}
bool CImageShiftAction::AskParameters() {
  CShiftGlyphsDialog dlg(this);
  return dlg.DoModal() == IDOK;
}
void CImageShiftAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image || !image->HasPixels()) return;
  const STransformParameters& p = TransformParameters();
  // The source of the blit has to be a separate copy, because the image is cleared before the
  // pixels are put back.
  const CPixMap copy(*image, true);
  const Rect dest = copy.GetBounds();
  // These offsets say where a pixel comes from, hence the reversed sign: with shiftX 5, column 5
  // takes the former column 0. For rows the sign depends on yUp. The 64-bit type keeps the
  // negation of the smallest 32-bit value from overflowing.
  const int64_t dx = -int64_t{p.shiftX}, dy = target && target->yUp ? int64_t{p.shiftY} : -int64_t{p.shiftY};
  // A shift past the image leaves nothing of it.
  if (std::llabs(dx) >= dest.Width() || std::llabs(dy) >= dest.Height()) {
    image->Clear();
    return;
  }
  // Clears the strip the shift uncovers, which would otherwise still show old pixels.
  image->Clear();
  const Rect source{static_cast<int32_t>(dest.left + dx), static_cast<int32_t>(dest.top + dy),
                    static_cast<int32_t>(dest.right + dx), static_cast<int32_t>(dest.bottom + dy)};
  image->Blit(copy, Point{source.left, source.top}, dest, nullptr, 0);
}
int32_t CImageShiftAction::ProcessOutline(COutlineContour* outline) {
  if (!outline || !target) return 0;
  const STransformParameters& p = TransformParameters();
  const double u = WholeEm(*outline) / std::max(1, target->pixelsPerEm);
  // Drops the fraction and limits the result to what fits into 32 bits, since converting a larger
  // double would be undefined. At 20 units per pixel, a shift of 5 pixels gives 100 units.
  const auto whole = [](double v) { return static_cast<int32_t>(std::clamp(std::trunc(v), -2e9, 2e9)); };
  outline->Offset(whole(u * p.shiftX), whole(u * p.shiftY));
  return 1;
}

// Ties command numbers to the factories that create the actions. Another transform needs a number
// of its own and a line here.
void RegisterTransformActions() {
  const ActionRule always = ActionRule::always;
  RegisterImageAction(40501, &MakeImageAction<CImageFlipHorizontalAction>, always);
  RegisterImageAction(40502, &MakeImageAction<CImageFlipVerticalAction>, always);
  RegisterImageAction(40503, &MakeImageAction<CImageScaleAction>, always);
  RegisterImageAction(40504, &MakeImageAction<CImageFreeRotateAction>, always);
  RegisterImageAction(40505, &MakeImageAction<CImageRotate180Action>, always);
  RegisterImageAction(40506, &MakeImageAction<CImageRotate90Action>, always);
  RegisterImageAction(40507, &MakeImageAction<CImageRotateMinus90Action>, always);
  RegisterImageAction(40508, &MakeImageAction<CImageItalizeAction>, always);
  RegisterImageAction(40509, &MakeImageAction<CImageBoldAction>, always);
  RegisterImageAction(40510, &MakeImageAction<CImageShiftAction>, always);
}
