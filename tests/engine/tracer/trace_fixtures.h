// Pictures and contour readers for the tracer tests.
#pragma once

#include "engine/outline/contour.h"
#include "engine/image/image.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tracetest {

// Rows of '#' (ink) and anything else (paper), top row first.
inline std::unique_ptr<IMAGE> Picture(const std::vector<std::string>& rows) {
  auto image = std::make_unique<IMAGE>();
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = h ? static_cast<int32_t>(rows[0].size()) : 0;
  image->Allocate(w, h);
  image->Fill(1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') image->SetPixel(x, y, 0);
  return image;
}

inline std::unique_ptr<IMAGE> Disc(int32_t radius, int32_t margin) {
  const int32_t size = 2 * (radius + margin) + 1;
  std::vector<std::string> rows;
  for (int32_t y = 0; y < size; ++y) {
    std::string row;
    for (int32_t x = 0; x < size; ++x) {
      const int32_t dx = x - radius - margin, dy = y - radius - margin;
      row += dx * dx + dy * dy <= radius * radius ? '#' : '.';
    }
    rows.push_back(row);
  }
  return Picture(rows);
}

struct Node {
  uint8_t kind;
  std::vector<PACKEDPOINT> points;
};

inline std::vector<Node> NodesOf(const CONTOUR& c) {
  std::vector<Node> nodes;
  const uint8_t* n = c.Nodes();
  for (int32_t i = 0; i < c.NodeCount(); ++i, n = NODE::Next(n, c.Masters())) {
    Node node{NODE::Kind(n), {}};
    for (int32_t j = 0; j < NODE::PointCount(n); ++j)
      node.points.push_back(NODE::Point(n, c.Masters(), j, 0));
    nodes.push_back(node);
  }
  return nodes;
}

// One sub-path: its on-curve points and controls in travel order, and its kinds.
struct SubPath {
  std::vector<PACKEDPOINT> points;  // every point in travel order (controls included)
  std::vector<uint8_t> kinds;
  double Area() const {  // shoelace over the control polygon: its sign is the orientation
    double a = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const PACKEDPOINT& p = points[i];
      const PACKEDPOINT& q = points[(i + 1) % points.size()];
      a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
  }
};

inline std::vector<SubPath> SubPathsOf(const CONTOUR& c) {
  std::vector<SubPath> paths;
  for (const Node& n : NodesOf(c)) {
    if (n.kind == NODE_MOVE) paths.emplace_back();
    if (paths.empty()) paths.emplace_back();
    SubPath& s = paths.back();
    s.kinds.push_back(n.kind);
    if (n.kind == NODE_CURVE) {
      s.points.push_back(n.points[1]);
      s.points.push_back(n.points[2]);
    }
    s.points.push_back(n.points[0]);
  }
  return paths;
}

}  // namespace tracetest
