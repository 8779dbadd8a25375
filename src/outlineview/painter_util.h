// Helpers the glyph painter's files share: table lookups, the slanted one-master copy of an
// outline, and the guards that undo a drawing context's state on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/glyph/glyph_hints.h"
#include "engine/glyph/named_points.h"
#include "engine/outline/contour.h"
#include "engine/outline/master_view.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

namespace painter {

inline const plat::Pen* Pen(int32_t i) { return GdiResources() ? GdiResources()->Pen(i) : nullptr; }
inline plat::Bitmap* Bitmap(int32_t i) { return GdiResources() ? GdiResources()->Bitmap(i) : nullptr; }
inline const plat::Font* Font(int32_t i) { return GdiResources() ? GdiResources()->Font(i) : nullptr; }

// The view's master when the outline has it, else the blend.
inline int32_t ShownMaster(const MASTERVIEW& view, const CONTOUR& outline) {
  return view.master >= 0 && view.master < outline.Masters() ? view.master : -1;
}

// A one-master outline of the view's master (or blend), every point slanted, in glyph units.
std::unique_ptr<CONTOUR> SlantedCopy(const CONTOUR& outline, const MASTERVIEW& view, double slant);

// The mapped point j of node i of a one-master outline.
inline PACKEDPOINT MappedPoint(const MASTERVIEW& view, const CONTOUR& c, int32_t i, int32_t j) {
  return view.Map(NODE::Point(c.GetNode(i), 1, j, 0));
}
inline plat::Point ToPoint(PACKEDPOINT p) { return {p.x, p.y}; }

// SaveDC with the blit DC open, undone however the scope is left.
class DcScope {
public:
  explicit DcScope(CDrawDC& dc, bool blit = true)
      : dc_(dc),
        blit_(blit && !dc.blitDC),
        pen_(dc.currentPen),
        brush_(dc.currentBrush),
        font_(dc.currentFont) {
    dc_.SaveDC();
    if (blit_) dc_.OpenBlitDC();
  }
  ~DcScope() {
    if (blit_) dc_.CloseBlitDC();
    dc_.RestoreDC();
    // Pens made for one pass die with it; the context must not remember them.
    dc_.currentPen = pen_;
    dc_.currentBrush = brush_;
    dc_.currentFont = font_;
  }
  DcScope(const DcScope&) = delete;
  DcScope& operator=(const DcScope&) = delete;

private:
  CDrawDC& dc_;
  bool blit_;
  const plat::Pen* pen_;
  const plat::Brush* brush_;
  const plat::Font* font_;
};

// The view's stem among per-master stems, or their blend.
STEM ShownStem(const MASTERVIEW& view, const STEM* perMaster, int32_t masters);
// The guide's pair for the view's master, or the blend of the record's masters.
GUIDE ShownGuide(const MASTERVIEW& view, const GUIDE* perMaster, int32_t masters);
// The device area in glyph units, the box the guides' ends are taken at.
BOUNDS GuideBox(const MASTERVIEW& view, const plat::Rect& area);
// A named point's position for the view's master, or the blend.
IPOINT NamedPointAt(const MASTERVIEW& view, const NAMEDPOINT& point, int32_t masters);

// Walks nodes from..to of a one-master outline as device segments for a target with Move(p,
// open), Line(p), Cubic(c1, c2, p), Quad(control, end, closing) and Close(start, open). Runs
// of off-curve points become quadratic pieces through their midpoints; a pending run closes
// on the contour's start (an open contour's on its last point), otherwise the target closes
// the contour itself. A contour ends at the next move, and after `to` when closeLast is set.
// `at(i, j)` gives point j of node i on the device; start and open describe the contour that
// node `from` continues when it is not a move.
template <class At, class Target>
void WalkSegments(const CONTOUR& c, int32_t from, int32_t to, bool closeLast, plat::Point start, bool open, At at,
                  Target& target) {
  std::vector<plat::Point> run;
  auto flush = [&](plat::Point end, bool closing) {
    for (size_t k = 0; k < run.size(); ++k) {
      const bool last = k + 1 == run.size();
      const plat::Point to = last ? end : plat::Point{(run[k].x + run[k + 1].x) / 2, (run[k].y + run[k + 1].y) / 2};
      target.Quad(run[k], to, closing && last);
    }
    run.clear();
  };
  auto close = [&] {
    if (!run.empty())
      flush(open ? run.back() : start, !open);
    else
      target.Close(start, open);
  };
  for (int32_t i = from; i <= to; ++i) {
    const plat::Point p = at(i, 0);
    switch (NODE::Kind(c.GetNode(i))) {
      case NODE_MOVE:
        if (i > from) close();
        run.clear();
        open = NODE::Header(c.GetNode(i)) & NODE_OPEN;
        start = p;
        target.Move(p, open);
        break;
      case NODE_OFFCURVE:
      case NODE_OFFCURVE_START:
        run.push_back(p);
        break;
      case NODE_CURVE:
        if (!run.empty()) flush(run.back(), false);
        target.Cubic(at(i, 1), at(i, 2), p);
        break;
      default:
        if (!run.empty())
          flush(p, false);
        else
          target.Line(p);
        break;
    }
  }
  if (closeLast) close();
}

// True when the glyph holds a blended instance compatible with its outline.
bool IsBlendedInstance(const GLYPH& glyph);

}  // namespace painter
