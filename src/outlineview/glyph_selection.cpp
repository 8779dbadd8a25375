// The selected item of a glyph drawn over the outline, a stretch of the outline in a pen of
// its own, and the caption of a segment's end.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/glyph/glyph_guides.h"
#include "engine/outline/master_view.h"
#include "outlinefont/font/font.h"
#include "outlineview/glyph_painter.h"
#include "outlineview/painter_util.h"

using painter::DcScope;

namespace {

// Draws the selected item of a glyph, choosing the figure by the glyph's selectedKind. Point-like
// items get a square or round handle straight away, stems and links are reduced to one shown stem
// and passed to DrawStemHighlight, and guides, segment middles and font metrics share the XOR code
// at the end of DrawSelection. The XOR figures vanish only when repeated with the same view and
// area. DrawSelectedSegment instead strokes a range of nodes by handing its Stretch sink to the
// shared segment walker, and DrawSegmentCaption puts a caption where a segment ends.
constexpr int32_t kHighlightNode = 1, kHGuide = 2, kVGuide = 3, kHHint = 4, kVHint = 5, kHLink = 12, kVLink = 13,
                  kSegmentEnd = 17, kSegmentMiddle = 18, kNamedPoint = 19, kFontMetric = 23;

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// The font-wide vertical value a metric selection names, for one master.
int32_t FontMetric(const FONT& font, int32_t index, int32_t master) {
  // The master is not checked here; DrawSelection tests it against kMasterCapacity before the
  // call.
  const MASTERINFO& m = font.masterInfo[master];
  switch (index) {
    case 0: return font.editorValue;
    case 2: return m.ascender;
    case 3: return m.descender;
    case 4: return m.xHeight;
    case 5: return m.capHeight;
    // Index 1 and any index not listed give 0, so the metric line then falls on glyph y 0.
    default: return 0;
  }
}

}  // namespace

// Handles and stems are finished inside the switch and return from there; guides, segment middles
// and metrics break out of it to the XOR code. A kind that is not listed draws nothing.
void CGlyphPainter::DrawSelection(const MASTERVIEW& view, CDrawDC& dc, const plat::Rect& area, const FONT* font) {
  if (!glyph || !dc.drawDC) return;
  const int32_t kind = glyph->selectedKind, index = glyph->selectedItem;
  const int32_t nodes = glyph->NodeCount();
  switch (kind) {
    case kHighlightNode: {
      if (index < 0 || index >= nodes) return;
      // Leaves room for three points per master, as a curve node carries its end point and two
      // controls. Only pts[0], the node's own point, is used.
      PACKEDPOINT pts[kMasterCapacity * 3];
      if (GetNodePoints(glyph->GetNode(index), pts, glyph->Masters(), view.master, view.weights) <= 0) return;
      const PACKEDPOINT p = view.Map(pts[0]);
      dc.DrawHandleSquare(p.x, p.y, 4);
      return;
    }
    case kSegmentEnd: {
      if (index < 0 || index >= nodes) return;
      PACKEDPOINT at{};
      // Parameter 1.0 is the end of the segment; no normal is needed for a square handle.
      glyph->EvaluateSegment(&at, view, index, glyph->selectedPart, 1.0, nullptr);
      const PACKEDPOINT p = view.Map(at);
      dc.DrawHandleSquare(p.x, p.y, 4);
      return;
    }
    case kNamedPoint: {
      if (!glyph->namedPoints || index < 0 || index >= glyph->namedPoints->Count()) return;
      const IPOINT at = painter::NamedPointAt(view, *glyph->namedPoints->Point(index), glyph->Masters());
      dc.DrawHandleCircle(view.MapX(at.x), view.MapY(at.y), 7);
      return;
    }
    case kHHint:
    case kVHint:
    case kHLink:
    case kVLink: {
      if (!glyph->hints) return;
      const GLYPHHINTS& hints = *glyph->hints;
      const int32_t direction = kind == kHHint || kind == kHLink ? kHorizontal : kVertical;
      // At least 1, because the stem count is divided by it. The stems lie flat, one entry per
      // master: 6 entries with 2 masters are 3 hints, so 2 is the highest valid index.
      const int32_t masters = std::max(1, hints.Masters());
      STEM perMaster[kMasterCapacity] = {};
      if (kind == kHHint || kind == kVHint) {
        if (index >= hints.Stems(direction).Count() / masters) return;
        // A negative index is valid for hints, unlike for links: each master then takes the list's
        // Fill() stem.
        if (index < 0)
          std::fill(perMaster, perMaster + masters, hints.Stems(direction).Fill());
        else
          std::copy_n(hints.Stem(direction, index), masters, perMaster);
      } else {
        // A link holds no stem of its own; GetStem works one out per master from the glyph, and
        // nothing is drawn when it cannot.
        if (index < 0 || index >= hints.LinkCount(direction)) return;
        if (!hints.Links(direction)->Data()[index].GetStem(glyph, perMaster, direction)) return;
      }
      // ShownStem must get the count perMaster was filled for: the hint table's masters for a
      // hint, the glyph's for a link.
      const int32_t stemMasters = kind == kHHint || kind == kVHint ? masters : glyph->Masters();
      int32_t a = 0, b = 0;
      view.MapStem(painter::ShownStem(view, perMaster, stemMasters), &a, &b, direction);
      DrawStemHighlight(view, dc, direction, a, b, area);
      return;
    }
    case kHGuide:
    case kVGuide:
    case kSegmentMiddle:
    case kFontMetric:
      break;
    default:
      return;
  }

  // The XOR figures: drawn again they take themselves away.
  DcScope scope(dc, false);
  if (const plat::Pen* p7 = painter::Pen(7)) dc.SelectPen(p7);
  dc.SetROP2(plat::R2_XORPEN);
  if (kind == kHGuide || kind == kVGuide) {
    const int32_t type = kind == kHGuide ? 1 : 2;
    const GLYPHGUIDES* guides = glyph->guides.get();
    // Guides are stored like stems, one entry per master, so the same lower limit of 1 protects
    // the division below.
    const int32_t masters = guides ? std::max(1, guides->Masters()) : 1;
    if (!guides || index < 0 || index >= guides->Guides(type).Count() / masters) return;
    const GUIDE g = painter::ShownGuide(view, guides->Guide(type, index), masters);
    const BOUNDS box = painter::GuideBox(view, area);
    int32_t first = 0, second = 0;
    if (type == 1) {
      view.MapHorizontalGuide(&first, &second, g, box);
      // One line on each side leaves the guide's own pixels untouched: a guide at y 100 gets lines
      // at 99 and 101. The two ends are mapped separately, so a slanted guide keeps its slope.
      for (int32_t d : {-1, 1}) {
        dc.MoveTo(area.left, first + d);
        dc.LineTo(area.right, second + d);
      }
    } else {
      view.MapVerticalGuide(&first, &second, g, box);
      for (int32_t d : {-1, 1}) {
        // For a vertical guide the first value belongs to the bottom of the area and the second to
        // the top.
        dc.MoveTo(first + d, area.bottom);
        dc.LineTo(second + d, area.top);
      }
    }
  } else if (kind == kSegmentMiddle) {
    if (index < 0 || index >= nodes) return;
    PACKEDPOINT at{};
    DPOINT normal{};
    glyph->EvaluateSegment(&at, view, index, 0, 0.5, &normal);
    const PACKEDPOINT p = view.Map(at);
    // The tangent from the normal (turned back a quarter), y flipped for the device.
    const DPOINT t{-normal.y, -normal.x};
    // This comes out as the normal itself with y flipped: normal (0, 1) gives t (-1, 0) and n (0,
    // -1), which points up on the device.
    const DPOINT n{-t.y, t.x};
    // Two short strokes across the segment, 2 pixels to either side of its middle and reaching 7
    // pixels each way. With a middle at (100, 50) and normal (0, 1) they stand at x 98 and 102,
    // from y 43 to 57.
    for (int32_t s : {2, -2}) {
      dc.MoveTo(p.x + Round(s * t.x + 7 * n.x), p.y + Round(s * t.y + 7 * n.y));
      dc.LineTo(p.x + Round(s * t.x - 7 * n.x), p.y + Round(s * t.y - 7 * n.y));
    }
  } else {
    // The metric values are kept per master, so a view whose master index is out of range has no
    // line to show.
    if (!font || view.master < 0 || view.master >= kMasterCapacity) return;
    const int32_t y = view.MapY(FontMetric(*font, index, view.master));
    dc.HLine(area.left, area.right, y - 1);
    dc.HLine(area.left, area.right, y + 1);
  }
}

// Takes device coordinates across the stem, in either order: y values for kind 1, x values for
// kind 2. For a = 50 and b = 40, lo is 40 and hi 51, so the edge lines fall at 39 and 51, one
// pixel outside the stem, and the hatched band starts at 41.
void CGlyphPainter::DrawStemHighlight(const MASTERVIEW&, CDrawDC& dc, int32_t kind, int32_t a, int32_t b,
                                      const plat::Rect& area) {
  if (!glyph || !dc.drawDC || (kind != 1 && kind != 2)) return;
  DcScope scope(dc, false);
  if (const plat::Brush* hatch = GdiResources() ? GdiResources()->Brush(8) : nullptr) dc.SelectBrush(hatch);
  if (const plat::Pen* p7 = painter::Pen(7)) dc.SelectPen(p7);
  dc.SetTextColors(0x000000, 0xFFFFFF);
  dc.SetBkMode(plat::TRANSPARENT);
  dc.SetROP2(plat::R2_XORPEN);
  const int32_t lo = std::min(a, b), hi = std::max(a, b) + 1;
  plat::Rect band{area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
  if (kind == 1) {
    dc.HLine(area.left, area.right, lo - 1);
    dc.HLine(area.left, area.right, hi);
    band.top = lo + 1;
    band.bottom = hi;
  } else {
    dc.VLine(area.bottom, area.top, lo - 1);
    dc.VLine(area.bottom, area.top, hi);
    band.left = lo + 1;
    band.right = hi;
  }
  // The pen may go only after the edge lines are drawn. With pen 7 still selected the rectangle
  // would XOR a border of its own around the band.
  dc.SelectPen(plat::GetStockPen(plat::NULL_PEN));
  dc.Rectangle(band);
}

// Strokes the nodes from .. to, both included. A range running past the last node is cut there,
// but a start outside the glyph draws nothing. A null pen selects pen 16.
void CGlyphPainter::DrawSelectedSegment(const MASTERVIEW& view, CDrawDC& dc, int32_t from, int32_t to, int32_t dx,
                                        int32_t dy, const plat::Pen* pen) {
  if (!glyph || !dc.drawDC) return;
  const int32_t n = glyph->NodeCount();
  if (from < 0 || from >= n || to < from) return;
  to = std::min(to, n - 1);
  DcScope scope(dc, false);
  if (const plat::Pen* p = pen ? pen : painter::Pen(16)) dc.SelectPen(p);
  const std::unique_ptr<CONTOUR> c = painter::SlantedCopy(*glyph, view, 0.0);
  // The copy already holds just the shown master, so the view that maps it must name master 0 and
  // carry no weights.
  MASTERVIEW one = view;
  one.master = 0;
  one.weights = nullptr;
  auto at = [&](int32_t i, int32_t j) {
    const PACKEDPOINT p = painter::MappedPoint(one, *c, i, j);
    // The shift is added after mapping, so dx and dy are device pixels whatever the zoom.
    return plat::Point{p.x + dx, p.y + dy};
  };
  const auto kindOf = [&](int32_t i) { return NODE::Kind(c->GetNode(i)); };
  // The stretch drawn: closing lines go back to the line end.
  struct Stretch {
    CDrawDC& dc;
    bool arrows;
    void Move(plat::Point p, bool) {
      dc.SetLineEnd(p.x, p.y);
      dc.MoveTo(p.x, p.y);
    }
    void Line(plat::Point p) { dc.LineTo(p.x, p.y); }
    void Cubic(plat::Point c1, plat::Point c2, plat::Point p) { dc.CubicTo(c1, c2, p); }
    void Quad(plat::Point control, plat::Point end, bool closing) {
      // QuadTo moves the current position to the end, but the arrow head is drawn with the curve's
      // start as current position. So the start is saved, restored for the head, and the end set
      // again for the next segment.
      const plat::Point from{dc.currentX, dc.currentY};
      dc.QuadTo(control.x, control.y, end.x, end.y);
      if (!closing || !arrows) return;
      dc.MoveTo(from.x, from.y);
      dc.QuadArrowHead(control.x, control.y, end.x, end.y, 8, true);
      dc.MoveTo(end.x, end.y);
    }
    void Close(plat::Point, bool open) {
      if (!open) dc.LineTo(dc.lineEndX, dc.lineEndY);
    }
  } stretch{dc, (view.flags & 0x40) != 0};
  plat::Point start{0, 0};
  bool open = false;
  // A stretch that begins inside a contour meets no move node, so its state is set by hand. With
  // the move at node 4 and from = 6, drawing starts at node 5's point while a closing line still
  // returns to node 4's.
  if (kindOf(from) != NODE_MOVE) {
    const int32_t first = c->FindContourStart(from);
    start = at(first, 0);
    const plat::Point before = at(from - 1, 0);
    dc.SetLineEnd(start.x, start.y);
    dc.MoveTo(before.x, before.y);
    open = NODE::Header(c->GetNode(first)) & NODE_OPEN;
  } else {
    dc.SetLineEnd(0, 0);
  }
  // The contour is closed only if the stretch reaches its last node. The test for the glyph's last
  // node comes first and keeps to + 1 in range.
  const bool closeLast = to == n - 1 || kindOf(to + 1) == NODE_MOVE;
  painter::WalkSegments(*c, from, to, closeLast, start, open, at, stretch);
}

// The mode selects the part of the segment to evaluate; parameter 1.0 puts the caption at its end.
void CGlyphPainter::DrawSegmentCaption(const MASTERVIEW& view, CDrawDC& dc, int32_t node, int32_t mode,
                                       plat::ColorRef colour) {
  if (!glyph || node < 0 || node >= glyph->NodeCount()) return;
  PACKEDPOINT at{};
  glyph->EvaluateSegment(&at, view, node, mode, 1.0, nullptr);
  DrawPointCaption(view, dc, at, colour);
}
