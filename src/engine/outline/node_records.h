// Small helpers of the glyph edits that build single nodes from an outline's nodes.
#pragma once

#include "engine/outline/contour.h"

#include <cstdint>

namespace noderecords {

// Point j of node i in master m; the origin where the node has no such point (a loaded
// outline may hold nodes without points), rather than the next node's bytes.
inline PACKEDPOINT PointOf(const CONTOUR& c, int32_t i, int32_t j, int32_t m) {
  const uint8_t* node = c.GetNode(i);
  return j < NODE::PointCount(node) ? NODE::Point(node, c.Masters(), j, m) : PACKEDPOINT{0, 0};
}

inline uint8_t KindOf(const CONTOUR& c, int32_t i) { return NODE::Kind(c.GetNode(i)); }

inline uint16_t HeaderOf(const CONTOUR& c, int32_t i) { return NODE::Header(c.GetNode(i)); }

// A node of the outline's masters with one point: point 0 of node i in each master.
inline NODE OnCurveNode(const CONTOUR& c, int32_t i, uint16_t header) {
  NODE record;
  record.Init();
  NODE::SetHeader(record.bytes, header);
  for (int32_t m = 0; m < c.Masters(); ++m) NODE::SetPoint(record.bytes, c.Masters(), 0, m, PointOf(c, i, 0, m));
  return record;
}

// A one-point node midway between point 0 of nodes i and j (the sum halved toward zero) in
// every master.
inline NODE MidpointNode(const CONTOUR& c, int32_t i, int32_t j, uint16_t header) {
  NODE record;
  record.Init();
  NODE::SetHeader(record.bytes, header);
  for (int32_t m = 0; m < c.Masters(); ++m) {
    const PACKEDPOINT a = PointOf(c, i, 0, m), b = PointOf(c, j, 0, m);
    NODE::SetPoint(record.bytes, c.Masters(), 0, m,
                   {static_cast<int16_t>((a.x + b.x) / 2), static_cast<int16_t>((a.y + b.y) / 2)});
  }
  return record;
}

// Sets or clears header bits of node i.
inline void SetBits(CONTOUR& c, int32_t i, uint16_t bits) {
  uint8_t* n = c.GetNode(i);
  NODE::SetHeader(n, static_cast<uint16_t>(NODE::Header(n) | bits));
}
inline void ClearBits(CONTOUR& c, int32_t i, uint16_t bits) {
  uint8_t* n = c.GetNode(i);
  NODE::SetHeader(n, static_cast<uint16_t>(NODE::Header(n) & ~bits));
}

}  // namespace noderecords
