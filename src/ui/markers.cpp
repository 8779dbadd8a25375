// The small pictures of CDrawDC: arrow heads, pending lines and curves as device lines, node and
// handle markers, digit strips, checker lines and frames, and 3D bevels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/engine_prefs.h"
#include "engine/core/points.h"
#include "engine/outline/segments.h"
#include "platform/gdi/sys_colors.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

using plat::ColorRef;
using plat::Point;
using plat::Rect;

namespace {

// These three answer null without a table as well as for an unfilled entry, so callers need one
// check for both.
const plat::Pen* TablePen(int32_t i) { return GdiResources() ? GdiResources()->Pen(i) : nullptr; }
const plat::Brush* TableBrush(int32_t i) { return GdiResources() ? GdiResources()->Brush(i) : nullptr; }
plat::Bitmap* TableBitmap(int32_t i) { return GdiResources() ? GdiResources()->Bitmap(i) : nullptr; }

// A negative size asks for the preference; 0 is kept as given.
int32_t ArrowSize(int32_t size) { return size < 0 ? EnginePrefs().pointMarkSize : size; }

Rect BoxAround(std::initializer_list<Point> points) {
  // Starts inside out, so that the first point sets all four sides.
  Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Point& p : points) ExtendToContain(r, p);
  InflateOrEmpty(r, 10);
  return r;
}

Rect Ordered(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

int32_t CDrawDC::ArrowHeadLines(double ux, double uy, int32_t tipX, int32_t tipY, double length) {
  // Each barb is drawn towards the tip, so the current point ends there.
  const auto [b1, b2] = ArrowBarbs(ux, uy, tipX, tipY, length);
  MoveTo(b1.x, b1.y);
  LineTo(tipX, tipY);
  MoveTo(b2.x, b2.y);
  return LineTo(tipX, tipY);
}

void CDrawDC::LineToWithArrow(int32_t x, int32_t y, int32_t size) {
  // Measured before LineTo moves the current point. A line shorter than 2 draws nothing and leaves
  // that point where it was.
  const Point d{x - currentX, y - currentY};
  const double length = Length(d);
  if ((d.x == 0 && d.y == 0) || length < 2) return;
  LineTo(x, y);
  const UnitVec u = UnitVector(d);
  // The head is never longer than the line itself.
  ArrowHeadLines(u.x, u.y, x, y, std::min(length, static_cast<double>(size)));
}

void CDrawDC::MidArrowHead(int32_t x, int32_t y, int32_t size, bool atEnd) {
  const Point d{x - currentX, y - currentY};
  const double length = Length(d);
  if ((d.x == 0 && d.y == 0) || length < 2) return;
  const double head = std::min(length / 2, static_cast<double>(size));
  const UnitVec u = UnitVector(d);
  // Away from the end, the tip lies half a head past the middle, which centres the head on it.
  // From (0,0) to (100,0) with size 10 the tip is at x = 100 - 50 + 5 = 55.
  const Point tip = atEnd ? Point{x, y}
                          : Point{x - d.x / 2 + RoundToInt32(u.x * head / 2), y - d.y / 2 + RoundToInt32(u.y * head / 2)};
  ArrowHeadLines(u.x, u.y, tip.x, tip.y, head);
  // Only the head is drawn here, so the current point is moved to the line's end for whatever
  // follows.
  MoveTo(x, y);
  ++segmentCount;
}

// The head of a curve segment: `polygon` its control polygon length, the direction from `from`
// to `to`; then the end becomes the current point and the count grows by `segments`.
void CDrawDC::ArrowHeadFor(Point tip, Point from, Point to, double polygon, int32_t size, int32_t segments, Point end,
                           const ColorRef* aaColour) {
  // Returns before the move and the count below, so both the current point and segmentCount stay
  // as they were.
  if (polygon < 2) return;
  const UnitVec u = UnitVector({to.x - from.x, to.y - from.y});
  const double head = std::min(polygon / 2, static_cast<double>(size));
  if (aaColour)
    AAArrowHeadDIB(u.x, u.y, tip.x, tip.y, head, *aaColour);
  else
    ArrowHeadLines(u.x, u.y, tip.x, tip.y, head);
  MoveTo(end.x, end.y);
  segmentCount += segments;
}

void CDrawDC::QuadArrowHead(int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t size, bool atEnd) {
  const Point p0{currentX, currentY}, c{cx, cy}, p2{ex, ey};
  const double polygon = Length({c.x - p0.x, c.y - p0.y}) + Length({p2.x - c.x, p2.y - c.y});
  // The curve's point at its halfway parameter: x values 0, 10 and 40 give (0 + 20 + 40) / 4 = 15.
  // The tangent there is parallel to the line from p0 to p2, which is why that line gives the
  // direction; at the end the direction comes from the control point. The factor 2.0 makes the sum
  // a double, so large coordinates do not overflow.
  const Point mid{RoundToInt32((p0.x + 2.0 * c.x + p2.x) * 0.25), RoundToInt32((p0.y + 2.0 * c.y + p2.y) * 0.25)};
  ArrowHeadFor(atEnd ? p2 : mid, atEnd ? c : p0, p2, polygon, size, 3, p2, nullptr);
}

void CDrawDC::QuadArrowHeadAA(int32_t cx, int32_t cy, int32_t ex, int32_t ey, int32_t size, bool atEnd,
                              ColorRef colour) {
  const Point p0{currentX, currentY}, c{cx, cy}, p2{ex, ey};
  const double polygon = Length({c.x - p0.x, c.y - p0.y}) + Length({p2.x - c.x, p2.y - c.y});
  const Point mid{RoundToInt32((p0.x + 2.0 * c.x + p2.x) * 0.25), RoundToInt32((p0.y + 2.0 * c.y + p2.y) * 0.25)};
  ArrowHeadFor(atEnd ? p2 : mid, atEnd ? c : p0, p2, polygon, size, 3, p2, &colour);
}

void CDrawDC::CubicArrowHead(Point c1, Point c2, Point p3, int32_t size, bool atEnd) {
  const Point p0{currentX, currentY};
  const double polygon =
      Length({c1.x - p0.x, c1.y - p0.y}) + Length({c2.x - c1.x, c2.y - c1.y}) + Length({p3.x - c2.x, p3.y - c2.y});
  // The halfway point again, with the cubic's weights 1, 3, 3, 1 over 8. The chord from p0 to p3
  // serves as the direction here, an approximation of the tangent.
  const Point mid{RoundToInt32((p0.x + 3.0 * c1.x + 3.0 * c2.x + p3.x) * 0.125),
                  RoundToInt32((p0.y + 3.0 * c1.y + 3.0 * c2.y + p3.y) * 0.125)};
  ArrowHeadFor(atEnd ? p3 : mid, atEnd ? c2 : p0, p3, polygon, size, 3, p3, nullptr);
}

void CDrawDC::FinishLine(bool arrow, bool force, int32_t size, const plat::Pen* pen) {
  // Unless forced, the closing line is drawn only once more than one segment has been counted.
  if (!force && segmentCount <= 1) return;
  const plat::Pen* before = currentPen;
  // Without a pen of the caller's the line takes table pen 27, which follows a preference.
  SelectPen(pen ? pen : TablePen(27));
  if (arrow)
    LineToWithArrow(lineEndX, lineEndY, ArrowSize(size));
  else
    LineTo(lineEndX, lineEndY);
  if (before) SelectPen(before);
}

namespace {

// LineTo every flattened point but the last, then the exact end.
void DrawFlattened(CDrawDC& dc, const IPOINT* points, int32_t n, Point end) {
  n = std::min(n, 30);
  // The last flattened point is replaced by the true end, so the next segment starts exactly
  // there. With n = 1 the loop does not run and the array is not read, which lets callers pass it
  // unfilled for a plain chord.
  for (int32_t i = 0; i + 1 < n; ++i) dc.LineTo(points[i].x, points[i].y);
  dc.LineTo(end.x, end.y);
}

}  // namespace

void CDrawDC::QuadTo(int32_t cx, int32_t cy, int32_t ex, int32_t ey) {
  const Point p0{currentX, currentY}, c{cx, cy}, e{ex, ey};
  if (!RectVisible(BoxAround({p0, c, e}))) {
    // A curve outside the visible area still adds its 3 segments and moves the current point, so
    // the rest of the outline carries on as if it had been drawn.
    segmentCount += 3;
    MoveTo(ex, ey);
    return;
  }
  QBEZIER q;
  q.Set({p0.x, p0.y}, {c.x, c.y}, {e.x, e.y});
  IPOINT out[kFlattenMaxPoints];
  // Beyond the flattening's range the curve is drawn as its chord.
  const int32_t n = q.IsOutOfRange() ? 1 : q.FlattenAsCubic(out, 30);
  // An empty flattening is raised to 1 and so also ends as the chord.
  DrawFlattened(*this, out, std::max(n, 1), e);
}

void CDrawDC::CubicTo(Point c1, Point c2, Point p3) {
  const Point p0{currentX, currentY};
  // The control points bound the curve, so their box, with its margin, is enough for the
  // visibility test.
  if (!RectVisible(BoxAround({p0, c1, c2, p3}))) {
    segmentCount += 3;
    MoveTo(p3.x, p3.y);
    return;
  }
  BEZIER b;
  b.Set({p0.x, p0.y}, {c1.x, c1.y}, {c2.x, c2.y}, {p3.x, p3.y});
  IPOINT out[kFlattenMaxPoints];
  const int32_t n = b.IsOutOfRange() ? 1 : b.Flatten(out, 30);
  DrawFlattened(*this, out, std::max(n, 1), p3);
}

void CDrawDC::DrawDot(int32_t x, int32_t y, int32_t size, bool square) {
  // The box is 2 x half + 1 pixels wide, centred on x and y: sizes 4 and 5 both give 5 pixels.
  const int32_t half = size / 2;
  const Rect box = Ordered({x - half, y - half, x + half + 1, y + half + 1});
  if (square)
    Rectangle(box);
  else
    Ellipse(box);
}

void CDrawDC::DrawCross(const Rect& r) {
  SaveDC();
  drawDC->SelectPen(plat::GetStockPen(plat::BLACK_PEN));
  MoveTo(r.left, r.top);
  LineTo(r.right, r.bottom);
  // The right edge is exclusive, so the last column is right - 1. Lines leave out their end point,
  // as in GDI, which keeps both diagonals inside the rectangle.
  MoveTo(r.right - 1, r.top);
  LineTo(r.left, r.bottom);
  RestoreDC();
}

void CDrawDC::DrawNodeMarker(int32_t x, int32_t y, int32_t kind) {
  plat::Bitmap* strip = TableBitmap(8);
  if (!strip) return;
  // Destination XOR NOT source: the cell's black pixels invert the picture.
  BltBitmap(strip, x - 3, y - 3, 7, 7, kind * 7, 0, 0x990066);
}

void CDrawDC::DrawRectCornerMarkers(const Rect& r) {
  OpenBlitDC();
  DrawNodeMarker(r.left, r.top, 2);
  DrawNodeMarker(r.right, r.bottom, 2);
  DrawNodeMarker(r.left, r.bottom, 2);
  DrawNodeMarker(r.right, r.top, 2);
  CloseBlitDC();
}

void CDrawDC::DrawCentreMarker(const Rect& r) { DrawNodeMarker((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3); }

void CDrawDC::DrawHandleSquare(int32_t x, int32_t y, int32_t r) {
  SaveDC();
  // The handle is drawn opaquely, whatever mode was set before; the null brush leaves the inside
  // untouched, and RestoreDC brings the old state back.
  drawDC->SetROP2(plat::R2_COPYPEN);
  if (const plat::Pen* red = TablePen(2)) drawDC->SelectPen(red);
  drawDC->SelectBrush(plat::GetStockBrush(plat::NULL_BRUSH));
  drawDC->Rectangle(x - r, y - r, x + r + 1, y + r + 1);
  // Larger handles get a white ring one pixel inside the red one.
  if (r > 3) {
    drawDC->SelectPen(plat::GetStockPen(plat::WHITE_PEN));
    drawDC->Rectangle(x - r + 1, y - r + 1, x + r, y + r);
  }
  RestoreDC();
}

void CDrawDC::DrawHandleCircle(int32_t x, int32_t y, int32_t r) {
  SaveDC();
  // In XOR mode the white pen inverts the outline and brush 7 changes the inside by 0x3F per
  // channel. The same call again removes the handle.
  drawDC->SetROP2(plat::R2_XORPEN);
  drawDC->SelectPen(plat::GetStockPen(plat::WHITE_PEN));
  if (const plat::Brush* dark = TableBrush(7)) drawDC->SelectBrush(dark);
  drawDC->Ellipse(x - r, y - r, x + r + 1, y + r + 1);
  RestoreDC();
}

namespace {

// The digits fill cells 0 to 9 and the minus sign cell 10; the text comes from "%i", which yields
// no other characters.
int32_t DigitCell(char c) { return c == '-' ? 10 : c - '0'; }

}  // namespace

void CDrawDC::DrawDigits(int32_t x, int32_t y, int32_t value) {
  plat::Bitmap* strip = TableBitmap(3);
  if (!strip) return;
  // Enough for the longest value, "-2147483648", with its terminator.
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%i", value);
  for (int i = 0; i < n; ++i) BltBitmap(strip, x + 6 * i, y, 6, 8, DigitCell(text[i]) * 6, 0, plat::SRCINVERT);
}

void CDrawDC::DrawSmallNumber(int32_t x, int32_t y, int32_t value, int32_t flags, uint32_t rop) {
  plat::Bitmap* strip = TableBitmap(4);
  if (!strip) return;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%i", value);
  // Flag 1 moves the number left by its whole width, flag 2 by half of it, and both add up. Three
  // digits are 15 wide, so the shifts are 15 and 7. Cells of 4 pixels at a step of 5 leave a
  // one-pixel gap.
  const int32_t start = ((flags & 1) ? x - 5 * n : x) + ((flags & 2) ? -(5 * n / 2) : 0);
  for (int i = 0; i < n; ++i) BltBitmap(strip, start + 5 * i, y, 4, 5, DigitCell(text[i]) * 4, 0, rop);
}

void CDrawDC::PatternHLine(int32_t x1, int32_t x2, int32_t y, uint32_t rop) {
  // PatBlt paints with the selected brush, so the checker goes in first; it stays selected
  // afterwards.
  SelectBrush(TableBrush(4));
  drawDC->PatBlt(x1, y, x2 - x1, 1, rop);
}

void CDrawDC::PatternVLine(int32_t y1, int32_t y2, int32_t x, uint32_t rop) {
  SelectBrush(TableBrush(4));
  drawDC->PatBlt(x, y1, 1, y2 - y1, rop);
}

void CDrawDC::XorCheckerFrame(const Rect& r) {
  SaveDC();
  // A mono pattern brush takes its two colours from the DC. Under XOR black leaves a pixel alone
  // and white inverts it, so every other pixel of the frame changes.
  drawDC->SetTextColor(0x000000);
  drawDC->SetBkColor(0xFFFFFF);
  drawDC->SetROP2(plat::R2_XORPEN);
  if (const plat::Brush* checker = TableBrush(4)) drawDC->SelectBrush(checker);
  // The rectangle's region framed 3 pixels wide and high, through XOR.
  const int32_t w = r.Width(), h = r.Height();
  drawDC->PatBlt(r.left, r.top, w, 3, plat::PATINVERT);
  drawDC->PatBlt(r.left, r.bottom - 3, w, 3, plat::PATINVERT);
  // The sides leave out the 3 rows at top and bottom that are already done: a corner inverted
  // twice would vanish.
  drawDC->PatBlt(r.left, r.top + 3, 3, h - 6, plat::PATINVERT);
  drawDC->PatBlt(r.right - 3, r.top + 3, 3, h - 6, plat::PATINVERT);
  RestoreDC();
}

void CDrawDC::FrameThick(const Rect& r, int32_t t) {
  const plat::Brush black = plat::Brush::Solid(0x000000), right = plat::Brush::Solid(0x000042);
  drawDC->FillRect({r.left, r.top, r.left + t, r.bottom}, &black);
  drawDC->FillRect({r.right - t, r.top, r.right, r.bottom}, &right);
  // The top and bottom bars fit between the side bars, so the right one keeps its own colour in
  // the corners.
  drawDC->FillRect({r.left + t, r.top, r.right - t, r.top + t}, &black);
  drawDC->FillRect({r.left + t, r.bottom - t, r.right - t, r.bottom}, &black);
}

void CDrawDC::FrameRectBrush0(const Rect& r) { FrameRectBrush(r, TableBrush(0)); }
void CDrawDC::FillRectBrush0(const Rect& r) { FillRectBrush(r, TableBrush(0)); }
void CDrawDC::FrameRectFace(const Rect& r) { FrameRectBrush(r, TableBrush(9)); }
void CDrawDC::FillRectFace(const Rect& r) { FillRectBrush(r, TableBrush(9)); }
void CDrawDC::FillRectShadow(const Rect& r) { FillRectBrush(r, TableBrush(10)); }

void CDrawDC::Stroke(const plat::Pen* pen, Point a, Point b, Point c) {
  // Leaves its pen selected; the bevels remember the earlier pen and put it back after their last
  // stroke.
  SelectPen(pen);
  MoveTo(a.x, a.y);
  LineTo(b.x, b.y);
  LineTo(c.x, c.y);
}

void CDrawDC::TwoStrokeBevel(const Rect& r, int32_t firstPen, int32_t secondPen) {
  const plat::Pen* before = currentPen;
  const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  // The first stroke takes the bottom and right edges, the second the top and left. As end points
  // are not drawn, the first runs on to t - 1 to reach the top right pixel. For a 10 x 10 box at
  // 0,0 it goes (0,9), (9,9), (9,-1) and the second (8,0), (0,0), (0,9), so no pixel is painted
  // twice.
  Stroke(TablePen(firstPen), {l, b - 1}, {rr - 1, b - 1}, {rr - 1, t - 1});
  Stroke(TablePen(secondPen), {rr - 2, t}, {l, t}, {l, b - 1});
  if (before) SelectPen(before);
}

// Light comes from the top left: a raised edge has the highlight pen 25 there, and BevelSunken
// puts it at the bottom right instead.
void CDrawDC::BevelRaised(const Rect& r) { TwoStrokeBevel(r, 22, 25); }
void CDrawDC::BevelFlat(const Rect& r) { TwoStrokeBevel(r, 24, 23); }
void CDrawDC::BevelSunken(const Rect& r) { TwoStrokeBevel(r, 25, 24); }

void CDrawDC::BevelRaised2(const Rect& r) {
  const plat::Pen* before = currentPen;
  const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  // This inner stroke also touches the outer left column and top row, and the highlight stroke
  // paints over those pixels later, so the order matters.
  Stroke(TablePen(24), {l, b - 2}, {rr - 2, b - 2}, {rr - 2, t - 1});
  Stroke(TablePen(22), {l, b - 1}, {rr - 1, b - 1}, {rr - 1, t - 1});
  Stroke(TablePen(25), {rr - 2, t}, {l, t}, {l, b - 1});
  Stroke(TablePen(23), {l + 1, b - 3}, {l + 1, t + 1}, {rr - 2, t + 1});
  if (before) SelectPen(before);
}

void CDrawDC::BevelSunken2(const Rect& r) {
  const plat::Pen* before = currentPen;
  const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  Stroke(TablePen(24), {l, b - 1}, {l, t}, {rr - 1, t});
  Stroke(TablePen(22), {l + 1, b - 2}, {l + 1, t + 1}, {rr - 1, t + 1});
  // Has to follow the stroke with pen 22, whose last pixel at the top right it covers.
  Stroke(TablePen(23), {rr - 2, t + 1}, {rr - 2, b - 2}, {l + 1, b - 2});
  Stroke(TablePen(25), {rr - 1, t}, {rr - 1, b - 1}, {l, b - 1});
  if (before) SelectPen(before);
}

void CDrawDC::ButtonRaised(const Rect& r) {
  BevelRaised2(r);
  // The bevel is two pixels thick, so the face starts two pixels in. On a box less than 4 wide or
  // high the inset sides cross, and Ordered swaps them back.
  FillRectBrush(Ordered({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}), TableBrush(9));
}

void CDrawDC::ButtonSunken(const Rect& r) {
  BevelSunken2(r);
  FillRectBrush(Ordered({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}), TableBrush(9));
}
