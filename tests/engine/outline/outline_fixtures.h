// Building small outlines for the engine tests.
#pragma once

#include "engine/outline/contour.h"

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

// A closed square of side s with its first corner at (x, y), counter-clockwise with y up.
inline void Square(CONTOUR& c, int16_t x, int16_t y, int16_t s) {
  Build(c, {{NODE_MOVE, {{x, y}}},
            {NODE_LINE, {{static_cast<int16_t>(x + s), y}}},
            {NODE_LINE, {{static_cast<int16_t>(x + s), static_cast<int16_t>(y + s)}}},
            {NODE_LINE, {{x, static_cast<int16_t>(y + s)}}}});
}

// A circle of four cubics about (cx, cy) of radius r, starting at its right, counter-clockwise.
inline void Circle(CONTOUR& c, int16_t cx, int16_t cy, int16_t r) {
  const int16_t k = static_cast<int16_t>(r * 0.5523);
  auto P = [&](int32_t x, int32_t y) { return PACKEDPOINT{static_cast<int16_t>(cx + x), static_cast<int16_t>(cy + y)}; };
  Add(c, NODE_MOVE, {P(r, 0)});
  Add(c, NODE_CURVE, {P(0, r), P(r, k), P(k, r)});
  Add(c, NODE_CURVE, {P(-r, 0), P(-k, r), P(-r, k)});
  Add(c, NODE_CURVE, {P(0, -r), P(-r, -k), P(-k, -r)});
  Add(c, NODE_CURVE, {P(r, 0), P(k, -r), P(r, -k)});
}

inline std::vector<uint8_t> NodeAt(const CONTOUR& c, int32_t i) {
  const uint8_t* p = c.GetNode(i);
  return std::vector<uint8_t>(p, p + NODE::Size(p, c.Masters()));
}

// Every node byte of the outline.
inline std::vector<uint8_t> NodeBytesOf(const CONTOUR& c) {
  return std::vector<uint8_t>(c.Nodes(), c.Nodes() + c.UsedBytes());
}

}  // namespace enginetest
