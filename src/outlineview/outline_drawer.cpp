/*
 * Turns a stored outline into drawing calls. DrawTo walks the segments, transforms their points
 * and calls the front ends of COutlineDrawer, which track the current point, add the offset and
 * pass device coordinates to the virtual hooks. CDirectDrawer implements those hooks with lines
 * and curves on a CDrawDC. Two positions are kept in step: current, without the offset, and pen_,
 * with it. Curves take their start from these positions, so a skipped curve must still move them
 * to its end.
 */
#include "outlineview/outline_drawer.h"

#include <algorithm>

#include "engine/core/rects.h"
#include "engine/outline/segments.h"
#include "outlineview/outline_contour.h"
#include "ui/draw_dc.h"

COutlineDrawer::COutlineDrawer(int32_t offsetX, int32_t offsetY) : offset{offsetX, offsetY} {}

void COutlineDrawer::MoveTo(int32_t x, int32_t y) {
  if (IsCurrent({x, y})) return;
  ForceMoveTo(x, y);
}

void COutlineDrawer::ForceMoveTo(int32_t x, int32_t y) {
  OnMoveTo(x + offset.x, y + offset.y);
  current = {x, y};
}

void COutlineDrawer::LineTo(int32_t x, int32_t y) {
  if (IsCurrent({x, y})) return;
  OnLineTo(x + offset.x, y + offset.y);
  current = {x, y};
}

// There is no current-point test as in LineTo: a curve can end where it began and still enclose an
// area.
void COutlineDrawer::QuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  OnQuadTo(cx + offset.x, cy + offset.y, x + offset.x, y + offset.y);
  current = {x, y};
}

void COutlineDrawer::CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) {
  OnCubicTo(c1x + offset.x, c1y + offset.y, c2x + offset.x, c2y + offset.y, x + offset.x, y + offset.y);
  current = {x, y};
}

void COutlineDrawer::SetClipRect(const plat::Rect& device) {
  // Moves the rectangle into the coordinates of the front ends, so boxes can be compared before
  // the offset is added. With an offset of 10, a device span of 0 to 100 becomes -10 to 90.
  clip = {device.left - offset.x, device.top - offset.y, device.right - offset.x, device.bottom - offset.y};
}

bool COutlineDrawer::IntersectsClip(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  return left < clip.right && top < clip.bottom && (right > clip.left || bottom > clip.top);
}

CDirectDrawer::CDirectDrawer(int32_t offsetX, int32_t offsetY, CDrawDC& dc) : COutlineDrawer(offsetX, offsetY), dc_(dc) {}

void CDirectDrawer::Mark(int32_t x, int32_t y) {
  if (!markPoints) return;
  const int32_t h = dc_.centredDots ? 2 : 1;
  dc_.FillRectDIB(x - h, y - h, x + h, y + h, colour, 40);
}

void CDirectDrawer::OnMoveTo(int32_t x, int32_t y) {
  // Nothing is stroked by a move. The position is kept because the drawing calls below take both
  // ends of a segment.
  pen_ = {x, y};
  Mark(x, y);
}

void CDirectDrawer::OnLineTo(int32_t x, int32_t y) {
  dc_.SubpixelLine(pen_.x, pen_.y, x, y, colour, kSubpixels);
  pen_ = {x, y};
  Mark(x, y);
}

void CDirectDrawer::OnQuadTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  dc_.AAQuadratic(pen_, {cx, cy}, {x, y}, colour, kSubpixels);
  pen_ = {x, y};
  Mark(x, y);
}

void CDirectDrawer::OnCubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y) {
  dc_.AACubic(pen_, {c1x, c1y}, {c2x, c2y}, {x, y}, colour, kSubpixels);
  pen_ = {x, y};
  Mark(x, y);
}

namespace {

// Draws the quadratic when its box meets the clip; otherwise only moves to its end.
void DrawQuad(COutlineDrawer& d, const IPOINT& s, const IPOINT& c, const IPOINT& e) {
  QBEZIER q;
  q.Set(s, c, e);
  const IRECT box = q.Box();
  if (d.IntersectsClip(box.left, box.top, box.right, box.bottom)) d.QuadTo(c.x, c.y, e.x, e.y);
  // QuadTo has already made e the current point, so this move happens only after a skipped curve.
  // s must be the drawer's current point, since QuadTo is not given a start.
  if (!d.IsCurrent({e.x, e.y})) d.ForceMoveTo(e.x, e.y);
}

}  // namespace

void COutlineContour::DrawTo(const plat::Rect& clipRect, double sx, double sy, double slant,
                             COutlineDrawer& drawer) const {
  const int32_t n = PointCount();
  if (n <= 0) return;
  drawer.SetClipRect(clipRect);
  const SPointTransform t{sx, sy, slant};
  IPOINT start{0, 0}, prev{0, 0}, quadStart{0, 0}, quadControl{0, 0};
  // Set while quadStart and quadControl hold a curve whose end is not yet known; the next point or
  // the closing supplies it.
  bool pending = false;
  // One for the move plus one per finished segment. An off-curve point adds nothing until a later
  // point resolves it, so a sub-path of a move and one off-curve point draws nothing.
  int32_t count = 0;
  // A waiting quadratic ends at the start point; otherwise a line is drawn, unless the path is
  // already back there.
  auto close = [&] {
    if (pending)
      DrawQuad(drawer, quadStart, quadControl, start);
    else if (start != prev)
      drawer.LineTo(start.x, start.y);
    pending = false;
  };
  for (int32_t i = 0; i < n;) {
    uint16_t kind = 0;
    IPOINT pts[3];
    i = GetTransformedPoint(i, kind, pts, t);
    const IPOINT P = pts[0];
    switch (kind) {
      case kOutlineMove:
        if (count > 1) close();
        count = 1;
        if (!drawer.IsCurrent({P.x, P.y})) drawer.ForceMoveTo(P.x, P.y);
        start = P;
        pending = false;
        break;
      case kOutlineLine:
        if (pending) {
          DrawQuad(drawer, quadStart, quadControl, P);
          ++count;
        } else {
          if (P != prev) drawer.LineTo(P.x, P.y);
          ++count;
        }
        pending = false;
        break;
      case kOutlineCubic: {
        BEZIER b;
        // Stored order is end, first control, second control, while Set and CubicTo take the end
        // last.
        b.Set(prev, pts[1], pts[2], P);
        const IRECT box = b.EstimateBox();
        if (drawer.IntersectsClip(box.left, box.top, box.right, box.bottom))
          drawer.CubicTo(pts[1].x, pts[1].y, pts[2].x, pts[2].y, P.x, P.y);
        if (!drawer.IsCurrent({P.x, P.y})) drawer.ForceMoveTo(P.x, P.y);
        ++count;
        pending = false;
        break;
      }
      case kOutlineQuad:
        if (pending) {
          // Two off-curve points in a row imply an on-curve point halfway: controls (0,100) and
          // (100,100) give (50,100). That point ends the waiting curve and starts the next. Adding
          // as doubles keeps large coordinates from overflowing.
          const IPOINT m{RoundToInt32((double(P.x) + quadControl.x) * 0.5), RoundToInt32((double(P.y) + quadControl.y) * 0.5)};
          DrawQuad(drawer, quadStart, quadControl, m);
          ++count;
          quadStart = m;
          quadControl = P;
        } else {
          quadStart = prev;
          quadControl = P;
          pending = true;
        }
        break;
      default:
        // Goes to the next segment without reaching the assignment to prev, so a skipped kind
        // disturbs neither the last point nor a waiting curve.
        continue;  // kinds the outline does not draw
    }
    prev = P;
  }
  // No further move follows the last sub-path, so it is closed here.
  if (count >= 2) close();
}
