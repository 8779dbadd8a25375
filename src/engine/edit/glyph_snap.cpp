// Snapping a point being placed or dragged in a glyph onto what lies near it on the screen.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Outlines with this many nodes are not searched.
constexpr int32_t kMaxSnapNodes = 500;

// One side is widened to 64 bits first, so the difference of two extreme coordinates cannot
// overflow.
bool Near(int32_t a, int32_t b, int32_t tolerance) { return std::abs(int64_t{a} - b) <= tolerance; }

// The point of the outline's segment near the screen point, through a scratch glyph.
bool SnapToOutline(const CONTOUR& outline, const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT screen,
                   PACKEDPOINT* point) {
  // The hit test and its current-node state belong to GLYPH, so a plain contour is copied into one
  // first. Option 2 asks for segments without the node pass.
  GLYPH scratch(outline.Masters());
  scratch.Copy(&outline);
  int32_t part = 0;
  double t = 1.0;
  const int32_t hit = scratch.HitTest(view, tolerance, screen, 2, &part, &t, -1);
  if (hit < 0) return false;
  scratch.EvaluateSegment(point, view, hit, part, t, nullptr);
  return true;
}

}  // namespace

// The stages run in a fixed order and each starts from the point the earlier ones left, so a later
// snap overrides an earlier one. The outcome is in *point alone; the return value is 0 in every
// case.
int32_t GLYPH::SnapPoint(MASTERVIEW& view, int32_t tolerance, int32_t options, PACKEDPOINT* point,
                         const GLYPHGUIDES* extraGuides, const CONTOUR* background,
                         const GROWARRAY<PACKEDPOINT>* points) {
  if (!point) return 0;
  // A blend view has a negative master; the stages that need one master's data then use master 0.
  const int32_t master = view.master >= 0 && view.master < masters ? view.master : 0;
  // A snap needs both the caller's option bit and the view's own flag.
  auto allowed = [&](int32_t option, uint32_t flag) { return (options & option) && (view.flags & flag); };
  PACKEDPOINT screen = view.Map(*point);
  // The screen position has to be remapped after a stage changes *point, or the next stage would
  // measure from the old place.
  auto moved = [&] { screen = view.Map(*point); };

  if (allowed(0x8, 0x80000) && view.gridStep.x != 0 && view.gridStep.y != 0) {
    const int32_t gx = view.gridStep.x, gy = view.gridStep.y;
    // Rounds to the nearest multiple of the step: with a step of 10, 47 becomes 4.7, then 5, then
    // 50. The test for zero steps above protects the division.
    const int32_t x = RoundToInt32(double(point->x) / gx) * gx;
    const int32_t y = RoundToInt32(double(point->y) / gy) * gy;
    const PACKEDPOINT grid = view.Map({Wrap16(x), Wrap16(y)});
    // The axes are judged separately, so a point near only a vertical grid line changes x and
    // keeps its y.
    if (Near(grid.x, screen.x, tolerance)) point->x = Wrap16(x);
    if (Near(grid.y, screen.y, tolerance)) point->y = Wrap16(y);
    moved();
  }
  if (allowed(0x20, 0x800)) {
    const int32_t lines = MetricLinesNear(view, tolerance, screen, false);
    const PACKEDPOINT advance = GetAdvance(view.master, view.weights);
    // When several lines of one axis are reported, the later assignment wins, so the advance beats
    // 0 in x.
    if (lines & 1) point->x = 0;
    if (lines & 2) point->x = advance.x;
    if (lines & 4) point->y = 0;
    if (lines & 8) point->y = advance.y;
    if (lines & 0x10) point->y = vertical[master];
    moved();
  }
  if (allowed(0x40, 0x2000) && background && background->NodeCount() < kMaxSnapNodes) {
    MASTERVIEW first(0, nullptr, view.flags, view.placement);
    if (SnapToOutline(*background, first, tolerance, screen, point)) moved();
  }
  if (allowed(0x4, 0x100000) && layer && layer->NodeCount() < kMaxSnapNodes) {
    // The layer may have fewer masters: master 3 over a two-master layer shows its master 1, while
    // a blend's -1 passes through.
    MASTERVIEW shown(std::min(view.master, layer->Masters() - 1), view.weights, view.flags, view.placement);
    if (SnapToOutline(*layer, shown, tolerance, screen, point)) moved();
  }
  if (allowed(0x1, 0x10000) && hints && master < hints->Masters()) {
    // Horizontal stems set y and vertical ones set x. The screen position is not remapped until
    // both types are done, so they are measured from the same place.
    for (int32_t type : {kHorizontal, kVertical}) {
      auto take = [&](const STEM& stem) {
        const int32_t edge = view.StemEdgeHit(stem, screen, type, tolerance);
        if (edge < 0) return false;
        const int16_t value = edge == 0 ? stem.position : Wrap16(stem.Edge());
        (type == kHorizontal ? point->y : point->x) = value;
        return true;
      };
      // The first stem in reach ends this loop, but the links are still tried and a link in reach
      // replaces the stem's value.
      for (int32_t i = 0; i < hints->Stems(type).Count(); ++i)
        if (take(hints->Stem(type, i)[master])) break;
      for (int32_t i = 0; i < hints->LinkCount(type); ++i) {
        const NODEPAIR& link = hints->Links(type)->Data()[i];
        STEM stem;
        if (points) {
          // Link ends index the supplied list here. A negative second end is allowed and passed on
          // as null; a negative first end skips the link.
          if (link.first < 0 || link.first >= points->Count() || link.second >= points->Count()) continue;
          const PACKEDPOINT* b = link.second >= 0 ? points->Data() + link.second : nullptr;
          stem = link.StemOf(points->Data()[link.first], b, type);
        } else {
          STEM perMaster[kMasterCapacity];
          if (!link.GetStem(this, perMaster, type)) continue;
          stem = perMaster[master];
        }
        if (take(stem)) break;
      }
    }
    moved();
  }
  if (allowed(0x2, 0x40000)) {
    for (int32_t type : {kHorizontal, kVertical}) {
      int32_t position = 0;
      // The glyph's own guides come first; the extra ones are asked only when none of those is
      // hit.
      bool found = guides && guides->HitGuide(view, tolerance, screen, type, &position) >= 0;
      if (!found) found = extraGuides && extraGuides->HitGuide(view, tolerance, screen, type, &position) >= 0;
      if (found) (type == kHorizontal ? point->y : point->x) = Wrap16(position);
    }
    moved();
  }
  // This stage depends on the caller's option alone, with no view flag.
  if (options & 0x10) {
    if (points) {
      // In nearest mode x and y may come from different points: with tolerance 5, points off by
      // (1, 40) and (30, 2) give the first one's x and the second one's y. Otherwise the first
      // point within tolerance on both axes is taken whole.
      const bool nearest = SnapsToNearestPoint();
      PACKEDPOINT best = *point;
      int32_t bestX = -1, bestY = -1;
      for (int32_t i = 0; i < points->Count(); ++i) {
        const PACKEDPOINT p = points->Data()[i];
        const PACKEDPOINT s = view.Map(p);
        const int32_t dx = std::abs(s.x - screen.x), dy = std::abs(s.y - screen.y);
        if (!nearest) {
          if (dx <= tolerance && dy <= tolerance) {
            best = p;
            break;
          }
          continue;
        }
        if (dx <= tolerance && (bestX < 0 || dx < bestX)) {
          bestX = dx;
          best.x = p.x;
        }
        if (dy <= tolerance && (bestY < 0 || dy < bestY)) {
          bestY = dy;
          best.y = p.y;
        }
      }
      *point = best;
    } else {
      SnapToOutline(*this, view, tolerance, screen, point);
    }
    moved();
  }
  if (allowed(0x200, 0x800000) && namedPoints) {
    const int32_t i = HitNamedPoint(view, screen, tolerance);
    if (i >= 0) {
      const NAMEDPOINT* p = namedPoints->Point(i);
      IPOINT at = p->at[master];
      if (view.master < 0 && view.weights) {
        // The weights are copied so their count can be capped at the glyph's masters without
        // changing the view's.
        MASTERWEIGHTS w = *view.weights;
        w.count = std::min(w.count, masters);
        at = w.BlendPoint(p->at);
      }
      *point = {Wrap16(at.x), Wrap16(at.y)};
    }
  }
  return 0;
}
