/*
 * These actions carry data between an image's pixels and its outline layer, through a result kept
 * in the action object between two steps. Tracing needs ProcessInPlace first, which fills the
 * working outline that ProcessOutline then copies into the layer. Rasterizing and filling need the
 * opposite order, with ProcessOutline rendering a picture that ProcessInPlace then draws. The busy
 * flag separates a real run from a preview, which cannot rely on the other step having happened.
 * The clearing actions need one step only.
 */
#include "editor/actions/outline_actions.h"

#include <algorithm>

#include "editor/views/editable_view.h"
#include "editor/editor_res.h"
#include "editor/views/targets.h"
#include "editor/dialogs/fill_dialog.h"
#include "editor/dialogs/tracing_dialog.h"
#include "foundation/sys_utils.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"

using namespace plat;

namespace {

constexpr uint32_t kRasterize = 40512;
constexpr uint32_t kFill = 40513;
constexpr uint32_t kClearOutline = 40516;
constexpr uint32_t kClearBitmap = 40511;

// Returns a copy, so later changes to the settings do not reach a trace already under way. Without
// settings the options are value-initialised.
TRACEOPTIONS StoredTraceOptions() {
  const SAppSettings* s = AppSettings();
  return s ? s->Tracer : TRACEOPTIONS{};
}

}  // namespace

// ---- Trace Bitmap ----

CImageTraceAction::CImageTraceAction(CImageActionTarget* t) : CImageAction(t, false, true, false, true) {}

std::unique_ptr<CImageAction> CImageTraceAction::Make(CImageActionTarget* t) {
  return std::make_unique<CImageTraceAction>(t);
}

bool CImageTraceAction::AskParameters() {
  if (!IsControlKeyDown()) return true;
  SAppSettings* s = AppSettings();
  static TRACEOPTIONS fallback;
  // Tells the dialog whether the image has more than one bit per pixel; a missing target or image
  // counts as no.
  const bool notOneBit = target && target->image && target->image->GetDepth() != 1;
  CTracingOptionsDialog dlg(s ? &s->Tracer : &fallback, this, notOneBit);
  return dlg.DoModal() == IDOK;
}

int32_t CImageTraceAction::Trace(const CPixMap& image, const TRACEOPTIONS& options) {
  // Without a target one pixel is one em and the outline comes out in pixels. At 40 pixels per em
  // TraceEm gives 1000, so a pixel is 25 units wide.
  const int32_t ppem = target ? target->pixelsPerEm : 1;
  return work.TraceContours(image, ppem, ppem, TraceEm(ppem), options, target && target->yUp);
}

void CImageTraceAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  if (!busy) {
    // A preview uses the dialog's working options, so it follows edits that have not been
    // confirmed; the run below uses the stored ones.
    const TRACEOPTIONS& w = TracingWorkingOptions();
    image->ConvertColors(SColorThreshold{w.Threshold, w.ThrMode, static_cast<uint32_t>(w.ThrColor)});
    return;
  }
  // The code is kept because ProcessOutline reads it to decide whether the working outline may
  // replace the layer.
  traceCode = Trace(*image, StoredTraceOptions());
  // Failing quietly would look like success with the outline gone.
  if (traceCode != 0) ShowErrorMessage(static_cast<uint32_t>(traceCode));
}

int32_t CImageTraceAction::ProcessOutline(COutlineContour* outline) {
  // Returning 0 reports that the layer was not changed, which is how a failed trace keeps the old
  // outline.
  if (!outline || traceCode != 0) return 0;
  *outline = work;
  return 1;
}

void CImagePixelsTraceAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  // There is no black-and-white preview here: outside a run the image stays as it is.
  if (!image || !busy) return;
  const int32_t ppem = target ? target->pixelsPerEm : 1;
  work.TracePixels(*image, ppem, ppem, TraceEm(ppem), target && target->yUp);
  // Marks the trace as successful, so the inherited ProcessOutline accepts the working outline.
  traceCode = 0;
}

// ---- Rasterize ----

CImageRasterizeAction::CImageRasterizeAction(CImageActionTarget* t) : CImageAction(t, false, true, true, false) {}

std::unique_ptr<CImageAction> CImageRasterizeAction::Make(CImageActionTarget* t) {
  return std::make_unique<CImageRasterizeAction>(t);
}

std::unique_ptr<CPixMap> CImageRasterizeAction::Render(const COutlineContour& outline) const {
  if (outline.PointCount() == 0 || !target) return nullptr;
  const int32_t ppem = target->pixelsPerEm;
  // Only a 1-bit image gets the black-and-white rasterizer; a target without an image falls
  // through to grey.
  if (target->image && target->image->GetDepth() < 2) {
    CBlackWhiteRasterizer bw;
    return std::unique_ptr<CPixMap>(outline.Rasterize(ppem, ppem, 0.0, bw, target->yUp, 0));
  }
  CGraysRasterizer grey(100);
  return std::unique_ptr<CPixMap>(outline.Rasterize(ppem, ppem, 0.0, grey, target->yUp, 0));
}

int32_t CImageRasterizeAction::ProcessOutline(COutlineContour* outline) {
  // Dropped first, so a null or empty outline cannot leave the picture of an earlier call to be
  // drawn.
  rendered.reset();
  if (outline) rendered = Render(*outline);
  // The outline is only read, so no change is reported.
  return 0;
}

void CImageRasterizeAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  // Cleared before the check for a rendering: rasterizing an empty outline leaves an empty image,
  // not the old pixels.
  image->Clear();
  if (!rendered) return;
  const plat::Rect& b = image->GetBounds();
  image->Blit(*rendered, plat::Point{b.left, b.top}, b, nullptr, 0);
  image->MakeAlpha(true);
}

// ---- Fill ----

SFillSettings& FillSettings() {
  static SFillSettings settings;
  return settings;
}

CImageFillContourAction::CImageFillContourAction(CImageActionTarget* t) : CImageRasterizeAction(t) {}

std::unique_ptr<CImageAction> CImageFillContourAction::Make(CImageActionTarget* t) {
  return std::make_unique<CImageFillContourAction>(t);
}

bool CImageFillContourAction::AskParameters() {
  CFillContourDialog dlg(this);
  return dlg.DoModal() == IDOK;
}

void CImageFillContourAction::Paint(CPixMap& image, CPixMap& shape) {
  const SFillSettings& f = FillSettings();
  // The setting counts y upwards and the picture downwards, hence the sign: a shift of 3, 2
  // offsets the shape by 3, -2. The shape itself is moved, so painting it twice would shift it
  // twice.
  shape.Offset(f.shiftX, -f.shiftY);
  CAlphaChannel alpha(shape, true, true);
  const SColorRGBA saved = image.foreColor;
  image.foreColor = f.colour;
  // Opacity replaces whatever alpha the fill colour carries. The image's own foreground colour is
  // only borrowed and is put back after painting.
  image.foreColor.alpha = static_cast<uint8_t>(std::clamp(f.opacity, 0, 255));
  image.PaintThroughMask(image, alpha, shape.GetBounds());
  image.foreColor = saved;
}

void CImageFillContourAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (!image) return;
  if (busy) {
    if (rendered) Paint(*image, *rendered);
    return;
  }
  // A preview: the outline has not been rendered in this run.
  if (!target || !target->outline) return;
  std::unique_ptr<CPixMap> shape = Render(*target->outline);
  if (!shape) return;
  // Moves the fresh rendering to the target's origin before Paint adds the user's shift.
  shape->Offset(target->originX, target->originY);
  Paint(*image, *shape);
}

// ---- Clear ----

CImageClearOutlineAction::CImageClearOutlineAction(CImageActionTarget* t) : CImageAction(t, false, true, false, false) {}

std::unique_ptr<CImageAction> CImageClearOutlineAction::Make(CImageActionTarget* t) {
  return std::make_unique<CImageClearOutlineAction>(t);
}

int32_t CImageClearOutlineAction::ProcessOutline(COutlineContour* outline) {
  if (!outline) return 0;
  outline->Clear();
  // Reports a change even if the outline was already empty.
  return 1;
}

CImageClearBitmapAction::CImageClearBitmapAction(CImageActionTarget* t) : CImageAction(t, false, false, false, false) {}

std::unique_ptr<CImageAction> CImageClearBitmapAction::Make(CImageActionTarget* t) {
  return std::make_unique<CImageClearBitmapAction>(t);
}

void CImageClearBitmapAction::ProcessInPlace(CPixMap* image, const CPixMap*) {
  if (image) image->Clear();
}

// Rasterize and Fill are registered under the outline rule, as both draw from an existing outline.
void RegisterOutlineActions() {
  RegisterImageAction(ID_ACTION_TRACE, &CImageTraceAction::Make, ActionRule::always);
  RegisterImageAction(kRasterize, &CImageRasterizeAction::Make, ActionRule::outline);
  RegisterImageAction(kFill, &CImageFillContourAction::Make, ActionRule::outline);
  RegisterImageAction(kClearOutline, &CImageClearOutlineAction::Make, ActionRule::clearOutline);
  RegisterImageAction(kClearBitmap, &CImageClearBitmapAction::Make, ActionRule::always);
}
