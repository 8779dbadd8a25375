// Cells in a view: their rectangles and baseline markers in client coordinates, hit tests,
// invalidation and drawing.

#include <cmath>

#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_mask_frame.h"
#include "platform/core/app_settings.h"
#include "platform/gdi/dc.h"
#include "ui/draw_dc.h"

namespace {

// Pattern AND destination: tints the image under a cell.
constexpr uint32_t kRopTint = 0x00A000C9;
// Both tints are ANDed with what is on the screen, so black ink stays black and white paper takes
// the tint itself: 0xFFFFFF & 0xDCFFFF = 0xDCFFFF.
constexpr plat::ColorRef kSelectedTint = 0xDCFFFF;
constexpr plat::ColorRef kTint = 0xDCDCDC;
constexpr plat::ColorRef kGreen = 0x00FF00;

// A 5 by 5 square centred on the point. The right and bottom edges are exclusive, hence +3 against
// -2: x = 10 covers columns 8 to 12.
plat::Rect Around(int32_t x, int32_t y) { return {x - 2, y - 2, x + 3, y + 3}; }

bool Meets(const plat::Rect& a, const plat::Rect& b) { return !plat::Intersect(a, b).IsEmpty(); }

// The client row of a baseline.
int32_t BaselineRow(const CShapesInfo& cell, const CShapesView& view) {
  // Baselines may be fractional. floor puts 12.7 in row 12 and -0.5 in row -1, where a plain cast
  // would give 0.
  const auto y = static_cast<int32_t>(std::floor(cell.baseline));
  return view.ImageToClientRect({cell.bounds.left, y, cell.bounds.left + 1, y + 1}).top;
}

}  // namespace

// Cells are numbered from 1. With a view the rectangles are in client coordinates, without one in
// image coordinates. For a number outside the list it returns false and leaves both outputs
// untouched.
bool CShapesList::GetCellRects(int32_t i, plat::Rect& cellRect, plat::Rect& baselineRect,
                               const CShapesView* view) const {
  const CShapesInfo* cell = GetCell(i);
  if (!cell) return false;
  if (view) {
    cellRect = view->ImageToClientRect(cell->bounds);
    const int32_t y = BaselineRow(*cell, *view);
    baselineRect = {cellRect.left, y, cellRect.right, y + 1};
  } else {
    cellRect = cell->bounds;
    const auto y = static_cast<int32_t>(std::floor(cell->baseline));
    baselineRect = {cell->bounds.left, y, cell->bounds.right, y + 1};
  }
  // The margin takes in the corner and baseline marks that DrawCells paints around the ends, so
  // invalidating these rectangles also clears the marks.
  cellRect.Inflate(3, 3);
  baselineRect.Inflate(3, 3);
  return true;
}

// A number outside the list gives back a default-constructed rectangle, since GetCellRects then
// writes nothing.
plat::Rect CShapesList::GetCellRectInView(int32_t i, const CShapesView& view) const {
  plat::Rect cellRect, baselineRect;
  GetCellRects(i, cellRect, baselineRect, &view);
  return cellRect;
}

// The rectangles come from the cell's present values, so a caller that moves a box or a baseline
// must call this before the change, to clear the old place, and again after it. The baseline has
// its own rectangle because it may lie outside the box.
void CShapesList::InvalidateCell(int32_t i, CShapesView* view, bool baselineOnly) const {
  plat::Rect cellRect, baselineRect;
  if (!view || !GetCellRects(i, cellRect, baselineRect, view)) return;
  view->InvalidateClientRect(baselineRect);
  if (!baselineOnly) view->InvalidateClientRect(cellRect);
}

// Only the baseline strip counts as a hit, not the cell's box. While anything is selected the
// other cells are passed over. Where strips overlap the lowest number wins, and index is left
// alone on a miss.
bool CShapesList::HitTestInView(plat::Point point, int32_t& index, const CShapesView& view) const {
  const bool onlySelected = HasSelection();
  for (int32_t i = 1; i <= GetCount(); ++i) {
    if (onlySelected && !IsSelected(i)) continue;
    plat::Rect cellRect, baselineRect;
    GetCellRects(i, cellRect, baselineRect, &view);
    if (baselineRect.Contains(point)) {
      index = i;
      return true;
    }
  }
  return false;
}

void CShapesList::SetMarkedCell(int32_t i, CDrawDC* dc, const CShapesView* view) {
  if (i == markedCell) return;
  // Drawn with XOR: drawing the old mark again removes it.
  if (dc && view && markedCell) DrawMarkedCell(*dc, *view);
  // DrawMarkedCell reads markedCell, so the number has to change between the two draws: the first
  // erases the old mark, the second paints the new one. 0 means no mark.
  markedCell = i;
  if (dc && view && markedCell) DrawMarkedCell(*dc, *view);
}

// XOR undoes itself only on the same pixels, so the cell's bounds and the view's zoom and offset
// must not change between drawing a mark and erasing it.
void CShapesList::DrawMarkedCell(CDrawDC& dc, const CShapesView& view) const {
  const CShapesInfo* cell = GetCell(markedCell);
  if (!cell || !dc.drawDC) return;
  const plat::Rect r = view.ImageToClientRect(cell->bounds);
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  plat::DC& d = *dc.drawDC;
  const int32_t oldRop = d.SetROP2(plat::R2_XORPEN);
  const plat::Pen* oldPen = d.SelectPen(plat::GetStockPen(plat::NULL_PEN));
  const plat::Brush* oldBrush = d.SelectBrush(plat::GetStockBrush(plat::GRAY_BRUSH));
  // The null pen leaves out the right column and bottom row: one more on each side.
  d.Rectangle(cx - 4, cy - 4, cx + 6, cy + 6);
  d.SelectBrush(oldBrush);
  d.SelectPen(oldPen);
  d.SetROP2(oldRop);
}

// Each cell is finished before the next, so later cells paint over earlier ones. Box, baseline and
// mask are each tested against the clip on their own, as each may lie outside the others. With
// greenSelection a selected cell loses its own frame, corner marks and baseline and gets a double
// green frame instead.
void CShapesList::DrawCells(CDrawDC& dc, const CShapesView& view, const plat::Rect& clip, bool drawRects,
                            bool drawBaselines, bool drawMasks, bool greenSelection) {
  if (!dc.drawDC) return;
  plat::DC& d = *dc.drawDC;
  SColorsOptions colours;
  if (const SAppSettings* s = plat::AppSettings()) colours = s->Colors;
  const plat::Brush cellBrush = plat::Brush::Solid(static_cast<plat::ColorRef>(colours.Cell));
  const plat::Brush selBrush = plat::Brush::Solid(static_cast<plat::ColorRef>(colours.SelCell));
  const plat::Brush maskBrush = plat::Brush::Solid(static_cast<plat::ColorRef>(colours.CellMask));
  const plat::Brush tint = plat::Brush::Solid(kTint);
  const plat::Brush selTint = plat::Brush::Solid(kSelectedTint);
  const plat::Brush green = plat::Brush::Solid(kGreen);
  const plat::Brush* white = plat::GetStockBrush(plat::WHITE_BRUSH);
  const plat::Brush* oldBrush = d.GetBrush();
  const int16_t zoom = view.GetZoom();
  const plat::Point offset = view.GetClientOffset();

  for (int32_t i = 1; i <= GetCount(); ++i) {
    CShapesInfo& cell = *cells_[static_cast<size_t>(i - 1)];
    const bool selected = IsSelected(i);
    const bool hideOwn = selected && greenSelection;
    const plat::Rect r = view.ImageToClientRect(cell.bounds);
    // Corner marks stick out two pixels from the corners, so a box just outside the clip may still
    // have a mark to repaint.
    plat::Rect reach = r;
    reach.Inflate(2, 2);
    const bool visible = Meets(reach, clip);
    const plat::Brush& brush = selected ? selBrush : cellBrush;
    if (drawRects && visible) {
      d.SelectBrush(selected ? &selTint : &tint);
      // The tint stays strictly inside the frame: for left 10 and right 20 the frame takes columns
      // 10 and 20, and the tint the 9 columns from 11 to 19.
      d.PatBlt(r.left + 1, r.top + 1, r.Width() - 1, r.Height() - 1, kRopTint);
      if (!hideOwn) d.FrameRect({r.left, r.top, r.right + 1, r.bottom + 1}, &brush);
      if (i == activeCell && !hideOwn) {
        for (const plat::Point c : {plat::Point{r.left, r.top}, plat::Point{r.right, r.top},
                                    plat::Point{r.left, r.bottom}, plat::Point{r.right, r.bottom}})
          d.FillRect(Around(c.x, c.y), &brush);
      }
    }
    if (drawBaselines && !hideOwn) {
      const int32_t y = BaselineRow(cell, view);
      plat::Rect line{r.left, y, r.right + 1, y + 1};
      plat::Rect marks = line;
      marks.Inflate(3, 3);
      if (Meets(marks, clip)) {
        d.FillRect(line, &brush);
        for (const int32_t x : {r.left, r.right}) {
          d.FillRect(Around(x, y), white);
          d.FrameRect(Around(x, y), &brush);
        }
      }
    }
    // The outline is asked for only when it will be drawn, because GetMaskFrame builds it on first
    // use.
    if (drawMasks && cell.image && cell.image->HasPixels() &&
        Meets(view.ImageToClientRect(cell.image->GetBounds()), clip)) {
      if (const CPixMapMaskFrame* frame = cell.GetMaskFrame()) {
        d.SelectBrush(&maskBrush);
        const plat::Rect& mb = cell.image->GetBounds();
        frame->Draw(d, clip, zoom, mb.left, mb.top, offset.x, offset.y);
      }
    }
    // Drawn after the tint, baseline and mask so that they don't cover it. The second frame lies
    // one pixel further out, which makes the line two pixels thick.
    if (drawRects && greenSelection && selected && visible) {
      plat::Rect frame{r.left, r.top, r.right + 1, r.bottom + 1};
      d.FrameRect(frame, &green);
      frame.Inflate(1, 1);
      d.FrameRect(frame, &green);
    }
  }
  // The brushes made above end with this function, so none of them may stay selected in the device
  // context.
  d.SelectBrush(oldBrush);
}

void CShapesList::DrawSelectionFrames(CDrawDC& dc, const CShapesView& view) const {
  if (!dc.drawDC) return;
  const plat::Brush green = plat::Brush::Solid(kGreen);
  // FindNextSet gives the next set bit after its argument. Starting from 0 therefore begins at
  // cell 1, and a result that isn't positive ends the walk.
  for (int32_t i = selection_.FindNextSet(0); i > 0 && i <= GetCount(); i = selection_.FindNextSet(i)) {
    plat::Rect frame = view.ImageToClientRect(cells_[static_cast<size_t>(i - 1)]->bounds);
    frame.right += 1;
    frame.bottom += 1;
    dc.drawDC->FrameRect(frame, &green);
    frame.Inflate(1, 1);
    dc.drawDC->FrameRect(frame, &green);
  }
}
