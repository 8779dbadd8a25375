// Whole-outline operations that keep the node structure: selection, queries, bounds, moving
// and scaling points, master copies and comparisons, and the contour index queries.

#include "engine/outline/contour.h"
#include "engine/outline/master_weights.h"

#include <algorithm>
#include <cmath>

namespace {

// Applies f to every point of the node in master m, or in every master for m = -1.
template <typename F>
void ForMasterPoints(uint8_t* node, int32_t masters, int32_t m, F f) {
  // A master past the last changes nothing, while a negative m widens the range to 0 through
  // masters - 1.
  if (m >= masters) return;
  int32_t from = m < 0 ? 0 : m, to = m < 0 ? masters - 1 : m;
  for (int32_t j = 0; j < NODE::PointCount(node); ++j)
    for (int32_t k = from; k <= to; ++k)
      NODE::SetPoint(node, masters, j, k, f(NODE::Point(node, masters, j, k)));
}

}  // namespace

// An empty box stays empty, since moving its limits could make it look as if it held something.
void BOUNDS::Offset(int32_t dx, int32_t dy) {
  if (IsEmpty()) return;
  auto add = [](int16_t v, int32_t d) {
    // The sum is formed in unsigned arithmetic because a large d could overflow a signed addition,
    // which is undefined, before the result is brought back to 16 bits.
    return Wrap16(static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d)));
  };
  xMin = add(xMin, dx);
  xMax = add(xMax, dx);
  yMin = add(yMin, dy);
  yMax = add(yMax, dy);
}

void NODE::OffsetMaster(uint8_t* node, int32_t masters, int32_t m, PACKEDPOINT offset) {
  ForMasterPoints(node, masters, m, [&](PACKEDPOINT p) {
    p += offset;
    return p;
  });
}

void NODE::ScaleMaster(uint8_t* node, int32_t masters, int32_t m, double factor) {
  ForMasterPoints(node, masters, m, [&](PACKEDPOINT p) { return ScalePacked(p, factor); });
}

// Scales about the origin and rounds each coordinate by itself, so scaling down and up again need
// not restore the points.
void NODE::ScaleMasterXY(uint8_t* node, int32_t masters, int32_t m, double fx, double fy) {
  ForMasterPoints(node, masters, m, [&](PACKEDPOINT p) {
    return PACKEDPOINT{RoundToInt16(p.x * fx), RoundToInt16(p.y * fy)};
  });
}

// A null source leaves the empty outline of one master that the delegated constructor sets up.
CONTOUR::CONTOUR(const CONTOUR* other) : CONTOUR(1) {
  if (other) Copy(other);
}

// Builds an outline of one master by asking GetNodePoints for each node's points and storing them
// under the old header, so kinds and flags carry over.
CONTOUR::CONTOUR(const CONTOUR& source, int32_t master, const MASTERWEIGHTS* weights) : CONTOUR(1) {
  // A curve node yields three points, so the buffer holds at least three even where the master
  // capacity is smaller.
  PACKEDPOINT points[kMasterCapacity > 3 ? kMasterCapacity : 3];
  NODE record;
  const uint8_t* p = source.nodes;
  for (int32_t i = 0; i < source.nodeCount; ++i, p = NODE::Next(p, source.masters)) {
    GetNodePoints(p, points, source.masters, master, weights);
    record.Set(1, NODE::Header(p), points);
    // A failed append ends the copy and leaves the nodes taken so far.
    if (!AppendNode(record.bytes)) return;
  }
}

void CONTOUR::SelectAll() {
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) NODE::Select(p);
}

void CONTOUR::DeselectAll() {
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) NODE::Deselect(p);
}

void CONTOUR::InvertSelection() {
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) NODE::InvertSelection(p);
}

bool CONTOUR::HasSelection() const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (NODE::IsSelected(p)) return true;
  return false;
}

bool CONTOUR::HasUnselected() const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (!NODE::IsSelected(p)) return true;
  return false;
}

// Writes the index of the last selected node, and leaves *lastIndex untouched when nothing is
// selected, so a caller must look at the count first. With nodes 1 and 4 selected it returns 2 and
// writes 4.
int32_t CONTOUR::CountSelected(int32_t* lastIndex) const {
  int32_t n = 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    if (!NODE::IsSelected(p)) continue;
    ++n;
    if (lastIndex) *lastIndex = i;
  }
  return n;
}

bool CONTOUR::ContourHasSelection(int32_t i) const {
  if (nodeCount == 0) return false;
  int32_t last = FindContourEnd(i);
  const uint8_t* p = GetNode(FindContourStart(i));
  for (int32_t k = FindContourStart(i); k <= last; ++k, p = NODE::Next(p, masters))
    if (NODE::IsSelected(p)) return true;
  return false;
}

int32_t CONTOUR::CountContours() const {
  int32_t n = 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) n += NODE::Kind(p) == NODE_MOVE;
  return n;
}

// Counts one segment for each node that is not a move, off-curve nodes included, plus a closing
// segment where a contour does not end on its start. A square of a move and three lines gives 3 +
// 1 = 4; with a fourth line back to the start it gives 4 + 0. The open mark is not consulted.
int32_t CONTOUR::CountSegments() const {
  int32_t n = 0;
  const uint8_t* p = nodes;
  const uint8_t* first = nodes;
  for (int32_t i = 0; i < nodeCount; ++i) {
    const uint8_t* next = i + 1 < nodeCount ? NODE::Next(p, masters) : nullptr;
    if (NODE::Kind(p) == NODE_MOVE)
      first = p;
    else
      ++n;
    bool lastOfContour = !next || NODE::Kind(next) == NODE_MOVE;
    // For a contour of its move alone, p and first are the same node, so nothing is added.
    if (lastOfContour && !NODE::SamePosition(p, first, masters)) ++n;
    p = next;
  }
  return n;
}

bool CONTOUR::HasCurves() const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (NODE::Kind(p) == NODE_CURVE) return true;
  return false;
}

bool CONTOUR::HasOffCurve() const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (NODE::Kind(p) == NODE_OFFCURVE) return true;
  return false;
}

bool CONTOUR::HasOpenContours() const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (NODE::Kind(p) == NODE_MOVE && (NODE::Header(p) & NODE_OPEN)) return true;
  return false;
}

// Returns the header of the contour's last node when its point 0 falls on the start point, in one
// master or, for a negative master, in all of them; otherwise 0. A given `node` takes the place of
// the stored one in the comparison, as the start if it is a move and as the end if i is the
// contour's last index.
uint16_t CONTOUR::ClosingNodeHeader(int32_t master, int32_t i, const uint8_t* node) const {
  if (i < 0 || i >= nodeCount || master >= masters) return 0;
  int32_t start = FindContourStart(i), end = FindContourEnd(i);
  // A contour of one node would be compared with itself and always match.
  if (start == end) return 0;
  const uint8_t* first = GetNode(start);
  const uint8_t* last = GetNode(end);
  if (node && NODE::Kind(node) == NODE_MOVE) first = node;
  if (node && i == end) last = node;
  if (!first || !last || NODE::PointCount(first) == 0 || NODE::PointCount(last) == 0) return 0;
  int32_t from = master < 0 ? 0 : master, to = master < 0 ? masters - 1 : master;
  for (int32_t m = from; m <= to; ++m)
    if (NODE::Point(last, masters, 0, m) != NODE::Point(first, masters, 0, m)) return 0;
  return NODE::Header(last);
}

// The nodes of a contour share one end index, so comparing the ends is enough.
bool CONTOUR::InDifferentContours(int32_t i, int32_t j) const {
  return FindContourEnd(i) != FindContourEnd(j);
}

// The box takes in curve control points and off-curve points, so it can be larger than the drawn
// shape. The output is emptied before the master is checked, so a return of 0 comes with an empty
// box; an outline without nodes also gives an empty box but returns 1.
int32_t CONTOUR::GetBounds(BOUNDS* out, int32_t master) const {
  out->SetEmpty();
  if (master < 0 || master >= masters) return 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    for (int32_t j = 0; j < NODE::PointCount(p); ++j) out->Include(NODE::Point(p, masters, j, master));
  return 1;
}

void CONTOUR::OffsetNodes(int32_t master, PACKEDPOINT offset, int32_t first, int32_t last) {
  // A negative or too large `last` means through the final node. On an empty outline it becomes -1
  // and the loop does not run.
  if (last < 0 || last >= nodeCount) last = nodeCount - 1;
  first = std::max(first, 0);
  uint8_t* p = GetNode(first);
  for (int32_t i = first; i <= last && p; ++i, p = NODE::Next(p, masters))
    NODE::OffsetMaster(p, masters, master, offset);
}

void CONTOUR::ScaleNodes(int32_t master, double factor, int32_t first, int32_t last) {
  ScaleNodesXY(master, factor, factor, first, last);
}

void CONTOUR::ScaleNodesXY(int32_t master, double fx, double fy, int32_t first, int32_t last) {
  if (last < 0 || last >= nodeCount) last = nodeCount - 1;
  first = std::max(first, 0);
  uint8_t* p = GetNode(first);
  for (int32_t i = first; i <= last && p; ++i, p = NODE::Next(p, masters))
    NODE::ScaleMasterXY(p, masters, master, fx, fy);
}

void CONTOUR::GetMasterPointList(int32_t master, const MASTERWEIGHTS* weights,
                                 GROWARRAY<PACKEDPOINT>& out) const {
  out = GROWARRAY<PACKEDPOINT>(16, 1);
  PACKEDPOINT record[16];
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    // The record is cleared for each node, so slots that a node does not fill hold zeros rather
    // than points of the node before.
    std::fill(record, record + 16, PACKEDPOINT{0, 0});
    GetNodePoints(p, record, masters, master, weights);
    out.Append(record, 1);
  }
  out.Compact(0);
}

// Fills this outline from one master of a source with a different master count, giving all masters
// here the same points. An invalid master leaves this outline cleared, and a failed append leaves
// it partly filled.
void CONTOUR::CopyMaster(const CONTOUR& source, int32_t master) {
  if (&source == this) return;
  // With equal master counts the source is taken whole and `master` plays no part, not even a
  // range check.
  if (source.masters == masters) {
    Assign(source);
    return;
  }
  Clear();
  if (master < 0 || master >= source.masters) return;
  NODE record;
  const uint8_t* p = source.nodes;
  for (int32_t i = 0; i < source.nodeCount; ++i, p = NODE::Next(p, source.masters)) {
    record.Init();
    // The header goes in before the points are spread, because the number of points in a record
    // follows from its header.
    NODE::SetHeader(record.bytes, NODE::Header(p));
    for (int32_t j = 0; j < NODE::PointCount(p); ++j)
      NODE::SetPoint(record.bytes, masters, j, 0, NODE::Point(p, source.masters, j, master));
    NODE::SpreadMaster(record.bytes, masters, 0);
    if (!AppendNode(record.bytes)) return;
  }
}

void CONTOUR::SpreadMaster(int32_t m) {
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) NODE::SpreadMaster(p, masters, m);
}

// map[m] names the old master whose points move into master m: {1, 0} swaps two masters, and {0,
// 0} gives both the points of master 0.
void CONTOUR::ReorderMasters(const int32_t* map) {
  if (!map) return;
  // The whole map is checked before the first write, so a bad entry leaves the outline unchanged
  // rather than half reordered.
  for (int32_t m = 0; m < masters; ++m)
    if (map[m] < 0 || map[m] >= masters) return;
  PACKEDPOINT old[kMasterCapacity];
  uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters)) {
    for (int32_t j = 0; j < NODE::PointCount(p); ++j) {
      // The old values are set aside first, since writing master 0 in place could destroy what a
      // later master still has to read.
      for (int32_t m = 0; m < masters; ++m) old[m] = NODE::Point(p, masters, j, m);
      for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(p, masters, j, m, old[map[m]]);
    }
  }
}

// Compares only the node kinds in order; positions, selection and other header flags may differ.
// Both walks can step with the same master count because it was found equal first.
bool CONTOUR::SameStructure(const CONTOUR& other) const {
  if (other.nodeCount != nodeCount || other.masters != masters) return false;
  const uint8_t* p = nodes;
  const uint8_t* q = other.nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters), q = NODE::Next(q, masters))
    if (NODE::Kind(p) != NODE::Kind(q)) return false;
  return true;
}

// Compares one master with one master when both indices are non-negative, and then the two
// outlines may have different master counts. If either index is negative, all masters are compared
// pairwise and the counts must match. Of the header only the kind matters.
bool CONTOUR::EqualPoints(const CONTOUR* other, int32_t thisMaster, int32_t otherMaster) const {
  if (!other || other->nodeCount != nodeCount) return false;
  bool single = thisMaster >= 0 && otherMaster >= 0;
  if (single ? thisMaster >= masters || otherMaster >= other->masters : other->masters != masters)
    return false;
  const uint8_t* p = nodes;
  const uint8_t* q = other->nodes;
  // The size of a node depends on the master count, so each walk steps with its own outline's
  // count.
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters), q = NODE::Next(q, other->masters)) {
    if (NODE::Kind(p) != NODE::Kind(q)) return false;
    for (int32_t j = 0; j < NODE::PointCount(p); ++j) {
      if (single) {
        if (NODE::Point(p, masters, j, thisMaster) != NODE::Point(q, other->masters, j, otherMaster))
          return false;
        continue;
      }
      for (int32_t m = 0; m < masters; ++m)
        if (NODE::Point(p, masters, j, m) != NODE::Point(q, masters, j, m)) return false;
    }
  }
  return true;
}

// Contour 0 starts at index 0 even in an empty outline. With moves at 0, 5 and 9, n = 1 gives 5, n
// = 2 gives 9 and n = 3 gives -1.
int32_t CONTOUR::ContourStartIndex(int32_t n) const {
  if (n <= 0) return n == 0 ? 0 : -1;
  int32_t seen = 0;
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (i > 0 && NODE::Kind(p) == NODE_MOVE && ++seen == n) return i;
  return -1;
}

// Counts the moves from node 1 up to i, the inverse of ContourStartIndex: with moves at 0, 5 and
// 9, node 7 gives 1. Index 0 is answered before the range check, so it gives 0 for an empty
// outline too.
int32_t CONTOUR::ContourNumber(int32_t i) const {
  if (i == 0) return 0;
  if (i < 0 || i >= nodeCount) return -1;
  int32_t n = 0;
  const uint8_t* p = NODE::Next(nodes, masters);
  for (int32_t k = 1; k <= i; ++k, p = NODE::Next(p, masters)) n += NODE::Kind(p) == NODE_MOVE;
  return n;
}

// Searches backwards from i, which is first brought down to the last node. A result of 0 can mean
// node 0 or that nothing on the curve was found.
int32_t CONTOUR::LastOnCurveIndex(int32_t i) const {
  if (nodeCount == 0) return 0;
  i = std::min(i, nodeCount - 1);
  for (int32_t k = i; k >= 0; --k)
    if (!NODE::IsOffCurve(GetNode(k))) return k;
  return 0;
}

// Skips nodes without points, and gives the origin when no node has any. Equals uses it as the
// reference point of each master.
PACKEDPOINT CONTOUR::FirstPoint(int32_t m) const {
  const uint8_t* p = nodes;
  for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters))
    if (NODE::PointCount(p) > 0) return NODE::Point(p, masters, 0, m);
  return {0, 0};
}

// Tells whether two outlines have the same shape regardless of position: each point is measured
// from its own outline's first point, separately for each master, so masters may be shifted by
// different amounts. Two empty outlines do not count as equal.
bool CONTOUR::Equals(const CONTOUR* other) const {
  if (!other || nodeCount == 0 || other->nodeCount == 0 || other->nodeCount != nodeCount ||
      other->masters != masters)
    return false;
  for (int32_t m = 0; m < masters; ++m) {
    PACKEDPOINT a0 = FirstPoint(m), b0 = other->FirstPoint(m);
    const uint8_t* p = nodes;
    const uint8_t* q = other->nodes;
    for (int32_t i = 0; i < nodeCount; ++i, p = NODE::Next(p, masters), q = NODE::Next(q, masters)) {
      if (NODE::Kind(p) != NODE::Kind(q)) return false;
      for (int32_t j = 0; j < NODE::PointCount(p); ++j) {
        PACKEDPOINT a = NODE::Point(p, masters, j, m), b = NODE::Point(q, masters, j, m);
        // Coordinates are 16 bits wide, so dx can reach 131070 in size and its square would not
        // fit in 32 bits.
        int64_t dx = (int64_t{a.x} - a0.x) - (int64_t{b.x} - b0.x);
        int64_t dy = (int64_t{a.y} - a0.y) - (int64_t{b.y} - b0.y);
        // The limit allows one unit of rounding along one axis but not along both: dx = 1, dy = 0
        // gives 1 and passes, while dx = 1, dy = 1 gives 2 and fails.
        if (dx * dx + dy * dy > 1) return false;
      }
    }
  }
  return true;
}

// Nodes without points (a loaded outline may hold them) add nothing to the area.
bool CONTOUR::IsClockwise(int32_t node, int32_t master) const {
  // The sign of the summed cross products of successive points, which is twice the signed area,
  // tells the direction. With y upwards, (0,0), (0,10), (10,10), (10,0) sums to -200 and is
  // clockwise. The polygon runs through control points, so it approximates a curved contour.
  if (nodeCount == 0 || master < 0 || master >= masters) return false;
  int32_t start = FindContourStart(node), end = FindContourEnd(node);
  if (start == end) return false;
  const uint8_t* p = GetNode(start);
  bool any = false;
  IPOINT first{0, 0}, prev{0, 0};
  int64_t sum = 0;
  auto take = [&](PACKEDPOINT q) {
    IPOINT c = ToIPoint(q);
    if (any) sum += prev.Cross(c);
    else first = c;
    any = true;
    prev = c;
  };
  for (int32_t i = start; i <= end; ++i, p = NODE::Next(p, masters)) {
    if (NODE::PointCount(p) == 0) continue;
    // A curve node keeps its end point at index 0 and its control points at 1 and 2, so the order
    // along the path is 1, 2, 0.
    if (NODE::Kind(p) == NODE_CURVE) {
      take(NODE::Point(p, masters, 1, master));
      take(NODE::Point(p, masters, 2, master));
    }
    take(NODE::Point(p, masters, 0, master));
  }
  // The edge from the last point back to the first completes the polygon; without it the sum would
  // depend on where the origin lies.
  if (any) sum += prev.Cross(first);
  // A contour with zero area is reported as not clockwise.
  return sum < 0;
}
