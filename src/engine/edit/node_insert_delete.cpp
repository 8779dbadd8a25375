// Inserting a node on a segment and deleting nodes or curve handles, keeping the shape where
// it can, the hints on their nodes and the view's changed area up to date.

#include "engine/curves/bezier_fit.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_view.h"
#include "engine/outline/node_records.h"

#include <cmath>
#include <vector>

using namespace noderecords;

namespace {

// These bits are cleared together wherever a node stops having a curve running smoothly through
// it.
constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;

// A null view or an index outside the outline is ignored, so callers can pass b - 1 or result + 1
// without checking for the ends.
void Include(MASTERVIEW* view, const CONTOUR& c, int32_t i) {
  if (view && i >= 0 && i < c.NodeCount()) view->IncludeNode(c.GetNode(i), c.Masters());
}

// start + t (end - start), each coordinate rounded as the engine rounds.
PACKEDPOINT Along(PACKEDPOINT start, PACKEDPOINT end, double t) {
  // With t 0.25 between x 100 and x 200 this gives 100 + round(25) = 125.
  return {Wrap16(start.x + RoundToInt32((end.x - start.x) * t)), Wrap16(start.y + RoundToInt32((end.y - start.y) * t))};
}

PACKEDPOINT ToPacked(const IPOINT& p) { return {Wrap16(p.x), Wrap16(p.y)}; }

// A node of the outline's masters with one point per master from the function.
template <typename PointFor>
NODE OnePointNode(int32_t masters, uint16_t header, PointFor pointFor) {
  NODE n;
  n.Init();
  NODE::SetHeader(n.bytes, header);
  for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(n.bytes, masters, 0, m, pointFor(m));
  return n;
}

// A cubic's node stores its end as point 0 and its two controls as points 1 and 2. The start lies
// in another node, passed as from.
BEZIER CubicOf(const CONTOUR& c, int32_t i, int32_t from, int32_t m) {
  BEZIER b;
  b.Set(ToIPoint(PointOf(c, from, 0, m)), ToIPoint(PointOf(c, i, 1, m)), ToIPoint(PointOf(c, i, 2, m)),
        ToIPoint(PointOf(c, i, 0, m)));
  return b;
}

// One cubic for two consecutive ones, exactly when it can be, else fitted.
BEZIER JoinCubics(const BEZIER& a, const BEZIER& b, int32_t keepStart, int32_t keepEnd) {
  // When the exact merge fails, out is set to a again because MergeWith extends the cubic it is
  // called on.
  BEZIER out;
  if (MergeCubicPair(a, b, &out, keepStart, keepEnd)) return out;
  out = a;
  out.MergeWith(b, keepStart, keepEnd);
  return out;
}

void SetCubicPoints(uint8_t* node, int32_t masters, int32_t m, const BEZIER& b) {
  NODE::SetPoint(node, masters, 0, m, ToPacked(b.p3));
  NODE::SetPoint(node, masters, 1, m, ToPacked(b.p1));
  NODE::SetPoint(node, masters, 2, m, ToPacked(b.p2));
}

}  // namespace

// The segment is named by the node a that ends it; a move names the closing segment, which runs
// from the contour's last node back to the start. The result is the index of the new node, a when
// nothing was inserted, or -1 when a is out of range or the closing segment cannot be split.
int32_t GLYPH::InsertNodeAt(MASTERVIEW* view, int32_t a, double t, int32_t mode) {
  if (a < 0 || a >= nodeCount) return -1;
  if (hints) hints->ClearReplacements();
  ClearData();
  BuildIndex();
  const uint8_t kind = KindOf(*this, a);
  const int32_t last = FindContourEnd(a);
  const int32_t from = kind == NODE_MOVE ? last : a - 1;
  Include(view, *this, from);
  Include(view, *this, a);
  int32_t result = a;
  // The index bookkeeping is told before the node goes in, so that whatever names a node at or
  // after that index moves up with it.
  auto insert = [&](const NODE& n, int32_t at) {
    OnNodesInserted(at, 1);
    InsertNode(n.bytes, at);
  };
  auto chordPoint = [&](int32_t m) { return Along(PointOf(*this, from, 0, m), PointOf(*this, a, 0, m), t); };
  // Mode 3 adds an off-curve point on the chord whatever kind of segment it is. For the closing
  // segment it goes after the contour's last node.
  if (mode == 3) {
    result = kind == NODE_MOVE ? last + 1 : a;
    insert(OnePointNode(masters, NODE_OFFCURVE, chordPoint), result);
  } else if (kind == NODE_LINE) {
    insert(OnePointNode(masters, NODE_LINE, chordPoint), a);
  } else if (kind == NODE_MOVE) {
    if (a == nodeCount - 1) return -1;
    const NODE point = OnePointNode(masters, NODE_LINE, chordPoint);
    // On the closing segment, a point nearer to the start (t 0.8, say) becomes the new start, and
    // a nearer to the last node (t 0.3) is appended as a line. The open bit must go to the new
    // move, because a contour's openness is read from its first node.
    if (t > 0.5) {
      // The new point starts the contour; the old start becomes a line to it.
      const uint16_t old = HeaderOf(*this, a);
      NODE move = point;
      NODE::SetHeader(move.bytes, static_cast<uint16_t>(NODE_MOVE | (old & NODE_OPEN)));
      NODE line = OnCurveNode(*this, a, static_cast<uint16_t>(NODE_LINE | (old & NODE_SELECTED)));
      // Swapping the old start for a line leaves the count unchanged, so it needs no bookkeeping.
      // The insert that follows shifts everything from a on, and what named the old start still
      // finds its point at a + 1.
      DeleteNode(a);
      InsertNode(line.bytes, a);
      insert(move, a);
    } else {
      result = last + 1;
      insert(point, result);
    }
  } else if (kind == NODE_CURVE) {
    // The new node takes the left half and node a is rewritten as the right half, keeping its
    // header and its end point. The new node is marked smooth because both halves share one
    // tangent at the split.
    NODE first;
    first.Init();
    NODE::SetHeader(first.bytes, NODE_CURVE | NODE_SMOOTH);
    std::vector<BEZIER> right(static_cast<size_t>(masters));
    for (int32_t m = 0; m < masters; ++m) {
      const BEZIER whole = CubicOf(*this, a, from, m);
      SetCubicPoints(first.bytes, masters, m, whole.SplitLeft(t));
      right[static_cast<size_t>(m)] = whole.SplitRight(t);
    }
    for (int32_t m = 0; m < masters; ++m) SetCubicPoints(GetNode(a), masters, m, right[static_cast<size_t>(m)]);
    insert(first, a);
  } else if (NODE::IsOffCurve(GetNode(a))) {
    // The quadratics of all masters are read before any node changes. If one master has none, the
    // nodes stay as they are and a is returned.
    std::vector<QBEZIER> quads(static_cast<size_t>(masters));
    for (int32_t m = 0; m < masters; ++m)
      if (!GetQuadSegment(&quads[static_cast<size_t>(m)], a, m)) return a;
    auto quad = [&](int32_t m) -> const QBEZIER& { return quads[static_cast<size_t>(m)]; };
    // Within 0.05 of an end the curve is not split. An on-curve node is added at that end instead,
    // and only where the neighbour is off-curve too, so that no node marks the joint yet.
    // Otherwise nothing is inserted.
    if (1 - t < 0.05) {
      if (a + 1 <= last && NODE::IsOffCurve(GetNode(a + 1))) {
        result = a + 1;
        insert(OnePointNode(masters, NODE_LINE, [&](int32_t m) { return ToPacked(quad(m).e); }), result);
      }
    } else if (t < 0.05) {
      if (NODE::IsOffCurve(GetNode(a - 1))) insert(OnePointNode(masters, NODE_LINE, [&](int32_t m) { return ToPacked(quad(m).s); }), a);
    } else {
      // The order becomes left control, split point, right control. Node a is rewritten as the
      // right control before the inserts, since they push it to a + 2; the split point ends up at
      // a + 1.
      const NODE control = OnePointNode(masters, NODE_OFFCURVE, [&](int32_t m) { return ToPacked(quad(m).SplitLeft(t).c); });
      const NODE split = OnePointNode(masters, NODE_LINE, [&](int32_t m) { return ToPacked(quad(m).SplitLeft(t).e); });
      for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(GetNode(a), masters, 0, m, ToPacked(quad(m).SplitRight(t).c));
      insert(split, a);
      insert(control, a);
      result = a + 1;
    }
  }
  Include(view, *this, result);
  Include(view, *this, result + 1);
  UpdateHintFlags();
  return result;
}

// On a cubic, part 1 or 2 removes the handles by making the segment a line; any other part deletes
// the node itself. For other kinds part has no effect. The neighbours join the changed area before
// and after, so both the old and the new shape are covered.
void GLYPH::DeleteNodePart(MASTERVIEW* view, int32_t b, int32_t part) {
  if (b < 0 || b >= nodeCount) return;
  if (hints) hints->ClearReplacements();
  ClearData();
  BuildIndex();
  const int32_t s = FindContourStart(b), e = FindContourEnd(b);
  const uint8_t kind = KindOf(*this, b);
  // NODE_MOVE stands here for "no further node in this contour".
  const uint8_t nextKind = b == e ? NODE_MOVE : KindOf(*this, b + 1);
  Include(view, *this, b - 1);
  Include(view, *this, b);
  Include(view, *this, b + 1);
  auto remove = [&](int32_t k) {
    OnNodesRemoved(view, k, 1);
    DeleteNode(k);
  };
  auto keepSmooth = [&](int32_t k) { return (HeaderOf(*this, k) & NODE_SMOOTH) ? 1 : 0; };
  if (kind == NODE_LINE) {
    // An on-curve point between a spline run and a cubic stays, because the cubic must start from
    // an on-curve point.
    const bool between = b > s && NODE::IsOffCurve(GetNode(b - 1)) && nextKind == NODE_CURVE;
    if (!between) remove(b);
  } else if (NODE::IsOffCurve(GetNode(b))) {
    remove(b);
  } else if (kind == NODE_CURVE && (part == 1 || part == 2)) {
    int32_t at = b;
    if (view) {
      MakeLine(*view, &at);
    } else {
      // MakeLine needs a view, so a scratch one takes the changed area when the caller gave none.
      MASTERVIEW none(0, nullptr);
      MakeLine(none, &at);
    }
  } else if (kind == NODE_CURVE) {
    if (nextKind == NODE_LINE) {
      // The cubic is stretched to the end of the line after it: node b takes that end point and
      // keeps its controls, and the line's node goes.
      for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(GetNode(b), masters, 0, m, PointOf(*this, b + 1, 0, m));
      remove(b + 1);
    } else if (nextKind == NODE_CURVE) {
      // The join is asked to respect an end where the node there has the smooth bit. The result is
      // written into b + 1, which therefore keeps its own header when b is removed.
      const int32_t keepStart = keepSmooth(b - 1), keepEnd = keepSmooth(b + 1);
      for (int32_t m = 0; m < masters; ++m) {
        const BEZIER joined = JoinCubics(CubicOf(*this, b, b - 1, m), CubicOf(*this, b + 1, b, m), keepStart, keepEnd);
        SetCubicPoints(GetNode(b + 1), masters, m, joined);
      }
      remove(b);
    } else {
      // If b ends its contour and the contour is open, or the cubic already lands on the start,
      // the cubic is dropped and the node before it, now last, loses its smooth bits. Otherwise
      // the cubic is led on to the start and replaces the closing line.
      const bool open = HeaderOf(*this, s) & NODE_OPEN;
      if (open || NODE::SamePosition(GetNode(b), GetNode(s), masters)) {
        remove(b);
        ClearBits(*this, b - 1, kSmoothBits);
      } else {
        for (int32_t m = 0; m < masters; ++m) {
          const PACKEDPOINT move = PointOf(*this, s, 0, m);
          // The second control moves as far as the end does, so the handle keeps its length and
          // direction. With the end going from (100, 0) to (0, 0), a control at (120, 50) goes to
          // (20, 50).
          const PACKEDPOINT shift = move - PointOf(*this, b, 0, m);
          PACKEDPOINT c2 = PointOf(*this, b, 2, m);
          c2 += shift;
          NODE::SetPoint(GetNode(b), masters, 0, m, move);
          NODE::SetPoint(GetNode(b), masters, 2, m, c2);
        }
      }
    }
  } else if (kind == NODE_MOVE) {
    if (b == nodeCount - 1) {
      remove(b);
      currentNode = -1;
    } else if (nextKind == NODE_LINE || NODE::IsOffCurve(GetNode(b + 1))) {
      // The following point becomes the start, taking the old move's high header byte.
      uint8_t* next = GetNode(b + 1);
      NODE::SetHeader(next, static_cast<uint16_t>((HeaderOf(*this, b) & 0xFF00) | NODE_MOVE));
      remove(b);
    } else if (nextKind == NODE_MOVE) {
      remove(b);
    } else if (nextKind == NODE_CURVE) {
      const bool open = HeaderOf(*this, b) & NODE_OPEN;
      auto moveTo = [&](int32_t from) {
        for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(GetNode(b), masters, 0, m, PointOf(*this, from, 0, m));
        ClearBits(*this, b, static_cast<uint16_t>(NODE_SELECTED | kSmoothBits));
      };
      // The closed contour's last cubic lands on the deleted start, so it is joined with the first
      // cubic into one. The join must be computed before moveTo, because the first cubic still
      // starts at node b's old point.
      if (!open && e > b + 1 && KindOf(*this, e) == NODE_CURVE && NODE::SamePosition(GetNode(e), GetNode(b), masters)) {
        const int32_t keepStart = keepSmooth(e - 1), keepEnd = keepSmooth(b + 1);
        for (int32_t m = 0; m < masters; ++m) {
          const BEZIER joined = JoinCubics(CubicOf(*this, e, e - 1, m), CubicOf(*this, b + 1, b, m), keepStart, keepEnd);
          SetCubicPoints(GetNode(e), masters, m, joined);
        }
        moveTo(b + 1);
        remove(b + 1);
      } else {
        moveTo(b + 1);
        remove(b + 1);
      }
    }
  }
  Include(view, *this, b - 1);
  Include(view, *this, b);
  UpdateHintFlags();
}

void GLYPH::DeleteNodesInRect(MASTERVIEW* view, const BOUNDS* rect) {
  if (!view || !rect) return;
  view->ResetDirty();
  BeginHintEdit();
  PACKEDPOINT points[kMasterCapacity > 3 ? kMasterCapacity : 3];
  // The index advances only when the count did not shrink. After a removal the next node has slid
  // into place i and must be tested as well.
  for (int32_t i = 0; i < nodeCount;) {
    const int32_t before = nodeCount;
    const uint8_t* node = GetNode(i);
    if (view->MapNode(node, masters, points, 0) == 0) {
      ++i;
      continue;
    }
    bool acted = false;
    if (NODE::Kind(node) == NODE_CURVE) {
      // Without flag 0x2, handles can be hit only around the current node: the first control of
      // the node after it, and both controls of the current node when currentPart is 3.
      const bool allControls = view->flags & 0x2;
      const bool isCurrent = i == currentNode;
      if (allControls || i == currentNode + 1 || (isCurrent && currentPart == 3)) {
        if (rect->Contains(points[1])) {
          DeleteNodePart(view, i, 1);
          acted = true;
        } else if ((allControls || isCurrent) && rect->Contains(points[2])) {
          DeleteNodePart(view, i, 2);
          acted = true;
        }
      }
    }
    if (!acted && i < nodeCount) {
      view->MapNode(GetNode(i), masters, points, 0);
      if (rect->Contains(points[0])) DeleteNodePart(view, i, 0);
    }
    if (nodeCount >= before) ++i;
  }
  EndHintEdit();
}

int32_t GLYPH::DeleteSelectedNodes(int32_t) {
  // Opening the bracket would empty the replacement list.
  if (!HasSelection()) return 0;
  BeginHintEdit();
  // The kept nodes are copied into a separate outline, which replaces this one only if something
  // was dropped.
  CONTOUR rebuilt(masters);
  bool dropped = false;
  for (int32_t s = 0; s < nodeCount;) {
    const int32_t e = FindContourEnd(s);
    const uint16_t moveHeader = HeaderOf(*this, s);
    // needMove stays set until an unselected node is found to start the contour. If every node is
    // selected, none is found and the contour disappears.
    bool needMove = KindOf(*this, s) == NODE_MOVE && NODE::IsSelected(GetNode(s));
    if (needMove) dropped = true;
    for (int32_t i = s; i <= e; ++i) {
      const uint8_t* node = GetNode(i);
      const bool selected = NODE::IsSelected(node);
      if (i == s && needMove) continue;
      if (needMove) {
        // The first node left takes over the move's role.
        if (selected) continue;
        NODE move = OnCurveNode(*this, i, static_cast<uint16_t>(NODE_MOVE | (moveHeader & NODE_OPEN) |
                                                                  (NODE::Header(node) & NODE_SELECTED)));
        rebuilt.AppendNode(move.bytes);
        needMove = false;
        continue;
      }
      if (!selected) {
        rebuilt.AppendNode(node);
        continue;
      }
      dropped = true;
      // The joined cubic is written into node i + 1 of the old outline, so the loop picks it up
      // next. If nodes 2 and 3 of the cubics 2, 3, 4 are selected, 2 is joined into 3 and that
      // result into 4, starting from node 1 both times.
      if (NODE::Kind(node) == NODE_CURVE && i < e && KindOf(*this, i + 1) == NODE_CURVE) {
        // The next curve spans the dropped one too. It starts at the last node kept, not at
        // node i - 1, which may itself have been dropped into node i.
        const int32_t kept = rebuilt.NodeCount() - 1;
        const int32_t keepStart = (HeaderOf(rebuilt, kept) & NODE_SMOOTH) ? 1 : 0;
        const int32_t keepEnd = (HeaderOf(*this, i + 1) & NODE_SMOOTH) ? 1 : 0;
        for (int32_t m = 0; m < masters; ++m) {
          BEZIER joined = CubicOf(*this, i, i - 1, m);
          joined.p0 = ToIPoint(PointOf(rebuilt, kept, 0, m));
          joined.MergeWith(CubicOf(*this, i + 1, i, m), keepStart, keepEnd);
          SetCubicPoints(GetNode(i + 1), masters, m, joined);
        }
      }
    }
    s = e + 1;
  }
  if (dropped) {
    Reset();
    if (hints) hints->ClearReplacements();
    CONTOUR::Assign(rebuilt);
    ResetEditState();
  }
  EndHintEdit();
  return dropped ? 1 : 0;
}
