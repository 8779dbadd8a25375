// Segment and node edits of a glyph: changing a segment's kind, reversing, aligning,
// snapping and deleting, with hints and hinting commands kept on their nodes.
#include "engine/outline/contour_iterator.h"
#include "engine/curves/curve_converters.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/node_records.h"
#include "engine/overlap/overlap.h"
#include "engine/outline/simple_iterator.h"
#include "engine/curves/spline_points.h"
#include "engine/curves/to_bspline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using noderecords::KindOf;
using noderecords::OnCurveNode;
using noderecords::PointOf;

namespace {

// Indices outside the outline are ignored, so callers need not check for the ends.
void Include(MASTERVIEW& view, const CONTOUR& c, int32_t i) {
  if (i >= 0 && i < c.NodeCount()) view.IncludeNode(c.GetNode(i), c.Masters());
}

// Grabs node i's point part at `from` and drags it to `to`; the area joins the view's.
void DragPointTo(GLYPH& g, MASTERVIEW& view, int32_t i, int32_t part, PACKEDPOINT from, PACKEDPOINT to) {
  // The drag is still open on return, so callers finish with EndDrag after their last point. When
  // no drag could be set up, nothing moves.
  g.PrepareDrag(view, i, part, 1.0, from, 0);
  if (!g.drag) return;
  int32_t result;
  BOUNDS area;
  g.DragTo(&result, &area, to);
  view.dirty.Union(area);
}

// The count is the same afterwards, so indices held elsewhere need no remapping. The record must
// not lie inside c, whose nodes move during the insert.
void ReplaceNode(CONTOUR& c, int32_t i, const uint8_t* node) {
  c.InsertNode(node, i);
  c.DeleteNode(i + 1);
}

// The segments SPLINEPOINTS fits to one master's run.
class SegmentCollector : public CONTOUR_ITERATOR {
public:
  // Moves, closes and ends are ignored: the run's start is already known to the caller, and only
  // the segments after it are needed.
  void Begin() override {}
  void MoveTo(const IPOINT&, int32_t) override {}
  void QuadTo(const QBEZIER& q, int32_t) override { CurveTo(q.AsCubic()); }
  void CurveTo(const BEZIER& b) override { segments.push_back({true, b}); }
  void Line(const ILINE& l) override { LineTo(l.end); }
  // A line repeats its end in all four points, so a reader finds the segment's end in curve.p3
  // whichever kind it is.
  void LineTo(const IPOINT& end) override { segments.push_back({false, {end, end, end, end}}); }
  int32_t Close() override { return 0; }
  int32_t End() override { return 0; }

  struct Segment {
    bool cubic;
    BEZIER curve;
  };
  std::vector<Segment> segments;
};

// One outline of many masters from one-master outlines of the same structure.
bool MergeMasters(const std::vector<std::unique_ptr<CONTOUR>>& singles, CONTOUR& out) {
  // The list must hold at least one outline. Headers are later taken from the first, which is
  // sound only because the structures agree.
  for (const auto& s : singles)
    if (!s->SameStructure(*singles[0])) return false;
  const int32_t masters = static_cast<int32_t>(singles.size());
  out.Init(masters);
  NODE record;
  for (int32_t i = 0; i < singles[0]->NodeCount(); ++i) {
    record.Init();
    const uint8_t* node = singles[0]->GetNode(i);
    NODE::SetHeader(record.bytes, NODE::Header(node));
    // Point j of master m comes from the outline numbered m, read there as master 0, since each of
    // those outlines has just one master.
    for (int32_t j = 0; j < NODE::PointCount(node); ++j)
      for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(record.bytes, masters, j, m, PointOf(*singles[m], i, j, 0));
    if (!out.AppendNode(record.bytes)) return false;
  }
  return true;
}

}  // namespace

void GLYPH::ReverseContours() {
  const int32_t n = nodeCount;
  if (n == 0) return;
  // A node the reversal drops has no entry: what named it is dropped, not moved elsewhere.
  std::vector<int32_t> table(static_cast<size_t>(n) + 2, -1);
  Reverse(table.data());
  // The table has two entries beyond the nodes, for indices just past the end. If 5 nodes become
  // 4, then 5 maps to 4 and 6 to 5.
  table[static_cast<size_t>(n)] = nodeCount;
  table[static_cast<size_t>(n) + 1] = nodeCount + 1;
  RemapNodeIndices(table.data(), n + 2);
}

// The selection's area is included both before and after the change, so the old mark is redrawn as
// well as the new one. It returns false only when nothing was selected and nothing is to be. The
// part is kept just for kinds 1, 17 and 18 with a valid item; otherwise it becomes 0.
bool GLYPH::SetSelection(MASTERVIEW& view, int32_t kind, int32_t item, int32_t part, const IBOUNDS* clip) {
  if (kind == 0 && selectedKind == 0) return false;
  if (clip) view.SetSecondBox(*clip);
  view.IncludeSelection(*this);
  selectedKind = static_cast<int16_t>(kind);
  selectedItem = item;
  const bool nodeKind = kind == 1 || kind == 17 || kind == 18;
  selectedPart = static_cast<int16_t>(nodeKind && item >= 0 ? part : 0);
  view.IncludeSelection(*this);
  return true;
}

// The cubic is converted for all masters at once into a scratch outline. If that yields no node,
// the glyph is left as it was and the result is false.
bool GLYPH::CubicToSplines(MASTERVIEW& view, int32_t node) {
  if (node <= 0 || node >= nodeCount || KindOf(*this, node) != NODE_CURVE) return false;
  const int32_t before = PreviousInContour(node);
  BEZIER cubics[kMasterCapacity];
  for (int32_t m = 0; m < masters; ++m)
    cubics[m] = {ToIPoint(PointOf(*this, before, 0, m)), ToIPoint(PointOf(*this, node, 1, m)),
                 ToIPoint(PointOf(*this, node, 2, m)), ToIPoint(PointOf(*this, node, 0, m))};
  CONTOUR scratch(masters);
  TO_BSPLINE_MM converter(&scratch);
  converter.AddCubics(cubics, masters);
  const int32_t k = scratch.NodeCount();  // off-curve points, then the end
  if (k == 0) return false;
  view.IncludeNodeRange(*this, before, node);
  // The end keeps the cubic node's identity: what named the node names the end.
  const uint16_t kept = NODE::Header(GetNode(node)) & (NODE_SELECTED | 0x7000);
  uint8_t* end = scratch.GetNode(k - 1);
  NODE::SetHeader(end, NODE::Header(end) | kept);
  // Only the k - 1 extra nodes are announced, in front of the end. With node 5 and k = 4,
  // off-curve points fill 5 to 7, and what named 5 now names the end at 8. The delete and insert
  // below then need no bookkeeping of their own.
  if (k > 1) OnNodesInserted(node, k - 1);
  ClearData();
  DeleteNode(node);
  InsertNodes(&scratch, node, 0, k);
  view.IncludeNodeRange(*this, node - 1, node + k - 1);
  return true;
}

// The node may be any point of an off-curve run; the whole run is replaced. Every check and fit
// comes before the first change, so a false result leaves the glyph untouched.
bool GLYPH::SplinesToCubic(MASTERVIEW& view, int32_t node) {
  if (node <= 0 || node >= nodeCount || KindOf(*this, node) != NODE_OFFCURVE) return false;
  int32_t first = node;
  while (first > 0 && KindOf(*this, first - 1) == NODE_OFFCURVE) --first;
  const int32_t last = FindOffCurveRunEnd(node);
  const int32_t start = first - 1;
  const int32_t contourStart = FindContourStart(node), contourEnd = FindContourEnd(node);
  if (start < contourStart || NODE::IsOffCurve(GetNode(start))) return false;
  // A run that reaches the contour's end closes on the start point. That move node stays where it
  // is, whereas a line that ends a run is replaced along with it.
  const int32_t end = last < contourEnd ? last + 1 : contourStart;
  const bool closing = end == contourStart;
  if (!closing && KindOf(*this, end) != NODE_LINE) return false;

  // Fit each master's run.
  std::vector<SegmentCollector> fits(static_cast<size_t>(masters));
  for (int32_t m = 0; m < masters; ++m) {
    SPLINEPOINTS fitter(&fits[m]);
    fitter.Start(ToIPoint(PointOf(*this, start, 0, m)), 0);
    for (int32_t q = first; q <= last; ++q) fitter.AddPoint(ToIPoint(PointOf(*this, q, 0, m)), 0);
    fitter.AddPoint(ToIPoint(PointOf(*this, end, 0, m)), 1);
  }
  // The fit may cut the masters differently. Nodes are shared by all masters, so the number of
  // segments and the kind of each must match, or the run is not converted.
  const size_t n = fits[0].segments.size();
  for (const SegmentCollector& f : fits) {
    if (f.segments.size() != n || n == 0) return false;
    for (size_t s = 0; s < n; ++s)
      if (f.segments[s].cubic != fits[0].segments[s].cubic) return false;
  }
  CONTOUR replacement(masters);
  NODE record;
  for (size_t s = 0; s < n; ++s) {
    record.Init();
    const bool cubic = fits[0].segments[s].cubic;
    uint16_t header = cubic ? NODE_CURVE : NODE_LINE;
    // The last new node stands in for the old line end and takes over its selection and its 0x7000
    // bits. A closing run has no such node.
    if (s + 1 == n && !closing) header |= NODE::Header(GetNode(end)) & (NODE_SELECTED | 0x7000);
    NODE::SetHeader(record.bytes, header);
    for (int32_t m = 0; m < masters; ++m) {
      const BEZIER& b = fits[m].segments[s].curve;
      NODE::SetPoint(record.bytes, masters, 0, m, {Wrap16(b.p3.x), Wrap16(b.p3.y)});
      if (cubic) {
        NODE::SetPoint(record.bytes, masters, 1, m, {Wrap16(b.p1.x), Wrap16(b.p1.y)});
        NODE::SetPoint(record.bytes, masters, 2, m, {Wrap16(b.p2.x), Wrap16(b.p2.y)});
      }
    }
    if (!replacement.AppendNode(record.bytes)) return false;
  }

  // Old nodes first..last go; a line end becomes the last new node.
  const int32_t replaced = (last - first + 1) + (closing ? 0 : 1);
  // With first 3, last 5, a line end at 6 and two fitted cubics, four nodes are replaced and the
  // shift is -2. Indices 3 to 5 map to -1, 6 maps to 4 and 7 to 5.
  const int32_t shift = static_cast<int32_t>(n) - replaced;
  std::vector<int32_t> table(static_cast<size_t>(nodeCount) + 2);
  for (int32_t i = 0; i < nodeCount + 2; ++i) {
    if (i < first)
      table[i] = i;
    else if (i <= last)
      table[i] = -1;
    else if (i == end && !closing)
      table[i] = first + static_cast<int32_t>(n) - 1;
    else
      table[i] = i + shift;
  }
  view.IncludeNodeRange(*this, start, closing ? last : end);
  // The remap comes before the nodes change, while nodeCount is still the count the table was
  // sized for.
  RemapNodeIndices(table.data(), nodeCount + 2);
  DeleteNodes(first, replaced);
  InsertNodes(&replacement, first, 0, static_cast<int32_t>(n));
  view.IncludeNodeRange(*this, start, first + static_cast<int32_t>(n) - 1);
  return true;
}

void GLYPH::AllSplinesToCubic(int32_t) {
  if (!HasOffCurve()) return;
  // Each master on its own, so that no master's shape is lost; they must agree in structure.
  std::vector<std::unique_ptr<CONTOUR>> singles;
  std::vector<int32_t> map;
  for (int32_t m = 0; m < masters; ++m) {
    singles.push_back(std::make_unique<CONTOUR>(1));
    SIMPLE_ITERATOR sink(singles.back().get());
    TO_CURVES_ITERATOR converter(&sink, this);
    Iterate(&converter, m, 0, 0);
    if (singles.back()->Error()) return;
    // One master's node map serves for all, because the merge below goes ahead only if every
    // outline has the same structure. Until that is known the glyph is not touched.
    if (m == 0 && converter.NodeMap()) map.assign(converter.NodeMap(), converter.NodeMap() + converter.MapCount());
  }
  CONTOUR merged(masters);
  if (!MergeMasters(singles, merged)) return;
  if (!map.empty()) RemapNodeIndices(map.data(), static_cast<int32_t>(map.size()));
  Adopt(&merged);
  ClearData();
  RecomputeSmoothFlags(0);
}

// The index in node is updated because two of the three cases remove a node: there the line is the
// contour's implied closing segment, and node names the one before. Otherwise the cubic or point
// is replaced in place.
bool GLYPH::MakeLine(MASTERVIEW& view, int32_t* node) {
  int32_t i = *node;
  if (i <= 0 || i >= nodeCount || KindOf(*this, i) == NODE_MOVE) return false;
  Reset();
  const int32_t previous = PreviousInContour(i);
  uint8_t* prev = GetNode(previous);
  // The node where the line starts loses its 0x7000 bits, in all three cases below.
  NODE::SetHeader(prev, NODE::Header(prev) & ~0x7000);
  Include(view, *this, previous);
  Include(view, *this, i);
  const int32_t start = FindContourStart(i), end = FindContourEnd(i);
  const bool marked = NODE::Header(GetNode(start)) & NODE_OPEN;
  const uint16_t selected = NODE::Header(GetNode(i)) & NODE_SELECTED;
  if (i == start + 1 && !marked && end > i && KindOf(*this, end) == NODE_CURVE &&
      NODE::SamePosition(GetNode(end), GetNode(start), masters)) {
    // The last cubic closes on the start: the first segment becomes the closing line.
    NODE move = OnCurveNode(*this, i, NODE_MOVE | selected);
    // Take a start at 0 and cubics 1 to 3, with 3 ending on the start. Making 1 a line removes the
    // old start and turns node 1 into the move at index 0. The old node 3, now at 2, still ends at
    // the old start, so the closing line draws the wanted segment.
    OnNodesRemoved(&view, start, 1);
    DeleteNode(start);
    ReplaceNode(*this, i - 1, move.bytes);
    *node = i - 1;
    return true;
  }
  if (i == end && !marked && NODE::SamePosition(GetNode(i), GetNode(start), masters)) {
    // The closed contour draws the line back to its start by itself, so the last node can simply
    // go.
    OnNodesRemoved(&view, i, 1);
    DeleteNode(i);
    *node = i - 1;
    return true;
  }
  NODE line = OnCurveNode(*this, i, NODE_LINE | selected);
  ReplaceNode(*this, i, line.bytes);
  return true;
}

// With bit 0 of curveFlags the controls lie on the segment's ends, giving handles of no length.
// Without it they lie at about one and two thirds: from x 0 to x 300 they land at 100 and 200. An
// open contour's start is refused, having no segment before it, and so is a segment whose ends
// coincide.
bool GLYPH::MakeCurve(MASTERVIEW& view, int32_t* node, int32_t curveFlags) {
  const int32_t i = *node;
  if (i < 0 || i >= nodeCount) return false;
  const uint8_t kind = KindOf(*this, i);
  const uint16_t header = NODE::Header(GetNode(i));
  if (kind == NODE_CURVE || (kind == NODE_MOVE && (header & NODE_OPEN))) return false;
  const int32_t before = PreviousInContour(i);
  if (before < 0 || before == i || NODE::SamePosition(GetNode(before), GetNode(i), masters)) return false;
  NODE curve;
  curve.Init();
  NODE::SetHeader(curve.bytes, NODE_CURVE | (header & NODE_SELECTED));
  for (int32_t m = 0; m < masters; ++m) {
    const PACKEDPOINT s = PointOf(*this, before, 0, m), e = PointOf(*this, i, 0, m);
    const DPOINT d = ToDPoint(e) - ToDPoint(s);
    NODE::SetPoint(curve.bytes, masters, 0, m, e);
    NODE::SetPoint(curve.bytes, masters, 1, m, curveFlags & 1 ? s : RoundPointPacked(ToDPoint(s) + d * 0.3333));
    NODE::SetPoint(curve.bytes, masters, 2, m, curveFlags & 1 ? e : RoundPointPacked(ToDPoint(s) + d * 0.6666));
  }
  ClearData();
  DropHintCommands();
  Include(view, *this, before);
  Include(view, *this, i);
  if (kind == NODE_MOVE) {
    // The closing segment: a cubic after the contour's last node ends on the start.
    const int32_t at = FindContourEnd(i) + 1;
    // The start node must remain a move, so the closing cubic becomes an additional node and node
    // is changed to name it.
    OnNodesInserted(at, 1);
    InsertNode(curve.bytes, at);
    *node = at;
  } else {
    ReplaceNode(*this, i, curve.bytes);
  }
  Include(view, *this, *node);
  return true;
}

// On success a drag of the new or existing handle is open, grabbed at the node's own position;
// moving and ending it is left to the caller.
bool GLYPH::PullHandle(MASTERVIEW& view, int32_t node, const DPOINT& direction) {
  if (node < 0 || node >= nodeCount || view.master < 0 || view.master >= masters || NODE::IsOffCurve(GetNode(node)))
    return false;
  const int32_t m = view.master;
  const int32_t start = FindContourStart(node), end = FindContourEnd(node);
  const bool open = NODE::Header(GetNode(start)) & NODE_OPEN;
  const PACKEDPOINT at = PointOf(*this, node, 0, m);
  // Each side: the node whose segment holds the handle and which control it is.
  const int32_t inSide = KindOf(*this, node) == NODE_MOVE ? -1 : node;
  // The outgoing handle belongs to the next node's segment, as its first control. For the last
  // node of a closed contour, the start stands for the closing segment.
  const int32_t outSide = node < end ? node + 1 : (open ? -1 : start);
  // A cubic already has handles. A line or closing segment qualifies if it can be turned into a
  // cubic, which rules out one that follows an off-curve point or has no length.
  auto usable = [&](int32_t segmentEnd) {
    if (segmentEnd < 0) return false;
    const uint8_t kind = KindOf(*this, segmentEnd);
    if (kind == NODE_CURVE) return true;
    const int32_t before = PreviousInContour(segmentEnd);
    return (kind == NODE_LINE || kind == NODE_MOVE) && !NODE::IsOffCurve(GetNode(before)) &&
           !NODE::SamePosition(GetNode(before), GetNode(segmentEnd), masters);
  };
  auto towards = [&](int32_t other) {
    // The dot product grows as the pull points more directly at the neighbour. With neighbours
    // left and right of the node and a pull of (1, 0), it is -1 for the left one and 1 for the
    // right one, whose side is tried first.
    const DPOINT v = NormalizeVector(ToDPoint(PointOf(*this, other, 0, m)) - ToDPoint(at));
    return v.Dot(direction);
  };
  const int32_t before = PreviousInContour(node), after = NextInContour(node);
  const bool preferIn = inSide >= 0 && (outSide < 0 || towards(before) >= towards(after));
  int32_t sides[2] = {preferIn ? inSide : outSide, preferIn ? outSide : inSide};
  for (int32_t side : sides) {
    if (!usable(side)) continue;
    int32_t segmentEnd = side;
    // MakeCurve may move segmentEnd to a node added after the contour's end. That lies beyond
    // node, whose index therefore stays good.
    if (KindOf(*this, segmentEnd) != NODE_CURVE && !MakeCurve(view, &segmentEnd, 1)) continue;
    uint8_t* n = GetNode(node);
    NODE::SetHeader(n, NODE::Header(n) & ~0x7000);
    const bool incoming = side == inSide;
    PrepareDrag(view, segmentEnd, incoming ? 2 : 1, 1.0, at, 0);
    return true;
  }
  return false;
}

// A selection taller than it is wide is lined up on the x of the box's first corner, any other on
// that corner's y. A box 20 wide and 300 high thus becomes a vertical line.
bool GLYPH::AlignSelectedNodes(MASTERVIEW& view) {
  if (!HasSelection() || view.master < 0 || view.master >= masters) return false;
  // The box is measured through a view built from just the master and weights, because its corners
  // are compared directly with node coordinates. It is measured once, so the moves below do not
  // shift the target.
  MASTERVIEW units(view.master, view.weights);
  PACKEDPOINT corners[2];
  GetSelectionBox(units, corners);
  const bool tall = corners[1].y - corners[0].y > corners[1].x - corners[0].x;
  bool moved = false;
  for (int32_t k = 0; k < nodeCount; ++k) {
    if (!NODE::IsSelected(GetNode(k))) continue;
    const PACKEDPOINT p = PointOf(*this, k, 0, view.master);
    const PACKEDPOINT target = tall ? PACKEDPOINT{corners[0].x, p.y} : PACKEDPOINT{p.x, corners[0].y};
    if (target == p) continue;
    DragPointTo(*this, view, k, 0, p, target);
    moved = true;
  }
  EndDrag();
  return moved;
}

// With apply false nothing moves, and the result tells whether some node would follow the guide.
// Type 1 reads the guide's y at the node's x; other types read its x at the node's y.
bool GLYPH::MoveNodesWithGuide(MASTERVIEW& view, const GUIDE& oldGuide, const GUIDE& newGuide, int32_t type,
                               int32_t tolerance, bool apply) {
  if (oldGuide == newGuide || (oldGuide.position == newGuide.position && oldGuide.slant == -newGuide.slant))
    return false;
  if (view.master < 0 || view.master >= masters) return false;
  bool moved = false;
  for (int32_t k = 0; k < nodeCount; ++k) {
    const PACKEDPOINT p = PointOf(*this, k, 0, view.master);
    const int32_t along = type == 1 ? p.x : p.y, across = type == 1 ? p.y : p.x;
    const int32_t was = GuidePositionAt(oldGuide, along), now = GuidePositionAt(newGuide, along);
    // A node follows if it lies within 1 unit of the old guide and the guide shifted by no more
    // than the tolerance at that spot. With a shift from 500 to 510 and tolerance 20, a node at
    // 501 goes to 510, exactly onto the guide.
    if (std::abs(across - was) > 1 || std::abs(was - now) > tolerance) continue;
    if (!apply) return true;
    const PACKEDPOINT target = type == 1 ? PACKEDPOINT{p.x, Wrap16(now)} : PACKEDPOINT{Wrap16(now), p.y};
    if (target == p) continue;
    DragPointTo(*this, view, k, 0, p, target);
    moved = true;
  }
  EndDrag();
  return moved;
}

void GLYPH::DeleteContour(int32_t node) {
  if (node < 0 || node >= nodeCount) return;
  const int32_t start = FindContourStart(node), end = FindContourEnd(node);
  if (hints) hints->ClearReplacements();
  // The removal is announced while the indices still describe the old nodes.
  OnNodesRemoved(nullptr, start, end - start + 1);
  DeleteNodes(start, end - start + 1);
}

void GLYPH::DuplicateNode(MASTERVIEW& view, int32_t node) {
  if (node < 0 || node >= nodeCount) return;
  // The copy is a line node, so it adds a segment of no length in every master, and the segment
  // after it starts from the copy. The selection bit is not passed on.
  NODE line = OnCurveNode(*this, node, NODE_LINE);
  OnNodesInserted(node, 1);
  InsertNode(line.bytes, node + 1);
  Include(view, *this, node);
}

// The view is switched to each master in turn and then put back. The areas are gathered in total,
// which finally replaces the view's changed area.
bool GLYPH::RetractHandlesAllMasters(MASTERVIEW& view, int32_t node, int32_t which) {
  const int32_t shown = view.master;
  BOUNDS total;
  total.SetEmpty();
  bool any = false;
  for (int32_t m = 0; m < masters; ++m) {
    view.master = m;
    any |= RetractHandles(view, node, which, 0) != 0;
    total.Union(view.dirty);
  }
  view.master = shown;
  view.dirty = total;
  return any;
}

// Each axis snaps on its own to the nearest grid line, stem edge or guide within the tolerance.
// Each source needs both its bit in options and its flag in the view. As later offers win ties, a
// guide beats a stem edge and a stem edge beats the grid.
void GLYPH::SnapAllNodes(MASTERVIEW& view, int32_t tolerance, int32_t options) {
  const int32_t m = view.master;
  if (m < 0 || m >= masters) return;
  for (int32_t k = 0; k < nodeCount; ++k) {
    const PACKEDPOINT p = PointOf(*this, k, 0, m);
    // Starting one above the tolerance lets a candidate at exactly the tolerance be taken.
    int32_t best[2] = {tolerance + 1, tolerance + 1};
    int32_t to[2] = {p.x, p.y};
    // A later candidate at the same distance wins.
    auto offer = [&](int32_t axis, int32_t value) {
      const int32_t d = std::abs(value - (axis == 0 ? p.x : p.y));
      if (d <= tolerance && d <= best[axis]) {
        best[axis] = d;
        to[axis] = value;
      }
    };
    if ((options & 0x8) && (view.flags & 0x80000)) {
      const int32_t steps[2] = {view.gridStep.x, view.gridStep.y};
      for (int32_t axis : {0, 1}) {
        if (steps[axis] <= 0) continue;
        const int32_t v = axis == 0 ? p.x : p.y;
        // With a step of 20, a coordinate of 47 gives round(2.35) = 2 and so offers 40, at
        // distance 7.
        offer(axis, RoundToInt32(double(v) / steps[axis]) * steps[axis]);
      }
    }
    if ((options & 0x1) && hints && (view.flags & 0x10000) && m < hints->Masters()) {
      for (int32_t type : {kHorizontal, kVertical})
        for (int32_t i = 0; i < hints->Stems(type).Count(); ++i) {
          const STEM& s = hints->Stem(type, i)[m];
          // A horizontal stem constrains y and a vertical one x; both of its edges are offered.
          offer(type == kHorizontal ? 1 : 0, s.position);
          offer(type == kHorizontal ? 1 : 0, s.Edge());
        }
    }
    if ((options & 0x2) && guides && (view.flags & 0x40000) && m < guides->Masters()) {
      for (int32_t type : {kHorizontal, kVertical})
        for (int32_t i = 0; i < guides->Guides(type).Count(); ++i) {
          const GUIDE& g = guides->Guide(type, i)[m];
          if (type == kHorizontal)
            offer(1, GuidePositionAt(g, p.x));
          else
            offer(0, GuidePositionAt(g, p.y));
        }
    }
    const PACKEDPOINT target = {Wrap16(to[0]), Wrap16(to[1])};
    if (target != p) DragPointTo(*this, view, k, 0, p, target);
  }
  EndDrag();
}

// The leg leaving the node is turned to stand at a right angle to the arriving direction, keeping
// its length. With apply false the result just tells whether the corner would change.
bool GLYPH::SquareCorner(MASTERVIEW& view, int32_t node, bool apply) {
  const int32_t m = view.master;
  if (node < 0 || node >= nodeCount || m < 0 || m >= masters || NODE::IsOffCurve(GetNode(node))) return false;
  const PACKEDPOINT at = PointOf(*this, node, 0, m);
  PACKEDPOINT from;
  if (KindOf(*this, node) == NODE_CURVE) {
    from = PointOf(*this, node, 2, m);
  } else {
    const int32_t before = PreviousInContour(node);
    if (before < 0 || before == node) return false;
    from = PointOf(*this, before, 0, m);
  }
  const int32_t successor = NextInContour(node);
  if (successor < 0 || successor == node) return false;
  // When the next segment is a cubic its first control is moved, otherwise the next node itself.
  const int32_t part = KindOf(*this, successor) == NODE_CURVE ? 1 : 0;
  const PACKEDPOINT out = PointOf(*this, successor, part, m);
  const DPOINT in = NormalizeVector(ToDPoint(at) - ToDPoint(from));
  const DPOINT leg = ToDPoint(out) - ToDPoint(at);
  const DPOINT outDir = NormalizeVector(leg);
  const double cross = in.x * outDir.y - in.y * outDir.x;
  // The cross product of the two unit directions is the sine of the angle between them. Below
  // 0.15, about 9 degrees, the path runs nearly straight on or straight back and is not treated as
  // a corner.
  if (std::fabs(cross) < 0.15) return false;
  // The sign picks the perpendicular on the side where the leg already lies. Arriving from (0, 0)
  // at (100, 0) with the leg ending at (130, 40), the cross product is 0.8 and the length 50, so
  // the target is (100, 50).
  const DPOINT turned = cross > 0 ? DPOINT{-in.y, in.x} : DPOINT{in.y, -in.x};
  const PACKEDPOINT target = RoundPointPacked(ToDPoint(at) + turned * std::sqrt(leg.Dot(leg)));
  if (target == out) return false;
  if (apply) {
    DragPointTo(*this, view, successor, part, out, target);
    EndDrag();
  }
  return true;
}

// The result is built apart and adopted only at the end, so a failed union returns 0 with this
// outline unchanged. If the other outline does not have the given master, its first is used.
int32_t CONTOUR::UniteWith(const CONTOUR* other, int32_t master) {
  if (!other || master < 0 || master >= masters) return 0;
  OVERLAP mine, theirs;
  Iterate(&mine, master, 0, 0);
  other->Iterate(&theirs, master < other->Masters() ? master : 0, 0, 0);
  if (mine.Unite(theirs, 0) != 0) return 0;
  CONTOUR result(masters);
  SIMPLE_ITERATOR sink(&result);
  mine.Kept().Emit(sink);
  if (result.Error()) return 0;
  Adopt(&result);
  RecomputeSmoothFlags(master);
  return 1;
}
