/*
 * Converts an outline's nodes into a flat list of segments and back. A segment carries its start,
 * end and two control points for each master, so it can be read without its neighbours. The walk
 * over the nodes keeps the last on-curve position and at most one waiting off-curve point, and
 * emits a segment once its end is known. The way back chains entries of one key while each starts
 * where the last ended, and opens a new contour elsewhere. Implied on-curve points are marked on
 * the way out so that they can be left out again.
 */
#include "engine/outline/contour.h"
#include "engine/outline/segment_list.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

struct PointsOfMasters {
  PACKEDPOINT p[kMasterCapacity];
};

PointsOfMasters PointsOf(const uint8_t* node, int32_t masters, int32_t j) {
  PointsOfMasters out{};
  for (int32_t m = 0; m < masters; ++m) out.p[m] = NODE::Point(node, masters, j, m);
  return out;
}

bool Same(const PointsOfMasters& a, const PointsOfMasters& b, int32_t masters) {
  // Points are the same only if they agree in every master; meeting in one master alone does not
  // join or close anything.
  for (int32_t m = 0; m < masters; ++m)
    if (a.p[m] != b.p[m]) return false;
  return true;
}

// Walks an outline's nodes and hands out its segments.
class SegmentWriter {
public:
  SegmentWriter(const CONTOUR& c, GROWARRAY<SEGMENT>& list) : c_(c), list_(list), masters_(c.Masters()) {}

  int32_t Run() {
    for (int32_t i = 0; i < c_.NodeCount(); ++i) Take(i, c_.GetNode(i));
    // A move closes the contour before it; the last contour has no move after it, so it is closed
    // here.
    CloseContour();
    return written_;
  }

private:
  void Take(int32_t i, const uint8_t* node) {
    const PointsOfMasters at = PointsOf(node, masters_, 0);
    switch (NODE::Kind(node)) {
      case NODE_MOVE:
        CloseContour();
        start_ = previous_ = at;
        startNode_ = previousNode_ = i;
        moveOpen_ = NODE::Header(node) & NODE_OPEN;
        contourNodes_ = 1;
        runOpen_ = implied_ = false;
        return;
      case NODE_OFFCURVE:
      case NODE_OFFCURVE_START:
        ++contourNodes_;
        if (runOpen_) {
          // The implied on-curve point midway between two off-curve points.
          PointsOfMasters mid{};
          // Off-curve points (0, 100) and (101, 100) give (50, 100): the halving drops the
          // fraction toward zero.
          for (int32_t m = 0; m < masters_; ++m)
            mid.p[m] = {static_cast<int16_t>((off_.p[m].x + at.p[m].x) / 2),
                        static_cast<int16_t>((off_.p[m].y + at.p[m].y) / 2)};
          // Emit reads and clears implied_ for the start of this segment, so the flag is set only
          // afterwards, for the start of the next one.
          Emit(SEGMENT_QUADRATIC, mid, off_, off_, i, 0);
          implied_ = true;
          previous_ = mid;
          previousNode_ = i;
        }
        runOpen_ = true;
        off_ = at;
        offNode_ = i;
        return;
      case NODE_CURVE:
        ++contourNodes_;
        // A curve never follows an off-curve point in a well-formed outline; such a run is
        // dropped.
        runOpen_ = false;
        // Point 0 of a curve node is its end; points 1 and 2 are the controls.
        Emit(SEGMENT_CUBIC, at, PointsOf(node, masters_, 1), PointsOf(node, masters_, 2), i, 0);
        break;
      default:
        if (NODE::PointCount(node) == 0) return;
        ++contourNodes_;
        if (runOpen_) {
          Emit(SEGMENT_QUADRATIC, at, off_, off_, i, 0);
          runOpen_ = false;
        } else {
          // A line has no controls, so those two columns repeat its start and end.
          Emit(SEGMENT_LINE, at, previous_, at, i, 0);
        }
        break;
    }
    previous_ = at;
    previousNode_ = i;
  }

  void CloseContour() {
    if (startNode_ < 0) return;
    // A waiting off-curve point is drawn to the contour's start even when the move is marked open.
    // A closing line needs a closed contour and a gap in at least one master, so a last node lying
    // on the start adds no zero-length line.
    if (runOpen_) {
      Emit(SEGMENT_QUADRATIC, start_, off_, off_, startNode_, 1);
    } else if (!moveOpen_ && contourNodes_ > 1 && !Same(previous_, start_, masters_)) {
      Emit(SEGMENT_LINE, start_, previous_, start_, startNode_, 1);
    }
    startNode_ = -1;
    runOpen_ = false;
  }

  void Emit(int16_t kind, const PointsOfMasters& end, const PointsOfMasters& c1, const PointsOfMasters& c2,
            int32_t endNode, int32_t closing) {
    SEGMENT s;
    std::memset(&s, 0, sizeof s);
    for (int32_t m = 0; m < masters_; ++m) {
      s.points[m][0] = previous_.p[m];
      s.points[m][1] = end.p[m];
      s.points[m][2] = c1.p[m];
      s.points[m][3] = c2.p[m];
    }
    s.segmentKind = kind;
    // An implied point has no node, so previousNode_ names the off-curve node that produced it,
    // and that node's selection counts.
    s.segmentKey = NODE::IsSelected(c_.GetNode(previousNode_)) && NODE::IsSelected(c_.GetNode(endNode)) ? 1 : 0;
    s.impliedStart = kind == SEGMENT_QUADRATIC && implied_ ? 1 : 0;
    s.closing = closing;
    if (kind == SEGMENT_QUADRATIC) implied_ = false;
    list_.Append(&s, 1);
    ++written_;
  }

  const CONTOUR& c_;
  GROWARRAY<SEGMENT>& list_;
  int32_t masters_;
  int32_t written_ = 0;
  PointsOfMasters start_{}, previous_{}, off_{};
  int32_t startNode_ = -1, previousNode_ = 0, offNode_ = 0, contourNodes_ = 0;
  bool moveOpen_ = false, runOpen_ = false, implied_ = false;
};

PointsOfMasters Column(const SEGMENT& s, int32_t masters, int32_t k) {
  PointsOfMasters out{};
  for (int32_t m = 0; m < masters; ++m) out.p[m] = s.points[m][k];
  return out;
}

void AppendPoints(CONTOUR& out, uint16_t header, std::initializer_list<PointsOfMasters> points) {
  NODE n;
  n.Init();
  const int32_t masters = out.Masters();
  NODE::SetHeader(n.bytes, header);
  int32_t j = 0;
  for (const PointsOfMasters& p : points) {
    for (int32_t m = 0; m < masters; ++m) NODE::SetPoint(n.bytes, masters, j, m, p.p[m]);
    ++j;
  }
  out.AppendNode(n.bytes);
}

}  // namespace

int32_t CONTOUR::ToSegmentList(GROWARRAY<SEGMENT>& list) const { return SegmentWriter(*this, list).Run(); }

// Takes only the entries whose segmentKey equals key; the caller owns the returned outline.
CONTOUR* CONTOUR::FromSegmentList(int32_t masters, const GROWARRAY<SEGMENT>& list, int32_t key) {
  auto* out = new CONTOUR(masters);
  const int32_t count = list.Count();
  // Reserves for each entry the size of a three-point node: 12 bytes per master and a 2-byte
  // header. The product is formed in 64 bits and capped, so a long list cannot overflow it.
  out->ReserveTotal(static_cast<int32_t>(std::min<int64_t>((int64_t{12} * masters + 2) * count, INT32_MAX / 2)));
  auto entry = [&](int32_t i) { return const_cast<GROWARRAY<SEGMENT>&>(list).At(i); };
  PointsOfMasters lastEnd{}, contourStart{};
  bool contourOpen = false;  // a contour is being written and may take more entries
  int32_t moveIndex = -1;
  // Contours are written as open, and the bit is cleared only when an entry ends on the contour's
  // start. The move is kept as an index, which stays good even if appending relocates the nodes.
  auto close = [&] {
    uint8_t* move = out->GetNode(moveIndex);
    NODE::SetHeader(move, static_cast<uint16_t>(NODE::Header(move) & ~NODE_OPEN));
    contourOpen = false;
  };
  for (int32_t i = 0; i < count; ++i) {
    const SEGMENT& s = *entry(i);
    if (s.segmentKey != key) continue;
    const PointsOfMasters start = Column(s, masters, 0), end = Column(s, masters, 1);
    // A closed contour takes nothing more, even an entry that starts where it ended.
    if (!contourOpen || !Same(start, lastEnd, masters)) {
      moveIndex = out->NodeCount();
      AppendPoints(*out, NODE_MOVE | NODE_OPEN, {start});
      contourStart = start;
      contourOpen = true;
    }
    const bool onStart = Same(end, contourStart, masters);
    if (s.segmentKind == SEGMENT_CUBIC) {
      // The end node is written even when it lies on the start, because it also holds the
      // controls. Lines and quadratics ending there write no end node and leave the return to the
      // closed contour.
      AppendPoints(*out, NODE_CURVE, {end, Column(s, masters, 2), Column(s, masters, 3)});
      if (onStart) close();
    } else if (s.segmentKind == SEGMENT_QUADRATIC) {
      // Both control columns of a quadratic hold the same point, so one is enough.
      AppendPoints(*out, NODE_OFFCURVE, {Column(s, masters, 2)});
      // Entries of other keys are skipped, as the main loop will skip them, to find the entry that
      // really follows. If it starts at this end as an implied point, the two off-curve nodes
      // stand side by side with nothing between.
      int32_t next = i + 1;
      while (next < count && entry(next)->segmentKey != key) ++next;
      // Only an implied point is left out: an on-curve point between two runs is a node.
      const bool continues = next < count && entry(next)->segmentKind == SEGMENT_QUADRATIC &&
                             entry(next)->impliedStart && Same(Column(*entry(next), masters, 0), end, masters);
      if (!continues) {
        if (onStart)
          close();
        else
          AppendPoints(*out, NODE_LINE, {end});
      }
    } else if (onStart) {
      close();
    } else {
      AppendPoints(*out, NODE_LINE, {end});
    }
    lastEnd = end;
  }
  return out;
}
