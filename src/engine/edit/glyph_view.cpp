// What an editing view asks of an outline: node neighbours, the redraw box of nodes, node and
// contour selection, segment evaluation and the hit tests of the glyph editor.
#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/master_weights.h"
#include "engine/outline/segments.h"

#include <algorithm>
#include <memory>

namespace {

// Wide enough for one entry per master and for the three points of a curve.
constexpr int32_t kPointRoom = kMasterCapacity > 3 ? kMasterCapacity : 3;

// Node i's points as the view shows them in glyph units (master or blend).
int32_t ViewPoints(const CONTOUR& c, const MASTERVIEW& view, int32_t i, PACKEDPOINT* out) {
  const uint8_t* node = c.GetNode(i);
  if (!node || i < 0 || i >= c.NodeCount()) {
    for (int32_t k = 0; k < kPointRoom; ++k) out[k] = {0, 0};
    return 0;
  }
  return GetNodePoints(node, out, c.Masters(), view.master, view.weights);
}

// Asking for a point the node lacks gives its first point, and a bad index gives {0, 0} because
// ViewPoints clears the buffer.
PACKEDPOINT ViewPoint(const CONTOUR& c, const MASTERVIEW& view, int32_t i, int32_t j) {
  PACKEDPOINT pts[kPointRoom];
  int32_t n = ViewPoints(c, view, i, pts);
  return j < n ? pts[j] : pts[0];
}

void Include(MASTERVIEW& view, const CONTOUR& c, int32_t i) {
  if (i >= 0 && i < c.NodeCount()) view.IncludeNode(c.GetNode(i), c.Masters());
}

}  // namespace

// ---- MASTERVIEW accessors ----

IPOINT MASTERVIEW::MapXY(const IPOINT& p) const { return {MapX(p.x), MapY(p.y)}; }

IRECT MASTERVIEW::MapRect(const IRECT& r) const {
  if (!placement) return r;
  IRECT out;
  out.Set(MapX(r.left), MapY(r.top), MapX(r.right), MapY(r.bottom));
  return out;
}

// With a negative master and no weights nothing is written, so the caller's value stays. The two
// accessors below keep the same rule.
void MASTERVIEW::GetPoint(IPOINT* out, const IPOINT* perMaster) const {
  if (master >= 0)
    *out = perMaster[master];
  else if (weights)
    *out = weights->BlendPoint(perMaster);
}

void MASTERVIEW::GetPackedPoint(PACKEDPOINT* out, const PACKEDPOINT* perMaster) const {
  if (master >= 0)
    *out = perMaster[master];
  else if (weights)
    *out = weights->BlendPackedPoint(perMaster);
}

void MASTERVIEW::GetMetric(PACKEDPOINT* out, const PACKEDPOINT* perMaster) const {
  if (master >= 0) {
    *out = perMaster[master];
  } else if (weights) {
    // The stride of a whole point steps from one master's x to the next master's x; y is blended
    // the same way on its own.
    out->x = Wrap16(weights->Blend(&perMaster[0].x, sizeof(PACKEDPOINT)));
    out->y = Wrap16(weights->Blend(&perMaster[0].y, sizeof(PACKEDPOINT)));
  }
}

void MASTERVIEW::IncludeNode(const uint8_t* node, int32_t masters, double slant) {
  if (!node) return;
  PACKEDPOINT pts[kPointRoom];
  auto take = [&](int32_t m) {
    if (MapNodePoints(node, masters, pts, m, slant) > 0) ExtendBoundsByPoints(node, pts);
  };
  take(master);
  // Other masters count only for a selected node and only where their bit is set: with master 0
  // shown and a mask of 5, master 2 is added. Masters from 16 up are not considered.
  if (masters > 1 && NODE::IsSelected(node) && ShowOtherMasters())
    for (int32_t m = 0; m < masters && m < 16; ++m)
      if (m != master && ((otherMasters >> m) & 1)) take(m);
  // A blend drawn beside a real master needs its own box. A view whose master is already -1 got
  // the blend from the first call.
  if (showBlend && weights && master >= 0 && !weights->IsIntegral()) take(-1);
}

void MASTERVIEW::IncludeNodeRange(const CONTOUR& outline, int32_t first, int32_t last) {
  int32_t n = outline.NodeCount();
  if (n == 0) return;
  // Clamping turns a stray index into the nearest real node, so -1 is treated as node 0.
  first = std::clamp(first, 0, n - 1);
  last = std::clamp(last, 0, n - 1);
  auto run = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k) IncludeNode(outline.GetNode(k), outline.Masters());
  };
  if (last >= first) {
    run(first, last);
  } else {
    // A last node before the first means the range wraps round its contour: in a contour of nodes
    // 4 to 9, first 8 and last 5 include 4 to 5 and then 8 to 9.
    run(outline.FindContourStart(last), last);
    run(first, outline.FindContourEnd(first));
  }
}

// ---- node neighbours ----

int32_t CONTOUR::PreviousInContour(int32_t i) const {
  // Node 0 starts the first contour, so its predecessor is that contour's end. Any other index out
  // of range gives -1.
  if (i <= 0 || i >= nodeCount) return i == 0 && nodeCount > 0 ? FindContourEnd(0) : -1;
  return NODE::Kind(GetNode(i)) == NODE_MOVE ? FindContourEnd(i) : i - 1;
}

int32_t CONTOUR::NextInContour(int32_t i) const {
  if (i < 0 || i >= nodeCount) return -1;
  // The last node wraps to the contour's start, and a contour of one node is its own neighbour.
  return i == FindContourEnd(i) ? FindContourStart(i) : i + 1;
}

// ---- selection ----

int32_t CONTOUR::IsSegmentSelected(int32_t i, int32_t wholeSegment, double t) const {
  if (i < 0 || i >= nodeCount) return 0;
  const uint8_t* node = GetNode(i);
  // A t other than 1.0 means a place inside the segment, which counts as selected only with both
  // its ends; the start of a contour pairs with the contour's last node.
  if (t != 1.0) {
    int32_t p = PreviousInContour(i);
    return p >= 0 && NODE::IsSelected(node) && NODE::IsSelected(GetNode(p));
  }
  if (!wholeSegment) return NODE::IsSelected(node);
  return i > 0 && NODE::IsSelected(node) && NODE::IsSelected(GetNode(i - 1));
}

int32_t CONTOUR::ContourFullySelected(int32_t i) const {
  if (i < 0 || i >= nodeCount) return 0;
  for (int32_t k = FindContourStart(i), end = FindContourEnd(i); k <= end; ++k)
    if (!NODE::IsSelected(GetNode(k))) return 0;
  return 1;
}

void CONTOUR::ToggleContourSelection(MASTERVIEW& view, int32_t i) {
  // The box is reset before the index is checked, so a bad index leaves no stale area from an
  // earlier call.
  view.ResetDirty();
  if (i < 0 || i >= nodeCount) return;
  for (int32_t k = FindContourStart(i), end = FindContourEnd(i); k <= end; ++k) {
    NODE::InvertSelection(GetNode(k));
    Include(view, *this, k);
  }
}

void CONTOUR::DeselectContour(MASTERVIEW& view, int32_t i) {
  view.ResetDirty();
  if (i < 0 || i >= nodeCount) return;
  for (int32_t k = FindContourStart(i), end = FindContourEnd(i); k <= end; ++k) {
    NODE::Deselect(GetNode(k));
    Include(view, *this, k);
  }
}

// Nodes inside the rectangle are toggled. Without keep, the old selection is cleared node by node
// first, so the toggle selects; with keep, a selected node inside becomes deselected. With
// testOnly the selection stays as it is, though nodes inside are still added to the view's box.
int32_t CONTOUR::SelectInRect(MASTERVIEW& view, const BOUNDS& rect, int32_t keep, int32_t testOnly) {
  int32_t result = 0;
  PACKEDPOINT pts[kPointRoom];
  for (int32_t k = 0; k < nodeCount; ++k) {
    uint8_t* node = GetNode(k);
    if (!keep && NODE::IsSelected(node)) {
      // Clearing a selected node already counts as a change, even if the rectangle selects it
      // again below.
      result = 1;
      if (!testOnly) {
        NODE::Deselect(node);
        Include(view, *this, k);
      }
    }
    if (view.MapNode(node, masters, pts, 0) == 0 || !rect.Contains(pts[0])) continue;
    result = 1;
    if (!testOnly) NODE::InvertSelection(node);
    Include(view, *this, k);
  }
  return result;
}

void CONTOUR::GetSelectedNodesBox(MASTERVIEW& view) const {
  view.ResetDirty();
  for (int32_t k = 0; k < nodeCount; ++k)
    if (NODE::IsSelected(GetNode(k))) Include(view, *this, k);
}

// Contours without a selected node are gathered in a second outline that replaces this one. If
// none had a selection the outline is not touched and 0 is returned.
int32_t CONTOUR::DeleteSelectedContours() {
  CONTOUR kept(masters);
  bool removed = false;
  for (int32_t start = 0; start < nodeCount;) {
    int32_t end = FindContourEnd(start);
    if (ContourHasSelection(start))
      removed = true;
    else
      kept.AppendNodes(this, start, end - start + 1);
    start = end + 1;
  }
  if (!removed) return 0;
  Copy(&kept);
  return 1;
}

int32_t CONTOUR::AdjustCurveHandles(MASTERVIEW& view, int32_t i) {
  // Only a real master can be written back, so a blend view is refused. Node 0 is refused because
  // the curve needs the node before it.
  if (i <= 0 || i >= nodeCount || view.master < 0 || view.master >= masters) return 0;
  uint8_t* node = GetNode(i);
  if (NODE::Kind(node) != NODE_CURVE) return 0;
  int32_t m = view.master;
  BEZIER b;
  // A curve node stores its end as point 0 and its controls as 1 and 2, hence the order 1, 2, 0
  // after the previous node's end.
  b.Set(ToIPoint(NODE::Point(GetNode(i - 1), masters, 0, m)), ToIPoint(NODE::Point(node, masters, 1, m)),
        ToIPoint(NODE::Point(node, masters, 2, m)), ToIPoint(NODE::Point(node, masters, 0, m)));
  // The nodes are included before and after the change, so the redraw covers the old handles as
  // well as the new.
  Include(view, *this, i - 1);
  Include(view, *this, i);
  if (!b.BalanceHandles()) return 0;
  NODE::SetPoint(node, masters, 1, m, {Wrap16(b.p1.x), Wrap16(b.p1.y)});
  NODE::SetPoint(node, masters, 2, m, {Wrap16(b.p2.x), Wrap16(b.p2.y)});
  Include(view, *this, i - 1);
  Include(view, *this, i);
  return 1;
}

// ---- segments ----

int32_t CONTOUR::GetQuadSegment(QBEZIER* out, int32_t i, int32_t master, const MASTERWEIGHTS* weights) const {
  if (i <= 0 || i >= nodeCount || !NODE::IsOffCurve(GetNode(i))) return 0;
  int32_t end = FindContourEnd(i);
  int32_t next = i == end ? FindContourStart(i) : i + 1;
  // An off-curve node followed by a cubic node does not form a quadratic segment.
  if (NODE::Kind(GetNode(next)) == NODE_CURVE) return 0;
  PACKEDPOINT pts[kPointRoom];
  auto point = [&](int32_t k) {
    GetNodePoints(GetNode(k), pts, masters, master, weights);
    return ToIPoint(pts[0]);
  };
  IPOINT control = point(i);
  // Between two off-curve nodes the curve passes through their midpoint: a control at {0, 0} and a
  // neighbour at {10, 6} give an end at {5, 3}. An on-curve neighbour is the end itself.
  auto end0 = [&](int32_t k) {
    IPOINT p = point(k);
    if (!NODE::IsOffCurve(GetNode(k))) return p;
    return IPOINT{RoundToInt32((p.x + control.x) * 0.5), RoundToInt32((p.y + control.y) * 0.5)};
  };
  out->Set(end0(i - 1), control, end0(next));
  return 1;
}

int32_t CONTOUR::FindOffCurveRunEnd(int32_t i) const {
  // An index that is out of range or on an on-curve node comes back unchanged.
  if (i < 0 || i >= nodeCount || !NODE::IsOffCurve(GetNode(i))) return i;
  while (i + 1 < nodeCount && NODE::IsOffCurve(GetNode(i + 1))) ++i;
  return i;
}

void CONTOUR::EvaluateSegment(PACKEDPOINT* out, const MASTERVIEW& view, int32_t i, int32_t part, double t,
                              DPOINT* normal) const {
  *out = {0, 0};
  if (normal) *normal = {0, 0};
  // Past the last node the result stays {0, 0}, whereas a negative index is treated as node 0.
  if (i >= nodeCount) return;
  if (i < 0) i = 0;
  const uint8_t* node = GetNode(i);
  uint8_t kind = NODE::Kind(node);
  PACKEDPOINT pts[kPointRoom];
  int32_t count = ViewPoints(*this, view, i, pts);
  // The segment's start: the node before, or for a move node the contour's last node.
  int32_t before = kind == NODE_MOVE || i == 0 ? FindContourEnd(i) : i - 1;
  auto line = [&] {
    ILINE l;
    l.Set(ToIPoint(ViewPoint(*this, view, before, 0)), ToIPoint(pts[0]));
    IPOINT p = LinePointRounded(l, t);
    *out = {Wrap16(p.x), Wrap16(p.y)};
    if (normal) *normal = l.Normal();
  };
  // Part 3 means the straight line from the node before, whatever the node's kind. It must be
  // tested ahead of t, since at 1.0 the next branch returns a stored point and leaves the normal
  // zero.
  if (part == 3) return line();
  if (t == 1.0) {
    *out = part >= 0 && part < count ? pts[part] : pts[0];
    return;
  }
  // A move node stands for the line that closes its contour, which is why its start is the
  // contour's last node.
  if (kind == NODE_MOVE || kind == NODE_LINE) return line();
  if (kind == NODE_CURVE) {
    BEZIER b;
    b.Set(ToIPoint(ViewPoint(*this, view, before, 0)), ToIPoint(pts[1]), ToIPoint(pts[2]), ToIPoint(pts[0]));
    IPOINT p = CurvePointRounded(b, t);
    *out = {Wrap16(p.x), Wrap16(p.y)};
    if (normal) *normal = b.NormalAt(t);
    return;
  }
  QBEZIER q;
  if (NODE::IsOffCurve(node) && GetQuadSegment(&q, i, view.master, view.weights)) {
    IPOINT p = QuadPointRounded(q, t);
    *out = {Wrap16(p.x), Wrap16(p.y)};
    if (normal) *normal = q.NormalAt(t);
    return;
  }
  *out = pts[0];
}

// ---- glyph editor state and hit tests ----

void GLYPH::GetSelectionBox(MASTERVIEW& view, PACKEDPOINT corners[2]) const {
  // The view's dirty box serves as the accumulator here, so whatever area it held before is lost.
  view.ResetDirty();
  PACKEDPOINT pts[kPointRoom];
  for (int32_t k = 0; k < nodeCount; ++k) {
    const uint8_t* node = GetNode(k);
    if (!NODE::IsSelected(node) || view.MapNode(node, masters, pts, 0) == 0) continue;
    view.ExtendBounds(pts[0]);
    // Handles widen the box only when both ends of the curve are selected.
    if (NODE::Kind(node) == NODE_CURVE && k > 0 && NODE::IsSelected(GetNode(k - 1))) {
      view.ExtendBounds(pts[1]);
      view.ExtendBounds(pts[2]);
    }
  }
  corners[0] = {view.dirty.xMin, view.dirty.yMin};
  corners[1] = {view.dirty.xMax, view.dirty.yMax};
}

namespace {

// The current node, its neighbours and, for a curve edited at its second control that closes
// its contour, the contour's first curve.
void IncludeNeighbourhood(MASTERVIEW& view, const GLYPH& g, int32_t node, int32_t part) {
  // A negative or outdated current node adds nothing, so SetCurrentNode can pass the old one
  // unchecked.
  if (node < 0 || node >= g.NodeCount()) return;
  Include(view, g, g.PreviousInContour(node));
  Include(view, g, node);
  Include(view, g, g.NextInContour(node));
  // The next node round the contour is then the move node, which has no handles, so the first
  // curve must be added by hand: for current node 9 in a contour of 4 to 9, that is node 5.
  if (part == 2 && NODE::Kind(g.GetNode(node)) == NODE_CURVE && node == g.FindContourEnd(node)) {
    int32_t first = g.FindContourStart(node) + 1;
    if (first < g.NodeCount() && NODE::Kind(g.GetNode(first)) == NODE_CURVE) Include(view, g, first);
  }
}

}  // namespace

int32_t GLYPH::SetCurrentNode(MASTERVIEW& view, int32_t i, int32_t part, int32_t force) {
  // An index past the end becomes the last node, or -1 in an empty glyph.
  if (i >= nodeCount) i = nodeCount - 1;
  if (i == currentNode && part == currentPart && !force) return 0;
  // Both the old and the new surroundings go into the redraw box, so the old handles are erased
  // and the new ones drawn.
  IncludeNeighbourhood(view, *this, currentNode, currentPart);
  currentNode = i;
  currentPart = part;
  IncludeNeighbourhood(view, *this, currentNode, currentPart);
  return 1;
}

// Gives the current node precedence over whatever else lies under the mouse. The index returned
// may be a neighbour's, because the handle leaving a node is stored in the following curve. *part
// is set only once the early checks pass.
int32_t GLYPH::HitTestCurrentNode(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT point,
                                  int32_t* part) const {
  int32_t i = currentNode;
  if (i < 0 || i >= nodeCount || (view.flags & 3) == 3) return -1;
  *part = 0;
  PACKEDPOINT pts[kPointRoom];
  auto mapped = [&](int32_t k, int32_t j) {
    int32_t n = view.MapNode(GetNode(k), masters, pts, 0);
    return j < n ? pts[j] : pts[0];
  };
  auto hit = [&](int32_t k, int32_t j) { return PointsNear(mapped(k, j), point, tolerance); };
  uint8_t kind = NODE::Kind(GetNode(i));
  int32_t start = FindContourStart(i), end = FindContourEnd(i);
  // When the start node is current and a curve closes the contour, the handle arriving there is
  // the second control of the end node, so that node is returned.
  if (kind == NODE_MOVE && end > start && NODE::Kind(GetNode(end)) == NODE_CURVE &&
      (ClosingNodeHeader(view.master, i, nullptr) & 0xFF) == NODE_CURVE && hit(end, 2)) {
    *part = 2;
    return end;
  }
  // The reverse case: the closing curve's node is current, and the handle leaving it is the first
  // control of the contour's first curve.
  if (kind == NODE_CURVE && i == end && (currentPart == 0 || currentPart == 2) && start + 1 < nodeCount &&
      NODE::Kind(GetNode(start + 1)) == NODE_CURVE && ClosingNodeHeader(view.master, i, nullptr) &&
      hit(start + 1, 1)) {
    *part = 1;
    return start + 1;
  }
  // The node itself comes after the two closing cases but before its ordinary handles, which
  // decides between points that coincide.
  if (hit(i, 0)) return i;
  // With part 3 current, only the previous node and the node's own two handles remain candidates.
  if (currentPart == 3) {
    int32_t before = PreviousInContour(i);
    if (before >= 0 && hit(before, 0)) return before;
    if (kind == NODE_CURVE) {
      for (int32_t j : {1, 2})
        if (hit(i, j)) {
          *part = j;
          return i;
        }
    }
    return -1;
  }
  if (kind == NODE_CURVE && hit(i, 2)) {
    *part = 2;
    return i;
  }
  // The leaving handle is control 1 of the next node, so that node's index is reported with part
  // 1.
  int32_t next = NextInContour(i);
  if (next >= 0 && NODE::Kind(GetNode(next)) == NODE_CURVE && hit(next, 1)) {
    *part = 1;
    return next;
  }
  return -1;
}

// Bit 1 of flags tests nodes and handles, bit 2 segments, and bit 4 limits the search to what is
// selected. The result is a node index or -1; for a segment it is the node the segment ends at,
// with *parameter giving the place along it.
int32_t GLYPH::HitTest(const MASTERVIEW& view, int32_t tolerance, PACKEDPOINT point, int32_t flags, int32_t* part,
                       double* parameter, int32_t skip) const {
  *part = -1;
  *parameter = 1.0;
  int32_t currentPartHit = 0;
  // The current node is tried whatever the flags say, and its hit stands unless it is the node to
  // skip.
  int32_t r = HitTestCurrentNode(view, tolerance, point, &currentPartHit);
  if (r >= 0 && r != skip) {
    *part = currentPartHit;
    return r;
  }
  // The outline as the screen shows it.
  CONTOUR screen(1);
  PACKEDPOINT pts[kPointRoom];
  NODE record;
  for (int32_t k = 0; k < nodeCount; ++k) {
    const uint8_t* node = GetNode(k);
    view.MapNode(node, masters, pts, 0);
    // Each node becomes a one-master record with its header kept, so kinds, selection and indices
    // match the glyph's own nodes.
    record.Set(1, NODE::Header(node), pts);
    if (!screen.AppendNode(record.bytes)) return -1;
  }
  screen.BuildIndex();
  auto selected = [&](int32_t k) { return NODE::IsSelected(screen.GetNode(k)); };
  auto at = [&](int32_t k, int32_t j) { return NODE::Point(screen.GetNode(k), 1, j, 0); };

  if (flags & 1) {
    bool curvesToo = view.flags & 2;
    bool editSelected = EditSelectedCurves();
    int32_t found = -1;
    for (int32_t k = 0; k < nodeCount; ++k) {
      if (k == skip) continue;
      // An unselected node can be hit only if the view has its bit 1 set and the caller has not
      // asked for selected nodes only.
      if (!selected(k) && !((view.flags & 1) && !(flags & 4))) continue;
      if (PointsNear(at(k, 0), point, tolerance)) {
        found = k;
        *part = 0;
        // The search goes on, so of two nodes in reach, say 2 and 7, the later one is returned. A
        // handle returns at once, but handles are no longer tried after a node has been found.
        continue;
      }
      if (found >= 0 || NODE::Kind(screen.GetNode(k)) != NODE_CURVE) continue;
      // Handles count for every curve when the view's bit 2 is set; otherwise the preference must
      // be on and both ends of the curve selected.
      if (!curvesToo && !(editSelected && k > 0 && selected(k) && selected(k - 1))) continue;
      for (int32_t j : {1, 2})
        if (PointsNear(at(k, j), point, tolerance)) {
          *part = j;
          return k;
        }
    }
    if (found >= 0) return found;
  }
  if (!(flags & 2)) return -1;

  int32_t found = -1;
  HITRECORD hit;
  // Copies t from the shared hit record, so it must be called right after the test that filled it.
  // A later segment in reach replaces an earlier one.
  auto take = [&](int32_t k, int32_t p) {
    found = k;
    *part = p;
    *parameter = hit.t;
  };
  auto segmentTested = [&](int32_t a, int32_t b) { return !(flags & 4) || (selected(a) && selected(b)); };
  for (int32_t start = 0; start < nodeCount;) {
    int32_t end = screen.FindContourEnd(start);
    for (int32_t k = start; k <= end; ++k) {
      const uint8_t* node = screen.GetNode(k);
      uint8_t kind = NODE::Kind(node);
      bool closing = kind == NODE_MOVE;
      // An open contour has no closing segment, and neither does one made of a single node.
      if (closing && (NODE::Header(node) & NODE_OPEN)) continue;
      int32_t before = closing ? end : k - 1;
      if (closing && end == start) continue;
      IPOINT from = ToIPoint(at(before, 0)), to = ToIPoint(at(k, 0));
      if (kind == NODE_LINE || closing) {
        if (NODE::IsOffCurve(screen.GetNode(before))) continue;  // the quadratic run ends here
        if (!segmentTested(before, k)) continue;
        ILINE l;
        l.Set(from, to);
        // The record is set up afresh before each test, so the tolerance and result of one segment
        // do not carry over to the next.
        hit.Init(point.x, point.y, tolerance);
        if (l.HitTest(hit)) take(k, 0);
      } else if (kind == NODE_CURVE) {
        if (!segmentTested(before, k)) continue;
        BEZIER b;
        b.Set(from, ToIPoint(at(k, 1)), ToIPoint(at(k, 2)), to);
        hit.Init(point.x, point.y, tolerance);
        if (b.HitTest(hit, kFlattenMaxPoints)) take(k, 0);
      } else if (NODE::IsOffCurve(node)) {
        QBEZIER q;
        if (!screen.GetQuadSegment(&q, k, 0)) continue;
        int32_t next = k == end ? start : k + 1;
        // For a quadratic run, selection is judged at the on-curve nodes around the whole run:
        // with 3 and 6 on the curve and 4 and 5 off it, a hit at 4 asks about 3 and 6.
        int32_t first = screen.LastOnCurveIndex(k);
        if (!segmentTested(first, NODE::IsOffCurve(screen.GetNode(next)) ? screen.FindOffCurveRunEnd(k) + 1 : next))
          continue;
        hit.Init(point.x, point.y, tolerance);
        if (q.HitTest(hit, kFlattenMaxPoints)) take(k, 0);
        if (view.flags & 2) {
          // The lines from the control to the segment's ends are tested after the curve, so a hit
          // on one replaces the curve's and is reported as part 3, with t measured along that
          // line.
          for (const ILINE& leg : {ILINE{q.s, q.c}, ILINE{q.c, q.e}}) {
            hit.Init(point.x, point.y, tolerance);
            if (leg.HitTest(hit)) take(k, 3);
          }
        }
      }
    }
    start = end + 1;
  }
  return found;
}

int32_t GLYPH::SelectedItemIsNode() const {
  // Kinds 17 and 18 satisfy this test and the next one; kind 1 satisfies only this.
  return selectedItem >= 0 && (selectedKind == 1 || selectedKind == 17 || selectedKind == 18);
}

int32_t GLYPH::SelectedItemIsPointOrNone() const {
  // No selected item counts as true here but false above, so the two are not opposites.
  return selectedItem < 0 || selectedKind == 0 || selectedKind == 17 || selectedKind == 18;
}
