// Moving and transforming the selected nodes of one master with the handles that hang on
// them, smoothness toggles, handle retraction and closing contours whose ends nearly meet.
#include "engine/outline/contour.h"
#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"

#include <cmath>

namespace {

bool Selected(const CONTOUR& c, int32_t i) { return NODE::IsSelected(c.GetNode(i)); }
bool Smooth(const CONTOUR& c, int32_t i) { return NODE::Header(c.GetNode(i)) & NODE_SMOOTH; }
uint8_t Kind(const CONTOUR& c, int32_t i) { return NODE::Kind(c.GetNode(i)); }

// Ignores an index outside the node list, so callers may pass i - 1 or i + 1 without testing it
// first. The edits call it before and after moving a node, so that the dirty area holds both the
// old and the new place.
void Extend(MASTERVIEW& view, const CONTOUR& c, int32_t i) {
  if (i >= 0 && i < c.NodeCount()) view.IncludeNode(c.GetNode(i), c.Masters());
}

// Moves point j of node i in master m. In a curve node, point 0 is the on-curve end, point 1 the
// handle leaving the previous node and point 2 the handle arriving at this one. Sums wrap to 16
// bits instead of saturating.
void MovePoint(CONTOUR& c, int32_t i, int32_t j, int32_t m, PACKEDPOINT d) {
  uint8_t* node = c.GetNode(i);
  PACKEDPOINT p = NODE::Point(node, c.Masters(), j, m);
  NODE::SetPoint(node, c.Masters(), j, m, {Wrap16(p.x + d.x), Wrap16(p.y + d.y)});
}

}  // namespace

// Moves nodes in one definite master; a negative or too large view.master returns 0 with nothing
// touched. The result counts the nodes walked, selected or not, so it says nothing about how many
// moved.
int32_t CONTOUR::MoveSelection(MASTERVIEW& view, PACKEDPOINT offset, int32_t options) {
  const int32_t m = view.master;
  if (m < 0 || m >= masters) return 0;
  view.ResetDirty();
  OnNodesMoving();
  BuildIndex();
  const bool onlySmoothHandles = options & 1;
  int32_t walked = 0;
  for (int32_t i = 0; i < nodeCount; ++i, ++walked) {
    if (!Selected(*this, i)) continue;
    const int32_t p = i - 1;
    const int32_t start = FindContourStart(i), end = FindContourEnd(i);
    // With bit 0 of options set, a lone selected node drags its handles only if it is smooth.
    const bool handlesMove = !onlySmoothHandles || Smooth(*this, i);
    Extend(view, *this, i);
    switch (Kind(*this, i)) {
      case NODE_MOVE:
        if (i > 0 && (view.flags & 0x20) && !Selected(*this, p)) Extend(view, *this, p);
        if (!Selected(*this, end)) Extend(view, *this, end);
        MovePoint(*this, i, 0, m, offset);
        break;
      case NODE_CURVE:
        // Here point 1 belongs to the selected predecessor and moves in this pass, whatever the
        // options say. The predecessor's own pass leaves it alone because this node is selected.
        if (p >= 0 && Selected(*this, p)) {
          // The whole segment is selected: it moves with both its handles.
          MovePoint(*this, i, 0, m, offset);
          MovePoint(*this, i, 1, m, offset);
          MovePoint(*this, i, 2, m, offset);
          break;
        }
        Extend(view, *this, p);
        MovePoint(*this, i, 0, m, offset);
        // The predecessor stays put, so point 1, its outgoing handle, stays with it; only the
        // arriving handle follows.
        if (handlesMove) MovePoint(*this, i, 2, m, offset);
        break;
      default:  // line or off-curve
        if (p >= 0 && !Selected(*this, p)) Extend(view, *this, p);
        if (p >= 0 && NODE::IsOffCurve(GetNode(p))) Extend(view, *this, p - 1);
        MovePoint(*this, i, 0, m, offset);
        break;
    }
    Extend(view, *this, i);
    // The successor (none after a contour's last node).
    const int32_t n = i < end ? i + 1 : -1;
    // The outgoing handle is stored in the successor. The selection test keeps it from moving
    // twice: with nodes 3 and 4 selected, 4 a curve and an offset of 10, pass 3 skips the handle
    // and pass 4 moves it by 10, not 20.
    if (n >= 0 && Kind(*this, n) == NODE_CURVE && !Selected(*this, n) && handlesMove) MovePoint(*this, n, 1, m, offset);
    // Near the end of a contour the closing segment runs to the start node, so that has to be
    // redrawn as well.
    if ((n < 0 || n == end) && !Selected(*this, start)) Extend(view, *this, start);
    // Between two off-curve nodes the outline depends on both, so the change reaches one node
    // beyond the successor, wrapping to the start after the contour's last node.
    if (n >= 0 && NODE::IsOffCurve(GetNode(i)) && NODE::IsOffCurve(GetNode(n)) && !Selected(*this, n))
      Extend(view, *this, n < end ? n + 1 : start);
    if (n >= 0 && n < nodeCount - 1 && !Selected(*this, n)) Extend(view, *this, n);
  }
  return walked;
}

// Applies a point function to the chosen nodes in one master and returns how many nodes were
// chosen. A null transform or a master out of range returns 0. Unlike MoveSelection it has no
// smoothness option: handles go with their node.
int32_t CONTOUR::TransformSelection(MASTERVIEW& view, POINTTRANSFORM transform, const DPOINT& parameters,
                                    PACKEDPOINT centre, int32_t allNodes) {
  const int32_t m = view.master;
  if (m < 0 || m >= masters || !transform) return 0;
  view.ResetDirty();
  OnNodesMoving();
  auto apply = [&](int32_t i, int32_t j) {
    uint8_t* node = GetNode(i);
    PACKEDPOINT out;
    transform(&out, NODE::Point(node, masters, j, m), parameters, centre);
    NODE::SetPoint(node, masters, j, m, out);
  };
  int32_t changed = 0;
  for (int32_t i = 0; i < nodeCount; ++i) {
    if (!allNodes && !Selected(*this, i)) continue;
    ++changed;
    Extend(view, *this, i);
    apply(i, 0);
    // Each node transforms its own point and arriving handle, plus the leaving handle held by its
    // successor, so no point is transformed twice. For selected nodes 3 and 4, with 4 a curve,
    // pass 3 handles point 1 of node 4 and pass 4 its points 0 and 2. A second application would,
    // for instance, double a rotation.
    if (Kind(*this, i) == NODE_CURVE) apply(i, 2);
    // Being before the contour's end also guarantees that i + 1 exists and belongs to the same
    // contour.
    if (i < FindContourEnd(i) && Kind(*this, i + 1) == NODE_CURVE) {
      apply(i + 1, 1);
      Extend(view, *this, i + 1);
    }
    Extend(view, *this, i);
  }
  return changed;
}

int32_t CONTOUR::MirrorSelection(MASTERVIEW& view, const DPOINT& direction, PACKEDPOINT centre, int32_t allNodes) {
  return TransformSelection(view, MirrorTransform, direction, centre, allNodes);
}

int32_t CONTOUR::SlantSelection(MASTERVIEW& view, const DPOINT& factors, PACKEDPOINT centre, int32_t allNodes) {
  return TransformSelection(view, SlantTransform, factors, centre, allNodes);
}

int32_t CONTOUR::RotateSelection(MASTERVIEW& view, const DPOINT& sineCosine, PACKEDPOINT centre, int32_t allNodes) {
  return TransformSelection(view, RotateTransform, sineCosine, centre, allNodes);
}

int32_t CONTOUR::ScaleSelection(MASTERVIEW& view, const DPOINT& factors, PACKEDPOINT centre, int32_t allNodes) {
  return TransformSelection(view, ScaleTransform, factors, centre, allNodes);
}

// The offset travels in the centre argument, and the parameters are passed as zeros.
int32_t CONTOUR::OffsetSelection(MASTERVIEW& view, PACKEDPOINT offset, int32_t allNodes) {
  return TransformSelection(view, OffsetTransform, {0, 0}, offset, allNodes);
}

// Returns 1 in each case, even for a bad index or a node that refuses the flag, so the result
// can't be used to tell whether anything changed.
int32_t CONTOUR::ToggleSmooth(MASTERVIEW& view, int32_t i, int32_t horizontalVertical) {
  view.ResetDirty();
  if (i < 0 || i >= nodeCount) return 1;
  Extend(view, *this, i);
  const uint16_t bit = horizontalVertical ? NODE_SMOOTH_AXIS : NODE_SMOOTH;
  const int32_t next = NextInContour(i);
  const uint8_t kind = Kind(*this, i);
  bool toggle;
  // A node touching a curve on either side accepts both kinds of flag. Without a curve the axis
  // flag is refused, and plain smoothness needs an off-curve neighbour.
  if (kind == NODE_CURVE || (next >= 0 && Kind(*this, next) == NODE_CURVE)) {
    toggle = true;
  } else if (horizontalVertical) {
    toggle = false;
  } else {
    const bool afterOffCurve = i > 0 && NODE::IsOffCurve(GetNode(i - 1));
    const bool beforeOffCurve = next >= 0 && NODE::IsOffCurve(GetNode(next));
    toggle = (kind == NODE_LINE && (afterOffCurve || beforeOffCurve)) || (kind == NODE_MOVE && beforeOffCurve);
  }
  if (toggle) {
    uint8_t* node = GetNode(i);
    // The exclusive or flips the one flag and keeps the rest of the header.
    NODE::SetHeader(node, NODE::Header(node) ^ bit);
  }
  return 1;
}

// Pulls handles onto node i: bit 0 of which selects the arriving handle, bit 1 the leaving one. A
// negative view.master means all masters. The result is 1 only if a control really moved; clearing
// smoothness alone gives 0.
int32_t CONTOUR::RetractHandles(MASTERVIEW& view, int32_t i, int32_t which, int32_t clearSmooth) {
  view.ResetDirty();
  if (i < 0 || i >= nodeCount || view.master >= masters) return 0;
  const int32_t start = FindContourStart(i), end = FindContourEnd(i);
  int32_t self = i;  // the node whose second control is its in-handle
  // A move node holds no controls. If the closing curve lands on it, the arriving handle is in the
  // last node: with nodes 0 to 4 and node 4 lying on node 0, retracting at 0 or at 4 picks node 4
  // for the arriving handle and node 1 for the leaving one.
  if (Kind(*this, i) == NODE_MOVE && end > start && Kind(*this, end) == NODE_CURVE &&
      NODE::SamePosition(GetNode(end), GetNode(i), masters))
    self = end;
  int32_t successor;
  if (i < end)
    successor = i + 1;
  else if (NODE::SamePosition(GetNode(start), GetNode(i), masters) && start + 1 <= end)
    successor = start + 1;
  else
    successor = start;
  const int32_t from = view.master < 0 ? 0 : view.master, to = view.master < 0 ? masters - 1 : view.master;
  bool moved = false;
  auto retract = [&](int32_t node, int32_t j) {
    Extend(view, *this, node);
    for (int32_t m = from; m <= to; ++m) {
      PACKEDPOINT onto = NODE::Point(GetNode(i), masters, 0, m);
      // A handle already in place is skipped, so that it doesn't count as moved.
      if (NODE::Point(GetNode(node), masters, j, m) == onto) continue;
      NODE::SetPoint(GetNode(node), masters, j, m, onto);
      moved = true;
    }
    Extend(view, *this, node);
  };
  if ((which & 1) && Kind(*this, self) == NODE_CURVE) retract(self, 2);
  // When the successor fell back to the contour's start, this curve test is what passes it over.
  if ((which & 2) && Kind(*this, successor) == NODE_CURVE) retract(successor, 1);
  if (clearSmooth) {
    uint8_t* node = GetNode(i);
    NODE::SetHeader(node, NODE::Header(node) & ~0x7000);
    CurveToLine(self);
    CurveToLine(successor);
  }
  return moved ? 1 : 0;
}

// Clears the open flag however far apart the ends are; the distance only decides whether they
// snap. Returns 0 for a bad index or a contour already closed, otherwise 1.
int32_t CONTOUR::CloseNearContour(int32_t node) {
  if (node < 0 || node >= nodeCount) return 0;
  const int32_t start = FindContourStart(node), end = FindContourEnd(node);
  uint8_t* move = GetNode(start);
  if (!(NODE::Header(move) & NODE_OPEN)) return 0;
  NODE::SetHeader(move, NODE::Header(move) & ~NODE_OPEN);
  // Only a contour that begins and ends with a curve has its ends snapped; otherwise the end point
  // stays where it is.
  if (end <= start + 1 || Kind(*this, end) != NODE_CURVE || Kind(*this, start + 1) != NODE_CURVE) return 1;
  const double snap = ContourSnapDistance();
  for (int32_t m = 0; m < masters; ++m) {
    const PACKEDPOINT to = NODE::Point(GetNode(start), masters, 0, m);
    const PACKEDPOINT at = NODE::Point(GetNode(end), masters, 0, m);
    // Tested per master, so the ends may meet in one master and stay apart in another.
    if (at != to && double(at.Distance(to)) <= snap) NODE::SetPoint(GetNode(end), masters, 0, m, to);
  }
  return 1;
}

// Treats the contours holding a selection, or all of them when nothing is selected or force is
// set. Contours of one or two nodes are left as they are, open flag included. Returns 1 if
// anything changed.
int32_t GLYPH::CloseNearContours(int32_t force) {
  const bool anySelected = HasSelection();
  const double snap = ContourSnapDistance();
  bool changed = false;
  for (int32_t start = 0; start < nodeCount;) {
    const int32_t end = FindContourEnd(start);
    if (end - start + 1 > 2 && (force || !anySelected || ContourHasSelection(start))) {
      // A node may have no points, and then there is no position to read or set.
      const bool ends = NODE::PointCount(GetNode(start)) > 0 && NODE::PointCount(GetNode(end)) > 0;
      for (int32_t m = 0; ends && m < masters; ++m) {
        const PACKEDPOINT to = NODE::Point(GetNode(start), masters, 0, m);
        const PACKEDPOINT at = NODE::Point(GetNode(end), masters, 0, m);
        if (at != to && double(at.Distance(to)) <= snap) {
          NODE::SetPoint(GetNode(end), masters, 0, m, to);
          changed = true;
        }
      }
      // Ends too far apart to snap are joined by the closing line.
      uint8_t* move = GetNode(start);
      if (NODE::Header(move) & NODE_OPEN) {
        NODE::SetHeader(move, NODE::Header(move) & ~NODE_OPEN);
        changed = true;
      }
    }
    start = end + 1;
  }
  // Skipped when nothing changed, so that a call without effect keeps the glyph's data.
  if (changed) ClearData();
  return changed ? 1 : 0;
}
