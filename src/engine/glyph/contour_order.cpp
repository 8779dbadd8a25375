// Where contours start, in which order they stand and which way they run.

#include "engine/glyph/glyph.h"
#include "engine/outline/node_records.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace noderecords;

namespace {

// These bits belong to the node and not to its kind, so they go along when a node is rewritten as
// a move or a line.
constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;

// The point a segment leaves node i towards node j (j's first control for a cubic), and the
// point it arrives from: the directions on both sides of a node.
PACKEDPOINT Outgoing(const CONTOUR& c, int32_t next, int32_t m) {
  return KindOf(c, next) == NODE_CURVE ? PointOf(c, next, 1, m) : PointOf(c, next, 0, m);
}

// A cubic keeps its end point as point 0 and its controls as 1 and 2, so point 2 is the last one
// before the node.
PACKEDPOINT Incoming(const CONTOUR& c, int32_t i, int32_t previous, int32_t m) {
  return KindOf(c, i) == NODE_CURVE ? PointOf(c, i, 2, m) : PointOf(c, previous, 0, m);
}

// The directions into and out of node i (the contour's move node standing for its last
// point when they coincide) are not parallel.
bool IsCorner(const CONTOUR& c, int32_t arrivingNode, int32_t previous, int32_t i, int32_t next, int32_t m) {
  const PACKEDPOINT p = PointOf(c, i, 0, m);
  const PACKEDPOINT in = p - Incoming(c, arrivingNode, previous, m);
  const PACKEDPOINT out = Outgoing(c, next, m) - p;
  return !in.IsParallel(out);
}

}  // namespace

// Rotates a closed contour so that it begins at node i, by building the new sequence aside and
// putting it in place of the old nodes. change is left unset when an early return gives 0 because
// i is invalid or has no start, so callers set it to 0 first.
int32_t GLYPH::SetContourStart(int32_t i, int32_t* change) {
  if (i < 0 || i >= nodeCount) return 0;
  const uint16_t kept = HeaderOf(*this, i) & kSmoothBits;
  ClearData();
  DropHintCommands();
  int32_t added = 0;
  if (KindOf(*this, i) == NODE_OFFCURVE) {
    if (i == 0) return 0;
    // An off-curve node cannot start a contour. After an on-curve node that neighbour is used;
    // between two off-curve nodes their midpoint is made a real node.
    if (!NODE::IsOffCurve(GetNode(i - 1))) return SetContourStart(i - 1, change);
    const bool selected = NODE::IsSelected(GetNode(i - 1)) && NODE::IsSelected(GetNode(i));
    NODE mid = MidpointNode(*this, i - 1, i, static_cast<uint16_t>(NODE_LINE | (selected ? NODE_SELECTED : 0)));
    OnNodesInserted(i, 1);
    InsertNode(mid.bytes, i);
    added = 1;
  }
  const int32_t s = FindContourStart(i), e = FindContourEnd(i);
  if (i == s) {
    if (change) *change = added;
    return added;
  }
  BeginHintEdit();
  // An open contour has no segment from its end back to its start, so it is broken at i instead of
  // rotated.
  if (HeaderOf(*this, s) & NODE_OPEN) {
    const int32_t before = nodeCount;
    int32_t at = i;
    BreakContourAt(nullptr, &at, 0);
    if (change) *change = nodeCount - before + added;
    EndHintEdit();
    return 1;
  }
  // With nodes 0 to 3 joined by lines and i = 2, the new order is 2 as the move, 3, 0 turned into
  // a line, then 1. If the last node already lies on the start, the old move is left out, since it
  // would add a line of no length.
  CONTOUR rotated(masters);
  const uint16_t selected = HeaderOf(*this, i) & NODE_SELECTED;
  rotated.AppendNode(OnCurveNode(*this, i, static_cast<uint16_t>(NODE_MOVE | selected | kept)).bytes);
  rotated.AppendNodes(this, i + 1, e - i);
  if (!NODE::SamePosition(GetNode(s), GetNode(e), masters)) {
    const uint16_t moveBits = HeaderOf(*this, s) & (NODE_SELECTED | kSmoothBits);
    rotated.AppendNode(OnCurveNode(*this, s, static_cast<uint16_t>(NODE_LINE | moveBits)).bytes);
  }
  rotated.AppendNodes(this, s + 1, i - s - 1);
  // The node's point became the move, but the cubic that arrives there still has to be drawn, so
  // it goes last. A line needs no such copy, because closing the contour draws it.
  if (KindOf(*this, i) == NODE_CURVE) rotated.AppendNodes(this, i, 1);
  rotated.UpdateSmoothFlag(0, 0);
  DeleteNodes(s, e - s + 1);
  InsertNodes(&rotated, s, 0, rotated.NodeCount());
  EndHintEdit();
  if (change) *change = rotated.NodeCount() - (e - s + 1) + added;
  return 1;
}

// Moves the start of each closed contour of three or more nodes to the candidate nearest one
// corner of its box, measured in one master. Without a selection all such contours take part. With
// testOnly the result still tells whether a start would move, but nothing is changed.
int32_t GLYPH::SetStartPoints(int32_t master, int32_t corner, int32_t allContours, int32_t testOnly) {
  if (master < 0 || master >= masters) return 0;
  const bool everyContour = allContours || !HasSelection();
  int32_t result = 0;
  for (int32_t s = 0; s < nodeCount;) {
    const int32_t e = FindContourEnd(s);
    const int32_t next = e + 1;
    const bool closed = KindOf(*this, s) == NODE_MOVE && !(HeaderOf(*this, s) & NODE_OPEN);
    if (!closed || e - s + 1 < 3 || (!everyContour && !ContourHasSelection(s))) {
      s = next;
      continue;
    }
    auto position = [&](int32_t i) { return PointOf(*this, i, 0, master); };
    std::vector<int32_t> candidates;
    const bool endsOffCurve = NODE::IsOffCurve(GetNode(e));
    // The first choice is a node reached by a straight line of some length; for the move node that
    // is the closing line from the last node.
    if (position(s) != position(e) && !endsOffCurve) candidates.push_back(s);
    for (int32_t i = s + 1; i <= e; ++i)
      if (KindOf(*this, i) == NODE_LINE && position(i) != position(i - 1) && !NODE::IsOffCurve(GetNode(i - 1)))
        candidates.push_back(i);
    if (candidates.empty()) {
      // Corners only: where the directions on the two sides of a node are not parallel.
      const int32_t afterLast = position(e) == position(s) ? s + 1 : s;
      if (KindOf(*this, e) == NODE_CURVE && position(e) == position(s) && !(HeaderOf(*this, s) & NODE_SMOOTH) &&
          IsCorner(*this, e, e - 1, s, s + 1, master))
        candidates.push_back(s);
      if (endsOffCurve && IsCorner(*this, s, e, s, s + 1, master)) candidates.push_back(s);
      for (int32_t i = s + 1; i <= e; ++i) {
        const uint8_t kind = KindOf(*this, i);
        const int32_t after = i < e ? i + 1 : afterLast;
        if (kind == NODE_CURVE && i < e && KindOf(*this, i + 1) == NODE_CURVE && !(HeaderOf(*this, i) & NODE_SMOOTH) &&
            IsCorner(*this, i, i - 1, i, i + 1, master))
          candidates.push_back(i);
        else if (!NODE::IsOffCurve(GetNode(i)) && NODE::IsOffCurve(GetNode(i - 1)) &&
                 IsCorner(*this, i, i - 1, i, after, master))
          candidates.push_back(i);
      }
    }
    // A node without points (a loaded outline may hold one) has no place to start from.
    std::erase_if(candidates, [&](int32_t i) { return NODE::PointCount(GetNode(i)) == 0; });
    // Without lines or corners, as in a smooth oval, any node that has points will do.
    if (candidates.empty())
      for (int32_t i = s; i <= e; ++i)
        if (NODE::PointCount(GetNode(i)) > 0) candidates.push_back(i);
    BOUNDS box;
    box.SetEmpty();
    for (int32_t i = s; i <= e; ++i)
      for (int32_t j = 0; j < NODE::PointCount(GetNode(i)); ++j) box.Include(PointOf(*this, i, j, master));
    const PACKEDPOINT reference = corner == 0   ? PACKEDPOINT{box.xMin, box.yMax}
                                  : corner == 1 ? PACKEDPOINT{box.xMax, box.yMax}
                                  : corner == 2 ? PACKEDPOINT{box.xMax, box.yMin}
                                                : PACKEDPOINT{box.xMin, box.yMin};
    int32_t best = candidates[0];
    int32_t bestDistance = -1;
    for (int32_t i : candidates) {
      const PACKEDPOINT d = position(i) - reference;
      const int32_t distance = std::abs(int32_t{d.x}) + std::abs(int32_t{d.y});
      // Distance is |dx| + |dy|, so an offset of 3 and 4 counts 7. The strict comparison keeps the
      // earlier candidate on a tie, and the current start, when it qualifies, stands first.
      if (bestDistance < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    int32_t moved = 0;
    if (best != s) {
      result = 1;
      if (!testOnly) SetContourStart(best, &moved);
    }
    // The rotation may have added or removed nodes, which shifts the contours behind this one.
    s = next + moved;
  }
  return result;
}

// Gathers the new starts before changing anything. Without wrapRuns it is the first selected node
// between the first and the last. With wrapRuns it is the beginning of a selected run that crosses
// the seam: with 0, 1, 4 and 5 selected out of 0 to 5, node 4.
void GLYPH::StartAtSelection(int32_t wrapRuns) {
  std::vector<int32_t> starts;
  for (int32_t s = 0; s < nodeCount; s = FindContourEnd(s) + 1) {
    const int32_t e = FindContourEnd(s);
    if (KindOf(*this, s) != NODE_MOVE || (HeaderOf(*this, s) & NODE_OPEN)) continue;
    const bool moveSelected = NODE::IsSelected(GetNode(s));
    if (!wrapRuns) {
      if (moveSelected) continue;
      for (int32_t i = s + 1; i < e; ++i)
        if (NODE::IsSelected(GetNode(i))) {
          starts.push_back(i);
          break;
        }
    } else if (moveSelected && NODE::IsSelected(GetNode(e))) {
      int32_t i = e;
      while (i > s && NODE::IsSelected(GetNode(i))) --i;
      if (i > s) starts.push_back(i + 1);
    }
  }
  // The starts are in ascending order, so the sum of the changes so far corrects each later index.
  int32_t shift = 0;
  for (int32_t i : starts) {
    int32_t change = 0;
    SetContourStart(i + shift, &change);
    shift += change;
  }
}

int32_t GLYPH::MoveContour(int32_t node, int32_t contourNumber) {
  if (node < 0 || node >= nodeCount) return 0;
  const int32_t c = FindContourStart(node), a = FindContourEnd(node);
  const int32_t d = contourNumber >= 0 ? ContourStartIndex(contourNumber) : -1;
  if (d == c) return 0;
  ClearData();
  DropHintCommands();
  if (hints) hints->ClearReplacements();
  BeginHintEdit();
  CONTOUR taken(masters);
  const int32_t n = a - c + 1;
  taken.AppendNodes(this, c, n);
  DeleteNodes(c, n);
  if (d < 0) {
    AppendNodes(&taken, 0, n);
  } else if (c < d) {
    // Deleting the contour moved its target down by n. With three contours of 4 nodes, moving the
    // first to number 2 has d = 8; the target now spans 4 to 7, and inserting at 8 makes the moved
    // one the last.
    InsertNodes(&taken, FindContourEnd(d - n) + 1, 0, n);
  } else {
    InsertNodes(&taken, d, 0, n);
  }
  EndHintEdit();
  UpdateHintFlags();
  return 1;
}

// Returns the change in the node count, which is also 0 on failure. Without a map it does the hint
// bookkeeping itself; with one it leaves that to the caller and records the new index of every old
// node, -1 for a node that is gone.
int32_t GLYPH::ReverseContour(int32_t node, int32_t* map) {
  if (node < 0 || node >= nodeCount) return 0;
  const int32_t s = FindContourStart(node), e = FindContourEnd(node);
  const int32_t oldCount = nodeCount;
  if (!map) {
    ClearData();
    DropHintCommands();
    BeginHintEdit();
  } else {
    for (int32_t k = 0; k < s; ++k) map[k] = k;
  }
  // Reversing a copy leaves the glyph's nodes as they were if it fails.
  CONTOUR turned(masters);
  turned.AppendNodes(this, s, e - s + 1);
  std::vector<int32_t> local(static_cast<size_t>(e - s + 1), -1);
  turned.Reverse(local.data());
  if (turned.Error()) {
    if (!map) EndHintEdit();
    return 0;
  }
  DeleteNodes(s, e - s + 1);
  InsertNodes(&turned, s, 0, turned.NodeCount());
  const int32_t change = nodeCount - oldCount;
  if (map) {
    for (int32_t k = s; k <= e; ++k) map[k] = local[static_cast<size_t>(k - s)] < 0 ? -1 : s + local[static_cast<size_t>(k - s)];
    for (int32_t k = e + 1; k < oldCount; ++k) map[k] = k + change;
  } else {
    EndHintEdit();
  }
  return change;
}

int32_t GLYPH::ReverseContourAndRemap(int32_t node) {
  const int32_t n = nodeCount;
  if (node < 0 || node >= n) return 0;
  // The two extra entries serve references just past the last node: when the count goes from 10 to
  // 11, index 10 becomes 11 and 11 becomes 12.
  std::vector<int32_t> map(static_cast<size_t>(n) + 2, -1);
  const int32_t change = ReverseContour(node, map.data());
  map[static_cast<size_t>(n)] = nodeCount;
  map[static_cast<size_t>(n) + 1] = nodeCount + 1;
  RemapNodeIndices(map.data(), n + 2);
  return change;
}
