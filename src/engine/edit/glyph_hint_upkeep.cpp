// Hint upkeep: repairing the replacement list, the refresh after an edit, and automatic
// hinting of a glyph.

#include "engine/curves/curve_converters.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/simple_iterator.h"
#include "engine/edit/stem_hinter.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Whether the contour reaching highest in the master runs clockwise (y up): the direction
// the hinter does not expect.
bool RunsTheWrongWay(const CONTOUR& c, int32_t master) {
  const int32_t masters = c.Masters();
  int32_t top = 0;
  int32_t highest = 0;
  bool any = false;
  for (int32_t i = 0; i < c.NodeCount(); ++i) {
    const uint8_t* node = c.GetNode(i);
    for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
      const int32_t y = NODE::Point(node, masters, j, master).y;
      if (!any || y > highest) {
        highest = y;
        top = i;
        any = true;
      }
    }
  }
  if (!any) return false;
  std::vector<PACKEDPOINT> path;
  const int32_t first = c.FindContourStart(top), last = c.FindContourEnd(top);
  for (int32_t i = first; i <= last; ++i) {
    const uint8_t* node = c.GetNode(i);
    if (NODE::Kind(node) == NODE_CURVE) {
      path.push_back(NODE::Point(node, masters, 1, master));
      path.push_back(NODE::Point(node, masters, 2, master));
    }
    if (NODE::PointCount(node) > 0) path.push_back(NODE::Point(node, masters, 0, master));
  }
  int64_t area = 0;
  for (size_t k = 0; k < path.size(); ++k) {
    const PACKEDPOINT a = path[k], b = path[(k + 1) % path.size()];
    area += int64_t{a.x} * b.y - int64_t{a.y} * b.x;
  }
  return area < 0;
}

}  // namespace

void GLYPH::RepairHints() {
  BuildHintReplacement();
  UpdateHintFlags();
}

int32_t GLYPH::RefreshAfterEdit(int32_t, int32_t) {
  InvalidateDerived();
  RecomputeSmoothFlags(0);
  return 0;
}

void GLYPH::AutoHint(int32_t master, const STEM* zones, int32_t zoneCount, const GLYPHARRAY*, int32_t unitsPerEm,
                     const AUTOHINTPARAMS* params) {
  if (nodeCount > 1000) return;
  const AUTOHINTPARAMS preferred = PreferredAutoHintParams();
  if (!params) params = &preferred;
  const int32_t m = std::clamp(master, 0, masters - 1);
  const bool quadratic = HasOffCurve();
  const bool wrongWay = RunsTheWrongWay(*this, m);
  std::unique_ptr<GLYPH> kept;
  if ((masters == 1 && quadratic) || wrongWay) {
    kept = std::make_unique<GLYPH>(1);
    kept->CopyFrom(this);
    if (quadratic) {
      // The hinter reads cubics; the outline it saw is put back afterwards.
      CONTOUR cubic(masters);
      SIMPLE_ITERATOR sink(&cubic);
      TO_CURVES_ITERATOR converter(&sink, nullptr);
      Iterate(&converter, m, 0, 0);
      if (!cubic.Error()) Adopt(&cubic);
    }
    if (wrongWay) Reverse(nullptr);
  }
  {
    STEMHINTER hinter(this, m, zones, zoneCount, params);
    hinter.unitsPerEm = unitsPerEm;
    hinter.Run();
  }
  if (ValidateHints()) RepairHints();
  if (kept) {
    if (hints) {
      if (!kept->hints) kept->hints = std::make_unique<GLYPHHINTS>(masters);
      kept->hints->Assign(hints.get());
    } else {
      kept->hints.reset();
    }
    CopyFrom(kept.get());
    // The replacement list names nodes of the outline the hinter saw.
    if (hints && hints->replacement.Count() > 0) BuildHintReplacement();
  }
  UpdateHintFlags();
}
