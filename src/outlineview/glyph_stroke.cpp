// Contour strokes of the glyph painter: one walk over a one-master contour, drawn either with
// the anti-aliased routines on the 32-bit copy or with device pens.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine_prefs.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"

namespace {

// Turns contours into device strokes. Walk reads the nodes once, keeps the contour's state and
// sends each segment to a StrokeTarget; AATarget draws anti-aliased into the 32-bit copy,
// PenTarget with pens on the device context. Begin must come before a contour's segments, because
// it sets the context's position and the line end that Finish closes to. StrokeGlyphAA handles
// whole glyphs: components first, then the glyph's own contours from a slanted one-master copy,
// creating the 32-bit copy if there is none.
constexpr int32_t kSubpixels = 16;
constexpr plat::ColorRef kMarkGrey = 0x808080;

// The values index colours[3] and pens[3], so their order must match the initialisers in both
// target constructors.
enum Ink { kNormal, kAlternative, kOpen };

// What a walk draws with.
struct StrokeTarget {
  virtual ~StrokeTarget() = default;
  virtual void Begin(plat::Point p) = 0;
  virtual void Line(plat::Point a, plat::Point b, Ink ink) = 0;
  virtual void Quad(plat::Point a, plat::Point c, plat::Point b, Ink ink) = 0;
  virtual void Cubic(plat::Point a, plat::Point c1, plat::Point c2, plat::Point b, Ink ink) = 0;
  // The closing segment of a closed contour: the context's pending line.
  virtual void Finish(bool arrow, Ink ink) = 0;
  virtual void QuadArrow(plat::Point c, plat::Point e, Ink ink) = 0;
  virtual void EndDot(plat::Point p, Ink ink) = 0;
};

struct AATarget final : StrokeTarget {
  CDrawDC& dc;
  plat::ColorRef colours[3];
  AATarget(CDrawDC& d, plat::ColorRef c, plat::ColorRef alt, plat::ColorRef open)
      : dc(d), colours{c, alt, open} {}
  // Sets the position fields directly, as nothing is to be drawn yet, and records the contour's
  // start as the line end for Finish.
  void Begin(plat::Point p) override {
    dc.currentX = p.x;
    dc.currentY = p.y;
    dc.SetLineEnd(p.x, p.y);
  }
  void Line(plat::Point a, plat::Point b, Ink ink) override {
    dc.AALineDIB(a.x, a.y, b.x, b.y, colours[ink], 100);
  }
  void Quad(plat::Point a, plat::Point c, plat::Point b, Ink ink) override {
    dc.AAQuadratic(a, c, b, colours[ink], kSubpixels);
  }
  void Cubic(plat::Point a, plat::Point c1, plat::Point c2, plat::Point b, Ink ink) override {
    dc.AACubic(a, c1, c2, b, colours[ink], kSubpixels);
  }
  void Finish(bool arrow, Ink ink) override { dc.FinishLineAA(arrow, false, -1, colours[ink]); }
  void QuadArrow(plat::Point c, plat::Point e, Ink ink) override {
    dc.QuadArrowHeadAA(c.x, c.y, e.x, e.y, 8, true, colours[ink]);
  }
  void EndDot(plat::Point p, Ink ink) override {
    // The dot is given in sixteenths of a pixel: x 10 becomes 160.
    dc.PlotSubpixelDot(p.x * kSubpixels, p.y * kSubpixels, 255, colours[ink], kSubpixels);
  }
};

struct PenTarget final : StrokeTarget {
  CDrawDC& dc;
  const plat::Pen* pens[3];
  PenTarget(CDrawDC& d, const plat::Pen* closed, const plat::Pen* alt, const plat::Pen* open)
      : dc(d), pens{closed, alt, open} {}
  // A null pen leaves the one selected before in use.
  void Use(Ink ink) {
    if (pens[ink]) dc.SelectPen(pens[ink]);
  }
  void Begin(plat::Point p) override {
    dc.MoveTo(p.x, p.y);
    dc.SetLineEnd(p.x, p.y);
  }
  void Line(plat::Point a, plat::Point b, Ink ink) override {
    Use(ink);
    // Segments usually join, so a move is made only when the context stands somewhere other than
    // the segment's start.
    if (dc.currentX != a.x || dc.currentY != a.y) dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
  void Quad(plat::Point a, plat::Point c, plat::Point b, Ink ink) override {
    Use(ink);
    if (dc.currentX != a.x || dc.currentY != a.y) dc.MoveTo(a.x, a.y);
    dc.QuadTo(c.x, c.y, b.x, b.y);
  }
  void Cubic(plat::Point a, plat::Point c1, plat::Point c2, plat::Point b, Ink ink) override {
    Use(ink);
    if (dc.currentX != a.x || dc.currentY != a.y) dc.MoveTo(a.x, a.y);
    dc.CubicTo(c1, c2, b);
  }
  void Finish(bool arrow, Ink ink) override { dc.FinishLine(arrow, false, -1, pens[ink]); }
  void QuadArrow(plat::Point c, plat::Point e, Ink ink) override {
    Use(ink);
    dc.QuadArrowHead(c.x, c.y, e.x, e.y, 8, true);
  }
  // End dots exist only in the anti-aliased drawing; the empty body lets Walk call it for either
  // target.
  void EndDot(plat::Point, Ink) override {}
};

// Draws a diagonal cross reaching 4 pixels each way. The onCopy flag must agree with the target in
// use, since it decides between the 32-bit copy and the device context.
void XMark(CDrawDC& dc, plat::Point p, bool onCopy) {
  const int32_t h = 4;
  if (onCopy) {
    dc.AALineDIB(p.x - h, p.y - h, p.x + h, p.y + h, kMarkGrey, 100);
    dc.AALineDIB(p.x - h, p.y + h, p.x + h, p.y - h, kMarkGrey, 100);
  } else {
    dc.AALine(p.x - h, p.y - h, p.x + h, p.y + h, kMarkGrey, 100);
    dc.AALine(p.x - h, p.y + h, p.x + h, p.y - h, kMarkGrey, 100);
  }
}

// Walks the contour node by node; see CGlyphPainter::StrokeContourAA.
void Walk(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& c, StrokeTarget& target, bool onCopy) {
  const int32_t n = c.NodeCount();
  if (n <= 0) return;
  const uint32_t flags = view.flags;
  // StrokeGlyphAA sets this bit on the views of component parts.
  const bool component = flags & 0x08000000u;
  const bool openInk = EnginePrefs().openContoursApart != 0;
  auto at = [&](int32_t i, int32_t j) { return painter::ToPoint(painter::MappedPoint(view, c, i, j)); };
  auto header = [&](int32_t i) { return NODE::Header(c.GetNode(i)); };

  // A start of -1 means no contour is under way. The first move node relies on it, as close() then
  // returns at once.
  int32_t start = -1;
  bool open = false;
  plat::Point startPoint{0, 0}, cur{0, 0};
  int32_t segments = 0;
  std::vector<plat::Point> run;  // pending off-curve points
  Ink runInk = kNormal;

  // The ink of the segment that ends at node i. It counts as selected only if both its end nodes
  // are, and selection takes precedence over the open contour's ink.
  auto inkOf = [&](int32_t i) {
    const int32_t prev = c.PreviousInContour(i);
    if ((flags & 0x10) && (header(i) & NODE_SELECTED) && prev >= 0 && (header(prev) & NODE_SELECTED))
      return kAlternative;
    return open && openInk ? kOpen : kNormal;
  };
  // Between two neighbouring off-curve points lies an implied on-curve point halfway, as in
  // TrueType outlines. Controls (0, 10) and (10, 20) give a first curve ending at (5, 15) and a
  // second from there to end.
  auto flushRun = [&](plat::Point end, bool arrow) {
    for (size_t k = 0; k < run.size(); ++k) {
      const plat::Point to = k + 1 < run.size()
                                 ? plat::Point{(run[k].x + run[k + 1].x) / 2, (run[k].y + run[k + 1].y) / 2}
                                 : end;
      target.Quad(cur, run[k], to, runInk);
      if (arrow && k + 1 == run.size()) target.QuadArrow(run[k], to, runInk);
      cur = to;
      ++segments;
    }
    run.clear();
  };
  // Pending curves go first, so that cur is the true end of the contour before the dot and marks
  // are placed there. The argument is the contour's last node, used for the box below.
  auto close = [&](int32_t last) {
    if (start < 0) return;
    const bool arrow = flags & 0x40;
    if (!run.empty()) {
      // A closed contour curves back to its start, which also closes it, so Finish is not called.
      // An open one stops at its last control point.
      flushRun(open ? run.back() : startPoint, arrow && !open);
    } else if (!open) {
      if (component) {
        // Component parts draw the closing line themselves, without an arrow. A contour with a
        // single segment is skipped, as the line would only run back between the same two points.
        if (segments > 1 && cur != startPoint) target.Line(cur, startPoint, inkOf(start));
      } else {
        target.Finish(arrow, inkOf(start));
      }
    }
    if (open) target.EndDot(cur, open && openInk ? kOpen : kNormal);
    if ((flags & 0x10000000u) && open) {
      XMark(dc, startPoint, onCopy);
      XMark(dc, cur, onCopy);
    }
    if ((flags & 0x20000000u) && !component) {
      // The contour's device box, controls included.
      int32_t x0 = startPoint.x, x1 = startPoint.x, y0 = startPoint.y, y1 = startPoint.y;
      for (int32_t i = start; i <= last; ++i)
        for (int32_t j = 0; j < NODE::PointCount(c.GetNode(i)); ++j) {
          const plat::Point p = at(i, j);
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
      // Contours up to 32 pixels wide or high get no start mark; both sides must be at least 33.
      // There must also be a second node to take the direction from.
      if (x1 - x0 > 32 && y1 - y0 > 32 && start + 1 <= last) {
        const int32_t k = start + 1;
        // A curve leaves its start towards its first control point, other nodes towards their own
        // point.
        const plat::Point towards = NODE::Kind(c.GetNode(k)) == NODE_CURVE ? at(k, 1) : at(k, 0);
        const double dx = towards.x - startPoint.x, dy = towards.y - startPoint.y, len = std::hypot(dx, dy);
        // If both points fall on the same pixel there is no direction, and the division below
        // would be by zero.
        if (len > 0) {
          const double ux = dx / len, uy = dy / len;
          const plat::ColorRef mark = static_cast<plat::ColorRef>(PainterPen27Colour()) & 0xFFFFFF;
          const auto r = [](double v) { return static_cast<int32_t>(std::lround(v)); };
          // A tick across the direction of travel. For a start at (100, 100) heading right it runs
          // from (100, 104) to (100, 96), and the arrow then goes to (108, 100).
          dc.AALineDIB(startPoint.x - r(uy * 4), startPoint.y + r(ux * 4), startPoint.x + r(uy * 4),
                       startPoint.y - r(ux * 4), mark, 100);
          // The arrow routine takes only an end point and starts from the context's current
          // position, so that is set by hand.
          dc.currentX = startPoint.x;
          dc.currentY = startPoint.y;
          dc.AALineToWithArrowDIB(startPoint.x + r(ux * 8), startPoint.y + r(uy * 8), 5, mark);
        }
      }
    }
    start = -1;
  };

  for (int32_t i = 0; i < n; ++i) {
    const uint8_t kind = NODE::Kind(c.GetNode(i));
    const plat::Point p = at(i, 0);
    if (kind == NODE_MOVE) {
      close(i - 1);
      start = i;
      open = header(i) & NODE_OPEN;
      startPoint = cur = p;
      segments = 0;
      run.clear();
      target.Begin(p);
      continue;
    }
    if (start < 0) {
      // Nodes before any move start a contour of their own.
      start = i;
      open = false;
      startPoint = cur = p;
      segments = 0;
      target.Begin(p);
      continue;
    }
    if (kind == NODE_OFFCURVE || kind == NODE_OFFCURVE_START) {
      // The first off-curve point decides the ink of the whole run, whatever the later ones are.
      if (run.empty()) runInk = inkOf(i);
      run.push_back(p);
      continue;
    }
    if (kind == NODE_CURVE) {
      // No on-curve point ends this run, so it stops at its last control, and the cubic starts
      // from there.
      if (!run.empty()) flushRun(run.back(), false);
      target.Cubic(cur, at(i, 1), at(i, 2), p, inkOf(i));
    } else {
      if (!run.empty()) {
        // The node is the end point of the run, not of a line. flushRun has already advanced cur
        // and the segment count, hence the continue.
        flushRun(p, false);
        continue;
      }
      target.Line(cur, p, inkOf(i));
    }
    cur = p;
    ++segments;
  }
  // No move node follows the last contour, so it has to be closed here.
  close(n - 1);
}

}  // namespace

// Needs the 32-bit copy to exist in dc already; StrokeGlyphAA sees to that before calling.
void CGlyphPainter::StrokeContourAA(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& contour,
                                    plat::ColorRef colour, plat::ColorRef alternative,
                                    plat::ColorRef openColour) {
  AATarget target(dc, colour, alternative, openColour);
  Walk(view, dc, contour, target, true);
}

// Open contours get the third pen only while the openContoursApart preference is on; otherwise
// they use the same pen as closed ones.
void CGlyphPainter::StrokeContour(const MASTERVIEW& view, CDrawDC& dc, const CONTOUR& contour,
                                  const plat::Pen* pen, const plat::Pen* alternative,
                                  const plat::Pen* given) {
  // Closed contours take the given pen (the null pen of a preview), open ones the stroke pen.
  PenTarget target(dc, given ? given : pen, alternative, pen);
  Walk(view, dc, contour, target, false);
}

void CGlyphPainter::StrokeGlyphAA(const MASTERVIEW& view, CDrawDC& dc, const plat::Pen* pen,
                                  const GLYPHARRAY* glyphs, double slantFactor) {
  if (!glyph || !dc.drawDC) return;
  if (glyph->ComponentCount() > 0 && glyphs) {
    for (int32_t k = 0; k < glyph->ComponentCount(); ++k) {
      std::unique_ptr<GLYPH> part(glyph->Component(k)->BuildGlyph(glyphs));
      if (!part) continue;
      MASTERVIEW child = view;
      // The parent's flags are not inherited except for the bit that marks open ends, so parts
      // show no selection ink, arrows or start marks.
      child.flags = (view.flags & 0x10000000u) | 0x08000000u;
      CGlyphPainter childPainter;
      childPainter.glyph = part.get();
      childPainter.masterCount = part->Masters();
      // Passing null for the glyph array stops the descent: a part's own components are not
      // visited.
      childPainter.StrokeGlyphAA(child, dc, pen ? pen : painter::Pen(12), nullptr, slantFactor);
    }
  }
  const std::unique_ptr<CONTOUR> slanted = painter::SlantedCopy(*glyph, view, slantFactor);
  const plat::ColorRef outline = static_cast<plat::ColorRef>(PainterOutlineColour()) & 0xFFFFFF;
  plat::ColorRef colour = pen ? pen->Color() : outline;
  if (view.flags & 0x100) {
    const int32_t m = painter::ShownMaster(view, *glyph);
    const bool whole = view.weights && m >= 0 && m < view.weights->count && view.weights->x[m] == 1.0;
    colour = !painter::IsBlendedInstance(*glyph) && !whole ? outline : 0x808080;
  }
  // Only the call that made the copy writes it back and frees it; a caller's copy is left in
  // place. It is taken after the components are drawn, so their pixels are in it and survive the
  // write back.
  const bool made = !dc.dibBits;
  if (made && !dc.CopyBufferToDIB()) return;
  StrokeContourAA(view, dc, *slanted, colour, 0x0000FF, outline);
  if (made) {
    dc.CopyDIBToBuffer();
    dc.FreeDIBBits();
  }
}
