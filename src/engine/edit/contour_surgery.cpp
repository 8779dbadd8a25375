// Opening closed contours, cutting nodes and segments out of contours, and joining the ends
// of open contours, with the hints kept on their nodes.

#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/node_records.h"
#include "engine/core/placement.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace noderecords;

namespace {

constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;
// Header bits of a node that starts an open contour.
constexpr uint16_t kOpenMove = NODE_OPEN | NODE_MOVE;

// For these kinds selectedItem is compared with node indices, so JoinContours redirects it when
// the node it names is deleted.
bool IsNodeItem(int16_t kind) { return kind == 1 || kind == 17 || kind == 18; }

}  // namespace

// Opens a closed contour at the node, or splits an open one in two there. The ends of an open
// contour cannot be broken and give 0. With testOnly the answer comes before any change.
int32_t GLYPH::BreakContourAt(MASTERVIEW* view, int32_t* node, int32_t testOnly) {
  const int32_t i = node ? *node : -1;
  if (i < 0 || i >= nodeCount) return 0;
  const int32_t s = FindContourStart(i), e = FindContourEnd(i);
  const bool open = HeaderOf(*this, s) & NODE_OPEN;
  if (i == s || i == e) {
    if (open) return 0;
    if (testOnly) return 1;
    Reset();
    if (hints) hints->ClearReplacements();
    BeginHintEdit();
    // A lone node closes on itself, points or none: turning it to start there changes
    // nothing, so it is only marked open.
    if (s == e || NODE::SamePosition(GetNode(s), GetNode(e), masters)) {
      SetBits(*this, s, NODE_OPEN);
    } else if (i == e) {
      // Rotating makes the chosen node the contour's start, still at index s, so the nested call
      // takes the branch for starts. That call opens and closes its own hint edit, so the one
      // begun here must be ended as well.
      SetContourStart(i, nullptr);
      int32_t first = s;
      const int32_t result = BreakContourAt(view, &first, 0);
      EndHintEdit();
      return result;
    } else {
      // The former closing segment stays as an explicit last segment.
      SetBits(*this, s, NODE_OPEN);
      // The implied line back to the start would vanish once the contour is open, so a line node
      // on the start's point is appended: a square of four nodes becomes an open contour of five.
      NODE line = OnCurveNode(*this, s, NODE_LINE);
      OnNodesInserted(e + 1, 1);
      InsertNode(line.bytes, e + 1);
    }
  } else {
    if (testOnly) return 1;
    if (!open) {
      SetContourStart(i, nullptr);
      int32_t first = s;
      return BreakContourAt(view, &first, 0);
    }
    // The node and both contour ends will each have a segment on one side only, so their smooth
    // flags no longer hold.
    for (int32_t k : {i, s, e}) ClearBits(*this, k, kSmoothBits);
    BeginHintEdit();
    Reset();
    // Node i ends the first part and a copy on the same point starts the second: nodes 0..4 broken
    // at 2 become 0..2 and 3..5.
    NODE move = OnCurveNode(*this, i, kOpenMove);
    OnNodesInserted(i + 1, 1);
    InsertNode(move.bytes, i + 1);
  }
  EndHintEdit();
  return 1;
}

// Removes the segment that ends at node i. On a move node that is the implied closing segment,
// which disappears when the contour is marked open.
void GLYPH::CutSegmentBefore(MASTERVIEW* view, int32_t i) {
  if (i < 0 || i >= nodeCount) return;
  if (KindOf(*this, i) == NODE_MOVE) {
    SetBits(*this, i, NODE_OPEN);
    return;
  }
  Reset();
  if (hints) hints->ClearReplacements();
  BeginHintEdit();
  const int32_t s = FindContourStart(i);
  if (!(HeaderOf(*this, s) & NODE_OPEN)) {
    SetContourStart(i, nullptr);
    int32_t first = s;
    // Breaking at i makes the segment that ends there the contour's last one, so deleting the last
    // node removes just that segment. For a square cut before node 2 the order becomes 2, 3, 0, 1,
    // 2 and the final 2 goes.
    BreakContourAt(view, &first, 0);
    const int32_t last = FindContourEnd(s);
    OnNodesRemoved(view, last, 1);
    DeleteNode(last);
  } else {
    // Cutting the first segment would leave the start as a lone point, so it is deleted and i
    // follows the shift.
    if (i - 1 == s) {
      OnNodesRemoved(view, s, 1);
      DeleteNode(s);
      --i;
    }
    NODE former = OnCurveNode(*this, i, kOpenMove);
    // Tested before the deletion, while i + 1 still names the following node. With nothing after
    // it, node i goes without a replacement instead of staying as a lone point.
    const bool followed = i + 1 < nodeCount && KindOf(*this, i + 1) != NODE_MOVE;
    OnNodesRemoved(view, i, 1);
    DeleteNode(i);
    if (followed) {
      OnNodesInserted(i, 1);
      InsertNode(former.bytes, i);
    }
  }
  EndHintEdit();
}

// Removes node i with the segments on both sides of it and returns the index from which a scan
// should go on; an index out of range comes back unchanged. Off-curve neighbours that lose their
// meaning go too, and on-curve points they only implied are first inserted as real nodes, so the
// remaining outline keeps its shape.
int32_t GLYPH::CutOutNode(int32_t, int32_t i) {
  if (i < 0 || i >= nodeCount) return i;
  Reset();
  if (hints) hints->ClearReplacements();
  BeginHintEdit();
  // Node removal and insertion that the hints follow.
  auto remove = [&](int32_t k) {
    OnNodesRemoved(nullptr, k, 1);
    DeleteNode(k);
  };
  auto insert = [&](const NODE& n, int32_t k) {
    OnNodesInserted(k, 1);
    InsertNode(n.bytes, k);
  };
  auto selectionOf = [&](int32_t k) { return static_cast<uint16_t>(HeaderOf(*this, k) & NODE_SELECTED); };
  // Turns node k into an open contour's move node on its own point.
  auto makeMove = [&](int32_t k) {
    // The copy is taken before the removal and keeps the selection bit, so a scan for selected
    // nodes still finds this one.
    NODE move = OnCurveNode(*this, k, static_cast<uint16_t>(kOpenMove | selectionOf(k)));
    remove(k);
    insert(move, k);
  };
  int32_t s = FindContourStart(i);
  int32_t resume;
  if (!(HeaderOf(*this, s) & NODE_OPEN)) {
    if (KindOf(*this, i) == NODE_OFFCURVE) {
      // Between two off-curve points the curve passes through their midpoint, which must become a
      // node before one of the two is removed. The insertion shifts the node, so i moves with it.
      if (i - 1 > s && NODE::IsOffCurve(GetNode(i - 1))) {
        insert(MidpointNode(*this, i - 1, i, NODE_LINE), i);
        ++i;
      }
      int32_t e = FindContourEnd(i);
      if (i < e && NODE::IsOffCurve(GetNode(i + 1))) {
        insert(MidpointNode(*this, i, i + 1, static_cast<uint16_t>(NODE_LINE | selectionOf(i + 1))), i + 1);
        ++e;
      }
      // With the following node as start, node i is the contour's last, and removing the last node
      // leaves an open contour between its two neighbours.
      if (i < e) SetContourStart(i + 1, nullptr);
      SetBits(*this, s, NODE_OPEN);
      remove(FindContourEnd(s));
    } else {
      // The node becomes the start at index s, so both its segments can be trimmed from the ends
      // of the contour. A square 0, 1, 2, 3 cut at 1 is rotated to 1, 2, 3, 0 and ends as the open
      // contour 2, 3, 0.
      SetContourStart(i, nullptr);
      SetBits(*this, s, NODE_OPEN);
      int32_t e = FindContourEnd(s);
      // An explicit closing node on the same point is a second copy of the node being cut, so it
      // goes as well.
      if (e > s && NODE::SamePosition(GetNode(e), GetNode(s), masters)) remove(e--);
      // An end off the curve goes, its implied on-curve point made real first.
      if (e > s && NODE::IsOffCurve(GetNode(e))) {
        if (e - 1 > s && NODE::IsOffCurve(GetNode(e - 1))) {
          insert(MidpointNode(*this, e - 1, e, NODE_LINE), e);
          ++e;
        }
        remove(e--);
      }
      if (s + 1 <= e && NODE::IsOffCurve(GetNode(s + 1))) {
        if (s + 2 <= e && NODE::IsOffCurve(GetNode(s + 2))) {
          insert(MidpointNode(*this, s + 1, s + 2, static_cast<uint16_t>(NODE_LINE | selectionOf(s + 2))), s + 2);
          ++e;
        }
        remove(s + 1);
        --e;
      }
      if (s + 1 <= e) makeMove(s + 1);
      remove(s);
    }
    // The rotation has renumbered the contour, so a scan starts over at its beginning.
    resume = s;
  } else {
    const int32_t e = FindContourEnd(i);
    // Recorded before the insertions below move i away from e.
    const bool last = i == e;
    if (KindOf(*this, i) == NODE_OFFCURVE) {
      if (i - 1 > s && NODE::IsOffCurve(GetNode(i - 1))) {
        insert(MidpointNode(*this, i - 1, i, NODE_LINE), i);
        ++i;
      }
      if (!last) {
        // The midpoint itself becomes the start of the second part; an on-curve neighbour is
        // converted in place instead.
        if (NODE::IsOffCurve(GetNode(i + 1)))
          insert(MidpointNode(*this, i, i + 1, static_cast<uint16_t>(kOpenMove | selectionOf(i + 1))), i + 1);
        else
          makeMove(i + 1);
      }
      remove(i);
    } else {
      if (i > s && NODE::IsOffCurve(GetNode(i - 1))) {
        if (i - 2 > s && NODE::IsOffCurve(GetNode(i - 2))) {
          insert(MidpointNode(*this, i - 2, i - 1, NODE_LINE), i - 1);
          ++i;
        }
        // The decrement first names the off-curve point to remove; once that is gone, the same
        // index names the node being cut.
        remove(--i);
      }
      if (!last) {
        if (NODE::IsOffCurve(GetNode(i + 1))) {
          const int32_t end = FindContourEnd(i);
          if (i + 2 <= end && NODE::IsOffCurve(GetNode(i + 2)))
            insert(MidpointNode(*this, i + 1, i + 2, static_cast<uint16_t>(NODE_LINE | selectionOf(i + 2))), i + 2);
          remove(i + 1);
        }
        if (i + 1 < nodeCount && KindOf(*this, i + 1) != NODE_MOVE) makeMove(i + 1);
      }
      remove(i);
    }
    resume = i;
    // A move node left alone in its contour goes, before the cut or after it.
    for (int32_t k : {i, i - 1})
      if (k >= 0 && k < nodeCount && KindOf(*this, k) == NODE_MOVE && FindContourEnd(k) == k) {
        remove(k);
        if (k < resume) --resume;
      }
    resume = std::max(resume, 0);
  }
  EndHintEdit();
  return resume;
}

int32_t GLYPH::CutOutSelectedNodes(int32_t) {
  BeginHintEdit();
  int32_t cut = 0;
  // Every cut removes nodes, but midpoints made real may carry the selection on: a budget
  // keeps a scan of such an outline from running on.
  int32_t budget = 4 * nodeCount + 16;
  for (int32_t i = 0; i < nodeCount && budget-- > 0;) {
    if (NODE::IsSelected(GetNode(i))) {
      // The index is not advanced after a cut, because another node may now stand at the returned
      // place.
      i = CutOutNode(0, i);
      cut = 1;
    } else {
      ++i;
    }
  }
  EndHintEdit();
  return cut;
}

// Joins two ends of open contours. Ends of the same contour close it; otherwise one contour is
// appended to the other and the two end nodes become one, with the first end's point kept in the
// p-at-end case and the second's in the other.
int32_t GLYPH::JoinContours(MASTERVIEW* view, int32_t* first, int32_t* second, int32_t testOnly) {
  if (!first || !second) return 0;
  int32_t p = *first, q = *second;
  if (p == q || p < 0 || q < 0 || p >= nodeCount || q >= nodeCount) return 0;
  auto isEnd = [&](int32_t k) { return k == FindContourStart(k) || k == FindContourEnd(k); };
  auto isOpen = [&](int32_t k) { return (HeaderOf(*this, FindContourStart(k)) & NODE_OPEN) != 0; };
  if (!isOpen(p) || !isOpen(q) || !isEnd(p) || !isEnd(q)) return 0;
  const int32_t sp = FindContourStart(p);
  if (sp == FindContourStart(q)) {
    if (testOnly) return 1;
    Reset();
    if (hints) hints->ClearReplacements();
    BeginHintEdit();
    ClearBits(*this, sp, NODE_OPEN);
    const int32_t e = FindContourEnd(sp);
    if (e > sp && NODE::SamePosition(GetNode(e), GetNode(sp), masters)) {
      // When both ends share a point, one node is surplus. A final line can go, since the closing
      // segment is implied, and references to the deleted node move to the start.
      if (KindOf(*this, e) == NODE_LINE) {
        OnNodesRemoved(view, e, 1);
        DeleteNode(e);
        if (currentNode == e) currentNode = sp;
        if (IsNodeItem(selectedKind) && selectedItem == e) {
          selectedItem = sp;
          selectedPart = 0;
        }
        UpdateSmoothFlag(0, sp);
      } else if (sp + 1 <= e && KindOf(*this, sp + 1) == NODE_LINE) {
        // A final curve must stay, as its node holds the controls. Instead the start goes and the
        // first line's end takes its place; the line itself becomes the implied closing segment.
        NODE move = OnCurveNode(*this, sp + 1, NODE_MOVE);
        // Two nodes are deleted and one is inserted, so the hints are told of the net change, one
        // removal.
        OnNodesRemoved(view, sp, 1);
        DeleteNode(sp);
        DeleteNode(sp);
        InsertNode(move.bytes, sp);
        UpdateSmoothFlag(0, sp);
      }
    }
    EndHintEdit();
    return 1;
  }
  if (testOnly) return 1;
  BeginHintEdit();
  Reset();
  ResetEditState();
  // Moves nodes from..from + n - 1 to stand right after node `after`; `keep` follows.
  auto moveAfter = [&](int32_t from, int32_t n, int32_t after, int32_t* keep) {
    if (from == after + 1) return;
    CONTOUR taken(masters);
    taken.AppendNodes(this, from, n);
    InsertNodes(&taken, after + 1, 0, n);
    // Inserting ahead of the old nodes has pushed them up by n. Moving 2..4 behind node 7 places
    // copies at 8..10 and deletes 2..4, so the kept index 7 becomes 4 and the moved nodes stand at
    // 5..7.
    const int32_t old = from > after ? from + n : from;
    DeleteNodes(old, n);
    if (from > after) {
      if (*keep > after && *keep < old) *keep += n;
    } else if (*keep > old) {
      *keep -= n;
    }
  };
  // Turns the contour holding k so that k becomes its move node (wantMove) or its last
  // node; `other` follows the change of indices.
  auto orient = [&](int32_t& k, bool wantMove, int32_t& other) {
    const int32_t s = FindContourStart(k), e = FindContourEnd(k);
    if ((k == s) == wantMove) return;
    const int32_t change = ReverseContour(k, nullptr);
    // Reversing may change the number of nodes, which shifts an index beyond this contour and the
    // place of its last node.
    if (other > e) other += change;
    k = wantMove ? s : e + change;
  };
  auto toLine = [&](int32_t k) {
    NODE line = OnCurveNode(*this, k, NODE_LINE);
    DeleteNode(k);
    InsertNode(line.bytes, k);
  };
  if (p == FindContourEnd(p)) {
    // q's contour follows p's from q on; q's own point, now p's, goes.
    orient(q, true, p);
    const int32_t n = FindContourEnd(q) - q + 1;
    toLine(q);
    moveAfter(q, n, p, &p);
    DeleteNode(p + 1);
  } else {
    orient(q, false, p);
    const int32_t n = FindContourEnd(p) - p + 1;
    toLine(p);
    moveAfter(p, n, q, &q);
    DeleteNode(q + 1);
    *first = q;
  }
  EndHintEdit();
  return 1;
}

namespace {

// Ends of contours: open contours' move nodes and every contour's last node.
std::vector<int32_t> ContourEnds(const GLYPH& g) {
  std::vector<int32_t> ends;
  for (int32_t s = 0; s < g.NodeCount(); s = g.FindContourEnd(s) + 1) {
    const int32_t e = g.FindContourEnd(s);
    if (HeaderOf(g, s) & NODE_OPEN) ends.push_back(s);
    // An open contour of a single node is listed once. The last nodes of closed contours are
    // listed too, but JoinContours refuses them.
    if (e != s || !(HeaderOf(g, s) & NODE_OPEN)) ends.push_back(e);
  }
  return ends;
}

// Whether two nodes lie within the tolerance in x and y on the screen in every master.
bool NearInEveryMaster(const GLYPH& g, const MASTERVIEW* view, int32_t a, int32_t b, int32_t tolerance) {
  for (int32_t m = 0; m < g.Masters(); ++m) {
    PACKEDPOINT pa = PointOf(g, a, 0, m), pb = PointOf(g, b, 0, m);
    // Without a placement the tolerance is measured in the outline's own units.
    if (view && view->placement) {
      pa = view->placement->MapPacked(pa);
      pb = view->placement->MapPacked(pb);
    }
    if (!PointsNear(pa, pb, tolerance)) return false;
  }
  return true;
}

// Joins each end found at the positions to the first other end near it that `partner`
// accepts; 1 when any join happened.
template <typename Partner>
int32_t JoinEndsAt(GLYPH& g, MASTERVIEW* view, const std::vector<PACKEDPOINT>& positions, int32_t tolerance,
                   Partner partner) {
  int32_t joined = 0;
  // Ends are remembered by their position in the first master, since every join renumbers nodes.
  // The list of ends is rebuilt for each position, and one where no end remains is skipped.
  for (PACKEDPOINT at : positions) {
    const std::vector<int32_t> ends = ContourEnds(g);
    int32_t p = -1;
    for (int32_t k : ends)
      if (PointOf(g, k, 0, 0) == at) {
        p = k;
        break;
      }
    if (p < 0) continue;
    for (int32_t q : ends) {
      if (q == p || !partner(q) || !NearInEveryMaster(g, view, p, q, tolerance)) continue;
      int32_t first = p, second = q;
      // A refused pair does not stop the search; the next near end is tried.
      if (g.JoinContours(view, &first, &second, 0)) {
        joined = 1;
        break;
      }
    }
  }
  return joined;
}

}  // namespace

int32_t GLYPH::JoinSelectedEnds(MASTERVIEW* view, int32_t tolerance) {
  std::vector<PACKEDPOINT> positions;
  for (int32_t k : ContourEnds(*this))
    if (NODE::IsSelected(GetNode(k))) positions.push_back(PointOf(*this, k, 0, 0));
  // Only unselected ends qualify as partners, so two selected ends are not joined to each other.
  return JoinEndsAt(*this, view, positions, tolerance, [this](int32_t q) { return !NODE::IsSelected(GetNode(q)); });
}

int32_t GLYPH::JoinNearEnds(MASTERVIEW* view, int32_t tolerance) {
  // The limits bound the work, as each position is compared with the ends of the whole glyph in up
  // to all masters.
  if (nodeCount > 1000) return 0;
  const std::vector<int32_t> ends = ContourEnds(*this);
  if (ends.empty() || ends.size() > 100) return 0;
  std::vector<PACKEDPOINT> positions;
  for (int32_t k : ends) positions.push_back(PointOf(*this, k, 0, 0));
  BeginHintEdit();
  const int32_t joined = JoinEndsAt(*this, view, positions, tolerance, [](int32_t) { return true; });
  EndHintEdit();
  return joined;
}
