// Smoothness bits of the node headers, recomputed from the geometry of one master.

#include "engine/outline/contour.h"

namespace {

constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;

// Point j of one master; a node without that point (a pointless node from loading) gives the
// origin rather than reading its neighbour's bytes.
PACKEDPOINT At(const uint8_t* node, int32_t masters, int32_t j, int32_t m) {
  return j < NODE::PointCount(node) ? NODE::Point(node, masters, j, m) : PACKEDPOINT{0, 0};
}

// Where a segment leaves its start: a curve's first control, else its end.
PACKEDPOINT Leaving(const uint8_t* node, int32_t masters, int32_t m) {
  return At(node, masters, NODE::Kind(node) == NODE_CURVE ? 1 : 0, m);
}

// Two real directions (longer than one unit) that run on through the point.
bool Continues(PACKEDPOINT u, PACKEDPOINT v) {
  return u.SquaredLength() > 1 && v.SquaredLength() > 1 && u.IsParallel(v);
}

// Exactly one coordinate of the end and its control agree: the tangent is horizontal or
// vertical.
bool AxisTangent(PACKEDPOINT end, PACKEDPOINT control) {
  return (end.x == control.x) != (end.y == control.y);
}

void AddBits(uint8_t* node, uint16_t bits) {
  NODE::SetHeader(node, static_cast<uint16_t>(NODE::Header(node) | bits));
}

void ClearSmooth(uint8_t* node) {
  NODE::SetHeader(node, static_cast<uint16_t>(NODE::Header(node) & ~kSmoothBits));
}

bool IsOpenMove(const uint8_t* node) {
  return NODE::Kind(node) == NODE_MOVE && (NODE::Header(node) & NODE_OPEN);
}

}  // namespace

// An open contour has no join between its last and first points, so neither end is given a
// smoothness that only the missing closing segment could justify.
void CONTOUR::RecomputeSmoothFlags(int32_t m) {
  if (m < 0 || m >= masters || nodeCount == 0) return;
  BuildIndex();
  int32_t move = 0;  // the current contour's first node
  // The closing line from the contour's last point into a first curve.
  auto closeContour = [&](int32_t last) {
    uint8_t* start = GetNode(move);
    if (last <= move || IsOpenMove(start)) return;
    const uint8_t* first = GetNode(move + 1);
    if (NODE::Kind(first) != NODE_CURVE) return;
    const PACKEDPOINT a = At(start, masters, 0, m);
    const PACKEDPOINT p = At(GetNode(last), masters, 0, m);
    if (p != a && Continues(p - a, At(first, masters, 1, m) - a)) AddBits(start, NODE_SMOOTH);
  };
  ClearSmooth(GetNode(0));
  for (int32_t i = 1; i < nodeCount; ++i) {
    uint8_t* r = GetNode(i);
    ClearSmooth(r);
    if (NODE::Kind(r) == NODE_MOVE) {
      closeContour(i - 1);
      move = i;
      continue;
    }
    const uint8_t* s = i + 1 < nodeCount ? GetNode(i + 1) : nullptr;
    if (s && NODE::Kind(s) == NODE_MOVE) s = nullptr;  // r ends its contour
    const PACKEDPOINT c = At(r, masters, 0, m);
    if (NODE::Kind(r) == NODE_LINE) {
      if (s && NODE::Kind(s) == NODE_CURVE &&
          Continues(c - At(GetNode(i - 1), masters, 0, m), At(s, masters, 1, m) - c))
        AddBits(r, NODE_SMOOTH);
      continue;
    }
    if (NODE::Kind(r) != NODE_CURVE) continue;
    const PACKEDPOINT c2 = At(r, masters, 2, m);
    const PACKEDPOINT u = c - c2;
    if (s) {
      if (NODE::Kind(s) == NODE_LINE) {
        if (Continues(u, At(s, masters, 0, m) - c)) AddBits(r, NODE_SMOOTH);
      } else if (NODE::Kind(s) == NODE_CURVE) {
        const PACKEDPOINT v = At(s, masters, 1, m) - c;
        if (!u.IsParallel(v)) continue;
        if (AxisTangent(c, c2))
          AddBits(r, NODE_SMOOTH | NODE_SMOOTH_AXIS);
        else if (Continues(u, v))
          AddBits(r, NODE_SMOOTH);
      }
      continue;
    }
    uint8_t* start = GetNode(move);
    if (IsOpenMove(start)) continue;
    const PACKEDPOINT a = At(start, masters, 0, m);
    const uint8_t* first = GetNode(move + 1);
    if (c == a && NODE::Kind(first) == NODE_CURVE) {
      // The last curve ends on the first point and the first segment is a curve: the join
      // belongs to both nodes.
      if (Continues(u, At(first, masters, 1, m) - c)) {
        const uint16_t bits = AxisTangent(c, c2) ? NODE_SMOOTH | NODE_SMOOTH_AXIS : NODE_SMOOTH;
        AddBits(r, bits);
        AddBits(start, bits);
      }
    } else if (Continues(u, a - c)) {
      AddBits(r, NODE_SMOOTH);
    }
  }
  closeContour(nodeCount - 1);
}

int32_t CONTOUR::UpdateSmoothFlag(int32_t m, int32_t i) {
  if (m < 0 || m >= masters || i < 0 || i >= nodeCount) return 0;
  BuildIndex();
  const int32_t b = FindContourStart(i);
  const int32_t e = FindContourEnd(i);
  uint8_t* node = GetNode(i);
  const uint16_t before = NODE::Header(node);
  auto cleared = [&] {
    ClearSmooth(node);
    return (before & NODE_SMOOTH) ? 1 : 0;
  };
  if ((i == b || i == e) && ((before & NODE_OPEN) || IsOpenMove(GetNode(b)))) return cleared();
  // The neighbours are the nearest nodes round the contour that have a point; a loaded
  // outline may hold nodes without one, and a contour's only point has no join.
  auto step = [&](int32_t k, int32_t dir) {
    for (int32_t n = b; n <= e; ++n) {
      k = dir > 0 ? (k == e ? b : k + 1) : (k == b ? e : k - 1);
      if (NODE::PointCount(GetNode(k)) > 0) break;
    }
    return k;
  };
  if (NODE::PointCount(node) == 0) return cleared();
  const int32_t ni = step(i, 1);
  if (ni == i) return cleared();
  uint8_t* next = GetNode(ni);
  const uint8_t* prev = GetNode(step(i, -1));
  const PACKEDPOINT c = At(node, masters, 0, m);
  PACKEDPOINT u, v;
  bool alsoNext = false;
  if (NODE::Kind(node) == NODE_CURVE) {
    u = c - At(node, masters, 2, m);
    if (ni > i) {
      v = Leaving(next, masters, m) - c;
    } else if (NODE::SamePosition(node, next, masters)) {
      // The contour closes on its first point: the join belongs to both nodes.
      v = Leaving(GetNode(step(ni, 1)), masters, m) - c;
      alsoNext = true;
    } else {
      v = At(next, masters, 0, m) - c;
    }
  } else {
    u = c - At(prev, masters, 0, m);
    if (NODE::Kind(next) != NODE_CURVE) return 0;
    v = At(next, masters, 1, m) - c;
  }
  ClearSmooth(node);
  if (Continues(u, v)) {
    AddBits(node, NODE_SMOOTH);
    if (alsoNext) AddBits(next, NODE_SMOOTH);
  }
  return ((NODE::Header(node) ^ before) & kSmoothBits) ? 1 : 0;
}

void CONTOUR::RecomputeFlags(const int32_t* master) { RecomputeSmoothFlags(master ? *master : 0); }
