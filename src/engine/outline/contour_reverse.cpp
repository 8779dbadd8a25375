#include "engine/outline/contour.h"

namespace {

constexpr uint16_t kSmoothBits = NODE_SMOOTH | NODE_SMOOTH_AXIS | NODE_SMOOTH_AUX;

}  // namespace

// An outline that cannot get the memory for its reversed copy stays as it was, with error 3.
void CONTOUR::Reverse(int32_t* map) {
  if (nodeCount == 0) return;
  CONTOUR out(masters);
  out.ReserveTotal(usedBytes + NODE::SizeOf(NODE_MOVE, masters));
  BuildIndex();
  NODE r;
  // The old node visited before, whose segment ends at it. Nodes without points (a loaded
  // outline may hold them) carry no segment: they keep their mirrored place and are skipped.
  const uint8_t* f = GetNode(0);
  for (int32_t i = 1; i < nodeCount && NODE::PointCount(f) == 0; ++i) f = GetNode(i);
  int32_t endNode = -1;           // the last old node of the contour being reversed
  int32_t newMove = -1;           // index of the reversed contour's move node
  bool failed = false;
  auto append = [&](const uint8_t* node) {
    failed = failed || !out.AppendNode(node);
    return out.NodeCount() - 1;
  };
  for (int32_t i = nodeCount - 1; i >= 0; --i) {
    const uint8_t* n = GetNode(i);
    const uint16_t nh = NODE::Header(n);
    if (NODE::PointCount(n) == 0) {
      const int32_t at = append(n);
      if (map) map[i] = at;
      continue;
    }
    // The segment that arrived at the following node now leaves it towards this one.
    r.CopyFrom(f, masters);
    uint16_t rh = static_cast<uint16_t>(NODE::Header(f) & ~(NODE_SELECTED | kSmoothBits));
    if (NODE::Kind(f) == NODE_CURVE)
      for (int32_t m = 0; m < masters; ++m) {
        const PACKEDPOINT c1 = NODE::Point(f, masters, 1, m);
        NODE::SetPoint(r.bytes, masters, 1, m, NODE::Point(f, masters, 2, m));
        NODE::SetPoint(r.bytes, masters, 2, m, c1);
      }
    if ((rh & 0xff) == NODE_MOVE) endNode = i;
    rh = static_cast<uint16_t>(rh | (nh & (kSmoothBits | NODE_SELECTED)));
    const uint8_t rKind = static_cast<uint8_t>(rh);
    bool emit = true;
    switch (NODE::Kind(n)) {
      case NODE_LINE:
      case NODE_CURVE:
        if (rKind == NODE_OFFCURVE) rh = static_cast<uint16_t>((nh & NODE_SELECTED) | NODE_LINE);
        break;
      case NODE_MOVE:
        if (rKind == NODE_OFFCURVE) {
          if (endNode >= 0 && NODE::SamePosition(GetNode(endNode), n, masters))
            emit = false;  // the reversed contour already starts on this point
          else
            rh = static_cast<uint16_t>((nh & NODE_SELECTED) | NODE_LINE);
        }
        if (rKind == NODE_MOVE) {
          // A contour of its move alone is its own reversed move: the mark stays with it
          // rather than going to the contour reversed before.
          rh = static_cast<uint16_t>((rh & ~NODE_OPEN) | (nh & NODE_OPEN));
        } else if (newMove >= 0) {
          uint8_t* move = out.GetNode(newMove);
          NODE::SetHeader(move, static_cast<uint16_t>((NODE::Header(move) & ~NODE_OPEN) | (nh & NODE_OPEN)));
        }
        break;
      case NODE_OFFCURVE:
        if (rKind == NODE_MOVE) {
          // An old contour that ends off the curve: the reversed one starts at its first point.
          int32_t first = FindContourStart(i);
          while (first < i && NODE::PointCount(GetNode(first)) == 0) ++first;
          const uint8_t* oldMove = GetNode(first);
          NODE start;
          start.CopyFrom(oldMove, masters);
          NODE::SetHeader(start.bytes,
                          static_cast<uint16_t>(NODE_MOVE | (NODE::Header(oldMove) & NODE_SELECTED)));
          newMove = append(start.bytes);
          if (map) map[first] = newMove;
          endNode = first;
        }
        rh = nh;
        break;
      default:
        break;
    }
    f = n;
    if (!emit) continue;
    NODE::SetHeader(r.bytes, rh);
    for (int32_t m = 0; m < masters; ++m)
      NODE::SetPoint(r.bytes, masters, 0, m, NODE::Point(n, masters, 0, m));
    const int32_t at = append(r.bytes);
    if (static_cast<uint8_t>(rh) == NODE_MOVE) newMove = at;
    if (map) map[i] = at;
  }
  if (failed || out.Error()) {
    SetError(kOutOfMemory);
    return;
  }
  Adopt(&out);
}
