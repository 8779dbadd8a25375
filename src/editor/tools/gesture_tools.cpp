/*
 * Turns presses, moves and releases in image coordinates into boxes, lines and polylines, draws
 * the figure in progress, and hands the finished one to ApplyBox, ApplyLine or ApplyPolygon.
 * CStEditTool keeps the gesture's state, such as dragging, startPoint and currentPoint, so the box
 * and line handlers call its version before they read those fields. A box or line ends at the
 * release. A polyline can stay open over many clicks and ends at a double click, or at a release
 * after a drag that added vertices.
 */
#include "editor/tools/gesture_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/tools/draw_brush.h"
#include "editor/views/editable_view.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/draw_dc.h"

using namespace plat;

// ---- box ----

void CBoxTool::DrawShape(CDrawDC& dc) {
  if (dragging) DrawBox(dc, currentBox);
}

void CBoxTool::DrawBox(CDrawDC& dc, const Rect& box) {
  if (box.IsEmpty() || !view) return;
  dc.Rectangle(view->ImageToClientRect(box));
}

void CBoxTool::ComputeBox(Rect& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  // The +1 makes right and bottom exclusive while both corner pixels stay inside: corners (5, 2)
  // and (3, 4) give {3, 2, 6, 5}, which is 3 by 3 pixels.
  out = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
}

void CBoxTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  // Both corners are the press point, so a click without a move still has a box of one pixel here.
  ComputeBox(pressBox, startPoint.x, startPoint.y, startPoint.x, startPoint.y, bits);
  currentBox = pressBox;
}

void CBoxTool::OnMouseMove(int32_t bits, Point p) {
  CStEditTool::OnMouseMove(bits, p);
  if (dragging) ComputeBox(currentBox, startPoint.x, startPoint.y, currentPoint.x, currentPoint.y, currentBits);
}

int32_t CBoxTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  CStEditTool::OnButtonUp(bits, p);
  // The modifiers held at the release shape the final box, but ApplyBox gets pressBits.
  ComputeBox(finalBox, startPoint.x, startPoint.y, endPoint.x, endPoint.y, bits);
  return ApplyBox(finalBox, pressBits);
}

// On false the two outputs are left untouched. The box is half-open, so the plain differences are
// pixel counts.
bool CBoxTool::GetBoxSize(int32_t& width, int32_t& height) const {
  if (!dragging) return false;
  width = currentBox.right - currentBox.left;
  height = currentBox.bottom - currentBox.top;
  return true;
}

// ---- line ----

Point CLineTool::ClientCentre(Point image) const {
  // Without a view there is nothing to convert by, and the image point comes back unchanged.
  if (!view) return image;
  view->ImageToClient(image);
  view->CenterInPixel(image);
  return image;
}

void CLineTool::DrawLine(CDrawDC& dc) {
  if (IsNoPoint(lastPos)) return;
  const Point a = ClientCentre(startPoint), b = ClientCentre(lineEnd);
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
}

void CLineTool::DrawShape(CDrawDC& dc) {
  if (dragging) DrawLine(dc);
  if (rawPoint == Point{0, 0}) return;
  // The brush's outline around the pointer.
  const int32_t s = CurrentBrush().size;
  // The s % 2 gives an odd brush its extra pixel on the right and bottom: size 5 runs from -2 to
  // +3, size 4 from -2 to +2.
  Point a{currentPoint.x - s / 2, currentPoint.y - s / 2};
  Point b{currentPoint.x + s / 2 + s % 2, currentPoint.y + s / 2 + s % 2};
  a = ClientCentre(a);
  b = ClientCentre(b);
  dc.Ellipse({a.x, a.y, b.x, b.y});
}

// Within 22.5 degrees of an axis the end snaps to that axis, otherwise to the diagonal with the
// longer side's length. From (0, 0), the point (10, 3) has slope 0.3 and becomes (10, 0), while
// (10, 6) has slope 0.6 and becomes (10, 10).
Point CLineTool::ConstrainEndPoint(Point start, Point end, int32_t flags) const {
  if ((flags & kModShift) == 0) return end;
  // The differences are taken in 64 bits because two far-apart 32-bit coordinates could overflow
  // an int32_t.
  const int64_t dx = int64_t{end.x} - start.x, dy = int64_t{end.y} - start.y;
  const double fdx = static_cast<double>(dx), fdy = static_cast<double>(dy);
  // The tests for zero come before the divisions, so neither quotient below has a zero divisor.
  if (dx == 0) return {start.x, end.y};
  if (dy == 0 || std::fabs(fdy / fdx) < kTan22) return {end.x, start.y};
  if (std::fabs(fdx / fdy) < kTan22) return {start.x, end.y};
  const int64_t m = std::max(std::llabs(dx), std::llabs(dy));
  return {static_cast<int32_t>(start.x + (dx < 0 ? -m : m)), static_cast<int32_t>(start.y + (dy < 0 ? -m : m))};
}

RealPoint ConstrainRealEndPoint(RealPoint start, RealPoint end) {
  const double rdx = end.x - start.x, rdy = end.y - start.y;
  // The direction is judged on whole units, so an offset of (0.8, 5.5) counts as vertical. The
  // diagonal length is cut to a whole number too: (10.7, 6.2) moves both coordinates by 10, which
  // keeps the start's fraction in the result.
  const double dx = std::trunc(rdx), dy = std::trunc(rdy);
  if (dx == 0) return {start.x, end.y};
  if (dy == 0 || std::fabs(dy / dx) < kTan22) return {end.x, start.y};
  if (std::fabs(dx / dy) < kTan22) return {start.x, end.y};
  const double m = std::trunc(std::max(std::fabs(rdx), std::fabs(rdy)));
  return {start.x + (rdx < 0 ? -m : m), start.y + (rdy < 0 ? -m : m)};
}

void CLineTool::OnButtonDown(int32_t bits, Point p) {
  if (dragging) return;
  CStEditTool::OnButtonDown(bits, p);
  // A release without a move then applies a line from the press point to itself, not to the end of
  // an earlier line.
  lineEnd = startPoint;
}

void CLineTool::OnMouseMove(int32_t bits, Point p) {
  CStEditTool::OnMouseMove(bits, p);
  if (dragging) lineEnd = ConstrainEndPoint(startPoint, currentPoint, currentBits);
}

int32_t CLineTool::OnButtonUp(int32_t bits, Point p) {
  if (!dragging) return 0;
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  // The line ends where the last move put it, not at the release.
  ApplyLine(startPoint, lineEnd, pressBits);
  return control;
}

void CLineTool::OnCancelDrag() {
  if (!dragging) return;
  if (view && view->IsWindow()) {
    CDrawDC dc;
    dc.AttachWindow(view);
    const Pen* oldPen = dc.SelectPen(GetStockPen(WHITE_PEN));
    const int32_t oldRop = dc.SetROP2(R2_XORPEN);
    // A second XOR pass over the same pixels takes the line off the screen. It needs startPoint
    // and lineEnd as they were last drawn, so nothing may change them first.
    DrawLine(dc);
    dc.SetROP2(oldRop);
    dc.SelectPen(oldPen);
    dc.ReleaseWindowDC();
  }
  dragging = 0;
}

bool CLineTool::OnKeyDown(uint32_t key, uint32_t repeat, int32_t bits) {
  if (key == 91 || key == 219 || key == 93 || key == 221) {
    // Keys 91 and 219 step the size down, 93 and 221 step it up. The key counts as handled even
    // without a view.
    if (view) view->StepBrushSize(key == 91 || key == 219 ? -1 : 1);
    return true;
  }
  return CStEditTool::OnKeyDown(key, repeat, bits);
}

// ---- polygon ----

bool CPolygonTool::AddVertex(Point p) {
  const int32_t n = vertices.Count();
  // Only the latest vertex is compared, so the contour may come back to an earlier point.
  if (n >= kMaxVertices || (n > 0 && vertices.Points()[n - 1] == p)) return false;
  vertices.Append(p);
  return true;
}

void CPolygonTool::OnButtonDown(int32_t bits, Point p) {
  const Point savedPos = lastPos;
  const int32_t savedBits = lastBits;
  // The tracked position is set to kNoPoint while the vertices change and is put back at the end,
  // so the feedback is not tracked against half-updated points.
  TrackTo({kNoPoint, kNoPoint}, bits);
  pendingFinish = 0;
  // Only the first press starts a drag and empties the contour. Later presses skip this block and
  // add to the same polyline.
  if (!dragging) {
    CStEditTool::OnButtonDown(bits, p);
    vertices.Clear();
    lastVertex = candidate = startPoint;
  }
  candidate = ConstrainEndPoint(lastVertex, p, pressBits);
  if (AddVertex(candidate)) {
    lastVertex = candidate;
    currentPoint = candidate;
  }
  TrackTo(savedPos, savedBits);
}

void CPolygonTool::OnMouseMove(int32_t, Point p) {
  if (!dragging) return;
  currentPoint = p;
  // Modifiers pressed after the first press do not change the constraint.
  currentBits = pressBits;
  UpdateCursor(pressBits);
  SetToolCursor();
  candidate = ConstrainEndPoint(lastVertex, p, pressBits);
  // With the button held, each new constrained position becomes a vertex, and pendingFinish lets
  // the coming release end the figure.
  if (IsKeyDown(VK_LBUTTON) && AddVertex(candidate)) {
    lastVertex = candidate;
    pendingFinish = 1;
  }
}

int32_t CPolygonTool::OnButtonUp(int32_t bits, Point p) {
  // After a plain click pendingFinish is 0, so the release changes nothing and the polyline waits
  // for more clicks.
  if (!dragging || !pendingFinish) return 0;
  const int32_t control = CStEditTool::OnButtonUp(bits, p);
  pendingFinish = 0;
  ApplyPolygon(vertices, pressBits);
  return control;
}

void CPolygonTool::OnDoubleClick(int32_t bits, Point p) {
  if (!dragging) return;
  TrackTo({kNoPoint, kNoPoint}, bits);
  dragging = 0;
  endPoint = p;
  // Control counts if it was down at the first press or is down now. The double click adds no
  // vertex itself.
  pressBits |= bits & kModControl;
  currentBits = bits;
  ApplyPolygon(vertices, pressBits);
  UpdateCursor(bits);
}

void CPolygonTool::OnCancelDrag() {
  if (!dragging) return;
  // This has to come before dragging is cleared, because DrawShape draws nothing once dragging is
  // 0.
  DrawFeedback(0, nullptr);
  dragging = 0;
}

void CPolygonTool::DrawRubberBand(CDrawDC& dc, Point last, Point cand, Point start) {
  const Point a = ClientCentre(last), b = ClientCentre(cand), s = ClientCentre(start);
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
  // While the last vertex is still the start, a second leg would retrace the first and erase it in
  // XOR.
  if (a != s) dc.LineTo(s.x, s.y);
}

void CPolygonTool::DrawShape(CDrawDC& dc) {
  if (!dragging) return;
  DrawRubberBand(dc, lastVertex, candidate, startPoint);
  const int32_t n = vertices.Count();
  if (n < 2) return;
  const Point* v = vertices.Points();
  // The rubber band already drew the first segment; twice in XOR would erase it.
  const bool skipFirst = closed && candidate == v[1] && startPoint == v[0];
  // With skipFirst the path starts at v[1] and the loop at v[2], so a contour of two vertices
  // draws nothing more here.
  Point p = ClientCentre(v[skipFirst ? 1 : 0]);
  dc.MoveTo(p.x, p.y);
  for (int32_t i = skipFirst ? 2 : 1; i < n; ++i) {
    p = ClientCentre(v[i]);
    dc.LineTo(p.x, p.y);
  }
}
