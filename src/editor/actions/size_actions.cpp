/*
 * Changes the pixel dimensions of an image by resampling, or its bounds around an anchor. In both
 * actions AskParameters runs the dialog and keeps the resulting factors or sizes in the action,
 * and ProcessInPlace applies them, so it must come after. The resampling method and its parameter
 * are instead read from the shared settings at the time of the run.
 */
#include "editor/actions/size_actions.h"

#include <algorithm>

#include "editor/dialogs/size_dialogs.h"
#include "editor/views/targets.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"

using namespace plat;

SImageSizeSettings& ImageSizeSettings() {
  static SImageSizeSettings settings;
  return settings;
}

SCanvasSizeSettings& CanvasSizeSettings() {
  static SCanvasSizeSettings settings;
  return settings;
}

void ResetSizeSettings() {
  ImageSizeSettings() = SImageSizeSettings{};
  CanvasSizeSettings() = SCanvasSizeSettings{};
}

namespace {

// A length placed over the span lo..hi at its start (0), centred (1) or at its end (2).
void Place(int32_t lo, int32_t hi, int32_t length, int32_t where, int32_t& start, int32_t& end) {
  // With the span 0..100, a centred length of 51 starts at 49 / 2 = 24 and ends at 75. A length of
  // 151 gives -51 / 2 = -25, so it sticks out on both sides, from -25 to 126.
  start = where == 0 ? lo : where == 1 ? lo + (hi - length - lo) / 2 : hi - length;
  end = start + length;
}

}  // namespace

Rect AnchoredBounds(const Rect& old, int32_t anchor, int32_t width, int32_t height) {
  Rect r;
  // The quotient selects the row and the remainder the column: anchor 5 is row 1, column 2, so it
  // is centred vertically and kept at the right edge.
  Place(old.top, old.bottom, height, anchor / 3, r.top, r.bottom);
  Place(old.left, old.right, width, anchor % 3, r.left, r.right);
  return r;
}

// ---- Image Size ----

bool CImageSizeAction::AskParameters() {
  if (!target || !target->image) return false;
  CImageSizeDialog dlg(this);
  if (dlg.DoModal() != IDOK) return false;
  xFactor = static_cast<double>(dlg.newWidth) / static_cast<double>(dlg.currentWidth);
  yFactor = static_cast<double>(dlg.newHeight) / static_cast<double>(dlg.currentHeight);
  return true;
}

void CImageSizeAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  const SImageSizeSettings& s = ImageSizeSettings();
  // The setting counts from 1, Scale from 0.
  image->Scale(xFactor, yFactor, static_cast<int16_t>(s.resample - 1),
               static_cast<int16_t>(std::clamp(s.parameter, -100, 100)));
  // A preview never tells the view its image changed size.
  if (busy && target) target->Scaled(xFactor, yFactor);
}

int32_t CImageSizeAction::ProcessOutline(COutlineContour* outline) {
  if (!outline) return 0;
  const double origin[2] = {0, 0};
  outline->Scale(xFactor, yFactor, origin);
  return 1;
}

// ---- Canvas Size ----

bool CCanvasSizeAction::AskParameters() {
  if (!target || !target->image) return false;
  CCanvasSizeDialog dlg(this);
  if (dlg.DoModal() != IDOK) return false;
  // AnchoredBounds doesn't check its anchor, so it is limited here.
  anchor = std::clamp(CanvasSizeSettings().anchor, 0, 8);
  newWidth = static_cast<int32_t>(dlg.newWidth);
  newHeight = static_cast<int32_t>(dlg.newHeight);
  return true;
}

void CCanvasSizeAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image || newWidth <= 0 || newHeight <= 0) return;
  const Rect r = AnchoredBounds(image->GetBounds(), anchor, newWidth, newHeight);
  image->SetBounds(r.left, r.top, r.right, r.bottom, 0, true);
}
