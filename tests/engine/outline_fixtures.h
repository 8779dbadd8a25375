// Building small outlines for the engine tests.
#pragma once

#include "engine/contour.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace enginetest {

// A packed node whose points are given for master 0; master m lies m * masterStep further
// right, so that every master differs.
inline std::vector<uint8_t> NodeBytes(int32_t masters, uint16_t header,
                                      std::initializer_list<PACKEDPOINT> points, int16_t masterStep = 1000) {
  NODE n;
  n.Init();
  NODE::SetHeader(n.bytes, header);
  int32_t j = 0;
  for (PACKEDPOINT p : points) {
    for (int32_t m = 0; m < masters; ++m)
      NODE::SetPoint(n.bytes, masters, j, m, {static_cast<int16_t>(p.x + m * masterStep), p.y});
    ++j;
  }
  return std::vector<uint8_t>(n.bytes, n.bytes + NODE::Size(n.bytes, masters));
}

inline uint8_t* Add(CONTOUR& c, uint16_t header, std::initializer_list<PACKEDPOINT> points) {
  return c.AppendNode(NodeBytes(c.Masters(), header, points).data());
}

// A node given by its header and its points for master 0 (see NodeBytes).
struct NodeSpec {
  uint16_t header;
  std::initializer_list<PACKEDPOINT> points;
};

inline void Build(CONTOUR& c, std::initializer_list<NodeSpec> nodes) {
  for (const NodeSpec& n : nodes) Add(c, n.header, n.points);
}

inline PACKEDPOINT PointAt(const CONTOUR& c, int32_t i, int32_t j = 0, int32_t m = 0) {
  return NODE::Point(c.GetNode(i), c.Masters(), j, m);
}

inline std::vector<uint8_t> NodeAt(const CONTOUR& c, int32_t i) {
  const uint8_t* p = c.GetNode(i);
  return std::vector<uint8_t>(p, p + NODE::Size(p, c.Masters()));
}

}  // namespace enginetest
