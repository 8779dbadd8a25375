// An imported glyph's outline as (kind, x, y) nodes of master 0, for comparing outlines.
#pragma once

#include "engine/glyph/glyph.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace ttimporttest {

struct Node {
  uint8_t kind;
  int32_t x, y;
  bool operator==(const Node& o) const { return kind == o.kind && x == o.x && y == o.y; }
};

inline void PrintTo(const Node& n, std::ostream* out) { *out << int{n.kind} << ":" << n.x << "," << n.y; }

inline std::vector<Node> Nodes(const GLYPH& g) {
  std::vector<Node> nodes;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* node = g.GetNode(i);
    const PACKEDPOINT p = NODE::Point(node, g.Masters(), 0, 0);
    nodes.push_back({NODE::Kind(node), p.x, p.y});
  }
  return nodes;
}

}  // namespace ttimporttest
