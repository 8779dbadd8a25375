/*
 * Connects image operations and drawing tools to the image they change, which is either the view's
 * whole image or the floating pixels of its selection. Action targets run as Begin, Start, then
 * Commit or Abandon: Start shifts the pixels to a common origin, and the other two shift them
 * back. Canvas targets are drawn on directly; they report each changed rectangle through Changed,
 * which redraws it and adds it to the dirty area. Both kinds hand their undo records to the view.
 */
#include "editor/views/targets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/tools/draw_brush.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/editable_view.h"
#include "editor/views/image_undo.h"
#include "outlineview/outline_contour.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"

using plat::Point;
using plat::Rect;

namespace {

// Rounds to the nearest whole number, with an exact half going down: 2.5 gives 2, 2.6 gives 3 and
// -2.5 gives -3.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

}  // namespace

CImageActionTarget::CImageActionTarget(const COutlineContour* source) {
  // There is an outline object even without a source; hasOutline tells whether it came with
  // points.
  outline = source ? new COutlineContour(*source) : new COutlineContour();
  hasOutline = source && source->PointCount() > 0 ? 1 : 0;
}

CImageActionTarget::~CImageActionTarget() {
  delete outline;
  delete newImage;
}

// Passes ownership to the caller; the member is cleared so that the destructor does not free the
// image too.
CPixMap* CImageActionTarget::TakeNewImage() {
  CPixMap* taken = newImage;
  newImage = nullptr;
  return taken;
}

// The edges are rounded to whole units before they are averaged, so the centre lies on a whole or
// half unit. With 1000 units and 100 pixels per em a pixel is 10 units: left 0 and right 5 become
// 0 and 50, centre 25. With yUp, top 0 and bottom 3 become 0 and -30, centre -15.
DPOINT CImageActionTarget::OutlineCentre(const Rect& r) const {
  const double u = (outline ? outline->GetUnitsPerEm() : 1000.0) / std::max(1, pixelsPerEm);
  const double s = yUp ? -1.0 : 1.0;
  const int64_t l = RoundHalfUp(u * r.left), rt = RoundHalfUp(u * r.right);
  const int64_t t = RoundHalfUp(u * r.top * s), b = RoundHalfUp(u * r.bottom * s);
  return {static_cast<double>(l + rt) / 2, static_cast<double>(t + b) / 2};
}

DPOINT CImageActionTarget::PixelToOutline(Point p, bool centre) const {
  const double u = (outline ? outline->GetUnitsPerEm() : 1000.0) / std::max(1, pixelsPerEm);
  const double add = centre ? 0.5 : 0.0;
  // At 10 units a pixel, x = 4 maps to 40 for the pixel's edge and 45 for its centre.
  return {(p.x + add) * u, (p.y + add) * u * (yUp ? -1 : 1)};
}

// ---- targets on an editable view ----

CEZVBaseTarget::CEZVBaseTarget(CEditableZoomView* v, bool selection)
    : CImageActionTarget(v->HasOutline() ? v->GetOutline() : nullptr), view(v), selectionOnly(selection ? 1 : 0) {
  if (selectionOnly) {
    // GetFloating lifts the selection if that has not happened yet. It may answer null, which is
    // why later steps test the image first.
    image = view->selection.GetFloating();
    mask = &view->selection.mask;
  } else {
    image = view->GetImage();
    mask = nullptr;
  }
  pixelsPerEm = view->GetPixelsPerEm();
  yUp = view->IsYUp() ? 1 : 0;
  originX = view->originX;
  originY = view->originY;
  if (image) {
    image->foreColor = view->GetDrawColor();
    image->backColor = SColorRGBA::FromWord(0x00ffffffu);
  }
}

// Moves the pixels to where operations expect them: a selection with its bottom left corner at
// 0,0, a whole image with the view's origin there. The shift is kept in moveX and moveY, because
// Commit and Abandon have to take back exactly this amount.
void CEZVBaseTarget::Start(bool) {
  if (!image) return;
  if (selectionOnly) {
    const Rect& b = image->GetBounds();
    moveX = -b.left;
    moveY = -b.bottom;
    if (mask) mask->Offset(moveX, moveY);
    if (hasOutline && outline) {
      const double s = outline->GetUnitsPerEm() / std::max(1, pixelsPerEm);
      const int32_t oy = RoundHalfUp(s * (originY + moveY));
      // The outline is measured from the origin, so origin and shift are added before scaling and
      // rounded once. At 10 units a pixel, originX 5 and moveX -12 move it by -70.
      outlineMoveX = RoundHalfUp(s * (moveX + originX));
      outlineMoveY = yUp ? -oy : oy;
      outline->Offset(outlineMoveX, outlineMoveY);
    }
  } else {
    moveX = -originX;
    moveY = -originY;
    view->OffsetOrigin(moveX, moveY);
  }
  image->Offset(moveX, moveY);
  if (!selectionOnly) {
    // Taken after the shift, so that Commit compares them with the result in the same coordinates.
    startBounds = image->GetBounds();
    if (!image->GetContentBounds(startContent, true)) startContent = Rect{};
  }
}

// Takes back the shift alone; changed pixels are not restored here, which is the job of the undo
// record in the derived class.
void CEZVBaseTarget::Abandon() {
  if (!image) return;
  if (selectionOnly) {
    if (view->selection.floating) view->selection.floating->Offset(-moveX, -moveY);
    view->selection.mask.Offset(-moveX, -moveY);
    view->selection.Sync();
  } else {
    view->GetImage()->Offset(-moveX, -moveY);
    view->OffsetOrigin(-moveX, -moveY);
  }
  // Zeroed so that a second call moves nothing.
  moveX = moveY = 0;
  view->InvalidateAll();
}

void CEZVBaseTarget::Commit(bool geometry) {
  // An outline transformed with a selection goes back where the selection's pixels are.
  if (outlineChanged && outline) {
    if (selectionOnly) outline->Offset(-outlineMoveX, -outlineMoveY);
    view->SetOutline(outline, view->GetPixelsPerEm());
  }
  if (selectionOnly) {
    CEditViewSelection& sel = view->selection;
    if (sel.floating) sel.floating->Offset(-moveX, -moveY);
    sel.mask.Offset(-moveX, -moveY);
    // Trimming comes before Sync, which then fits the floating image to the smaller mask and
    // composites it.
    if (sel.mask.HasPixels()) sel.mask.TrimToContent(true);
    sel.Sync();
  } else if (CPixMap* img = view->GetImage()) {
    Rect content;
    // Widens the canvas so that the content keeps its former margins, and never below the starting
    // bounds. If the canvas began at 0 with content at 10, and the content now begins at 4, the
    // new left edge is min(0, 4 - 10) = -6. It is skipped when the bounds did not change, when the
    // image was or is blank, and when keepCanvas is set.
    if (img->GetBounds() != startBounds && !startContent.IsEmpty() && !keepCanvas && img->GetContentBounds(content, true) &&
        !content.IsEmpty()) {
      const Rect& s = startBounds;
      const Rect& c0 = startContent;
      const Rect nb{std::min(s.left, content.left - (c0.left - s.left)), std::min(s.top, content.top - (c0.top - s.top)),
                    std::max(s.right, content.right + (s.right - c0.right)),
                    std::max(s.bottom, content.bottom + (s.bottom - c0.bottom))};
      img->SetBounds(nb.left, nb.top, nb.right, nb.bottom, 0, true);
    }
    view->NormalizeImageOrigin(true);
    if (geometry) view->OnGeometryChanged();
  }
  view->InvalidateAll();
  view->SetModified(true);
}

void CEZVBaseTarget::Scaled(double x, double y) {
  // Scaling a selection leaves the view's own measures alone.
  if (!selectionOnly) view->OnImageResized(x, y);
}

CEZVFullImageTarget::CEZVFullImageTarget(CEditableZoomView* v, bool wholeImage)
    : CEZVBaseTarget(v, !wholeImage && v->HasSelection()) {}

CEZVFullImageTarget::~CEZVFullImageTarget() { delete undoRecord; }

bool CEZVFullImageTarget::Begin(bool geometry) { return view->CanBeginAction(geometry); }

// Raises the pixels of an 8-bit coverage map to the share of each that the ellipse covers; other
// depths are left unchanged. An unfilled ellipse is the outer one minus one whose radii are 1
// smaller.
void DrawEllipseCoverage(CPixMap& coverage, const Rect& box, bool filled) {
  const Rect r = plat::Intersect(box, coverage.GetBounds());
  if (r.IsEmpty() || !coverage.HasPixels() || coverage.GetDepth() != 8) return;
  // Every pixel column is cut into sub-columns whose vertical spans are exact, so the area
  // comes out close to the true one even where the edge runs at 45 degrees.
  constexpr int32_t kSub = 16;
  const double cx = box.left + box.Width() / 2.0, cy = box.top + box.Height() / 2.0;
  const double a = box.Width() / 2.0, b = box.Height() / 2.0;
  const int32_t h = r.Height();
  // area holds the partly covered ends of spans, while steps marks where full coverage starts and
  // stops. It has one entry more, since a span can run to the bottom edge.
  std::vector<double> steps(static_cast<size_t>(h) + 1), area(static_cast<size_t>(h));
  // Adds the ellipse with radii ra, rb (weighted by sign) to the column's areas.
  const auto addSpan = [&](double x, double ra, double rb, double sign) {
    if (ra <= 0 || rb <= 0 || std::fabs(x) >= ra) return;
    const double half = rb * std::sqrt(1 - (x / ra) * (x / ra));
    const double y0 = std::max(cy - half, double(r.top)) - r.top, y1 = std::min(cy + half, double(r.bottom)) - r.top;
    if (y1 <= y0) return;
    const double w = sign / kSub;
    const int32_t i0 = static_cast<int32_t>(std::floor(y0)), i1 = static_cast<int32_t>(std::floor(y1));
    if (i0 == i1) {
      area[static_cast<size_t>(i0)] += (y1 - y0) * w;
      return;
    }
    // A span from 1.25 to 4.5 gives row 1 a share of 0.75 and row 4 a share of 0.5. Rows 2 and 3
    // are full, through +w at step 2 and -w at step 4, so a tall span costs no more than a short
    // one.
    area[static_cast<size_t>(i0)] += (i0 + 1 - y0) * w;
    if (i1 < h) area[static_cast<size_t>(i1)] += (y1 - i1) * w;
    steps[static_cast<size_t>(i0) + 1] += w;
    steps[static_cast<size_t>(i1)] -= w;
  };
  for (int32_t x = r.left; x < r.right; ++x) {
    std::fill(steps.begin(), steps.end(), 0.0);
    std::fill(area.begin(), area.end(), 0.0);
    for (int32_t k = 0; k < kSub; ++k) {
      // Samples the middle of each sub-column; the first lies 1/32 of a pixel in.
      const double sx = x + (k + 0.5) / kSub - cx;
      addSpan(sx, a, b, 1);
      if (!filled) addSpan(sx, a - 1, b - 1, -1);
    }
    double run = 0;
    for (int32_t i = 0; i < h; ++i) {
      run += steps[static_cast<size_t>(i)];
      // The running sum gives the fully covered rows. The clamp absorbs small floating-point
      // errors at either end.
      const double covered = std::clamp(run + area[static_cast<size_t>(i)], 0.0, 1.0);
      const auto value = static_cast<uint8_t>(covered * 255 + 0.5);
      uint8_t& pixel = coverage.RowAddress(r.top + i)[x - coverage.GetBounds().left];
      // Taking the larger value lets shapes drawn into one map overlap without adding up.
      pixel = std::max(pixel, value);
    }
  }
}

void DropSelectionUndoably(CEditableZoomView* view) {
  if (!view->HasSelection()) return;
  // The record is made while the selection still exists, and added once it is gone.
  auto* record = new CSelectionOperation(view, false);
  view->selection.Drop();
  view->AddOperation(record);
}

// Works on the whole image even if something is selected. keepCanvas stops Commit from widening
// the canvas to restore margins, which would override the size asked for.
CImgResizeTarget::CImgResizeTarget(CEditableZoomView* v) : CEZVFullImageTarget(v, true) { keepCanvas = 1; }

bool CImgResizeTarget::Begin(bool geometry) {
  // The selection is dropped only after the view has agreed to the action.
  if (!CEZVFullImageTarget::Begin(geometry)) return false;
  DropSelectionUndoably(view);
  return true;
}

void CImgResizeTarget::Start(bool geometry) {
  // The handler dropped the selection already; one made since would be put back over the
  // resized image at its old place.
  if (view->HasSelection()) view->Deselect();
  CEZVFullImageTarget::Start(geometry);
}

void CEZVFullImageTarget::Start(bool geometry) {
  delete undoRecord;
  undoRecord = nullptr;
  passRecord = nullptr;
  // A whole page turned or flipped is recorded by the passes: writing its pixels would cost
  // more than the turn.
  if (!selectionOnly && image && passes.pass && passes.inverse) {
    auto record = std::make_unique<CPixelPassOperation>(view, passes.pass, passes.inverse);
    // Just a second pointer to the record; the wrapper made in the next line owns it.
    passRecord = record.get();
    undoRecord = view->WrapImageUndo(geometry, std::move(record));
  } else {
    undoRecord = view->CreateFullImageUndo(geometry);
  }
  // Comes after the undo record is made, so that the record sees the image before it is shifted.
  CEZVBaseTarget::Start(geometry);
}

void CEZVFullImageTarget::Commit(bool geometry) {
  CEZVBaseTarget::Commit(geometry);
  // Runs after the base class has moved the image back and settled its bounds.
  if (passRecord) passRecord->Finish();
  passRecord = nullptr;
  if (undoRecord) {
    TOperation<CEditableZoomView>* r = undoRecord;
    // Cleared before the handover, so that neither the destructor nor Abandon touches a record
    // that belongs to the view.
    undoRecord = nullptr;
    view->AddOperation(r);
  }
}

void CEZVFullImageTarget::Abandon() {
  // Without a record, as before Start, there is at most a shift to take back.
  if (!undoRecord) {
    CEZVBaseTarget::Abandon();
    return;
  }
  CPixelPassOperation* pass = passRecord;
  passRecord = nullptr;
  try {
    // Before Commit only the pixels and where they lie have changed: the pass record turns
    // them back; the whole-state record holds everything from before Start.
    if (pass)
      pass->Revert(imageProcessed != 0);
    else
      undoRecord->Undo();
  } catch (...) {
    CEZVBaseTarget::Abandon();
  }
  delete undoRecord;
  undoRecord = nullptr;
  view->InvalidateAll();
}

CImageReplaceTarget::CImageReplaceTarget(CEditableZoomView* v) : CImageActionTarget(nullptr), view(v) {
  image = view->GetImage();
  // No outline is involved here; the unit conversions raise this 0 to 1 before dividing.
  pixelsPerEm = 0;
  yUp = 0;
}

bool CImageReplaceTarget::Begin(bool) {
  DropSelectionUndoably(view);
  return true;
}

void CImageReplaceTarget::Commit(bool) {
  std::unique_ptr<CPixMap> replacement(TakeNewImage());
  // An operation that produced no new image leaves the view and its undo list unchanged.
  if (!replacement) return;
  // Made before the replacement, while the view still holds the old image.
  view->AddOperation(new CImageReplaceOperation(view));
  view->ReplaceImage(replacement.release());
  view->InvalidateAll();
}

// ---- canvas targets ----

CCanvasTargetBase::CCanvasTargetBase(CEditableZoomView* v) : view(v) {
  selectionOnly = view->HasSelection() ? 1 : 0;
  if (selectionOnly) {
    // Lifts the selection if needed, so drawing goes to the floating pixels and not to the image
    // beneath.
    canvas = view->selection.GetFloating();
    selectionBounds = view->selection.Bounds();
  } else {
    canvas = view->GetImage();
  }
  dirty = Rect{};
}

// Every drawing method ends here when it changed something. Floating pixels are not on screen
// themselves, so a selection has to be composited where a whole image just needs redrawing. The
// dirty area is one box around all changes: 0 to 10 and 20 to 30 become 0 to 30.
void CCanvasTargetBase::Changed(const Rect& rect) {
  if (selectionOnly)
    view->selection.Composite(&rect, true);
  else
    view->InvalidateImageRect(rect);
  view->SetModified(true);
  dirty = dirty.IsEmpty() ? rect : plat::Union(dirty, rect);
  changed = 1;
}

void CCanvasTargetBase::Redraw() {
  if (selectionOnly) {
    view->InvalidateImageRect(selectionBounds);
    view->selection.Sync();
  } else if (!dirty.IsEmpty()) {
    view->InvalidateImageRect(dirty);
  }
}

void CCanvasTargetBase::InvertAll() {
  if (!canvas) return;
  canvas->Invert();
  Changed(canvas->GetBounds());
}

void CCanvasTargetBase::FillWithForeground(const CPixMap* mask) {
  if (!canvas) return;
  canvas->FillWithForeground(mask, false);
  Changed(mask ? plat::Intersect(mask->GetBounds(), canvas->GetBounds()) : canvas->GetBounds());
}

void CCanvasTargetBase::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width) {
  if (!canvas) return;
  if (width > 1) {
    // A round stroke of the width, through a coverage map of the line's box.
    const int32_t grow = width / 2 + 2;
    const Rect box{std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow + 1,
                   std::max(y0, y1) + grow + 1};
    CAlphaChannel coverage(plat::Intersect(box, canvas->GetBounds()));
    // The line lies wholly outside the canvas.
    if (!coverage.HasPixels()) return;
    CDrawBrush pen(BRUSHPARAMS{width, 100, 100, 0});
    int32_t counter = 0;
    const Rect covered = pen.PaintLine({x0, y0}, {x1, y1}, coverage, 255, false, counter, true);
    if (covered.IsEmpty()) return;
    canvas->PaintThroughMask(*canvas, coverage, covered);
    Changed(covered);
    return;
  }
  const int depth = canvas->GetDepth();
  // White is never smoothed: its fringe would grey what it should clear.
  const bool smooth = ToolSettings().antialiased && canvas->foreColor.Word() != 0xffffffffu &&
                      (depth == 32 || (depth > 1 && depth <= 8 && canvas->GetPalette() && !canvas->directValues));
  if (smooth)
    canvas->DrawAntialiasedLine(x0, y0, x1, y1, canvas->foreColor);
  else
    canvas->DrawLine(x0, y0, x1, y1, canvas->ColorToPixel(canvas->foreColor), false);
  Changed(plat::Intersect(Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1},
                          canvas->GetBounds()));
}

void CCanvasTargetBase::FloodFill(Point point) {
  if (!canvas || !canvas->GetBounds().Contains(point)) return;
  const int32_t percent = std::clamp(ToolSettings().tolerance, 1, 100);
  Rect filled{};
  // Turns percent into a scale of 128: 1 gives 1, 50 gives 64 and 100 gives 128.
  canvas->FloodFill(point, static_cast<int16_t>(percent * 128 / 100), filled);
  if (!filled.IsEmpty()) Changed(filled);
}

CBufferedCanvasTarget::CBufferedCanvasTarget(CEditableZoomView* v) : CCanvasTargetBase(v) {
  if (!canvas) return;
  // The untouched picture: the source for painting and erasing, what Cancel restores and the old
  // side of the undo record.
  before = std::make_unique<CPixMap>(*canvas, true);
  canvas->foreColor = view->GetDrawColor();
  canvas->backColor = SColorRGBA::FromWord(0x00ffffffu);
}

CBufferedCanvasTarget::~CBufferedCanvasTarget() {
  // Changes that were neither finished nor cancelled are kept and become undoable here.
  if (canvas && !finished && changed) Finish();
}

void CBufferedCanvasTarget::PaintCoverage(const CPixMap& coverage, const Rect& rect) {
  if (!canvas || !before) return;
  // Paints over the saved copy, not the canvas, so a coverage map that grows during a stroke can
  // be applied again without laying colour on colour.
  canvas->PaintThroughMask(*before, coverage, rect);
  Changed(plat::Intersect(rect, canvas->GetBounds()));
}

void CBufferedCanvasTarget::EraseCoverage(const CPixMap& coverage, const Rect& rect) {
  if (!canvas || !before) return;
  canvas->EraseWithMask(*before, coverage, rect);
  Changed(plat::Intersect(rect, canvas->GetBounds()));
}

void CBufferedCanvasTarget::DrawEllipse(const Rect& rect, bool filled) {
  if (!canvas || !before || rect.IsEmpty()) return;
  CAlphaChannel coverage(rect);
  if (!coverage.HasPixels()) return;
  DrawEllipseCoverage(coverage, rect, filled);
  PaintCoverage(coverage, rect);
}

void CBufferedCanvasTarget::DrawRectangle(const Rect& rect, bool filled) {
  if (!canvas || !before || rect.IsEmpty()) return;
  CAlphaChannel coverage(rect);
  if (!coverage.HasPixels()) return;
  coverage.DrawRect(rect.left, rect.top, rect.right, rect.bottom, !filled);
  PaintCoverage(coverage, rect);
}

void CBufferedCanvasTarget::Cancel() {
  if (!canvas || !before) return;
  canvas->CopyFrom(*before);
  // Keeps the destructor from recording the cancelled drawing.
  finished = 1;
  if (selectionOnly) {
    view->InvalidateImageRect(selectionBounds);
    view->selection.Sync();
  } else {
    view->InvalidateImageRect(dirty.IsEmpty() ? canvas->GetBounds() : dirty);
  }
}

void CBufferedCanvasTarget::Finish() {
  if (!canvas || !before || finished) return;
  // Changed may have been given a rectangle clipped to nothing; the record and the redraw then
  // cover the whole canvas.
  if (changed && dirty.IsEmpty()) Changed(canvas->GetBounds());
  if (changed) view->AddOperation(new CImageOperation(view, *before, *canvas, dirty));
  finished = 1;
  Redraw();
}

// Takes a full undo record up front instead of a copy of the pixels, so drawing goes straight to
// the canvas and Cancel works by undoing that record.
CCanvasTarget::CCanvasTarget(CEditableZoomView* v) : CCanvasTargetBase(v) {
  if (!canvas) return;
  undoRecord = view->CreateFullImageUndo(false);
  canvas->foreColor = view->GetDrawColor();
  canvas->backColor = SColorRGBA::FromWord(0x00ffffffu);
}

CCanvasTarget::~CCanvasTarget() {
  if (canvas && changed && !finished) Finish();
  // The record reaches the view here, not in Finish, unless Cancel has already used it up.
  if (undoRecord) {
    TOperation<CEditableZoomView>* r = undoRecord;
    undoRecord = nullptr;
    view->AddOperation(r);
  }
}

void CCanvasTarget::Cancel() {
  finished = 1;
  if (undoRecord) {
    undoRecord->Undo();
    delete undoRecord;
    undoRecord = nullptr;
  }
  // With this and finished set, the destructor neither finishes nor records anything.
  changed = 0;
}

void CCanvasTarget::Finish() {
  if (!canvas || finished) return;
  if (changed && dirty.IsEmpty()) Changed(canvas->GetBounds());
  Redraw();
  finished = 1;
}
