/*
 * Applies the painting tools' gestures to the image through a CBufferedCanvasTarget. The pencil
 * and brush open a target at the press, paint into it during the drag, and end with Finish at the
 * release or Cancel when the drag is cancelled. Fill and the shape tools create, use and finish a
 * local target in one call at the end of the gesture. Brush, eraser, line and polygon first build
 * an alpha coverage map and let the target paint or erase through it. The eye dropper changes no
 * pixels and only sets the view's drawing colour.
 */
#include "editor/tools/paint_tools.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_res.h"
#include "editor/tools/draw_brush.h"
#include "editor/panels/tool_settings.h"
#include "editor/views/editable_view.h"
#include "editor/views/targets.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_dib.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"
#include "ui/dialogs/ui_dialogs_res.h"
#include "ui/draw_dc.h"

using plat::Point;
using plat::Rect;

namespace {

const SColorRGBA kWhite = SColorRGBA::FromWord(0xffffffffu);

// What a tool reads outside the image: white, or the first entry of a palette.
SColorRGBA ColorAt(const CPixMap& image, Point p) {
  if (image.GetBounds().Contains(p)) return image.GetPixelColor(p.x, p.y);
  // Index 0 is used only where pixel values are palette indices: a palette, at most 8 bits, and no
  // directValues.
  if (image.GetPalette() && image.GetDepth() <= 8 && !image.directValues) return image.PixelToColor(0);
  return kWhite;
}

// Orders the sides so that width and height are not negative: {5, 1, 2, 4} becomes {2, 1, 5, 4}.
Rect Normalized(const Rect& box) {
  return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
          std::max(box.top, box.bottom)};
}

bool IsBrushKey(uint32_t key) { return key == 91 || key == 219 || key == 93 || key == 221; }

}  // namespace

// On two bools != works as an exclusive or: with fillInterior on, holding Control gives true !=
// true, so only the outline is drawn.
bool FillsFigure(int32_t flags) { return ToolSettings().fillInterior != ((flags & kModControl) != 0); }

// ---- pencil ----

CPenTool::CPenTool(CEditableZoomView* v) : CStEditTool(v, ID_TOOL_PEN) { SetCursorId(IDC_PENCIL_CURSOR, true); }

CPenTool::~CPenTool() = default;

void CPenTool::DrawFeedback(int32_t, CDrawDC*) {}

// Needs a target with a canvas. The comparison is between pixel values, not colours, so in a
// palette image two colours that map to the same entry count as equal.
void CPenTool::ChooseStrokeValue(Point pressed) {
  CPixMap& canvas = *target->canvas;
  const uint32_t drawValue = canvas.ColorToPixel(view->GetDrawColor());
  // White stands in for a press outside the image, unless the palette case below replaces it with
  // index 0.
  uint32_t under = canvas.ColorToPixel(kWhite);
  if (canvas.GetBounds().Contains(pressed))
    under = canvas.GetPixel(pressed.x, pressed.y);
  else if (canvas.GetPalette() && canvas.GetDepth() <= 8)
    under = 0;
  strokeValue = under == drawValue ? canvas.ColorToPixel(kWhite) : drawValue;
}

void CPenTool::Line(Point from, Point to) {
  // The handlers call this without checking the target, so a drag whose target has no canvas runs
  // on and draws nothing.
  if (!target || !target->canvas) return;
  target->DrawLine(from.x, from.y, to.x, to.y, 1);
}

void CPenTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  target = std::make_unique<CBufferedCanvasTarget>(view);
  if (!target->canvas) return;
  // Read before lineStroke is overwritten. A Shift stroke straight after another one keeps
  // strokeValue, so a chain of joined lines stays in one colour whatever lies under the new press.
  const bool wasLine = lineStroke != 0;
  lineStroke = (bits & kModShift) && !firstStroke ? 1 : 0;
  if (!(lineStroke && wasLine)) ChooseStrokeValue(p);
  // Line passes no colour to the target, so the chosen value has to be in foreColor before the
  // first call.
  target->canvas->foreColor = target->canvas->PixelToColor(strokeValue);
  // A Shift-press joins the previous stroke's endPoint to p. Any other press draws from p to p,
  // which marks the pressed pixel.
  Line(lineStroke ? endPoint : p, p);
}

void CPenTool::OnMouseMove(int32_t bits, Point p) {
  // Saved first because the base handler moves currentPoint. Joining the two positions leaves no
  // gaps when the pointer moves fast.
  const Point previous = currentPoint;
  CStEditTool::OnMouseMove(bits, p);
  if (dragging && !lineStroke) Line(previous, currentPoint);
}

int32_t CPenTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  const int32_t result = CStEditTool::OnButtonUp(bits, p);
  // The closing piece must be drawn before Finish, while the target still takes changes for this
  // stroke.
  Line(currentPoint, p);
  if (target) target->Finish();
  target.reset();
  // Cleared only at a completed release, so after a cancelled first stroke a Shift-press still
  // starts an ordinary one.
  firstStroke = 0;
  return result;
}

void CPenTool::OnCancelDrag() {
  if (target) {
    // Cancel needs the live target, so it comes before the reset.
    target->Cancel();
    target.reset();
  }
  CStEditTool::OnCancelDrag();
}

// ---- brush and eraser ----

CBrushTool::CBrushTool(CEditableZoomView* v, uint32_t id) : CStEditTool(v, id ? id : ID_TOOL_BRUSH) {
  SetCursorId(IDC_BRUSH_CURSOR, true);
}

CBrushTool::~CBrushTool() = default;

// Draws the brush's outline as a closed path of 40 short lines, because the ellipse may be turned
// by the brush's angle and dc.Ellipse only takes an upright box.
void CBrushTool::DrawShape(CDrawDC& dc) {
  if (!view || currentPoint == Point{0, 0} || rawPoint == Point{0, 0}) return;
  const CDrawBrush& brush = CurrentBrush();
  // Roundness is a percentage of the size: size 20 with roundness 50 gives a height of 10.
  const int32_t s = brush.size, h = brush.size * brush.roundness / 100;
  Point a{currentPoint.x - s / 2, currentPoint.y - h / 2};
  Point b{currentPoint.x + s / 2 + s % 2, currentPoint.y + h / 2 + h % 2};
  view->ImageToClient(a);
  view->ImageToClient(b);
  const double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
  const double rx = (b.x - a.x) / 2.0, ry = (b.y - a.y) / 2.0;
  // The factor is pi / 180, from degrees to radians.
  const double theta = brush.angle * 0.017453292519943295;
  const double c = std::cos(theta), sn = std::sin(theta);
  for (int32_t i = 0; i <= 40; ++i) {
    // The step is 2 * pi / 40, so i = 40 lands on the starting point again and closes the outline.
    const double t = i * 0.15707963267948966;
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    const int32_t x = static_cast<int32_t>(std::lround(cx + ex * c - ey * sn));
    const int32_t y = static_cast<int32_t>(std::lround(cy + ex * sn + ey * c));
    if (i == 0)
      dc.MoveTo(x, y);
    else
      dc.LineTo(x, y);
  }
}

void CBrushTool::BeginStroke() {
  target = std::make_unique<CBufferedCanvasTarget>(view);
  if (!target->canvas) return;
  const Rect& bounds = target->canvas->GetBounds();
  // The map is kept between strokes while the image bounds stay the same. Its rows begin at
  // bounds.left, hence the offset: with bounds.left 10 and used_.left 14, clearing starts 4 bytes
  // into the row.
  if (coverage && coverage->GetBounds() == bounds) {
    // Only what the last stroke painted needs clearing.
    for (int32_t y = used_.top; y < used_.bottom; ++y)
      std::fill_n(coverage->RowAddress(y) + (used_.left - bounds.left), used_.Width(), uint8_t{0});
  } else {
    // Frees the old map before the new one is allocated, so that two full-size maps are not held
    // at once.
    coverage.reset();
    coverage = std::make_unique<CAlphaChannel>(bounds);
  }
  // Reset only now, since the clearing loop above still reads it.
  used_ = {};
}

// Drops the target but keeps coverage and used_, which the next BeginStroke needs for its partial
// clearing.
void CBrushTool::EndStroke() { target.reset(); }

// Adds one segment to the stroke's coverage map and returns the rectangle to be composed. An empty
// result also stands for a missing target, canvas or map, so callers need only test the rectangle.
Rect CBrushTool::CoverSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool continuing) {
  if (!target || !target->canvas || !coverage || !coverage->HasPixels()) return {};
  const SAppSettings* settings = plat::AppSettings();
  CDrawBrush& brush = CurrentBrush();
  // The opacity follows this segment's pressure, not the one the last segment left.
  brush.TakeTabletPressure();
  // The pen's pressure sets the opacity only when the Wacom.Transparency setting is on, otherwise
  // the segment is painted at the full 255.
  const int32_t intensity = settings && settings->Wacom.Transparency ? brush.pressure : 255;
  // A 1-bit image has no in-between values for soft edges.
  const bool hard = target->canvas->GetDepth() == 1;
  const Rect r = brush.PaintLine({x1, y1}, {x2, y2}, *coverage, intensity, continuing, strokeState, hard);
  // used_ must take in each painted rectangle, or the next stroke would start with leftovers of
  // this one in the map.
  if (!r.IsEmpty()) used_ = used_.IsEmpty() ? r : plat::Union(used_, r);
  return r;
}

// The step that tells the brush from its subclass: the handlers below run the stroke and call this
// for each segment, and CEraserTool overrides it. A non-empty rectangle implies that target and
// coverage exist.
void CBrushTool::PaintSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t, bool continuing) {
  const Rect r = CoverSegment(x1, y1, x2, y2, continuing);
  if (!r.IsEmpty()) target->PaintCoverage(*coverage, r);
}

void CBrushTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  BeginStroke();
  // Until a stroke has been completed there is no strokeEnd to continue from, so Shift is ignored
  // for the first one.
  lineStroke = (bits & kModShift) && !firstStroke ? 1 : 0;
  strokeState = 0;
  // The joining line is passed on without the Shift bit, as Shift has done its work in choosing
  // this branch. A plain press paints a segment of no length, so a click alone leaves a mark.
  if (lineStroke)
    PaintSegment(strokeEnd.x, strokeEnd.y, p.x, p.y, bits & ~static_cast<int32_t>(kModShift), true);
  else
    PaintSegment(p.x, p.y, p.x, p.y, bits, false);
}

void CBrushTool::OnMouseMove(int32_t bits, Point p) {
  const Point previous = currentPoint;
  CStEditTool::OnMouseMove(bits, p);
  // A move event that stays on the same image pixel paints nothing, so jitter at high zoom does
  // not add to the stroke.
  if (dragging && !lineStroke && currentPoint != previous)
    PaintSegment(previous.x, previous.y, currentPoint.x, currentPoint.y, bits, true);
}

int32_t CBrushTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  const int32_t result = CStEditTool::OnButtonUp(bits, p);
  // Unlike the pencil, the release paints no further segment. Finish has to precede EndStroke,
  // which destroys the target.
  if (target) target->Finish();
  EndStroke();
  firstStroke = 0;
  strokeEnd = currentPoint;
  return result;
}

void CBrushTool::OnCancelDrag() {
  if (dragging && target) {
    // The coverage of the cancelled stroke stays in the map, but used_ still records it and the
    // next BeginStroke clears it. strokeEnd and firstStroke keep their values from the last
    // completed stroke.
    target->Cancel();
    EndStroke();
  }
  CStEditTool::OnCancelDrag();
}

bool CBrushTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) {
  if (IsBrushKey(key)) {
    if (view) view->StepBrushSize(key == 91 || key == 219 ? -1 : 1);
    return true;
  }
  return CStEditTool::OnKeyDown(key, repeat, bits);
}

CEraserTool::CEraserTool(CEditableZoomView* v) : CBrushTool(v, ID_TOOL_ERASER) {}

// Builds the same coverage as the brush, pressure and hardness included, and differs only in
// erasing through it.
void CEraserTool::PaintSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t, bool continuing) {
  const Rect r = CoverSegment(x1, y1, x2, y2, continuing);
  if (!r.IsEmpty()) target->EraseCoverage(*coverage, r);
}

// ---- fill and eye dropper ----

CFillTool::CFillTool(CEditableZoomView* v) : CStEditTool(v, ID_TOOL_FILL) { SetCursorId(IDC_FILL_CURSOR, true); }

// The fill starts at the release point, not at the press, so the pointer can still be moved to
// another area while the button is down.
int32_t CFillTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  const int32_t result = CStEditTool::OnButtonUp(bits, p);
  CBufferedCanvasTarget fill(view);
  fill.FloodFill(p);
  fill.Finish();
  return result;
}

CThermometerTool::CThermometerTool(CEditableZoomView* v) : CStEditTool(v, ID_TOOL_EYEDROPPER) {
  SetCursorId(IDC_EYEDROPPER, true);
}

void CThermometerTool::Pick(Point p) {
  // Without a view or an image nothing is picked. A point outside the image still yields a colour,
  // by ColorAt's rule.
  if (const CPixMap* image = view ? view->GetImage() : nullptr) view->SetDrawColor(ColorAt(*image, p), false);
}

void CThermometerTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  Pick(p);
}

void CThermometerTool::OnMouseMove(int32_t bits, Point p) {
  CStEditTool::OnMouseMove(bits, p);
  // The drawing colour follows the pointer through the drag, and the pick at the release decides
  // the final one.
  if (dragging) Pick(p);
}

int32_t CThermometerTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  const int32_t result = CStEditTool::OnButtonUp(bits, p);
  Pick(p);
  return result;
}

// ---- rectangle and ellipse ----

CRectDrawTool::CRectDrawTool(CEditableZoomView* v, uint32_t id) : CBoxTool(v, id ? id : ID_TOOL_RECT) {
  // A commandId of 0 means the rectangle, so every id except the ellipse's gets the rectangle
  // cursor.
  SetCursorId(id == ID_TOOL_ELLIPSE ? IDC_ELLIPSE_CURSOR : IDC_RECT_CURSOR, true);
}

// Shift makes both sides as long as the longer one, and Option makes the press point the centre.
// For a press at (10, 10) and the pointer at (14, 12), the plain box is {10, 10, 15, 13}, with
// Shift {10, 10, 15, 15}, and with Option {6, 8, 15, 13}.
void CRectDrawTool::ComputeBox(Rect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t flags) {
  int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  if (flags & kModShift) dx = dy = std::max(dx, dy);
  if (flags & kModOption) {
    // The sides are 2 * dx + 1 and 2 * dy + 1, always odd, so the pressed pixel is exactly in the
    // middle.
    out = {x0 - dx, y0 - dy, x0 + dx + 1, y0 + dy + 1};
    return;
  }
  if (flags & kModShift) {
    // Keeps the square on the pointer's side of the press; a pointer level with the press counts
    // as right or below.
    x1 = x1 < x0 ? x0 - dx : x0 + dx;
    y1 = y1 < y0 ? y0 - dy : y0 + dy;
  }
  out = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

void CRectDrawTool::DrawCentreCross(CDrawDC& dc, const Rect& r) {
  if (r.Width() <= 8 || r.Height() <= 8) return;
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  dc.MoveTo(cx - 2, cy - 2);
  // LineTo leaves out its end pixel, so ending at +3 covers -2 to +2, five pixels on each
  // diagonal.
  dc.LineTo(cx + 3, cy + 3);
  dc.MoveTo(cx + 2, cy - 2);
  dc.LineTo(cx - 3, cy + 3);
}

void CRectDrawTool::DrawBox(CDrawDC& dc, const Rect& box) {
  if (box.IsEmpty() || !view) return;
  const Rect r = view->ImageToClientRect(box);
  dc.Rectangle(r);
  DrawCentreCross(dc, r);
}

int32_t CRectDrawTool::ApplyBox(const Rect& box, int32_t flags) {
  CBufferedCanvasTarget target(view);
  // CBoxTool passes pressBits as the flags, so Control decides about the filling at the press.
  target.DrawRectangle(Normalized(box), FillsFigure(flags));
  target.Finish();
  return 0;
}

CEllipseDrawTool::CEllipseDrawTool(CEditableZoomView* v) : CRectDrawTool(v, ID_TOOL_ELLIPSE) {}

void CEllipseDrawTool::DrawBox(CDrawDC& dc, const Rect& box) {
  if (box.IsEmpty() || !view) return;
  const Rect r = view->ImageToClientRect(box);
  dc.Ellipse(r);
  DrawCentreCross(dc, r);
}

int32_t CEllipseDrawTool::ApplyBox(const Rect& box, int32_t flags) {
  // The box grows only to the right and bottom: {10, 10, 14, 13} is 4 wide and becomes {10, 10,
  // 15, 13}, with its centre column at 12.
  Rect r = Normalized(box);
  // An ellipse always has a centre pixel.
  if (r.Width() % 2 == 0) ++r.right;
  if (r.Height() % 2 == 0) ++r.bottom;
  CBufferedCanvasTarget target(view);
  target.DrawEllipse(r, FillsFigure(flags));
  target.Finish();
  return 0;
}

// ---- line and polygon ----

CLineDrawTool::CLineDrawTool(CEditableZoomView* v) : CLineTool(v, ID_TOOL_LINE) { SetCursorId(IDC_LINE_CURSOR, true); }

void CLineDrawTool::ApplyLine(Point start, Point end, int32_t) {
  CBufferedCanvasTarget target(view);
  if (!target.canvas) return;
  CDrawBrush& brush = CurrentBrush();
  // A box that holds every dab of the line paints what a map of the whole image would.
  const int32_t grow = std::max(brush.size, 1) / 2 + 2;
  const Rect box{std::min(start.x, end.x) - grow, std::min(start.y, end.y) - grow,
                 std::max(start.x, end.x) + grow + 1, std::max(start.y, end.y) + grow + 1};
  CAlphaChannel coverage(plat::Intersect(box, target.canvas->GetBounds()));
  // A line wholly outside the image has no common box with it and ends here, with nothing painted.
  if (!coverage.HasPixels()) return;
  int32_t counter = 0;
  // The opacity is a fixed 255, where a brush stroke may follow the pen's pressure. The line is a
  // single fresh segment, so its counter starts at 0.
  const Rect r = brush.PaintLine(start, end, coverage, 255, false, counter, target.canvas->GetDepth() == 1);
  if (!r.IsEmpty()) target.PaintCoverage(coverage, r);
  target.Finish();
}

CPolyDrawTool::CPolyDrawTool(CEditableZoomView* v) : CPolygonTool(v, ID_TOOL_POLYGON) {
  SetCursorId(IDC_POLYGON_CURSOR, true);
}

void CPolyDrawTool::ApplyPolygon(const CContour& polygon, int32_t flags) {
  const int32_t n = polygon.Count();
  if (n < 1) return;
  const Rect bounds = polygon.GetBounds();
  CBufferedCanvasTarget target(view);
  if (!target.canvas) return;
  // The map covers just the polygon's bounds, not the whole image.
  CAlphaChannel coverage(bounds);
  if (!coverage.HasPixels()) return;
  const Point* p = polygon.Points();
  // An unfilled contour of one vertex becomes a line from the point to itself, so a single click
  // still leaves a mark.
  if (FillsFigure(flags))
    coverage.DrawPolygon(p, n, true, 255);
  else if (n == 1)
    coverage.DrawLine(p[0].x, p[0].y, p[0].x, p[0].y, 255, false);
  else
    coverage.DrawPolyline(p, n, 255, false);
  target.PaintCoverage(coverage, bounds);
  target.Finish();
}

// Ties each command id to a factory function and builds no tool itself. An id must match the one
// its tool's constructor passes to the base class.
void RegisterPaintingTools() {
  RegisterEditTool(ID_TOOL_PEN, &MakeEditTool<CPenTool>);
  RegisterEditTool(ID_TOOL_BRUSH, &MakeEditTool<CBrushTool>);
  RegisterEditTool(ID_TOOL_ERASER, &MakeEditTool<CEraserTool>);
  RegisterEditTool(ID_TOOL_FILL, &MakeEditTool<CFillTool>);
  RegisterEditTool(ID_TOOL_LINE, &MakeEditTool<CLineDrawTool>);
  RegisterEditTool(ID_TOOL_POLYGON, &MakeEditTool<CPolyDrawTool>);
  RegisterEditTool(ID_TOOL_RECT, &MakeEditTool<CRectDrawTool>);
  RegisterEditTool(ID_TOOL_ELLIPSE, &MakeEditTool<CEllipseDrawTool>);
  RegisterEditTool(ID_TOOL_EYEDROPPER, &MakeEditTool<CThermometerTool>);
}
